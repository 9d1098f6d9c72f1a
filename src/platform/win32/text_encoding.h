// Conversions between the program's byte strings and the UTF-16 text that
// the wide Win32 functions take.
#pragma once

#include <string>
#include <string_view>

namespace kanaro::platform::win32 {

// The UTF-16 form of a UTF-8 text (the program's messages); a byte that
// is not UTF-8 becomes U+FFFD.
// Example: "変換" gives L"変換".
std::wstring wideFromUtf8(std::string_view utf8);

// The UTF-16 form of bytes in the ANSI code page (code page 932 on a
// Japanese system): paths and arguments as the runtime gives them to a
// narrow main.
// Example: "\x8A\xBF\x8E\x9A.txt" gives L"漢字.txt" under code page 932.
std::wstring wideFromAnsi(std::string_view ansi);

// The bytes of `wide` in code page `codePage`; a character without a form
// there becomes its nearest one (é becomes e) or, without one, the code
// page's default character ('?').
// Example: narrowFromWide(L"漢字", 932) gives "\x8A\xBF\x8E\x9A".
std::string narrowFromWide(std::wstring_view wide, unsigned codePage);

}  // namespace kanaro::platform::win32
