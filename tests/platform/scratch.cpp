/*
 * Gives tests real files, sockets and environment variables, and ties the cleanup to the lifetime
 * of an object. The folder and socket constructors throw std::runtime_error when they cannot get
 * their resource, while the destructors release it without reporting a failure. writeRecordingTool
 * joins two folders: it writes a script into one, and the script, once run, leaves its records in
 * the other for ScratchFolder::read to pick up.
 */
#include "scratch.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kanaro::testing {

ListeningSocket::ListeningSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)), path_(path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, not just fit it: copy() adds no zero byte, so the end
  // mark is what remains of the zeroed address.
  if (fd_ < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("no socket for " + path);
  path.copy(address.sun_path, path.size());
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) {
    throw std::runtime_error("cannot listen at " + path);
  }
}

ListeningSocket::~ListeningSocket() {
  close(fd_);
  unlink(path_.c_str());
}

bool processEnds(int pid) {
  for (int tries = 0; tries < 500; ++tries) {
    // Opened anew on each try to get the current state. A file that gives no line counts as a
    // process that is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    // A space and the state letter follow the last ')': in "7 (a b) S" it is at 6 and the state at
    // 8. Z marks a zombie, which has ended but has not been waited for by its parent.
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reached after 500 sleeps of 10 ms, so after at least five seconds.
  return false;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kanaro-platform-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a file system error there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& bytes, bool executable) const {
  const std::string target = file(name);
  {
    // The inner block closes the stream before the function returns; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target);
  }
  // Sets the mode whatever the umask is, and also when the file was there before with another one.
  if (chmod(target.c_str(), executable ? 0755 : 0644) != 0) { throw std::runtime_error("cannot chmod " + target); }
}

std::optional<std::string> ScratchFolder::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeRecordingTool(const ScratchFolder& folder, const std::string& name, const ScratchFolder& record,
                        bool readsInput, int exitStatus) {
  // The record folder comes from mkdtemp: no quote in it.
  const std::string base = "'" + record.file(name) + "'";
  std::string script = "#!/bin/sh\n";
  script += "printf '%s' \"$#\" > " + base + ".argc\n";
  script += "i=0\n";
  // The quoted "$@" keeps each argument whole: "a b" and an empty argument give .arg1 with "a b"
  // and an empty .arg2.
  script += "for a in \"$@\"; do i=$((i + 1)); printf '%s' \"$a\" > " + base + ".arg$i; done\n";
  if (readsInput) script += "cat > " + base + ".stdin\n";
  script += "exit " + std::to_string(exitStatus) + "\n";
  folder.write(name, script, true);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
  // Copied before the change, since setenv or unsetenv may invalidate the pointer from getenv. A
  // variable that was unset leaves previous_ without a value, which differs from an empty one.
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace kanaro::testing
