#include "app/run_conversion.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "app/dictionary_cache.h"
#include "app/messages.h"
#include "app/replacement_sink.h"
#include "convert/converter.h"
#include "convert/parallel_scan.h"
#include "convert/scan.h"
#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/utf8_text.h"

namespace kanaro::app {
namespace {

// Collects the run's outcome: an early end or a lost output outweighs a
// failure of something else that was asked for.
class Status {
 public:
  void partlyFailed() {
    if (value_ == kDone) value_ = kPartlyFailed;
  }
  void endedEarly() { value_ = kEndedEarly; }
  int value() const { return value_; }

 private:
  int value_ = kDone;
};

// The clipboard, closed at the step the run names or, when the run is
// cut short, on the way out.
class ClipboardSession {
 public:
  explicit ClipboardSession(platform::Platform& platform) : platform_(platform) {}
  ~ClipboardSession() { close(); }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  void opened() { open_ = true; }
  void close() {
    if (open_) platform_.closeClipboard();
    open_ = false;
  }

 private:
  platform::Platform& platform_;
  bool open_ = false;
};

// A file the platform opened, closed through it on every way out.
class OpenFile {
 public:
  using Closer = bool (platform::Platform::*)(std::FILE*);
  OpenFile(platform::Platform& platform, std::FILE* file, Closer closer)
      : platform_(platform), file_(file), closer_(closer) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  std::FILE* get() const { return file_; }
  bool close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file == nullptr || (platform_.*closer_)(file);
  }

 private:
  platform::Platform& platform_;
  std::FILE* file_;
  Closer closer_;
};

// The locks of the run's dictionary and list paths, taken one path at a
// time in a fixed order so that two runs naming the same two files the
// other way round cannot wait for each other.
class RunLocks {
 public:
  // Locks each of `paths`; the ones whose lock could not be had are
  // remembered.
  void take(platform::Platform& platform, std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
      if (std::unique_ptr<platform::FileLock> lock = platform.lockFile(path)) {
        locks_.push_back(std::move(lock));
      } else {
        missing_.push_back(path);
      }
    }
  }
  bool held(const std::string& path) const {
    return std::find(missing_.begin(), missing_.end(), path) == missing_.end();
  }
  void release() { locks_.clear(); }

 private:
  std::vector<std::unique_ptr<platform::FileLock>> locks_;
  std::vector<std::string> missing_;
};

// Under '8' the values of the text options are UTF-8 (the terminal's);
// the rules take them in the text's own code page 932 form. A value that
// is not UTF-8 is taken as code page 932 bytes, as without '8'.
void convertTextOptions(ConverterSettings& settings, text::Utf8Text& utf8) {
  auto convert = [&](std::string& value) {
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && text::isUtf8(value)) value = utf8.toCp932(value);
  };
  convert(settings.readingPrefix);
  convert(settings.readingSuffix);
  convert(settings.separator);
  convert(settings.katakanaReadingFormat);
  for (std::string& mark : settings.markList) convert(mark);
}

// The converted text of a large input in the platform's memory for it;
// the text read gives its memory back as it goes.
class PlatformInputMemory : public text::Utf8Text::InputMemory {
 public:
  explicit PlatformInputMemory(platform::Platform& platform) : platform_(platform) {}
  char* allocate(std::size_t size) override { return static_cast<char*>(platform_.largeBuffer(size)); }
  void release(char* block, std::size_t size) noexcept override { platform_.releaseLargeBuffer(block, size); }
  // The input's pages that are converted go back to the platform.
  void read(const char* utf8, std::size_t size) noexcept override {
    platform_.releaseClipboardTextPart({reinterpret_cast<const std::uint8_t*>(utf8), size});
  }

 private:
  platform::Platform& platform_;
};

// The store's large areas in the platform's memory for them, whose pages
// fault in fewer steps: a dictionary (and its cached index) fills
// megabytes of them at once.
class PlatformAreas : public store::AreaSource {
 public:
  explicit PlatformAreas(platform::Platform& platform) : platform_(platform) {}
  void* allocate(std::size_t size) override { return platform_.largeBuffer(size); }
  void release(void* area, std::size_t size) noexcept override { platform_.releaseLargeBuffer(area, size); }

 private:
  platform::Platform& platform_;
};

// The size of text (1 MiB) from which a thread of its own pays for
// converting the output to UTF-8.
constexpr std::size_t kConvertOutputBehind = std::size_t{1} << 20;

int runSteps(platform::Platform& platform, const std::vector<std::string>& arguments) {
  Status status;
  ConverterSettings settings;
  parseCommandLine(arguments, settings);
  // The store's two areas are large; they live on the heap for the run
  // (or, for a dictionary, in the platform's memory for large areas).
  PlatformAreas areas(platform);
  auto store = std::make_unique<store::RubyStore>(settings.readDictionary ? &areas : nullptr);
  // Under '8' the text, the output, the dictionary and the list file are
  // UTF-8: the engine works on their code page 932 form, converted here at
  // the edges, with one set of carried characters for all of them.
  std::unique_ptr<text::Utf8Text> utf8;
  if (settings.utf8Text) {
    utf8 = std::make_unique<text::Utf8Text>();
    convertTextOptions(settings, *utf8);
  }

  ClipboardSession clipboardSession(platform);
  if (!platform.openClipboard()) {
    platform.showMessage(messages::kClipboardNotOpened);
    status.endedEarly();
    return status.value();
  }
  clipboardSession.opened();
  const auto clipboard = platform.clipboardText({.utf8 = settings.utf8Text != 0, .html = settings.clipboardHtml != 0});
  if (!clipboard) {
    platform.showMessage(messages::kNoClipboardText);
    clipboardSession.close();
    status.endedEarly();
    return status.value();
  }

  // The output never takes the place of the dictionary or the list file
  // (as when "-I dic.txt" makes dic.txt the output path).
  if ((settings.readDictionary && platform.outputIsFile(settings.outputPath, settings.dictionaryPath)) ||
      (settings.writeList && platform.outputIsFile(settings.outputPath, settings.listPath))) {
    platform.showMessage(messages::kOutputIsDictionary);
    clipboardSession.close();
    status.endedEarly();
    return status.value();
  }

  // Runs that share these files take turns, from before the dictionary is
  // read until the list file is in place.
  RunLocks locks;
  std::vector<std::string> lockedPaths;
  if (settings.readDictionary) lockedPaths.push_back(settings.dictionaryPath);
  if (settings.writeList) lockedPaths.push_back(settings.listPath);
  locks.take(platform, lockedPaths);

  std::optional<DictionaryCacheState> dictionaryCache;
  if (settings.readDictionary) {
    std::FILE* opened =
        locks.held(settings.dictionaryPath) ? platform.openDictionary(settings.dictionaryPath) : nullptr;
    if (opened) {
      OpenFile dictionary(platform, opened, &platform::Platform::closeFile);
      dictionaryCache = loadDictionaryWithCache(platform, settings.dictionaryPath, dictionary.get(), *store, utf8.get(),
                                                &areas, clipboard->size());
    } else {
      platform.showMessage(messages::kDictionaryNotOpened);
      status.partlyFailed();
    }
  }

  OpenFile output(platform, platform.openOutput(settings.outputPath), &platform::Platform::closeOutput);
  if (!output.get()) {
    platform.showMessage(messages::kOutputNotOpened);
    clipboardSession.close();
    status.endedEarly();
    return status.value();
  }
  bool written;
  {
    text::FileSink fileSink(output.get());
    text::TextView input;
    PlatformInputMemory inputMemory(platform);
    text::Utf8Text::Input utf8Input;
    std::optional<text::Utf8Sink> utf8Sink;
    if (utf8) {
      // The conversion ends the text at its zero byte.
      utf8Input = utf8->input(std::string_view(reinterpret_cast<const char*>(clipboard->data()), clipboard->size()), {},
                              &inputMemory);
      input = text::TextView::withoutZeroByte(utf8Input.cp932());
      // The run reads only its converted copy from here on.
      platform.releaseClipboardText();
      // A large output is converted on a thread of its own while the scan goes on.
      utf8Sink.emplace(fileSink, *utf8, utf8Input.size >= kConvertOutputBehind);
    } else {
      input = text::TextView(clipboard->data(), clipboard->size());
    }
    text::Output out(utf8Sink ? static_cast<text::ByteSink&>(*utf8Sink) : fileSink);
    // A leading byte-order mark is no part of the text; it is written back first.
    bool markWritten = true;
    if (utf8Input.byteOrderMark) {
      markWritten = fileSink.write(reinterpret_cast<const std::uint8_t*>(text::kByteOrderMark.data()),
                                   text::kByteOrderMark.size());
    }
    convert::Converter cv(settings, *store, input, out);
    if (convert::scanInParts(cv, {.areas = &areas}) == 0) convert::scanText(cv);
    written = out.flush() && markWritten;
    if (utf8Sink && !utf8Sink->finish()) written = false;
  }
  written = output.close() && written;
  if (!written) {
    // A cut-off output is not handed on; the list file is still written.
    platform.showMessage(messages::kOutputNotWritten);
    status.endedEarly();
  }

  if (settings.writeList) {
    // The list is written to a new file that replaces the old one only once
    // it is complete: a failure at any point leaves the old file as it was.
    store::ListFileResult list;
    bool replaced = false;
    std::unique_ptr<platform::FileReplacement> file =
        locks.held(settings.listPath) ? platform.replaceFile(settings.listPath) : nullptr;
    if (file) {
      ReplacementSink sink(*file);
      if (utf8) {
        text::Utf8Sink utf8Sink(sink, *utf8);
        list = store::writeListFile(*store, utf8Sink);
        if (!utf8Sink.finish()) list.complete = false;
      } else {
        list = store::writeListFile(*store, sink);
      }
      replaced = list.complete && file->commit();
      file.reset();
    }
    if (!replaced) {
      platform.showMessage(messages::kListNotWritten);
      status.partlyFailed();
    }
    if (list.overflowReported) platform.showMessage(messages::kListOverflow);
  }
  if (dictionaryCache) keepDictionaryCache(platform, settings, *dictionaryCache, *store);
  locks.release();
  if (store->overflowed()) status.partlyFailed();

  clipboardSession.close();

  if (written && settings.handOff != 0 &&
      !platform.runHandOff(settings.handOff, settings.outputPath, utf8 != nullptr)) {
    status.partlyFailed();
  }
  return status.value();
}

}  // namespace

int runConversion(platform::Platform& platform, const std::vector<std::string>& arguments) {
  try {
    return runSteps(platform, arguments);
  } catch (const std::bad_alloc&) {
    // Everything the run had open was closed on the way out; a list file
    // begun is removed, the old one stays.
    platform.showMessage(messages::kOutOfMemory);
    return kEndedEarly;
  }
}

}  // namespace kanaro::app
