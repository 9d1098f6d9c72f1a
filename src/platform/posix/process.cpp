/*
 * Starts a child as the leader of its own process group, polls for its end against a deadline and
 * kills the group when time runs out. The id startProcess returns is therefore the group's id too,
 * which lets endProcess signal the group through the negated id. Once waitForProcess or endProcess
 * has reaped the child, the system may reuse that id, so it must not be signalled again.
 */
#include "platform/posix/process.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

extern char** environ;

namespace kanaro::platform::posix {

std::optional<pid_t> startProcess(const std::vector<std::string>& command, SpawnFileActions& actions, bool searchPath,
                                  const std::vector<std::string>& settings) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  // These pointers borrow from `command`, which must stay unchanged until the spawn call returns.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char** envp = environ;
  std::vector<char*> environment;
  if (!settings.empty()) {
    auto replaced = [&](std::string_view variable) {
      for (const std::string& setting : settings) {
        const std::size_t name = setting.find('=');
        // The compared prefix includes the '=', so "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=1" alone.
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
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return std::nullopt;
  pid_t child;
  int result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own id the group id.
  if (result == 0) result = posix_spawnattr_setpgroup(&attributes, 0);
  if (result == 0) {
    result = searchPath ? posix_spawnp(&child, argv[0], actions.get(), &attributes, argv.data(), envp)
                        : posix_spawn(&child, argv[0], actions.get(), &attributes, argv.data(), envp);
  }
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return std::nullopt;
  return child;
}

std::optional<int> waitForProcess(pid_t child, std::chrono::steady_clock::time_point deadline) {
  // No wait call takes a time limit, so the child is looked at every few
  // milliseconds.
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    int status;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    // Checked after waitpid, so a child that has already ended yields its status even past the
    // deadline.
    if (std::chrono::steady_clock::now() >= deadline) {
      endProcess(child);
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    // The pauses run 1, 2, 4, 8, 16, then 20 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void endProcess(pid_t child) {
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace kanaro::platform::posix
