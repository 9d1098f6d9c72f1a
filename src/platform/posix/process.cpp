#include "platform/posix/process.h"

#include <sys/wait.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace kanaro::platform::posix {

std::optional<pid_t> startProcess(const std::vector<std::string>& command, SpawnFileActions& actions,
                                  bool searchPath, const std::vector<std::string>& settings) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char** envp = environ;
  std::vector<char*> environment;
  if (!settings.empty()) {
    auto replaced = [&](std::string_view variable) {
      for (const std::string& setting : settings) {
        const std::size_t name = setting.find('=');
        if (variable.substr(0, name + 1) == std::string_view(setting).substr(0, name + 1)) return true;
      }
      return false;
    };
    for (char** v = environ; *v != nullptr; ++v) {
      if (!replaced(*v)) environment.push_back(*v);
    }
    for (const std::string& setting : settings) environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    envp = environment.data();
  }
  pid_t child;
  const int result = searchPath ? posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), envp)
                                : posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), envp);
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
