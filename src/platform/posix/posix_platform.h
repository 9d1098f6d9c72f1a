// The platforms of the two POSIX programs: kanaro reads the desktop
// clipboard, kanaro-pipe reads standard input. Messages go to standard
// error, in UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/input.h"

namespace kanaro::platform::posix {

// The streams a program talks through; tests put files in their place.
struct StandardStreams {
  std::FILE* input = stdin;
  std::FILE* output = stdout;
  std::FILE* error = stderr;
};

// What both programs do alike: messages on the error stream, the output
// file opened with fopen in binary mode, and the hand-off tools started
// without a shell.
class StdioPlatform : public Platform {
 public:
  explicit StdioPlatform(StandardStreams streams) : streams_(streams) {}

  // Prints the text and a line end.
  void showMessage(std::string_view utf8Text) override;
  // Null when fopen(path, "wb") fails; a folder fails too.
  std::FILE* openOutput(const std::string& path) override;
  bool closeOutput(std::FILE* file) override;
  // Waits a minute at most (see lockBeside).
  std::unique_ptr<FileLock> lockFile(const std::string& path) override;
  std::unique_ptr<FileReplacement> replaceFile(const std::string& path) override;
  std::FILE* openDictionaryCache(const std::string& dictionaryPath) override;
  std::unique_ptr<HeldFile> holdDictionaryCache(const std::string& dictionaryPath) override;
  std::unique_ptr<FileReplacement> replaceDictionaryCache(const std::string& dictionaryPath) override;
  bool outputIsFile(const std::string& outputPath, const std::string& path) override;
  bool runHandOff(int handOff, const std::string& outputPath, bool utf8) override;
  // Mapped memory in huge pages where the kernel gives them (see mapLargeBuffer).
  void* largeBuffer(std::size_t size) override;
  void releaseLargeBuffer(void* block, std::size_t size) noexcept override;

 protected:
  const StandardStreams& streams() const { return streams_; }

 private:
  StandardStreams streams_;
};

// kanaro: the desktop clipboard through its tool, and a completion text on
// standard output in place of the dialog.
class PosixPlatform final : public StdioPlatform {
 public:
  // `completionText` (UTF-8) is what showCompletionDialog prints.
  explicit PosixPlatform(std::string_view completionText, StandardStreams streams = {})
      : StdioPlatform(streams), completionText_(completionText) {}

  // Fails when no clipboard tool fits the desktop (no tool, or no display).
  bool openClipboard() override;
  // Runs the tool; nothing when it fails. With `request.html`, the HTML
  // when the tool can tell that the clipboard holds one (it asks for the
  // formats first), else the text. Converted to code page 932 unless
  // `request.utf8`, and kept until closeClipboard.
  std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) override;
  void closeClipboard() override;
  // Prints the completion text and a line end.
  void showCompletionDialog() override;

 private:
  std::string completionText_;
  std::optional<std::vector<std::string>> tool_;
  std::string text_;
};

// kanaro-pipe: the text comes from standard input and the output goes to
// the named file or, when no argument named one, to standard output.
class PipePlatform final : public StdioPlatform {
 public:
  // `toStandardOutput`: no argument named the output path.
  explicit PipePlatform(bool toStandardOutput, StandardStreams streams = {})
      : StdioPlatform(streams), toStandardOutput_(toStandardOutput) {}

  // Standard input is always there.
  bool openClipboard() override { return true; }
  // Standard input as raw bytes, whatever `request` is (see
  // InputText::read: a regular file to its end, anything else up to its
  // first zero byte or its end); nothing when reading fails.
  std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) override;
  void closeClipboard() override {}
  // Unmaps or frees what was read of standard input.
  void releaseClipboardText() override;
  // Gives back the whole pages of the part (see InputText::releasePart).
  void releaseClipboardTextPart(std::span<const std::uint8_t> part) override;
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
  InputText inputText_;
  bool inputRead_ = false;
  std::optional<std::span<const std::uint8_t>> input_;
};

}  // namespace kanaro::platform::posix
