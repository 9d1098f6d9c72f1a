#include "platform/posix/hand_off.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/process.h"

namespace kanaro::platform::posix {
namespace {

// Starts `program` from PATH with `arguments` and waits for it to end,
// `limit` at most. `input`, when given, is opened read-only as its
// standard input. The tool is told the file's encoding (`utf8`).
bool runTool(const char* program, const std::vector<std::string>& arguments, const char* input, bool utf8,
             std::chrono::milliseconds limit) {
  SpawnFileActions actions;
  if (input != nullptr && posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input, O_RDONLY, 0) != 0) {
    return false;
  }
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::string encoding = std::string(kTextEncodingVariable) + (utf8 ? "=UTF-8" : "=CP932");
  const std::optional<pid_t> child = startProcess(command, actions, true, {encoding});
  if (!child) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A wait that failed (a child already reaped for us) is no failure of
  // the tool; only the time running out is.
  return waitForProcess(*child, deadline).has_value() || std::chrono::steady_clock::now() < deadline;
}

}  // namespace

bool handOff(int choice, const std::string& outputPath, bool utf8, std::chrono::milliseconds limit) {
  switch (choice) {
    case 1: return runTool("Txt2Clip.exe", {outputPath}, nullptr, utf8, limit);
    case 2: return runTool("tclip.exe", {}, outputPath.c_str(), utf8, limit);
    default: return true;
  }
}

}  // namespace kanaro::platform::posix
