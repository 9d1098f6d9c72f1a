#include "convert/forward_search.h"

#include <cstring>

namespace kanaro::convert {

Pos findByte(const TextView& text, Pos from, std::uint8_t b) {
  const Pos size = text.size();
  if (from >= size) return size;
  const void* found = std::memchr(text.data() + from, b, static_cast<std::size_t>(size - from));
  return found ? static_cast<const std::uint8_t*>(found) - text.data() : size;
}

Pos findTagEnd(const TextView& text, Pos from) { return findByte(text, from, '>'); }

Pos findRubyClose(const TextView& text, Pos from) {
  const std::uint8_t* data = text.data();
  const Pos size = text.size();
  for (Pos q = findByte(text, from, '<'); q + 7 <= size; q = findByte(text, q + 1, '<')) {
    // Setting bit 5 makes an ASCII capital small and leaves the small one.
    if (data[q + 1] == '/' && (data[q + 2] | 0x20) == 'r' && (data[q + 3] | 0x20) == 'u' &&
        (data[q + 4] | 0x20) == 'b' && (data[q + 5] | 0x20) == 'y' && data[q + 6] == '>') {
      return q;
    }
  }
  return size;
}

}  // namespace kanaro::convert
