#include "support/scratch_stream.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kanaro::testing {

std::FILE* scratchStream() {
#ifdef _WIN32
  // GetTempFileNameW creates a file of a unique name; "D" removes it on close.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"kan", 0, name) == 0) return nullptr;
  return _wfopen(name, L"w+bD");
#else
  return std::tmpfile();
#endif
}

}  // namespace kanaro::testing
