/*
 * Runs the file replacement, the lock beside a file and the same-file comparison against real
 * files in a scratch folder. A replacement is written to a new file next to the target and takes
 * its place on commit; when its object goes away uncommitted, the old file stays. To play another
 * program, the tests open the target or its lock file through a handle of their own with chosen
 * sharing modes, then check the return value, the contents and what remains in the folder.
 */
#include "platform/win32/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "win32_test_support.h"

namespace kanaro::platform::win32 {
namespace {

using namespace std::chrono_literals;

// A failed write skips the commit, and the object then goes out of scope uncommitted, which leaves
// the old file in place.
bool replaceWith(const std::string& path, const std::string& bytes) {
  std::unique_ptr<FileReplacement> file = replaceFile(path);
  if (!file) return false;
  return file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) && file->commit();
}

// The number of files in a folder.
int filesIn(const testing::ScratchFolder& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder.path() + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    // The search also returns the entries "." and ".."; they are directories, so this condition
    // leaves them out along with subfolders.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

// True when a file whose name begins with `prefix` is in the folder.
bool hasFileBeginning(const testing::ScratchFolder& folder, const std::string& prefix) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder.path() + "\\" + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "old");
  const std::string bytes(300000, 'n');
  ASSERT_TRUE(replaceWith(folder.file("dic.txt"), bytes));
  EXPECT_EQ(folder.read("dic.txt"), bytes);
  ASSERT_TRUE(replaceWith(folder.file("new.txt"), "first"));
  EXPECT_EQ(folder.read("new.txt"), "first");
  EXPECT_EQ(filesIn(folder), 2) << "no new file is left beside them";
}

TEST(ReplaceFile, OldFileStaysWhenTheNewOneIsNotCommitted) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "old");
  {
    std::unique_ptr<FileReplacement> file = replaceFile(folder.file("dic.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>("new"), 3));
    // dic.txt and the uncommitted file make two; the end of this block destroys the object and
    // brings the count back to one.
    EXPECT_EQ(filesIn(folder), 2) << "the new file is beside the old one";
  }
  EXPECT_EQ(folder.read("dic.txt"), "old");
  EXPECT_EQ(filesIn(folder), 1);
}

// Opens the file as a program does that lets nobody else change or delete
// it while it reads (a virus scanner, an editor).
HANDLE holdWithoutSharing(const std::string& path) {
  // The missing FILE_SHARE_DELETE is what blocks the replacement: a rename over the file fails
  // until this handle is closed.
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TEST(ReplaceFile, WaitsForAnotherProgramThatHoldsTheOldFileBriefly) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "old");
  HANDLE held = holdWithoutSharing(folder.file("dic.txt"));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Lets go of the file after 100 ms; a replacement that tried once and gave up would fail.
  std::thread holder([held] {
    std::this_thread::sleep_for(100ms);
    CloseHandle(held);
  });
  const bool replaced = replaceWith(folder.file("dic.txt"), "new");
  // Joined before the checks: destroying a thread that is still joinable ends the program.
  holder.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(folder.read("dic.txt"), "new");
  EXPECT_FALSE(hasFileBeginning(folder, ".dic.txt.")) << "no new file is left beside it";
}

TEST(ReplaceFile, GivesUpOnAnOldFileHeldThroughoutAndKeepsIt) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "old");
  HANDLE held = holdWithoutSharing(folder.file("dic.txt"));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(replaceWith(folder.file("dic.txt"), "new"));
  CloseHandle(held);
  EXPECT_EQ(folder.read("dic.txt"), "old");
  EXPECT_FALSE(hasFileBeginning(folder, ".dic.txt.")) << "the new file is gone";
}

TEST(ReplaceFile, FolderOrMissingFolderIsNotReplaced) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(CreateDirectoryA(folder.file("sub").c_str(), nullptr));
  EXPECT_EQ(replaceFile(folder.file("sub")), nullptr);
  EXPECT_EQ(replaceFile(folder.file("missing\\list.txt")), nullptr);
}

TEST(LockBeside, SecondLockWaitsAndGivesUpAfterItsLimit) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "");
  // Another run's lock, taken as that run would.
  HANDLE other = CreateFileA(folder.file("dic.txt.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  // Locks one byte at offset 0. Windows holds such locks per handle, so this one shuts out
  // lockBeside even though both run in the same process.
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  EXPECT_EQ(lockBeside(folder.file("dic.txt"), 200ms), nullptr);
  EXPECT_EQ(lockBeside(folder.file("DIC.TXT"), 200ms), nullptr) << "another spelling";
  CloseHandle(other);

  std::unique_ptr<FileLock> first = lockBeside(folder.file("dic.txt"), 1s);
  ASSERT_NE(first, nullptr);
  // `first` is still held here, and the lock is found under another spelling of the path. The lock
  // returned by this line is released at the end of the statement, `first` only by the reset
  // below.
  EXPECT_NE(lockBeside(folder.file(".\\dic.txt"), 200ms), nullptr) << "the run that holds it does not wait for itself";
  EXPECT_NE(lockBeside(folder.file("other.txt"), 200ms), nullptr) << "another file has a lock of its own";
  first.reset();
  HANDLE after = CreateFileA(folder.file("dic.txt.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(after, INVALID_HANDLE_VALUE);
  OVERLAPPED again{};
  // LOCKFILE_FAIL_IMMEDIATELY turns a lock that is still held into a failure here; without it the
  // call would wait.
  EXPECT_TRUE(LockFileEx(after, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &again))
      << "released with its object";
  CloseHandle(after);
}

TEST(SameFile, ComparesFilesNotSpellings) {
  testing::ScratchFolder folder;
  folder.write("dic.txt", "pairs");
  folder.write("other.txt", "pairs");
  ASSERT_TRUE(CreateDirectoryA(folder.file("sub").c_str(), nullptr));
  EXPECT_TRUE(sameFile(folder.file("dic.txt"), folder.file("DIC.TXT")));
  EXPECT_TRUE(sameFile(folder.file("dic.txt"), folder.file("sub\\..\\dic.txt")));
  // Equal contents do not make two files the same.
  EXPECT_FALSE(sameFile(folder.file("dic.txt"), folder.file("other.txt")));
  EXPECT_TRUE(sameFile(folder.file("new.txt"), folder.file(".\\new.txt"))) << "neither exists yet";
  EXPECT_FALSE(sameFile(folder.file("new.txt"), folder.file("dic.txt")));
}

}  // namespace
}  // namespace kanaro::platform::win32
