// The platforms of the two Windows programs: kanaro.exe reads the Windows
// clipboard and reports in message boxes; kanaro-pipe.exe reads standard
// input and reports on standard error.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kanaro::platform::win32 {

// What both programs do alike: the output file opened with fopen in
// binary mode, and the hand-off tools started without a shell.
class Win32FilePlatform : public Platform {
 public:
  // Null when fopen(path, "wb") fails; `path` is in the ANSI code page.
  std::FILE* openOutput(const std::string& path) override;
  bool closeOutput(std::FILE* file) override;
  // Waits a minute at most (see lockBeside).
  std::unique_ptr<FileLock> lockFile(const std::string& path) override;
  std::unique_ptr<FileReplacement> replaceFile(const std::string& path) override;
  // The cache is ".NAME.kanaro-index" in the folder the path names.
  std::FILE* openDictionaryCache(const std::string& dictionaryPath) override;
  std::unique_ptr<FileReplacement> replaceDictionaryCache(const std::string& dictionaryPath) override;
  bool outputIsFile(const std::string& outputPath, const std::string& path) override;
  // The tool gets KANARO_TEXT_ENCODING ("UTF-8" with `utf8`, else "CP932").
  bool runHandOff(int handOff, const std::string& outputPath, bool utf8) override;
};

// kanaro.exe: the clipboard's CF_TEXT read in place, and message boxes.
// The completion dialog is the program's own (see app/win32).
class Win32Platform : public Win32FilePlatform {
 public:
  ~Win32Platform() override;

  // OpenClipboard with no owner window.
  bool openClipboard() override;
  // GetClipboardData(CF_TEXT), locked with GlobalLock until closeClipboard:
  // the text is read in place, up to its first zero byte. Nothing when the
  // clipboard holds no text. With `request.html`, the fragment of the
  // "HTML Format" data when it holds a sound one; with `request.utf8`, the
  // text is CF_UNICODETEXT as UTF-8. Either is copied; the HTML without
  // `request.utf8` goes to code page 932 as Windows makes CF_TEXT.
  std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) override;
  // GlobalUnlock, then CloseClipboard.
  void closeClipboard() override;
  // MessageBoxW with the title "kanaro" and an OK button, no owner window.
  void showMessage(std::string_view utf8Text) override;

 private:
  HANDLE data_ = nullptr;  // the locked CF_TEXT memory
  bool open_ = false;
  std::string copy_;  // the HTML or the UTF-8 text
};

// The streams kanaro-pipe.exe talks through; tests put files in their place.
struct StandardStreams {
  std::FILE* input = stdin;
  std::FILE* output = stdout;
  std::FILE* error = stderr;
};

// kanaro-pipe.exe: the text comes from standard input and the output goes
// to the named file or, when no argument named one, to standard output,
// both in binary mode.
class Win32PipePlatform final : public Win32FilePlatform {
 public:
  // `toStandardOutput`: no argument named the output path.
  explicit Win32PipePlatform(bool toStandardOutput, StandardStreams streams = {});

  // Standard input is always there.
  bool openClipboard() override { return true; }
  // Standard input as raw bytes, whatever `request` is, read up to its
  // first zero byte (where the text ends) or its end; nothing when reading
  // fails.
  std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) override;
  void closeClipboard() override {}
  // The text and a line end on the error stream: as UTF-16 through
  // WriteConsoleW when it is a console, else in the ANSI code page.
  void showMessage(std::string_view utf8Text) override;
  // Shows nothing: scripts read the exit status.
  void showCompletionDialog() override {}
  // Gives standard output when writing there, whatever `path` is.
  std::FILE* openOutput(const std::string& path) override;
  // With standard output, whether it is the file at `path`.
  bool outputIsFile(const std::string& outputPath, const std::string& path) override;
  // Standard output is flushed, not closed; false when that fails.
  bool closeOutput(std::FILE* file) override;
  // Hands on only an output that went to a file.
  bool runHandOff(int handOff, const std::string& outputPath, bool utf8) override;

 private:
  bool toStandardOutput_;
  StandardStreams streams_;
  std::optional<std::string> input_;
};

}  // namespace kanaro::platform::win32
