#include "platform/win32/files.h"

#include <vector>

#include "platform/win32/text_encoding.h"

namespace kanaro::platform::win32 {
namespace {

// Closes a kernel handle when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool reset() {
    const bool closed = !valid() || CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }
  // Gives the handle up without closing it.
  void release() { handle_ = INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Opens what is at `path` only to look at it, folders too.
HANDLE openToLookAt(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring folderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring nameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring fullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(length < size ? length : 0);
  return full.empty() ? path : full;
}

// The lock files this process holds locked, by volume and file index. A
// run that names one file by two spellings must not wait for itself: two
// handles of one file exclude each other's locks.
struct HeldLock {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator==(const HeldLock&) const = default;
};
std::vector<HeldLock>& heldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

class LockFile final : public FileLock {
 public:
  LockFile() = default;
  LockFile(HANDLE handle, HeldLock id) : handle_(handle), id_(id) { heldLocks().push_back(id); }
  // Closing the handle drops the lock.
  ~LockFile() override {
    if (!handle_.valid()) return;
    handle_.reset();
    auto& held = heldLocks();
    for (auto at = held.begin(); at != held.end(); ++at) {
      if (*at == id_) {
        held.erase(at);
        break;
      }
    }
  }

 private:
  OwnedHandle handle_;
  HeldLock id_{};
};

// The tries of a swap that another program's hold keeps failing, and the
// pause between them, in milliseconds.
constexpr int kPlaceAttempts = 20;
constexpr DWORD kPlacePause = 50;

// A failure of the swap that lasts only while another program holds the
// file.
bool mayPass(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

class Replacement final : public FileReplacement {
 public:
  Replacement(HANDLE file, std::wstring temporary, std::wstring target, bool targetExists)
      : file_(file), temporary_(std::move(temporary)), target_(std::move(target)), targetExists_(targetExists) {}
  ~Replacement() override {
    file_.reset();
    if (!committed_) DeleteFileW(temporary_.c_str());
  }

  bool write(const std::uint8_t* data, std::size_t length) override {
    while (!failed_ && length != 0) {
      const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
      DWORD written = 0;
      if (!WriteFile(file_.get(), data, chunk, &written, nullptr) || written == 0) failed_ = true;
      data += written;
      length -= written;
    }
    return !failed_;
  }

  bool commit() override {
    if (failed_ || !file_.valid()) return false;
    const bool flushed = FlushFileBuffers(file_.get()) != 0;
    if (!file_.reset() || !flushed) return false;
    // Another program may hold the old file for a moment without letting
    // it be replaced (a virus scanner or an indexer looking at it): the
    // swap is tried again for about a second before the run gives up.
    for (int attempt = 1;; ++attempt) {
      if (place()) {
        committed_ = true;
        return true;
      }
      const DWORD error = GetLastError();
      if (attempt == kPlaceAttempts || !mayPass(error)) return false;
      Sleep(kPlacePause);
    }
  }

 private:
  // Puts the new file in the old one's place, or under the name when there
  // is none; GetLastError tells why not.
  bool place() const {
    if (targetExists_ && ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                      nullptr, nullptr) != 0) {
      return true;
    }
    return MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  OwnedHandle file_;
  std::wstring temporary_;
  std::wstring target_;
  bool targetExists_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace

std::wstring finalPath(const std::wstring& path) {
  OwnedHandle handle(openToLookAt(path));
  if (!handle.valid()) return path;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (length == 0 || length >= buffer.size()) return path;
  return std::wstring(buffer.data(), length);
}

std::unique_ptr<FileLock> lockBeside(const std::string& path, std::chrono::milliseconds limit) {
  const std::wstring lockPath = finalPath(wideFromAnsi(path)) + L".lock";
  HANDLE handle = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::make_unique<LockFile>();
  OwnedHandle file(handle);
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return std::make_unique<LockFile>();
  const HeldLock id{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  for (const HeldLock& held : heldLocks()) {
    if (held == id) return std::make_unique<LockFile>();  // this run holds it already
  }
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  while (true) {
    OVERLAPPED at{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      file.release();
      return std::make_unique<LockFile>(handle, id);
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
      return std::make_unique<LockFile>();  // a file system without locks
    }
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(10);
  }
}

std::unique_ptr<FileReplacement> replaceFile(const std::string& path) {
  const std::wstring target = finalPath(wideFromAnsi(path));
  if (nameOf(target).empty()) return nullptr;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;

  // A name no other run uses at the same time: the lock is held, but a
  // name of its own per process costs nothing.
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const unsigned long long tag =
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ (GetTickCount64() * 2654435761u) ^ ++counter;
    wchar_t suffix[32];
    wsprintfW(suffix, L".%08lx%08lx.tmp", static_cast<unsigned long>(tag >> 32), static_cast<unsigned long>(tag));
    const std::wstring temporary = folderOf(target) + L"." + nameOf(target) + suffix;
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return std::make_unique<Replacement>(file, temporary, target, exists);
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::wstring first = wideFromAnsi(a);
  const std::wstring second = wideFromAnsi(b);
  OwnedHandle left(openToLookAt(first));
  OwnedHandle right(openToLookAt(second));
  BY_HANDLE_FILE_INFORMATION one, two;
  if (left.valid() && right.valid() && GetFileInformationByHandle(left.get(), &one) &&
      GetFileInformationByHandle(right.get(), &two)) {
    return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
  }
  const std::wstring x = fullPath(first);
  const std::wstring y = fullPath(second);
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

bool handleIsFile(HANDLE handle, const std::string& path) {
  OwnedHandle named(openToLookAt(wideFromAnsi(path)));
  BY_HANDLE_FILE_INFORMATION one, two;
  return named.valid() && GetFileInformationByHandle(handle, &one) && GetFileInformationByHandle(named.get(), &two) &&
         one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
         one.nFileIndexLow == two.nFileIndexLow;
}

}  // namespace kanaro::platform::win32
