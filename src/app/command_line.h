// The command line: one option per argument ('-' or '/', an option
// character, an optional value in the same argument), or the output path.
#pragma once

#include <string>
#include <vector>

#include "settings/converter_settings.h"

namespace kanaro::app {

// Applies `arguments` in order to `settings`, skipping the first (the
// program's name). Nothing is an error: unknown option characters are
// ignored with the rest of their argument.
// Example: {"kanaro", "-R", "-Sabc", "x.txt"} turns replaceByReading off,
// sets readingPrefix to "abc" and outputPath to "x.txt".
void parseCommandLine(const std::vector<std::string>& arguments, ConverterSettings& settings);

// Whether `arguments` turn option 8 (UTF-8) on.
bool utf8TextOn(const std::vector<std::string>& arguments);

}  // namespace kanaro::app
