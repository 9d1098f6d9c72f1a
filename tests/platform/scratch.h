// Scratch folders, stand-in programs and environment changes for the
// platform tests, each undone when its object goes.
#pragma once

#include <optional>
#include <string>

namespace kanaro::testing {

// A fresh folder in the system's temporary folder, removed with all it
// holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to `name`, made executable when asked.
  void write(const std::string& name, const std::string& bytes, bool executable = false) const;
  // The bytes of `name`; nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string path_;
};

// Writes an executable /bin/sh script `name` into `folder` that records
// its argument count in `record`/name.argc, each argument (without a line
// end) in `record`/name.arg1, .arg2, …, and, when `readsInput`, its
// standard input in `record`/name.stdin, then exits with `exitStatus`.
void writeRecordingTool(const ScratchFolder& folder, const std::string& name, const ScratchFolder& record,
                        bool readsInput, int exitStatus = 0);

// A Unix socket that listens at `path` and takes no connection: a display
// server's socket, as far as a client that only connects can tell.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path);
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

 private:
  int fd_;
  std::string path_;
};

// True when the process `pid` is gone or a zombie, or becomes one within a
// few seconds (a killed process takes a moment to die); false when it
// still runs after that.
bool processEnds(int pid);

// Sets (or, with nothing, unsets) an environment variable, and restores
// its former value at the end.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace kanaro::testing
