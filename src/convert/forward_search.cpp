/*
 * Searches forward for a byte by memchr, and for a closing ruby tag by trying each '<' in turn;
 * both give the text's size when nothing is found.
 */
#include "convert/forward_search.h"

#include <cstring>

#include "convert/html_tags.h"

namespace kanaro::convert {

Pos findByteFar(const TextView& text, Pos from, std::uint8_t b) {
  const Pos size = text.size();
  // Past the end, size - from would be negative and its cast a huge length.
  if (from >= size) return size;
  const void* found = std::memchr(text.data() + from, b, static_cast<std::size_t>(size - from));
  return found ? static_cast<const std::uint8_t*>(found) - text.data() : size;
}

Pos findTagEnd(const TextView& text, Pos from) { return findByte(text, from, '>'); }

Pos findRubyClose(const TextView& text, Pos from) {
  const Pos size = text.size();
  // The closing tag takes 7 bytes, so a '<' with fewer left ends the search.
  for (Pos q = findByte(text, from, '<'); q + 7 <= size; q = findByte(text, q + 1, '<')) {
    if (isRubyCloseAt(text, q)) return q;
  }
  return size;
}

}  // namespace kanaro::convert
