#include "app/run_conversion.h"

#include <memory>

#include "app/command_line.h"
#include "app/messages.h"
#include "convert/converter.h"
#include "convert/scan.h"
#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "text/output.h"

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

}  // namespace

int runConversion(platform::Platform& platform, const std::vector<std::string>& arguments) {
  Status status;
  ConverterSettings settings;
  parseCommandLine(arguments, settings);
  // The store's two areas are large; they live on the heap for the run.
  auto store = std::make_unique<store::RubyStore>();

  if (!platform.openClipboard()) {
    platform.showMessage(messages::kClipboardNotOpened);
    status.endedEarly();
    return status.value();
  }
  const auto clipboard = platform.clipboardText();
  if (!clipboard) {
    platform.showMessage(messages::kNoClipboardText);
    platform.closeClipboard();
    status.endedEarly();
    return status.value();
  }

  if (settings.readDictionary) {
    if (std::FILE* dictionary = platform.openDictionary(settings.dictionaryPath)) {
      store::loadDictionary(*store, dictionary);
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
    text::FileSink sink(file);
    text::Output out(sink);
    convert::Converter cv(settings, *store, text::TextView(clipboard->data(), clipboard->size()), out);
    convert::scanText(cv);
    written = out.flush();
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
      list = store::writeListFile(*store, listFile);
      if (!platform.closeFile(listFile)) list.complete = false;
    }
    if (!list.opened || !list.complete) status.partlyFailed();
    if (list.overflowReported) platform.showMessage(messages::kListOverflow);
  }
  if (store->overflowed()) status.partlyFailed();

  platform.closeClipboard();

  if (written && settings.handOff != 0 && !platform.runHandOff(settings.handOff, settings.outputPath)) {
    status.partlyFailed();
  }
  return status.value();
}

}  // namespace kanaro::app
