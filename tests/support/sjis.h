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

}  // namespace kanaro::testing
