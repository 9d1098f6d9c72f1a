// Files that runs share on Windows: the lock beside a dictionary or list
// file, the list file replaced whole, and whether two paths name one file.
// Paths are in the ANSI code page, as the command line gives them.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kanaro::platform::win32 {

// How long a run waits for another that holds the lock.
inline constexpr std::chrono::milliseconds kLockLimit{60000};

// The file a path leads to, links followed, when it exists; else `path`.
std::wstring finalPath(const std::wstring& path);

// LockFileEx on "<path>.lock" beside the file `path` leads to, waiting at
// most `limit`; null when that time ran out. Where no lock file can be made
// the lock holds nothing and the run goes on: no run can replace a file
// there either. A lock this process holds already is had at once.
std::unique_ptr<FileLock> lockBeside(const std::string& path, std::chrono::milliseconds limit);

// The new file is made in the folder of the file `path` leads to; commit
// flushes it (FlushFileBuffers), closes it and puts it in place with
// ReplaceFileW, which keeps the old file's attributes and security, or with
// MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) when
// there is no old file. Null when `path` is a folder or the new file cannot
// be made.
std::unique_ptr<FileReplacement> replaceFile(const std::string& path);

// True when `a` and `b` are one file (volume serial number and file index),
// or, when either cannot be opened, when their full paths are the same,
// letter case aside.
bool sameFile(const std::string& a, const std::string& b);

// True when the open handle is the file at `path`.
bool handleIsFile(HANDLE handle, const std::string& path);

}  // namespace kanaro::platform::win32
