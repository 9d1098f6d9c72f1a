#include "convert/html_tags.h"

#include <array>

namespace kanaro::convert {
namespace {

std::uint8_t asciiLower(std::uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 0x20) : b; }

bool isAsciiAlnum(std::uint8_t b) {
  const std::uint8_t l = asciiLower(b);
  return (l >= 'a' && l <= 'z') || (b >= '0' && b <= '9');
}

struct KnownName {
  std::string_view spelling;
  TagName name;
};
constexpr std::array<KnownName, 6> kKnownNames = {{
    {"ruby", TagName::ruby},
    {"rb", TagName::rb},
    {"rt", TagName::rt},
    {"rp", TagName::rp},
    {"rtc", TagName::rtc},
    {"img", TagName::img},
}};

}  // namespace

bool isHtmlSpace(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

bool matchesIgnoringCase(const TextView& text, Pos at, std::string_view lower) {
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (asciiLower(text.at(at + static_cast<Pos>(k))) != static_cast<std::uint8_t>(lower[k])) return false;
  }
  return true;
}

TagHead tagHeadAt(const TextView& text, Pos lt) {
  Pos q = lt + 1;
  const bool end = text.at(q) == '/';
  if (end) ++q;
  // No name the readers know is longer than four letters, so a long name is
  // not read to its end.
  const Pos nameStart = q;
  while (isAsciiAlnum(text.at(q)) && q - nameStart <= 4) ++q;
  const std::uint8_t after = text.at(q);
  if (after != '>' && after != '/' && !isHtmlSpace(after)) return {TagName::other, end};
  const auto length = static_cast<std::size_t>(q - nameStart);
  for (const KnownName& known : kKnownNames) {
    if (known.spelling.size() == length && matchesIgnoringCase(text, nameStart, known.spelling)) {
      return {known.name, end};
    }
  }
  return {TagName::other, end};
}

bool isRubyTagAt(const TextView& text, Pos lt) {
  if (text.at(lt) != '<') return false;
  const TagName name = tagHeadAt(text, lt).name;
  return name != TagName::img && name != TagName::other;
}

}  // namespace kanaro::convert
