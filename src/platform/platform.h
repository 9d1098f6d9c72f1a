// What the run sequence needs from the system it runs on. One
// implementation on POSIX, one on Win32; tests use a recording fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kanaro::platform {

// Which of the clipboard's contents a run takes, and in which form.
struct ClipboardRequest {
  // The text as UTF-8, as the clipboard holds it, rather than code page 932.
  bool utf8 = false;
  // The HTML a browser put there, when there is one, rather than the text.
  bool html = false;
};

// An exclusive lock that runs sharing a file take in turn; held until the
// object goes.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A new file that takes the place of an old one only once it is complete.
// Until commit succeeds the old file is as it was; an object that goes
// without a successful commit removes the new file.
class FileReplacement {
 public:
  virtual ~FileReplacement() = default;
  // Appends the bytes to the new file; false when not all were written.
  virtual bool write(const std::uint8_t* data, std::size_t length) = 0;
  // Flushes the new file to the disk and puts it in the old one's place;
  // false when any of that failed, and then nothing has changed.
  virtual bool commit() = 0;
};

// The bytes of a file, held for reading while this object lives.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  virtual std::string_view bytes() const = 0;
};

// A file's bytes read into memory.
class FileInMemory : public HeldFile {
 public:
  std::string_view bytes() const override { return read; }
  std::string read;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // True when the clipboard could be opened.
  virtual bool openClipboard() = 0;
  // The clipboard's text as code page 932 bytes (CF_TEXT), or what
  // `request` asks for, valid until closeClipboard; nothing when the
  // clipboard holds no text. It may run on past a zero byte, where the
  // run ends it.
  virtual std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) = 0;
  virtual void closeClipboard() = 0;
  // The run has its own copy of the text clipboardText gave (converted
  // from UTF-8) and reads it no more: a platform whose text is its own to
  // free may free it now, and later calls give an empty text. The
  // clipboard itself stays open until closeClipboard.
  virtual void releaseClipboardText() {}
  // The run reads this part of that text no more: a platform may give
  // back the memory of the whole pages in it. The rest stays as it was.
  // Called from the threads that convert the text, several at once.
  virtual void releaseClipboardTextPart(std::span<const std::uint8_t> part) { (void)part; }

  // A plain message with an OK button; returns when it has been closed.
  virtual void showMessage(std::string_view utf8Text) = 0;
  // The completion dialog; returns when it has been closed.
  virtual void showCompletionDialog() = 0;

  // Opens the output for binary writing (an existing file is emptied);
  // null when it cannot be opened.
  virtual std::FILE* openOutput(const std::string& path) = 0;
  // Closes what openOutput gave; false when that failed.
  virtual bool closeOutput(std::FILE* file) = 0;

  // The dictionary file, opened for binary reading; null when it cannot be
  // opened (a folder cannot be opened either).
  virtual std::FILE* openDictionary(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return nullptr;
    return std::fopen(path.c_str(), "rb");
  }
  // Closes what openDictionary gave.
  virtual bool closeFile(std::FILE* file) { return std::fclose(file) == 0; }

  // Takes the lock that runs using the file at `path` (the dictionary or
  // the list file) share, waiting at most a minute for a run that holds
  // it; null when it could not be had in that time.
  virtual std::unique_ptr<FileLock> lockFile(const std::string& path) = 0;
  // The compiled index of the dictionary at `dictionaryPath` that an
  // earlier run kept beside it, opened for binary reading (closed with
  // closeFile); null when there is none. It is the hidden file
  // ".NAME.kanaro-index" in the folder of the file the path leads to
  // (".dic.txt.kanaro-index" for dic.txt); deleting it is always safe. A
  // platform that keeps no such file gives null.
  virtual std::FILE* openDictionaryCache(const std::string& dictionaryPath) {
    static_cast<void>(dictionaryPath);
    return nullptr;
  }
  // The whole of that cache, mapped into memory where the platform can,
  // else read through openDictionaryCache; null when there is none or it
  // cannot be read.
  virtual std::unique_ptr<HeldFile> holdDictionaryCache(const std::string& dictionaryPath) {
    std::FILE* file = openDictionaryCache(dictionaryPath);
    if (!file) return nullptr;
    auto held = std::make_unique<FileInMemory>();
    char block[1 << 16];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) held->read.append(block, count);
    const bool failed = std::ferror(file) != 0;
    closeFile(file);
    if (failed) return nullptr;
    return held;
  }
  // Starts the file that is to replace that cache; null when it cannot be
  // made (a folder that cannot be written) or its name holds anything but
  // a regular file. A cache is made again whenever it is lost, so it is
  // put in place without being flushed to the disk.
  virtual std::unique_ptr<FileReplacement> replaceDictionaryCache(const std::string& dictionaryPath) {
    static_cast<void>(dictionaryPath);
    return nullptr;
  }

  // Starts the file that is to replace `path` (a symbolic link there is
  // followed, its target replaced); null when it cannot be created.
  virtual std::unique_ptr<FileReplacement> replaceFile(const std::string& path) = 0;
  // True when the output, opened for `outputPath`, would be the file at
  // `path`: the same file by whatever spelling or link, or, while neither
  // exists, the same path.
  virtual bool outputIsFile(const std::string& outputPath, const std::string& path) = 0;

  // Hands the closed output file on: handOff 1 starts Txt2Clip.exe with the
  // path as its only argument, handOff 2 starts tclip.exe with the file's
  // bytes on its standard input. Waits for the tool at most 30 seconds and
  // ignores its result. With `utf8` the file is UTF-8 and the tool is told
  // so. False when the tool could not be started or was ended because it
  // took longer.
  virtual bool runHandOff(int handOff, const std::string& outputPath, bool utf8) = 0;

  // A buffer of `size` zero bytes for a large area the run fills (a
  // converted text, the store's pool), from memory of the system's that
  // faults in fewer pages than the heap's; null where the platform has
  // none, and the run uses the heap. Given back with releaseLargeBuffer and
  // the same size.
  virtual void* largeBuffer(std::size_t size) {
    (void)size;
    return nullptr;
  }
  virtual void releaseLargeBuffer(void* block, std::size_t size) noexcept {
    (void)block;
    (void)size;
  }
};

}  // namespace kanaro::platform
