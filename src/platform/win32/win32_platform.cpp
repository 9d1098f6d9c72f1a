#include "platform/win32/win32_platform.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/clipboard_formats.h"
#include "platform/win32/files.h"
#include "platform/win32/hand_off.h"
#include "platform/win32/text_encoding.h"

namespace kanaro::platform::win32 {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// How many bytes to read a stream into at first: what is left of a file,
// plus one; a fixed block for pipes and consoles.
std::size_t expectedInputSize(std::FILE* stream) {
  constexpr std::size_t kBlock = 65536;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  LARGE_INTEGER size;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    return kBlock;
  }
  const long long position = _ftelli64(stream);
  if (position < 0 || size.QuadPart < position) return kBlock;
  const auto left = static_cast<unsigned long long>(size.QuadPart - position);
  // A size beyond what one buffer can hold is read in blocks and fails as
  // memory runs out, as any other long input does.
  return left < (1ULL << 40) ? static_cast<std::size_t>(left) + 1 : kBlock;
}

// The Win32 handle behind a C stream, when it is a console.
HANDLE consoleOf(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

// The bytes of clipboard data in `format`, copied while it is locked.
std::optional<std::string> copyClipboardData(UINT format) {
  HANDLE data = GetClipboardData(format);
  if (data == nullptr) return std::nullopt;
  const auto* bytes = static_cast<const char*>(GlobalLock(data));
  if (bytes == nullptr) return std::nullopt;
  std::string copy(bytes, GlobalSize(data));
  GlobalUnlock(data);
  return copy;
}

// The fragment of the clipboard's "HTML Format" data, when it holds a
// sound one.
std::optional<std::string> copyHtmlFragment() {
  const UINT format = RegisterClipboardFormatW(L"HTML Format");
  if (format == 0) return std::nullopt;
  const std::optional<std::string> data = copyClipboardData(format);
  if (!data) return std::nullopt;
  const std::optional<std::string_view> fragment = htmlFormatFragment(*data);
  if (!fragment) return std::nullopt;
  return std::string(*fragment);
}

// CF_UNICODETEXT up to its first zero unit, as UTF-8.
std::optional<std::string> copyUnicodeText() {
  const std::optional<std::string> data = copyClipboardData(CF_UNICODETEXT);
  if (!data) return std::nullopt;
  std::u16string units(data->size() / 2, u'\0');
  std::memcpy(units.data(), data->data(), units.size() * 2);
  units.resize(std::min(units.find(u'\0'), units.size()));
  return utf8FromUtf16(units);
}

}  // namespace

std::FILE* Win32FilePlatform::openOutput(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool Win32FilePlatform::closeOutput(std::FILE* file) { return std::fclose(file) == 0; }

std::unique_ptr<FileLock> Win32FilePlatform::lockFile(const std::string& path) { return lockBeside(path, kLockLimit); }

std::unique_ptr<FileReplacement> Win32FilePlatform::replaceFile(const std::string& path) {
  return win32::replaceFile(path);
}

namespace {

// Split in UTF-16: a trail byte of an ANSI character may be '\\'.
std::string cacheBeside(const std::string& path) {
  const std::wstring wide = wideFromAnsi(path);
  const std::size_t slash = wide.find_last_of(L"\\/:");
  const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
  return narrowFromWide(wide.substr(0, name) + L"." + wide.substr(name) + L".kanaro-index", CP_ACP);
}

}  // namespace

std::FILE* Win32FilePlatform::openDictionaryCache(const std::string& dictionaryPath) {
  return Platform::openDictionary(cacheBeside(dictionaryPath));
}

std::unique_ptr<FileReplacement> Win32FilePlatform::replaceDictionaryCache(const std::string& dictionaryPath) {
  return win32::replaceFile(cacheBeside(dictionaryPath));
}

bool Win32FilePlatform::outputIsFile(const std::string& outputPath, const std::string& path) {
  return sameFile(outputPath, path);
}

bool Win32FilePlatform::runHandOff(int handOff, const std::string& outputPath, bool utf8) {
  return win32::handOff(handOff, outputPath, utf8);
}

Win32Platform::~Win32Platform() { closeClipboard(); }

bool Win32Platform::openClipboard() {
  open_ = OpenClipboard(nullptr) != 0;
  return open_;
}

std::optional<std::span<const std::uint8_t>> Win32Platform::clipboardText(const ClipboardRequest& request) {
  if (request.html) {
    if (std::optional<std::string> fragment = copyHtmlFragment()) {
      copy_ = request.utf8 ? std::move(*fragment) : narrowFromWide(wideFromUtf8(*fragment), 932);
      return bytesOf(copy_);
    }
  }
  if (request.utf8) {
    std::optional<std::string> text = copyUnicodeText();
    if (!text) return std::nullopt;
    copy_ = std::move(*text);
    return bytesOf(copy_);
  }
  HANDLE data = GetClipboardData(CF_TEXT);
  if (data == nullptr) return std::nullopt;
  const auto* text = static_cast<const std::uint8_t*>(GlobalLock(data));
  if (text == nullptr) return std::nullopt;
  data_ = data;
  const std::size_t size = GlobalSize(data);
  const void* zero = std::memchr(text, 0, size);
  return std::span(text, zero != nullptr ? static_cast<const std::uint8_t*>(zero) : text + size);
}

void Win32Platform::closeClipboard() {
  copy_.clear();
  if (data_ != nullptr) GlobalUnlock(data_);
  data_ = nullptr;
  if (open_) CloseClipboard();
  open_ = false;
}

void Win32Platform::showMessage(std::string_view utf8Text) {
  MessageBoxW(nullptr, wideFromUtf8(utf8Text).c_str(), L"kanaro", MB_OK);
}

Win32PipePlatform::Win32PipePlatform(bool toStandardOutput, StandardStreams streams)
    : toStandardOutput_(toStandardOutput), streams_(streams) {}

std::optional<std::span<const std::uint8_t>> Win32PipePlatform::clipboardText(const ClipboardRequest&) {
  if (!input_) {
    // Raw bytes: no CR LF translation, and a Ctrl-Z is a byte like any other.
    _setmode(_fileno(streams_.input), _O_BINARY);
    // The bytes are read straight into one buffer, sized up front when the
    // input is a file (one byte more, so that its end is seen without a
    // second buffer) and doubled when it turns out longer. They come in
    // blocks, so that reading stops soon after the first zero byte.
    constexpr std::size_t kReadBlock = 1 << 18;
    std::string bytes(expectedInputSize(streams_.input), '\0');
    std::size_t length = 0;
    for (;;) {
      if (length == bytes.size()) bytes.resize(bytes.size() * 2);
      const std::size_t count =
          std::fread(bytes.data() + length, 1, std::min(bytes.size() - length, kReadBlock), streams_.input);
      if (count == 0) break;
      // The text ends at its first zero byte; what follows is not read.
      if (const void* zero = std::memchr(bytes.data() + length, 0, count)) {
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data());
        break;
      }
      length += count;
    }
    if (std::ferror(streams_.input)) return std::nullopt;
    bytes.resize(length);
    input_ = std::move(bytes);
  }
  return bytesOf(*input_);
}

void Win32PipePlatform::showMessage(std::string_view utf8Text) {
  const std::wstring line = wideFromUtf8(utf8Text) + L"\r\n";
  if (HANDLE console = consoleOf(streams_.error)) {
    std::fflush(streams_.error);
    DWORD written;
    WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  const std::string bytes = narrowFromWide(line, CP_ACP);
  _setmode(_fileno(streams_.error), _O_BINARY);
  std::fwrite(bytes.data(), 1, bytes.size(), streams_.error);
  std::fflush(streams_.error);
}

std::FILE* Win32PipePlatform::openOutput(const std::string& path) {
  if (!toStandardOutput_) return Win32FilePlatform::openOutput(path);
  _setmode(_fileno(streams_.output), _O_BINARY);
  return streams_.output;
}

bool Win32PipePlatform::outputIsFile(const std::string& outputPath, const std::string& path) {
  if (!toStandardOutput_) return Win32FilePlatform::outputIsFile(outputPath, path);
  return handleIsFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(streams_.output))), path);
}

bool Win32PipePlatform::closeOutput(std::FILE* file) {
  if (!toStandardOutput_) return Win32FilePlatform::closeOutput(file);
  return std::fflush(file) == 0 && !std::ferror(file);
}

bool Win32PipePlatform::runHandOff(int handOff, const std::string& outputPath, bool utf8) {
  return toStandardOutput_ || Win32FilePlatform::runHandOff(handOff, outputPath, utf8);
}

}  // namespace kanaro::platform::win32
