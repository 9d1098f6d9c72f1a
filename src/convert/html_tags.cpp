/*
 * Reads tag heads byte by byte for the ruby readers, folding only ASCII capitals. tagHeadAt does
 * the main work: it collects a short lowercase name, checks the byte that ends it, and maps it to
 * a TagName, which isRubyTagAt then sorts. Nothing here keeps state or looks for the closing '>'.
 */
#include "convert/html_tags.h"

#include "text/sjis.h"

namespace kanaro::convert {
namespace {

std::uint8_t asciiLower(std::uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b; }

bool isAsciiAlnum(std::uint8_t b) {
  const std::uint8_t l = asciiLower(b);
  return (l >= 'a' && l <= 'z') || (b >= '0' && b <= '9');
}

}  // namespace

bool isHtmlSpace(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

bool matchesIgnoringCase(const TextView& text, Pos at, std::string_view lower) {
  for (std::size_t k = 0; k < lower.size(); ++k) {
    // Only the text's byte is lowered, so a capital in `lower` would never match.
    if (asciiLower(text.at(at + static_cast<Pos>(k))) != static_cast<std::uint8_t>(lower[k])) return false;
  }
  return true;
}

TagHead tagHeadAt(const TextView& text, Pos lt) {
  Pos q = lt + 1;
  const bool end = text.at(q) == '/';
  if (end) ++q;
  // No name the readers know is longer than four letters, so a longer one
  // is not read to its end.
  char name[4];
  std::size_t length = 0;
  for (; isAsciiAlnum(text.at(q)); ++q) {
    // A fifth letter or digit stops the read inside the name: for "<table>", `after` is the 'e',
    // still before the '>'.
    if (length == sizeof name) return {TagName::other, end, q};
    name[length++] = static_cast<char>(asciiLower(text.at(q)));
  }
  const std::uint8_t after = text.at(q);
  // "<!--" ends here with an empty name, since '!' is no delimiter.
  if (after != '>' && after != '/' && !isHtmlSpace(after)) return {TagName::other, end, q};
  const std::string_view spelled(name, length);
  TagName known = TagName::other;
  if (spelled == "rt") {
    known = TagName::rt;
  } else if (spelled == "rp") {
    known = TagName::rp;
  } else if (spelled == "rb") {
    known = TagName::rb;
  } else if (spelled == "ruby") {
    known = TagName::ruby;
  } else if (spelled == "rtc") {
    known = TagName::rtc;
  } else if (spelled == "img") {
    known = TagName::img;
  }
  return {known, end, q};
}

bool isTrailByteAt(const TextView& text, Pos from, Pos at) {
  Pos q = at;
  while (q > from && text::isLeadByte(text.at(q - 1))) --q;
  // For 0x81 0x81 '<' the run is two bytes, one whole character, so '<' is on a boundary.
  return ((at - q) & 1) != 0;
}

bool isRubyTagAt(const TextView& text, Pos lt) {
  if (text.at(lt) != '<') return false;
  const TagName name = tagHeadAt(text, lt).name;
  return name != TagName::img && name != TagName::other;
}

}  // namespace kanaro::convert
