/*
 * Joins the platform interface to the POSIX helpers for files, hand-off, memory and clipboard. The
 * shared base does the stdio and file work, and the two final classes differ in where the text
 * comes from and where the output goes. One runs the tool that openClipboard chose, so
 * clipboardText gives nothing before that call or after closeClipboard. The other reads its input
 * stream once and keeps the result. Both return spans into memory that the platform object holds,
 * so a span must not be used once its text is released.
 */
#include "platform/posix/posix_platform.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/clipboard_formats.h"
#include "platform/posix/clipboard.h"
#include "platform/posix/files.h"
#include "platform/posix/hand_off.h"
#include "platform/posix/large_buffer.h"

namespace kanaro::platform::posix {
namespace {

// Prints the text and a line end, flushed so that it shows before the run goes on.
void printLine(std::FILE* stream, std::string_view utf8Text) {
  std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void StdioPlatform::showMessage(std::string_view utf8Text) { printLine(streams_.error, utf8Text); }

std::FILE* StdioPlatform::openOutput(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

// fclose writes out what is still buffered, so a full disk may show only here.
bool StdioPlatform::closeOutput(std::FILE* file) { return std::fclose(file) == 0; }

std::unique_ptr<FileLock> StdioPlatform::lockFile(const std::string& path) { return lockBeside(path, kLockLimit); }

std::unique_ptr<FileReplacement> StdioPlatform::replaceFile(const std::string& path) {
  // The qualifier is needed: the plain name would find this member and call it without end.
  return posix::replaceFile(path);
}

std::FILE* StdioPlatform::openDictionaryCache(const std::string& dictionaryPath) {
  return openCacheBeside(dictionaryPath);
}

namespace {

// A file mapped (read where it cannot be) by an InputText of its own.
class HeldInput : public HeldFile {
 public:
  std::string_view bytes() const override { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  InputText input;
  // Points into the memory of `input`, so it is valid only as long as this object.
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

// The cache is always a regular file (openCacheBeside sees to that), so
// it is mapped unless every mapping that can be guarded is taken.
std::unique_ptr<HeldFile> StdioPlatform::holdDictionaryCache(const std::string& dictionaryPath) {
  std::FILE* file = openCacheBeside(dictionaryPath);
  if (!file) return nullptr;
  auto held = std::make_unique<HeldInput>();
  // Zero bytes are data in a cache, so they must not end the reading.
  const auto bytes = held->input.read(file, InputText::Ends::atEnd);
  // Closed whether or not the read worked; a mapping outlasts its descriptor and a buffer never
  // needed it.
  std::fclose(file);
  if (!bytes) return nullptr;
  held->bytes_ = *bytes;
  return held;
}

std::unique_ptr<FileReplacement> StdioPlatform::replaceDictionaryCache(const std::string& dictionaryPath) {
  return replaceCacheBeside(dictionaryPath);
}

bool StdioPlatform::outputIsFile(const std::string& outputPath, const std::string& path) {
  return sameFile(outputPath, path);
}

bool StdioPlatform::runHandOff(int handOff, const std::string& outputPath, bool utf8) {
  // Here the parameter hides the function of the same name, hence the qualifier.
  return posix::handOff(handOff, outputPath, utf8);
}

void* StdioPlatform::largeBuffer(std::size_t size) { return mapLargeBuffer(size); }

void StdioPlatform::releaseLargeBuffer(void* block, std::size_t size) noexcept { unmapLargeBuffer(block, size); }

bool PosixPlatform::openClipboard() {
  tool_ = chooseClipboardTool(currentDesktopEnvironment(), findOnPath);
  return tool_.has_value();
}

std::optional<std::span<const std::uint8_t>> PosixPlatform::clipboardText(const ClipboardRequest& request) {
  if (!tool_) return std::nullopt;
  std::optional<std::string> utf8;
  if (request.html) {
    if (const std::optional<HtmlCommands> html = htmlCommands(*tool_)) {
      const std::optional<std::string> formats = readCommandOutput(html->listFormats);
      if (formats && listsHtml(*formats)) {
        if (std::optional<std::string> page = readCommandOutput(html->printHtml)) utf8 = htmlAsUtf8(*page);
      }
    }
  }
  // Reached with no text when HTML was not asked for, is not on offer or could not be had; the
  // plain text then stands in.
  if (!utf8) utf8 = readCommandOutput(*tool_);
  if (!utf8) return std::nullopt;
  // Overwrites the text of an earlier call, whose span is then no longer valid.
  text_ = request.utf8 ? std::move(*utf8) : clipboardTextToCp932(*utf8);
  return bytesOf(text_);
}

void PosixPlatform::closeClipboard() {
  tool_.reset();
  text_.clear();
}

void PosixPlatform::showCompletionDialog() { printLine(streams().output, completionText_); }

std::optional<std::span<const std::uint8_t>> PipePlatform::clipboardText(const ClipboardRequest&) {
  if (!inputRead_) {
    // The threads that convert UTF-8 text, or search a long one for its
    // zero byte, bring in the pages they read.
    input_ = inputText_.read(streams().input);
    // Set after a failed read too, so a later call repeats that result instead of reading a stream
    // already partly consumed.
    inputRead_ = true;
  }
  return input_;
}

void PipePlatform::releaseClipboardText() {
  inputText_.release();
  // A later call then gets an empty text rather than a span into freed memory; a failed read stays
  // a failure.
  if (input_) input_ = std::span<const std::uint8_t>();
}

void PipePlatform::releaseClipboardTextPart(std::span<const std::uint8_t> part) { inputText_.releasePart(part); }

std::FILE* PipePlatform::openOutput(const std::string& path) {
  return toStandardOutput_ ? streams().output : StdioPlatform::openOutput(path);
}

bool PipePlatform::outputIsFile(const std::string& outputPath, const std::string& path) {
  if (!toStandardOutput_) return StdioPlatform::outputIsFile(outputPath, path);
  // `outputPath` plays no part here, since the open descriptor alone tells which file is written.
  return descriptorIsFile(fileno(streams().output), path);
}

bool PipePlatform::closeOutput(std::FILE* file) {
  if (!toStandardOutput_) return StdioPlatform::closeOutput(file);
  // The error flag also catches a write that failed earlier, which a last flush with nothing left
  // to write would not report.
  return std::fflush(file) == 0 && !std::ferror(file);
}

bool PipePlatform::runHandOff(int handOff, const std::string& outputPath, bool utf8) {
  return toStandardOutput_ || StdioPlatform::runHandOff(handOff, outputPath, utf8);
}

}  // namespace kanaro::platform::posix
