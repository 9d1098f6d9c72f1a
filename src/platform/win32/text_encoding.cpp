/*
 * Each conversion calls the Win32 function twice, first without a buffer to learn the length, then
 * into a string of exactly that size; empty input returns early.
 */
#include "platform/win32/text_encoding.h"

#include <windows.h>

namespace kanaro::platform::win32 {
namespace {

std::wstring toWide(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // The explicit size keeps a terminating zero out of the count: under code page 932 the bytes 8A
  // BF give length 1.
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view utf8) { return toWide(utf8, CP_UTF8); }

std::wstring wideFromAnsi(std::string_view ansi) { return toWide(ansi, CP_ACP); }

std::string narrowFromWide(std::wstring_view wide, unsigned codePage) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // Counts bytes, not characters: two kanji give 4 under code page 932. CP_UTF8 requires both
  // trailing arguments to be null.
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace kanaro::platform::win32
