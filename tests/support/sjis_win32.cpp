// The Windows form of the helper: Windows' own code page 932 conversions.
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "support/sjis.h"

namespace kanaro::testing {
namespace {

constexpr UINT kShiftJis = 932;

// An empty result for bytes that are not empty means that they did not convert, since
// MB_ERR_INVALID_CHARS makes the call fail instead of putting in a replacement. Both sj and utf8
// rely on this.
std::wstring wideFrom(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // With no buffer the call only returns the length needed; the second call fills a string of that
  // size.
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length == 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

std::string narrowFrom(std::wstring_view wide, UINT codePage, BOOL* usedDefault) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // WC_NO_BEST_FIT_CHARS stops a similar character from standing in for a missing one, so that
  // usedDefault is set instead. For CP_UTF8 Windows accepts neither this flag nor a usedDefault
  // pointer, so utf8 passes null.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefault);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr, usedDefault);
  return bytes;
}

}  // namespace

std::string sj(std::string_view utf8Text) {
  const std::wstring wide = wideFrom(utf8Text, CP_UTF8);
  if (wide.empty() && !utf8Text.empty()) throw std::invalid_argument("not UTF-8: " + std::string(utf8Text));
  BOOL usedDefault = FALSE;
  std::string cp932 = narrowFrom(wide, kShiftJis, &usedDefault);
  if (usedDefault) throw std::invalid_argument("no code page 932 form in: " + std::string(utf8Text));
  return cp932;
}

std::string utf8(std::string_view cp932) {
  // One character at a time, so that a byte that does not decode is shown
  // and the rest still is.
  std::string out;
  std::size_t i = 0;
  while (i < cp932.size()) {
    const auto lead = static_cast<unsigned char>(cp932[i]);
    // A lead byte takes the next byte with it unless it is the last: 8A BF 41 is read as two
    // bytes, then one.
    const std::size_t length = IsDBCSLeadByteEx(kShiftJis, lead) && i + 1 < cp932.size() ? 2 : 1;
    const std::wstring wide = lead == 0 ? std::wstring(1, L'\0') : wideFrom(cp932.substr(i, length), kShiftJis);
    if (wide.empty()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", lead);
      out += hex;
      // Only the first byte is given up, even when two were tried, so the second is read again as
      // the start of a character.
      ++i;
      continue;
    }
    out += narrowFrom(wide, CP_UTF8, nullptr);
    i += length;
  }
  return out;
}

}  // namespace kanaro::testing
