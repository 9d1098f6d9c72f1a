/*
 * Gives tests files and environment values of their own. A scratch folder is created empty, serves
 * as the base for reading and writing by name, and is deleted with its object. The environment
 * guard saves the old value before it sets the new one, so nested guards unwind in reverse order.
 */
#include "win32_test_support.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kanaro::testing {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static int count = 0;
  const fs::path folder = fs::temp_directory_path() /
                          ("kanaro-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
  // Process ids are reused, so a folder of the same name may be left from an earlier run.
  fs::remove_all(folder);
  fs::create_directories(folder);
  path_ = folder.string();
}

ScratchFolder::~ScratchFolder() {
  // Taking the error code keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::optional<std::string> ScratchFolder::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string recordingToolsFolder() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  return (fs::path(std::string(self, length)).parent_path() / "tools").string();
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
  char buffer[32768];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (length > 0 && length < sizeof buffer) previous_ = std::string(buffer, length);
  // A null value removes the variable.
  SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableA(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

}  // namespace kanaro::testing
