// One run: clipboard text in, converted output file out.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kanaro::app {

// Exit status of a run.
enum ExitStatus : int {
  kDone = 0,          // everything the command line asked for was done
  kEndedEarly = 1,    // clipboard or output file failed; the output is missing or cut off
  kPartlyFailed = 2,  // the output was written, but something else asked for failed
};

// Parses `arguments` (the first is the program's name and is skipped) and
// performs the whole run: clipboard, dictionary, output file, list file,
// hand-off, reporting each failure with its message. Returns the exit status.
int runConversion(platform::Platform& platform, const std::vector<std::string>& arguments);

}  // namespace kanaro::app
