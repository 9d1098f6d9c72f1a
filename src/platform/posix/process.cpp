#include "platform/posix/process.h"

#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kanaro::platform::posix {

std::optional<pid_t> startProcess(const std::vector<std::string>& command, SpawnFileActions& actions,
                                  bool searchPath) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  const int result = searchPath ? posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ)
                                : posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (result != 0) return std::nullopt;
  return child;
}

std::optional<int> waitForProcess(pid_t child) {
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

}  // namespace kanaro::platform::posix
