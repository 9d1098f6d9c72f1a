// Starting a program without a shell and waiting for it to end.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kanaro::platform::posix {

// Owner of a posix_spawn file-action list.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts `command` (the program first, then its arguments, each passed as
// it stands) with `actions` applied in the child, in a process group of its
// own, so that whatever it starts can be ended with it. With `searchPath`
// the program is looked up on PATH, else it is a path. The child gets this
// process's environment with `settings` ("NAME=value" each) put in place
// of the variables of the same names. Nothing when it could not be started.
std::optional<pid_t> startProcess(const std::vector<std::string>& command, SpawnFileActions& actions, bool searchPath,
                                  const std::vector<std::string>& settings = {});

// Waits for `child` to end, until `deadline` at most; its wait status, or
// nothing when waiting failed or the time ran out. Then the child and its
// process group are ended and the child is reaped.
std::optional<int> waitForProcess(pid_t child, std::chrono::steady_clock::time_point deadline);

// Ends `child` and everything in its process group, and reaps it.
void endProcess(pid_t child);

// A started child that is ended and reaped when the object goes before
// it has been waited for (an exception left the caller).
class ChildGuard {
 public:
  explicit ChildGuard(pid_t child) : child_(child) {}
  ~ChildGuard() {
    if (child_ > 0) endProcess(child_);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  // Waits as waitForProcess does; the guard has nothing left to do.
  std::optional<int> wait(std::chrono::steady_clock::time_point deadline) {
    const pid_t child = child_;
    child_ = -1;
    return waitForProcess(child, deadline);
  }

 private:
  pid_t child_;
};

}  // namespace kanaro::platform::posix
