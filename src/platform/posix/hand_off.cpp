#include "platform/posix/hand_off.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/spawn_file_actions.h"

extern char** environ;

namespace kanaro::platform::posix {
namespace {

// Starts `program` from PATH with `arguments` and waits for it to end.
// `input`, when given, is opened read-only as its standard input.
bool runTool(const char* program, const std::vector<std::string>& arguments, const char* input) {
  SpawnFileActions actions;
  if (input != nullptr &&
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input, O_RDONLY, 0) != 0) {
    return false;
  }
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child;
  if (posix_spawnp(&child, program, actions.get(), nullptr, argv.data(), environ) != 0) return false;
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

bool handOff(int choice, const std::string& outputPath) {
  switch (choice) {
    case 1:
      return runTool("Txt2Clip.exe", {outputPath}, nullptr);
    case 2:
      return runTool("tclip.exe", {}, outputPath.c_str());
    default:
      return true;
  }
}

}  // namespace kanaro::platform::posix
