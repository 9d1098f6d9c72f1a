// Command-line arguments on POSIX: the terminal gives them in UTF-8, while
// the option values the conversion writes are code page 932 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kanaro::platform::posix {

// The code page 932 form of `utf8`; nothing when it is not valid UTF-8 or
// holds a character without a code page 932 form.
// Example: "※" gives "\x81\xA6"; "é" gives nothing.
std::optional<std::string> utf8ToCp932(std::string_view utf8);

// The argument vector as the conversion takes it. The value of a text
// option (an argument that starts with '-' or '/' and whose option
// character is one of S s E e P p Q q V v) becomes code page 932 when it
// converts completely; every other argument, paths included, and every
// value that does not convert stays byte for byte as given.
// Example: {"kanaro", "-Q※", "出力.txt"} gives {"kanaro", "-Q\x81\xA6", "出力.txt"}.
std::vector<std::string> argumentsFromUtf8(int argc, const char* const* argv);

}  // namespace kanaro::platform::posix
