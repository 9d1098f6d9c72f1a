// Files that runs share: the lock beside a dictionary or list file, the
// list file replaced whole, and whether two paths name one file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kanaro::platform::posix {

// How long a run waits for another that holds the lock.
inline constexpr std::chrono::milliseconds kLockLimit{60000};

// The path that `path` leads to once every symbolic link on it, at its
// end, is followed (a link whose target does not exist yet leads there);
// `path` itself when it is no link. Empty after 40 links (a loop).
// Example: with list.txt -> data/dic.txt, "list.txt" gives "data/dic.txt".
std::string followLinks(const std::string& path);

// An exclusive flock on "<path>.lock" beside the file `path` leads to
// (dic.txt -> dic.txt.lock), waiting at most `limit` for whoever holds it;
// null when that time ran out. Where no lock file can be made (a folder
// that cannot be written or does not exist) the lock holds nothing and
// the run goes on: no run can replace a file there either. A lock this
// process holds already (the same file by another spelling) is had at once.
std::unique_ptr<FileLock> lockBeside(const std::string& path, std::chrono::milliseconds limit);

// The system calls a replacement makes; tests make them fail one by one.
struct FileCalls {
  int (*makeTemporary)(char* pattern);
  ssize_t (*write)(int fd, const void* data, std::size_t length);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
// The real ones: mkstemp, write, fsync, close, rename.
const FileCalls& systemFileCalls();

// The new file is made beside the file `path` leads to, as ".name.XXXXXX",
// with the old file's permissions (and, where allowed, owner) or, for a
// new list, those fopen would give. commit: sync, close, rename over the
// target, then sync of the folder so that the rename lasts too. Null when
// the target is something other than a regular file (a folder, a device)
// or the new file cannot be made.
std::unique_ptr<FileReplacement> replaceFile(const std::string& path, const FileCalls& calls = systemFileCalls());

// The path of the dictionary cache beside the file `path` leads to:
// "data/.dic.txt.kanaro-index" for data/dic.txt.
std::string cacheBeside(const std::string& path);

// The cache beside `path`, opened for reading when it is a regular file
// (a symbolic link in its place is not followed); null otherwise.
std::FILE* openCacheBeside(const std::string& path);

// The replacement of the cache beside `path`, not flushed to the disk;
// null when its name holds anything but a regular file or the new file
// cannot be made.
std::unique_ptr<FileReplacement> replaceCacheBeside(const std::string& path);

// True when `a` and `b` are one file (device and inode), or, when either
// cannot be looked at, when their absolute forms are the same path.
bool sameFile(const std::string& a, const std::string& b);

// True when the open descriptor `fd` is the file at `path`.
bool descriptorIsFile(int fd, const std::string& path);

}  // namespace kanaro::platform::posix
