#include "platform/posix/utf8_arguments.h"

#include <cstddef>
#include <utility>

#include "platform/posix/cp932_iconv.h"

namespace kanaro::platform::posix {
namespace {

// The option characters whose value is text that the conversion writes or
// compares with the input.
bool isTextOption(char optionCharacter) {
  switch (optionCharacter) {
    case 'S':
    case 's':  // reading prefix
    case 'E':
    case 'e':  // reading suffix
    case 'P':
    case 'p':  // section separator
    case 'Q':
    case 'q':  // emphasis mark
    case 'V':
    case 'v':  // katakana reading format
      return true;
    default: return false;
  }
}

}  // namespace

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
  Utf8ToCp932 converter;
  std::string cp932;
  if (converter.convert(utf8, cp932) != utf8.size()) return std::nullopt;
  return cp932;
}

std::vector<std::string> argumentsFromUtf8(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  arguments.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    // The first element is the program's name, never an option.
    if (i > 0 && argument.size() > 2 && (argument[0] == '-' || argument[0] == '/') && isTextOption(argument[1])) {
      if (std::optional<std::string> value = utf8ToCp932(std::string_view(argument).substr(2))) {
        argument.replace(2, std::string::npos, *value);
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace kanaro::platform::posix
