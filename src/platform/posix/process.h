// Starting a program without a shell and waiting for it to end.
#pragma once

#include <spawn.h>
#include <sys/types.h>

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
// it stands) with `actions` applied in the child. With `searchPath` the
// program is looked up on PATH, else it is a path. The child gets this
// process's environment with `settings` ("NAME=value" each) put in place
// of the variables of the same names. Nothing when it could not be started.
std::optional<pid_t> startProcess(const std::vector<std::string>& command, SpawnFileActions& actions,
                                  bool searchPath, const std::vector<std::string>& settings = {});

// Waits for `child` to end; its wait status, or nothing when waiting failed.
std::optional<int> waitForProcess(pid_t child);

}  // namespace kanaro::platform::posix
