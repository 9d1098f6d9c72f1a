// The last case of the character chain: the two-byte character that no
// other case consumed.
#pragma once

#include "convert/converter.h"

namespace kanaro::convert {

// Writes the character at p unchanged and leaves p on its trail byte. A lead
// byte right before the end of the text is written alone. Always consumes.
bool writePlainChar(Converter& cv);

}  // namespace kanaro::convert
