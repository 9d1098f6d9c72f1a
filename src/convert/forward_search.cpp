#include "convert/forward_search.h"

#include <cstring>

#include "convert/html_tags.h"

namespace kanaro::convert {
namespace {

// The first `b` at or after `from`; text.size() when there is none.
Pos findByte(const TextView& text, Pos from, std::uint8_t b) {
  const Pos size = text.size();
  if (from >= size) return size;
  const void* found = std::memchr(text.data() + from, b, static_cast<std::size_t>(size - from));
  return found ? static_cast<const std::uint8_t*>(found) - text.data() : size;
}

}  // namespace

Pos findTagEnd(const TextView& text, Pos from) { return findByte(text, from, '>'); }

Pos findRubyClose(const TextView& text, Pos from) {
  for (Pos q = findByte(text, from, '<'); q < text.size(); q = findByte(text, q + 1, '<')) {
    if (matchesIgnoringCase(text, q, "</ruby>")) return q;
  }
  return text.size();
}

}  // namespace kanaro::convert
