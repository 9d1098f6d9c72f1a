/*
 * Turns the argument list into settings; the UTF-8 query runs the same full parse on scratch
 * settings, so both agree on what counts as an option.
 */
#include "app/command_line.h"

#include <string_view>

#include "settings/options.h"

namespace kanaro::app {

void parseCommandLine(const std::vector<std::string>& arguments, ConverterSettings& settings) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) {
      if (argument.size() < 2) continue;  // '-' or '/' alone
      // "/tmp/a" is thus option 't' with the value "mp/a", not a path.
      applyOption(argument[1], std::string_view(argument).substr(2), settings);
    } else {
      // An empty argument lands here too; the last path given wins.
      settings.outputPath = argument;
      settings.outputPathGiven = true;
    }
  }
}

bool utf8TextOn(const std::vector<std::string>& arguments) {
  ConverterSettings settings;
  parseCommandLine(arguments, settings);
  return settings.utf8Text != 0;
}

}  // namespace kanaro::app
