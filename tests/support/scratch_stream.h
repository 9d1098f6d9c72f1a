// A scratch file for tests that need a FILE*.
#pragma once

#include <cstdio>

namespace kanaro::testing {

// An empty binary stream open for reading and writing, removed when it is
// closed; null when none could be made. Unlike std::tmpfile on Windows,
// its name is unique across processes, so test programs can run side by side.
std::FILE* scratchStream();

}  // namespace kanaro::testing
