#include "platform/posix/hand_off.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/process.h"

namespace kanaro::platform::posix {
namespace {

// Starts `program` from PATH with `arguments` and waits for it to end.
// `input`, when given, is opened read-only as its standard input.
bool runTool(const char* program, const std::vector<std::string>& arguments, const char* input, bool utf8) {
  SpawnFileActions actions;
  if (input != nullptr &&
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input, O_RDONLY, 0) != 0) {
    return false;
  }
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::string encoding = std::string(kTextEncodingVariable) + (utf8 ? "=UTF-8" : "=CP932");
  const std::optional<pid_t> child = startProcess(command, actions, true, {encoding});
  if (!child) return false;
  waitForProcess(*child);
  return true;
}

}  // namespace

bool handOff(int choice, const std::string& outputPath, bool utf8) {
  switch (choice) {
    case 1:
      return runTool("Txt2Clip.exe", {outputPath}, nullptr, utf8);
    case 2:
      return runTool("tclip.exe", {}, outputPath.c_str(), utf8);
    default:
      return true;
  }
}

}  // namespace kanaro::platform::posix
