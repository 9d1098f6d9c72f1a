// Test texts are written in UTF-8 and turned into code page 932 here, so a
// reader of a test sees 漢字（かんじ）, not hex.
#pragma once

#include <string>
#include <string_view>

namespace kanaro::testing {

// UTF-8 to code page 932 bytes. Throws when a character has no form there.
std::string sj(std::string_view utf8);
// Code page 932 bytes to UTF-8, for messages of failed checks. Bytes that do
// not decode are shown as \xNN.
std::string utf8(std::string_view cp932);

// Bytes as hexadecimal pairs ("8A BF "), for messages of failed checks on
// texts that are not all characters.
inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

}  // namespace kanaro::testing
