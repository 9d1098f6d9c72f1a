// Scratch folders, the stand-in hand-off tools and environment changes for
// the Windows tests, each undone when its object goes.
#pragma once

#include <optional>
#include <string>

namespace kanaro::testing {

// A fresh folder in the system's temporary folder, removed with all it
// holds. Paths are narrow strings in the ANSI code page.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  // The bytes of `name`; nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string path_;
};

// The folder that holds the stand-in Txt2Clip.exe and tclip.exe, which
// record what they get into the folder that KANARO_RECORD_DIR names.
std::string recordingToolsFolder();

// Sets (or, with nothing, unsets) an environment variable of this process,
// which programs it starts inherit, and restores the former value at the end.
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
