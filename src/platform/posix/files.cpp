/*
 * Replaces files so that the old content stays in place until the new one is complete, and lets
 * runs take turns through lock files. replaceFile creates a temporary file beside the target and
 * gives it to a Replacement, whose commit renames it into place and whose destructor otherwise
 * removes it. LockFile objects and lockBeside share one list, for the whole process, of the locks
 * it holds. The calls that write, sync and rename come from a FileCalls table, which lets the
 * cache take the same path without the sync.
 */
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace kanaro::platform::posix {
namespace {

// The folder part of a path, with its final '/', or "" for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mask can only be read by setting it, so the second call puts the old value back. It belongs
// to the whole process, not to one thread.
mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Retries a call that a signal interrupted.
template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do { result = call(); } while (result < 0 && errno == EINTR);
  return result;
}

// The lock files this process holds locked. A run that names one file by
// two spellings (-Idic.txt -L./dic.txt) must not wait for itself: flock
// makes two descriptors of one file exclude each other.
struct HeldLock {
  dev_t device;
  ino_t inode;
};
std::vector<HeldLock>& heldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

class LockFile final : public FileLock {
 public:
  // Stands for no lock of its own: its destructor does nothing. lockBeside gives it where locking
  // is impossible or this process already has the lock, so that null is left to mean that the time
  // ran out.
  LockFile() = default;
  LockFile(int fd, HeldLock id) : fd_(fd), id_(id) { heldLocks().push_back(id); }
  ~LockFile() override {
    if (fd_ < 0) return;
    close(fd_);  // closing the descriptor drops the lock
    auto& held = heldLocks();
    for (auto at = held.begin(); at != held.end(); ++at) {
      if (at->device == id_.device && at->inode == id_.inode) {
        held.erase(at);
        break;
      }
    }
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  int fd_ = -1;
  HeldLock id_{};
};

class Replacement final : public FileReplacement {
 public:
  Replacement(const FileCalls& calls, int fd, std::string temporary, std::string target)
      : calls_(calls), fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~Replacement() override {
    // commit sets fd_ to -1 before it closes, so the descriptor is not closed twice.
    if (fd_ >= 0) calls_.close(fd_);
    if (!committed_) unlink(temporary_.c_str());
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool write(const std::uint8_t* data, std::size_t length) override {
    if (failed_ || fd_ < 0) return false;
    // A write may take fewer bytes than asked; the loop goes on from there. After a failure
    // failed_ stays set, so commit refuses a file with a gap.
    while (length != 0) {
      const ssize_t count = retried([&] { return calls_.write(fd_, data, length); });
      if (count <= 0) {
        failed_ = true;
        return false;
      }
      data += count;
      length -= static_cast<std::size_t>(count);
    }
    return true;
  }

  bool commit() override {
    if (failed_ || fd_ < 0) return false;
    // The order matters: the bytes reach the disk and close reports any late write error before
    // the rename makes the new file visible. Until then each failure leaves the old file
    // untouched.
    const bool synced = retried([&] { return calls_.sync(fd_); }) == 0;
    const int fd = fd_;
    fd_ = -1;
    if (calls_.close(fd) != 0 || !synced) return false;
    if (calls_.rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    // The rename itself reaches the disk with the folder; a file system
    // that cannot sync a folder has still made the rename.
    const std::string folder = folderOf(target_).empty() ? "." : folderOf(target_);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
      retried([&] { return calls_.sync(folderFd); });
      close(folderFd);
    }
    return true;
  }

 private:
  const FileCalls& calls_;
  int fd_;
  std::string temporary_;
  std::string target_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace

// A name that does not exist is returned as it is, so a dangling link leads to the file it would
// name. The limit of 40 ends a circle of links with an empty string: replaceFile then refuses,
// while lockBeside and cacheBeside fall back to the path given.
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int links = 0; links < 40; ++links) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    // One byte more than the reported size, so that a completely filled buffer shows that the
    // target may have been cut off. Some links report a size of 0; they get 255.
    std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return current;
    if (static_cast<std::size_t>(length) == target.size()) {  // the link grew meanwhile
      target.resize(target.size() * 4 + 4096);
      continue;
    }
    const std::string next(target.data(), static_cast<std::size_t>(length));
    // A relative target counts from the folder of the link: "/a/b" pointing to "c" gives "/a/c".
    current = next.starts_with('/') ? next : folderOf(current) + next;
  }
  return {};
}

// The lock is on a separate file because replaceFile gives the file itself a new inode: a run that
// opened it after the rename would not meet a lock held on the old one. Links are followed first,
// so that runs using different links to one file share one lock file.
std::unique_ptr<FileLock> lockBeside(const std::string& path, std::chrono::milliseconds limit) {
  std::string target = followLinks(path);
  if (target.empty()) target = path;
  const std::string lockPath = target + ".lock";
  const int fd = retried([&] { return open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
  if (fd < 0) return std::make_unique<LockFile>();
  struct stat status;
  if (fstat(fd, &status) != 0) {
    close(fd);
    return std::make_unique<LockFile>();
  }
  for (const HeldLock& held : heldLocks()) {
    if (held.device == status.st_dev && held.inode == status.st_ino) {
      close(fd);
      return std::make_unique<LockFile>();  // this run holds it already
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Trying without blocking is what lets the limit be kept. The first try comes before the
    // deadline is looked at, so a limit of zero still takes a free lock.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return std::make_unique<LockFile>(fd, HeldLock{status.st_dev, status.st_ino});
    if (errno != EWOULDBLOCK && errno != EINTR) {  // a file system without locks
      close(fd);
      return std::make_unique<LockFile>();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

const FileCalls& systemFileCalls() {
  static const FileCalls calls{mkstemp, ::write, fsync, ::close, ::rename};
  return calls;
}

// `calls` must outlive the returned object, which keeps a reference to it. The temporary file lies
// in the target's own folder because a rename cannot cross file systems.
std::unique_ptr<FileReplacement> replaceFile(const std::string& path, const FileCalls& calls) {
  const std::string target = followLinks(path);
  if (target.empty() || nameOf(target).empty()) return nullptr;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return nullptr;
  // Any error but a missing file, such as a folder that may not be searched, leaves open what is
  // there, so nothing is started.
  if (!exists && errno != ENOENT) return nullptr;

  std::string pattern = folderOf(target) + "." + nameOf(target) + ".XXXXXX";
  // The call writes the name it chose over the X's, so `pattern` holds the real name from here on.
  const int fd = calls.makeTemporary(pattern.data());
  if (fd < 0) return nullptr;
  auto replacement = std::make_unique<Replacement>(calls, fd, pattern, target);
  if (exists) {
    // Another user's list stays theirs when root replaces it; for anyone
    // else the owner cannot change and stays who wrote it.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {}
    // This comes after fchown, which may clear the set-user-ID and set-group-ID bits. Returning
    // null destroys `replacement`, which removes the temporary file.
    if (fchmod(fd, old.st_mode & 07777) != 0) return nullptr;
  } else if (fchmod(fd, 0666 & ~currentUmask()) != 0) {
    return nullptr;
  }
  return replacement;
}

std::string cacheBeside(const std::string& path) {
  const std::string target = followLinks(path);
  const std::string file = target.empty() ? path : target;
  return folderOf(file) + "." + nameOf(file) + ".kanaro-index";
}

std::FILE* openCacheBeside(const std::string& path) {
  const int fd = retried([&] { return open(cacheBeside(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return nullptr;
  struct stat status;
  // The type is read from the open descriptor, so it belongs to the very file that will be read.
  // On success fdopen takes over the descriptor; otherwise it is closed here.
  std::FILE* file = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) close(fd);
  return file;
}

std::unique_ptr<FileReplacement> replaceCacheBeside(const std::string& path) {
  const std::string cache = cacheBeside(path);
  struct stat status;
  // lstat sees a link itself; replaceFile would follow it and replace the file it points to.
  if (lstat(cache.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return nullptr;
  // Not flushed: a cache lost in a crash is made again by the next run.
  static const FileCalls unsynced = [] {
    FileCalls calls = systemFileCalls();
    calls.sync = [](int) { return 0; };
    return calls;
  }();
  // `unsynced` is static because the replacement refers to it until it is destroyed. Its sync also
  // stands in for the folder's sync in commit.
  return replaceFile(cache, unsynced);
}

// Device and inode also match for hard links. When either file is missing, the normalized absolute
// paths decide, so "out.txt" and "./out.txt" are the same even before the file exists.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  std::error_code ignored;
  const std::filesystem::path left = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ignored), ignored);
  const std::filesystem::path right = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ignored), ignored);
  return !left.empty() && left == right;
}

// False once another file has been renamed over `path`, even though the descriptor was opened by
// that name.
bool descriptorIsFile(int fd, const std::string& path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace kanaro::platform::posix
