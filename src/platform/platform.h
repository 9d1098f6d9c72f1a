// What the run sequence needs from the system it runs on. One
// implementation on POSIX, one on Win32; tests use a recording fake.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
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

class Platform {
 public:
  virtual ~Platform() = default;

  // True when the clipboard could be opened.
  virtual bool openClipboard() = 0;
  // The clipboard's text as code page 932 bytes (CF_TEXT), or what
  // `request` asks for, valid until closeClipboard; nothing when the
  // clipboard holds no text.
  virtual std::optional<std::span<const std::uint8_t>> clipboardText(const ClipboardRequest& request) = 0;
  virtual void closeClipboard() = 0;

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
  // The list file, opened for binary writing (an existing file is emptied);
  // null when it cannot be opened.
  virtual std::FILE* openList(const std::string& path) { return std::fopen(path.c_str(), "wb"); }
  // Closes what openDictionary or openList gave; false when that failed.
  virtual bool closeFile(std::FILE* file) { return std::fclose(file) == 0; }

  // Hands the closed output file on: handOff 1 starts Txt2Clip.exe with the
  // path as its only argument, handOff 2 starts tclip.exe with the file's
  // bytes on its standard input. Waits for the tool and ignores its result.
  // With `utf8` the file is UTF-8 and the tool is told so. False when the
  // tool could not be started.
  virtual bool runHandOff(int handOff, const std::string& outputPath, bool utf8) = 0;
};

}  // namespace kanaro::platform
