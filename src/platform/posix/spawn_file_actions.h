// Owner of a posix_spawn file-action list.
#pragma once

#include <spawn.h>

namespace kanaro::platform::posix {

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  // Copying is off because two owners of one list would destroy it twice.
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  // The pointer is borrowed and must not be used after this object is gone.
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace kanaro::platform::posix
