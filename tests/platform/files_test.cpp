/*
 * Checks how the program changes files that other runs may share: replacing a file in one step,
 * locking it, keeping a cache beside it and telling whether two paths name one file. A replacement
 * goes through a new file in the same folder, which takes the old one's place at commit and is
 * removed if that does not happen. Locks, caches and replacements follow symbolic links first, so
 * different names of a file meet at one place. The tests work in scratch folders and list the
 * names left there, to catch leftovers.
 */
#include "platform/posix/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "scratch.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::ScratchFolder;
using namespace std::chrono_literals;

// The names in a folder.
std::set<std::string> namesIn(const ScratchFolder& folder) {
  std::set<std::string> names;
  // The iterator also gives names that begin with a dot, so a hidden leftover would show up as
  // well.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat status;
  // Follows links and keeps the permission bits with set-user-ID, set-group-ID and sticky. A
  // missing file gives 0, which makes the comparison fail without ending the test.
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool replaceWith(const std::string& path, const std::string& bytes, const FileCalls& calls = systemFileCalls()) {
  std::unique_ptr<FileReplacement> file = replaceFile(path, calls);
  if (!file) return false;
  // A failed write skips the commit. The replacement object goes at the return in either case, and
  // without a commit it takes the new file with it.
  return file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) && file->commit();
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  ScratchFolder folder;
  const std::string path = folder.file("dic.txt");
  folder.write("dic.txt", "old");
  // A mode that a new file would not get under the common umask 022, which gives 0644, so 0640
  // afterwards must come from the old file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string bytes(300000, 'n');
  ASSERT_TRUE(replaceWith(path, bytes));
  EXPECT_EQ(folder.read("dic.txt"), bytes);
  EXPECT_EQ(modeOf(path), 0640u) << "the old file's permissions are kept";
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"dic.txt"}));
}

TEST(ReplaceFile, NewListGetsThePermissionsFopenWouldGive) {
  ScratchFolder folder;
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
  // process, so it is put back before an ASSERT can leave the test.
  const mode_t previous = umask(027);
  const bool replaced = replaceWith(folder.file("new.txt"), "pairs");
  umask(previous);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(folder.read("new.txt"), "pairs");
  EXPECT_EQ(modeOf(folder.file("new.txt")), 0640u);
}

TEST(ReplaceFile, SymbolicLinkIsFollowedAndItsTargetReplaced) {
  ScratchFolder folder;
  ASSERT_EQ(mkdir(folder.file("data").c_str(), 0755), 0);
  folder.write("data/dic.txt", "old");
  ASSERT_EQ(symlink("data/dic.txt", folder.file("link.txt").c_str()), 0);
  // Two links in a row, the first absolute and the second relative. The relative one counts from
  // the folder of link.txt, not from the current folder of the process.
  ASSERT_EQ(symlink(folder.file("link.txt").c_str(), folder.file("link2.txt").c_str()), 0);
  ASSERT_TRUE(replaceWith(folder.file("link2.txt"), "new"));
  EXPECT_EQ(folder.read("data/dic.txt"), "new");
  struct stat status;
  ASSERT_EQ(lstat(folder.file("link.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"data", "link.txt", "link2.txt"}));

  // A link to a file that is not there yet makes it.
  ASSERT_EQ(symlink("data/later.txt", folder.file("later.txt").c_str()), 0);
  ASSERT_TRUE(replaceWith(folder.file("later.txt"), "first"));
  EXPECT_EQ(folder.read("data/later.txt"), "first");
}

TEST(ReplaceFile, WhatIsNoRegularFileIsNotReplaced) {
  ScratchFolder folder;
  ASSERT_EQ(mkdir(folder.file("folder").c_str(), 0755), 0);
  // A link to itself never leads to a file, so following must give up and not run on.
  ASSERT_EQ(symlink("loop", folder.file("loop").c_str()), 0);
  EXPECT_EQ(replaceFile(folder.file("folder")), nullptr);
  EXPECT_EQ(replaceFile(folder.file("missing/list.txt")), nullptr);
  EXPECT_EQ(replaceFile(folder.file("loop")), nullptr);
  EXPECT_EQ(replaceFile(folder.path() + "/"), nullptr);
  EXPECT_EQ(replaceFile("/dev/null"), nullptr) << "a device is never replaced by a file";
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"folder", "loop"}));
}

// Each system call of the replacement fails in turn, as on a full disk or
// under a file-size limit: the old file is as it was and no new file is left.
TEST(ReplaceFile, AnyFailureLeavesTheOldFileAndRemovesTheNewOne) {
  // Static so that the lambda can use it without a capture. Each case sets it anew, since the
  // count runs below zero once the writes fail.
  static int writesLeft;
  struct Case {
    const char* name;
    FileCalls calls;
    int writesBeforeFailure;
  };
  const FileCalls real = systemFileCalls();
  auto failingWrite = [](int fd, const void* data, std::size_t length) -> ssize_t {
    // Writes at most 1000 bytes a call, so the caller must go on after a short write. With 50
    // calls allowed, at most 50000 of the 200000 bytes get out before the disk seems full.
    if (writesLeft-- > 0) return ::write(fd, data, length < 1000 ? length : 1000);
    errno = ENOSPC;
    return -1;
  };
  auto failingSync = [](int) {
    errno = EIO;
    return -1;
  };
  // Closes the descriptor for real and then reports an error, so the test leaks nothing while the
  // caller sees a late failure, as a file system over a network can give one.
  auto failingClose = [](int fd) {
    ::close(fd);
    errno = EDQUOT;
    return -1;
  };
  auto failingRename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  auto failingMake = [](char*) {
    errno = EACCES;
    return -1;
  };
  // The calls are given by position: make, write, sync, close, rename. Each case swaps one of
  // them, so the steps before it do real work that has to be undone.
  const Case cases[] = {
      {"no new file", {failingMake, real.write, real.sync, real.close, real.rename}, 0},
      {"first write", {real.makeTemporary, failingWrite, real.sync, real.close, real.rename}, 0},
      {"a later write", {real.makeTemporary, failingWrite, real.sync, real.close, real.rename}, 50},
      {"flush to the disk", {real.makeTemporary, real.write, failingSync, real.close, real.rename}, 0},
      {"close", {real.makeTemporary, real.write, real.sync, failingClose, real.rename}, 0},
      {"rename", {real.makeTemporary, real.write, real.sync, real.close, failingRename}, 0},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("dic.txt", "old pairs\r\n");
    writesLeft = c.writesBeforeFailure;
    EXPECT_FALSE(replaceWith(folder.file("dic.txt"), std::string(200000, 'n'), c.calls)) << c.name;
    EXPECT_EQ(folder.read("dic.txt"), "old pairs\r\n") << c.name;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"dic.txt"})) << c.name << ": the new file was left";
  }
}

TEST(ReplaceFile, NewFileIsRemovedWhenNotCommitted) {
  ScratchFolder folder;
  folder.write("dic.txt", "old");
  {
    std::unique_ptr<FileReplacement> file = replaceFile(folder.file("dic.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>("new"), 3));
    // The new file is in the same folder and therefore on the same file system, which rename needs
    // to swap the two in one step.
    EXPECT_EQ(namesIn(folder).size(), 2u) << "the new file is beside the old one";
  }
  EXPECT_EQ(folder.read("dic.txt"), "old");
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"dic.txt"}));
}

// Another run's lock on the file beside `path`, taken as that run would.
class OtherRunsLock {
 public:
  // flock belongs to the open file and not to the process. This open of its own therefore
  // conflicts with the lock of the code under test, although both are in one process.
  explicit OtherRunsLock(const std::string& lockPath) : fd_(open(lockPath.c_str(), O_RDWR | O_CREAT, 0666)) {
    // ADD_FAILURE, because ASSERT contains a return with a value that a constructor cannot have.
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << lockPath;
  }
  ~OtherRunsLock() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    // Makes a second release harmless: the destructor calls it again after a test has let go
    // early, and the number may belong to another file by then.
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(LockBeside, WaitsForAnotherRunAndGivesUpAfterItsLimit) {
  ScratchFolder folder;
  folder.write("dic.txt", "");
  ASSERT_EQ(symlink("dic.txt", folder.file("link.txt").c_str()), 0);
  OtherRunsLock other(folder.file("dic.txt.lock"));
  // Every spelling of the file, and a link to it, share the lock.
  EXPECT_EQ(lockBeside(folder.file("dic.txt"), 200ms), nullptr);
  EXPECT_EQ(lockBeside(folder.file("./dic.txt"), 200ms), nullptr);
  EXPECT_EQ(lockBeside(folder.file("link.txt"), 200ms), nullptr);
  EXPECT_NE(lockBeside(folder.file("other.txt"), 200ms), nullptr) << "another file has a lock of its own";
  other.release();
  // Taken through the link after the lock was let go, which shows that the failed tries before
  // left nothing behind that blocks.
  std::unique_ptr<FileLock> mine = lockBeside(folder.file("link.txt"), 200ms);
  EXPECT_NE(mine, nullptr) << "had once the other run let go";
  EXPECT_EQ(folder.read("dic.txt"), "") << "the file itself is never touched";
}

TEST(LockBeside, HeldUntilItsObjectGoesAndSharedWithinTheRun) {
  ScratchFolder folder;
  std::unique_ptr<FileLock> first = lockBeside(folder.file("dic.txt"), 1s);
  ASSERT_NE(first, nullptr);
  // The same run naming the file again does not wait for itself.
  std::unique_ptr<FileLock> again = lockBeside(folder.file("./dic.txt"), 200ms);
  EXPECT_NE(again, nullptr);
  // Another process finds it locked while the first object lives.
  auto otherProcessLocks = [&] {
    const pid_t child = fork();
    if (child == 0) {
      // The child opens the lock file itself, since a descriptor inherited through fork would
      // share the parent's lock. Without O_CREAT a missing lock file counts as not locked, so the
      // last check also needs the file to be there after the release.
      const int fd = open(folder.file("dic.txt.lock").c_str(), O_RDWR);
      // LOCK_NB answers at once instead of waiting for the parent, which is itself waiting in
      // waitpid. _exit skips the destructors, which would otherwise remove the parent's scratch
      // folder.
      _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(otherProcessLocks());
  // The two objects share one lock, and it must last until the later of them goes, in whatever
  // order they do.
  again.reset();
  EXPECT_FALSE(otherProcessLocks()) << "the first lock still holds";
  first.reset();
  EXPECT_TRUE(otherProcessLocks()) << "released with its object";
}

TEST(LockBeside, NoLockFileThereMeansNoLockNeeded) {
  ScratchFolder folder;
  // No lock file can be made in a folder that does not exist. The result is still not null, since
  // null is what a caller gets when the wait for another run is over.
  EXPECT_NE(lockBeside(folder.file("missing/dic.txt"), 200ms), nullptr);
}

TEST(CacheBeside, IsAHiddenFileBesideTheFileThePathLeadsTo) {
  ScratchFolder folder;
  ASSERT_EQ(mkdir(folder.file("data").c_str(), 0755), 0);
  folder.write("data/dic.txt", "pairs");
  ASSERT_EQ(symlink("data/dic.txt", folder.file("link.txt").c_str()), 0);
  // The name is a dot, the file's own name and ".kanaro-index". Through a link it is built from
  // the target, so both paths share one cache.
  EXPECT_EQ(cacheBeside(folder.file("data/dic.txt")), folder.file("data/.dic.txt.kanaro-index"));
  EXPECT_EQ(cacheBeside(folder.file("link.txt")), folder.file("data/.dic.txt.kanaro-index"));
  EXPECT_EQ(cacheBeside("dic.txt"), ".dic.txt.kanaro-index");

  EXPECT_EQ(openCacheBeside(folder.file("link.txt")), nullptr) << "no cache yet";
  std::unique_ptr<FileReplacement> file = replaceCacheBeside(folder.file("link.txt"));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>("index"), 5) && file->commit());
  file.reset();
  EXPECT_EQ(folder.read("data/.dic.txt.kanaro-index"), "index");
  std::FILE* cache = openCacheBeside(folder.file("data/dic.txt"));
  ASSERT_NE(cache, nullptr);
  // Filled with zeros and larger than the five bytes expected, so the text ends in a zero and can
  // be compared as a string. The caller owns the opened file and closes it.
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, cache), 5u);
  std::fclose(cache);
  EXPECT_EQ(std::string(bytes), "index");
}

TEST(CacheBeside, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
  ScratchFolder folder;
  folder.write("elsewhere.bin", "not a cache");
  // Links are followed for the list itself but not for the cache's own name, where one could lead
  // reads and writes to an unrelated file.
  ASSERT_EQ(symlink("elsewhere.bin", folder.file(".dic.txt.kanaro-index").c_str()), 0);
  EXPECT_EQ(openCacheBeside(folder.file("dic.txt")), nullptr) << "a link in the cache's place is not followed";
  EXPECT_EQ(replaceCacheBeside(folder.file("dic.txt")), nullptr);
  EXPECT_EQ(folder.read("elsewhere.bin"), "not a cache");
  ASSERT_EQ(mkdir(folder.file(".words.txt.kanaro-index").c_str(), 0755), 0);
  EXPECT_EQ(openCacheBeside(folder.file("words.txt")), nullptr);
  EXPECT_EQ(replaceCacheBeside(folder.file("words.txt")), nullptr);
  EXPECT_EQ(replaceCacheBeside(folder.file("missing/dic.txt")), nullptr);
}

TEST(SameFile, ComparesFilesNotSpellings) {
  ScratchFolder folder;
  folder.write("dic.txt", "pairs");
  // The same bytes as dic.txt, so a comparison of contents would wrongly call the two one file.
  folder.write("other.txt", "pairs");
  ASSERT_EQ(symlink("dic.txt", folder.file("link.txt").c_str()), 0);
  ASSERT_EQ(link(folder.file("dic.txt").c_str(), folder.file("hard.txt").c_str()), 0);
  ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  // A hard link has no path in common with dic.txt, so file identity must decide there. For files
  // that do not exist yet there is none, and "./new.txt" has to match "new.txt" by folder and
  // name.
  const Case cases[] = {
      {folder.file("dic.txt"), folder.file("dic.txt"), true},
      {folder.file("dic.txt"), folder.file("sub/../dic.txt"), true},
      {folder.file("link.txt"), folder.file("dic.txt"), true},
      {folder.file("hard.txt"), folder.file("dic.txt"), true},
      {folder.file("other.txt"), folder.file("dic.txt"), false},
      {folder.file("new.txt"), folder.file("./new.txt"), true},  // neither exists yet
      {folder.file("new.txt"), folder.file("dic.txt"), false},
      {folder.file("new.txt"), folder.file("new2.txt"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
}

TEST(SameFile, OpenDescriptorAgainstAPath) {
  ScratchFolder folder;
  folder.write("dic.txt", "pairs");
  folder.write("other.txt", "pairs");
  std::FILE* file = std::fopen(folder.file("dic.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Compares the open file with whatever the path names now; a path that leads nowhere gives
  // false.
  EXPECT_TRUE(descriptorIsFile(fileno(file), folder.file("dic.txt")));
  EXPECT_FALSE(descriptorIsFile(fileno(file), folder.file("other.txt")));
  EXPECT_FALSE(descriptorIsFile(fileno(file), folder.file("missing.txt")));
  std::fclose(file);
}

TEST(FollowLinks, GivesWhereTheLinksLead) {
  ScratchFolder folder;
  ASSERT_EQ(symlink("b", folder.file("a").c_str()), 0);
  // An absolute target after a relative one. The file c does not exist, so the answer is where the
  // links lead and not a file that was found.
  ASSERT_EQ(symlink(folder.file("c").c_str(), folder.file("b").c_str()), 0);
  ASSERT_EQ(symlink("loop", folder.file("loop").c_str()), 0);
  EXPECT_EQ(followLinks(folder.file("a")), folder.file("c"));
  EXPECT_EQ(followLinks(folder.file("plain")), folder.file("plain"));
  EXPECT_EQ(followLinks("plain"), "plain");
  // The empty string is the sign that no end was reached.
  EXPECT_EQ(followLinks(folder.file("loop")), "");
}

}  // namespace
}  // namespace kanaro::platform::posix
