/*
 * Cuts the marked fragment out of clipboard HTML and turns UTF-16 into UTF-8, working on bytes
 * already in memory. htmlFormatFragment asks headerValue for two offsets and returns a view into
 * the caller's data, so the view lasts only as long as that data. htmlAsUtf8 builds 16-bit units
 * in the byte order the mark gives and hands them to utf8FromUtf16. No state is kept between
 * calls.
 */
#include "platform/clipboard_formats.h"

#include <algorithm>
#include <cstdint>

#include "text/utf8_text.h"

namespace kanaro::platform {
namespace {

// The header is short; a field beyond this many bytes is not looked for.
constexpr std::size_t kHeaderLimit = 4096;

// The decimal value after "name:" on a line of the header, or nothing.
std::optional<std::size_t> headerValue(std::string_view data, std::string_view name) {
  std::size_t line = 0;
  while (line < data.size() && line < kHeaderLimit) {
    std::size_t end = data.find_first_of("\r\n", line);
    if (end == std::string_view::npos) end = data.size();
    const std::string_view text = data.substr(line, end - line);
    // The header ends where the HTML begins.
    if (!text.empty() && text.front() == '<') return std::nullopt;
    // The size test comes first because it makes text[name.size()] a valid index; the colon test
    // keeps a longer name with the same beginning from matching.
    if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == ':') {
      std::string_view digits = text.substr(name.size() + 1);
      while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
      while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
      // Twelve digits stay below 10^12, so the sum cannot wrap in a 64-bit size_t.
      if (digits.empty() || digits.size() > 12) return std::nullopt;
      std::size_t value = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
      }
      return value;
    }
    line = end;
    while (line < data.size() && (data[line] == '\r' || data[line] == '\n')) ++line;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> htmlFormatFragment(std::string_view data) {
  data = data.substr(0, std::min(data.find('\0'), data.size()));
  const std::optional<std::size_t> start = headerValue(data, "StartFragment");
  const std::optional<std::size_t> end = headerValue(data, "EndFragment");
  // The first two limits together also keep the start within the data.
  if (!start || !end || *start > *end || *end > data.size()) return std::nullopt;
  return data.substr(*start, *end - *start);
}

std::string utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // Example: D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7.
      text::appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00), out);
      ++i;
    } else {
      text::appendUtf8(unit, out);
    }
  }
  return out;
}

std::string htmlAsUtf8(std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE;
    const bool big = b0 == 0xFE && b1 == 0xFF;
    if (little || big) {
      std::u16string units;
      // Starts behind the mark; an odd last byte has no partner and is dropped.
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        units += static_cast<char16_t>(lo | (hi << 8));
      }
      return utf8FromUtf16(units);
    }
  }
  return std::string(bytes);
}

}  // namespace kanaro::platform
