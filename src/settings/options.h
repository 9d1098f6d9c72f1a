// One option of the command line applied to the settings record: the
// option character and its value (the rest of the argument, possibly empty).
#pragma once

#include <string_view>

#include "settings/converter_settings.h"

namespace kanaro {

// Applies the option `option` with `value` to `settings`. Upper- and
// lower-case letters act alike, except V and v; a character that names no
// option is ignored with its value. Never touches the output path.
// Example: applyOption('S', "abc", s) sets readingPrefix to "abc";
// applyOption('r', "", s) flips replaceByReading.
void applyOption(char option, std::string_view value, ConverterSettings& settings);

}  // namespace kanaro
