// One whole run of kanaro on a fuzz input, in memory: the command line,
// the dictionary file and the clipboard text all come from the input, and
// the output and list file are kept in memory. Shared by the fuzzer and by
// the tests that replay the inputs it found.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kanaro::fuzz {

// Cuts an input into its sections: arguments, dictionary file, text.
inline constexpr std::string_view kSectionEnd = "\n--8<--\n";

// A fuzz input is one of
//   text
//   arguments kSectionEnd text
//   arguments kSectionEnd dictionary kSectionEnd text
// The arguments are one per line (LF), each cut at its first zero byte as a
// C command line would; an empty section gives none. Without a dictionary
// section the dictionary file cannot be opened. Later section ends belong to
// the text.
struct FuzzInput {
  std::vector<std::string> arguments;
  std::optional<std::string> dictionary;
  std::string text;
};

FuzzInput splitInput(std::string_view bytes);

// Every file of the run lives in memory and no program is started: the
// output and the list file go to memory streams, the dictionary file is
// read from the input, and a hand-off is only recorded. An empty path
// cannot be opened, as on a real file system.
class MemoryPlatform final : public platform::Platform {
 public:
  explicit MemoryPlatform(const FuzzInput& input);
  ~MemoryPlatform() override;

  bool openClipboard() override { return true; }
  // The text in a buffer of its exact size, so that a sanitizer sees any
  // read past its end. With `request.html` the text is taken as Windows'
  // "HTML Format" data: its fragment, when the header is sound, goes in
  // place of the text, converted to code page 932 unless `request.utf8`.
  std::optional<std::span<const std::uint8_t>> clipboardText(const platform::ClipboardRequest& request) override;
  void closeClipboard() override {}
  void showMessage(std::string_view utf8Text) override { messages.emplace_back(utf8Text); }
  void showCompletionDialog() override {}
  std::FILE* openOutput(const std::string& path) override;
  bool closeOutput(std::FILE* file) override;
  std::FILE* openDictionary(const std::string& path) override;
  bool closeFile(std::FILE* file) override;
  // Nothing else runs: every lock is had at once.
  std::unique_ptr<platform::FileLock> lockFile(const std::string& path) override;
  // The list, collected in memory and kept in `list` when it is committed.
  std::unique_ptr<platform::FileReplacement> replaceFile(const std::string& path) override;
  // Files in memory are the same when their paths are.
  bool outputIsFile(const std::string& outputPath, const std::string& path) override;
  bool runHandOff(int handOff, const std::string& outputPath, bool utf8) override;

  std::vector<std::string> messages;
  std::optional<std::string> output;  // once the output was closed
  std::optional<std::string> list;    // once the list file was committed
  int handOffs = 0;

 private:
  // A memory stream that collects what is written to it.
  struct Sink {
    std::FILE* file = nullptr;
    char* buffer = nullptr;
    std::size_t size = 0;
  };
  static std::FILE* openSink(Sink& sink);
  static std::string closeSink(Sink& sink);

  const FuzzInput& input_;
  std::unique_ptr<std::uint8_t[]> text_;
  std::unique_ptr<std::uint8_t[]> fragment_;
  Sink output_;
  std::FILE* dictionary_ = nullptr;
};

struct FuzzRun {
  bool utf8 = false;  // the arguments turned option 8 on
  int status = 0;
  std::vector<std::string> messages;
  std::optional<std::string> output;
  std::optional<std::string> list;
  int handOffs = 0;
};

// Runs the whole conversion on `input` as the program would.
FuzzRun runWhole(const FuzzInput& input);

// What the run's result breaks of the program's promises; empty when it
// keeps them all: a known exit status, no zero byte written, the overflow
// line only as the list's last line and only with status 2, a hand-off
// only after a complete output. Under option 8 the overflow line is UTF-8.
std::vector<std::string> brokenPromises(const FuzzRun& run);

// What the UTF-8 text conversion breaks of its promise for `bytes`: that
// every byte comes back as it was through the code page 932 form, and that
// its fast paths (an input cut into chunks on threads, both loops) give
// what the reference loops give. Empty when it keeps it.
std::vector<std::string> brokenRoundTrip(std::string_view bytes);

// Checks that the input's text, scanned in parts of a few bytes with the
// input's options and no dictionary, gives the output, pairs and overflow
// of the one scan. Empty when it does.
std::vector<std::string> brokenInParts(const FuzzInput& input);

}  // namespace kanaro::fuzz
