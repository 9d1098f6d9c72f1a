#include "app/run_conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "app/messages.h"
#include "convert/converter.h"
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

}  // namespace

int runConversion(platform::Platform& platform, const std::vector<std::string>& arguments) {
  Status status;
  ConverterSettings settings;
  parseCommandLine(arguments, settings);
  // The store's two areas are large; they live on the heap for the run.
  auto store = std::make_unique<store::RubyStore>();
  // Under '8' the text, the output, the dictionary and the list file are
  // UTF-8: the engine works on their code page 932 form, converted here at
  // the edges, with one set of carried characters for all of them.
  std::unique_ptr<text::Utf8Text> utf8;
  if (settings.utf8Text) {
    utf8 = std::make_unique<text::Utf8Text>();
    convertTextOptions(settings, *utf8);
  }

  if (!platform.openClipboard()) {
    platform.showMessage(messages::kClipboardNotOpened);
    status.endedEarly();
    return status.value();
  }
  const auto clipboard =
      platform.clipboardText({.utf8 = settings.utf8Text != 0, .html = settings.clipboardHtml != 0});
  if (!clipboard) {
    platform.showMessage(messages::kNoClipboardText);
    platform.closeClipboard();
    status.endedEarly();
    return status.value();
  }

  if (settings.readDictionary) {
    if (std::FILE* dictionary = platform.openDictionary(settings.dictionaryPath)) {
      store::loadDictionary(*store, dictionary, utf8.get());
      platform.closeFile(dictionary);
    } else {
      platform.showMessage(messages::kDictionaryNotOpened);
      status.partlyFailed();
    }
  }

  std::FILE* file = platform.openOutput(settings.outputPath);
  if (!file) {
    platform.showMessage(messages::kOutputNotOpened);
    platform.closeClipboard();
    status.endedEarly();
    return status.value();
  }
  bool written;
  {
    text::FileSink fileSink(file);
    text::TextView input(clipboard->data(), clipboard->size());
    text::Utf8Text::Input utf8Input;
    std::optional<text::Utf8Sink> utf8Sink;
    if (utf8) {
      utf8Input = utf8->input(std::string_view(reinterpret_cast<const char*>(clipboard->data()), clipboard->size()));
      input = text::TextView(utf8Input.cp932);
      utf8Sink.emplace(fileSink, *utf8);
    }
    text::Output out(utf8Sink ? static_cast<text::ByteSink&>(*utf8Sink) : fileSink);
    // A leading byte-order mark is no part of the text; it is written back first.
    bool markWritten = true;
    if (utf8Input.byteOrderMark) {
      markWritten = fileSink.write(reinterpret_cast<const std::uint8_t*>(text::kByteOrderMark.data()),
                                   text::kByteOrderMark.size());
    }
    convert::Converter cv(settings, *store, input, out);
    convert::scanText(cv);
    written = out.flush() && markWritten;
    if (utf8Sink && !utf8Sink->finish()) written = false;
  }
  written = platform.closeOutput(file) && written;
  if (!written) {
    // A cut-off output is not handed on; the list file is still written.
    platform.showMessage(messages::kOutputNotWritten);
    status.endedEarly();
  }

  if (settings.writeList) {
    store::ListFileResult list;
    if (std::FILE* listFile = platform.openList(settings.listPath)) {
      list = store::writeListFile(*store, listFile, utf8.get());
      if (!platform.closeFile(listFile)) list.complete = false;
    }
    if (!list.opened || !list.complete) status.partlyFailed();
    if (list.overflowReported) platform.showMessage(messages::kListOverflow);
  }
  if (store->overflowed()) status.partlyFailed();

  platform.closeClipboard();

  if (written && settings.handOff != 0 && !platform.runHandOff(settings.handOff, settings.outputPath, utf8 != nullptr)) {
    status.partlyFailed();
  }
  return status.value();
}

}  // namespace kanaro::app
