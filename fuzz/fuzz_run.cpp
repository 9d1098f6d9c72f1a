/*
 * Runs the converter on one byte string wholly in memory and checks the results against rules that
 * hold for whatever input comes in. splitInput cuts the bytes up, MemoryPlatform feeds the pieces
 * to runConversion and gathers what it writes, and runWhole packs that into a FuzzRun for
 * brokenPromises to judge. brokenInParts and brokenRoundTrip go around the platform and compare
 * two ways of computing the same thing. The checks return their complaints as strings, so an empty
 * vector is a pass. The FuzzInput must outlive the MemoryPlatform, which keeps a reference to it.
 */
#include "fuzz/fuzz_run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "convert/converter.h"
#include "convert/parallel_scan.h"
#include "convert/scan.h"
#include "platform/clipboard_formats.h"
#include "platform/posix/clipboard.h"
#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/utf8_text.h"

namespace kanaro::fuzz {

FuzzInput splitInput(std::string_view bytes) {
  FuzzInput input;
  const std::size_t first = bytes.find(kSectionEnd);
  if (first == std::string_view::npos) {
    input.text = bytes;
    return input;
  }
  std::string_view arguments = bytes.substr(0, first);
  std::string_view rest = bytes.substr(first + kSectionEnd.size());
  // The marker begins with its own LF, and the first marker's closing LF is already cut off. An
  // empty dictionary section therefore needs two full markers in a row; markers that share one LF
  // count as a single cut.
  const std::size_t second = rest.find(kSectionEnd);
  if (second != std::string_view::npos) {
    input.dictionary = rest.substr(0, second);
    rest = rest.substr(second + kSectionEnd.size());
  }
  input.text = rest;

  while (!arguments.empty()) {
    // Without an LF, find gives npos and min turns it into the rest of the section, so the last
    // argument needs no line end. An empty line gives an empty argument.
    const std::size_t end = std::min(arguments.find('\n'), arguments.size());
    std::string_view argument = arguments.substr(0, end);
    argument = argument.substr(0, std::min(argument.find('\0'), argument.size()));
    input.arguments.emplace_back(argument);
    // Stepping over the LF must stop at the end, as remove_prefix past the size is undefined. For
    // "-D\n-J" the first round removes 3 bytes; in the second, end + 1 is 3 but only 2 are left.
    arguments.remove_prefix(std::min(end + 1, arguments.size()));
  }
  return input;
}

// The text is copied out of its std::string because the string keeps a terminating zero after its
// end, which would hide a read one byte too far.
MemoryPlatform::MemoryPlatform(const FuzzInput& input)
    : input_(input), text_(std::make_unique<std::uint8_t[]>(input.text.size())) {
  std::copy(input.text.begin(), input.text.end(), text_.get());
}

MemoryPlatform::~MemoryPlatform() {
  // A run always closes what it opened; this only matters if it threw.
  if (output_.file) closeSink(output_);
  // closeFile clears dictionary_, so a stream still set here has not been closed yet.
  if (dictionary_) std::fclose(dictionary_);
}

std::optional<std::span<const std::uint8_t>> MemoryPlatform::clipboardText(const platform::ClipboardRequest& request) {
  if (request.html) {
    const std::string_view data(reinterpret_cast<const char*>(text_.get()), input_.text.size());
    if (const std::optional<std::string_view> fragment = platform::htmlFormatFragment(data)) {
      const std::string bytes =
          request.utf8 ? std::string(*fragment) : platform::posix::clipboardTextToCp932(*fragment);
      // The converted fragment is a local string, so it moves into a member that outlives the
      // call. A later HTML request replaces this buffer and ends the earlier span.
      fragment_ = std::make_unique<std::uint8_t[]>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), fragment_.get());
      return std::span<const std::uint8_t>(fragment_.get(), bytes.size());
    }
  }
  // Reached for plain requests, and for HTML requests whose data yields no fragment: these get the
  // raw text, unconverted.
  return std::span<const std::uint8_t>(text_.get(), input_.text.size());
}

std::FILE* MemoryPlatform::openSink(Sink& sink) {
  // The stream keeps the addresses of buffer and size and writes to them on flush and close, so
  // the Sink must stay where it is while the stream is open.
  sink.file = open_memstream(&sink.buffer, &sink.size);
  return sink.file;
}

std::string MemoryPlatform::closeSink(Sink& sink) {
  // Closing comes first: only then are buffer and size final. The buffer is malloc's and belongs
  // to the caller, hence the free after the copy.
  std::fclose(sink.file);
  std::string bytes(sink.buffer, sink.size);
  std::free(sink.buffer);
  sink = Sink{};
  return bytes;
}

std::FILE* MemoryPlatform::openOutput(const std::string& path) {
  // One output at a time: a second open fails until the first is closed.
  return path.empty() || output_.file ? nullptr : openSink(output_);
}

bool MemoryPlatform::closeOutput(std::FILE* file) {
  if (file != output_.file) return std::fclose(file) == 0;
  output = closeSink(output_);
  return true;
}

std::FILE* MemoryPlatform::openDictionary(const std::string& path) {
  if (path.empty() || !input_.dictionary || dictionary_) return nullptr;
  // fmemopen only reads the buffer in mode "r".
  dictionary_ = fmemopen(const_cast<char*>(input_.dictionary->data()), input_.dictionary->size(), "r");
  return dictionary_;
}

bool MemoryPlatform::closeFile(std::FILE* file) {
  if (file == dictionary_) dictionary_ = nullptr;
  return std::fclose(file) == 0;
}

namespace {

class NoLock final : public platform::FileLock {};

// Gathers the list in bytes_ and hands it over only on commit, so a replacement that is dropped
// leaves the platform's list as it was. It refers to that list and must not outlive the platform.
class MemoryReplacement final : public platform::FileReplacement {
 public:
  explicit MemoryReplacement(std::optional<std::string>& list) : list_(list) {}
  bool write(const std::uint8_t* data, std::size_t length) override {
    bytes_.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  bool commit() override {
    list_ = std::move(bytes_);
    return true;
  }

 private:
  std::optional<std::string>& list_;
  std::string bytes_;
};

}  // namespace

std::unique_ptr<platform::FileLock> MemoryPlatform::lockFile(const std::string&) { return std::make_unique<NoLock>(); }

std::unique_ptr<platform::FileReplacement> MemoryPlatform::replaceFile(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<MemoryReplacement>(list);
}

bool MemoryPlatform::outputIsFile(const std::string& outputPath, const std::string& path) { return outputPath == path; }

bool MemoryPlatform::runHandOff(int, const std::string&, bool) {
  ++handOffs;
  return true;
}

FuzzRun runWhole(const FuzzInput& input) {
  std::vector<std::string> arguments{"kanaro"};
  arguments.insert(arguments.end(), input.arguments.begin(), input.arguments.end());
  MemoryPlatform platform(input);
  FuzzRun run;
  // Kept with the results because brokenPromises needs it to know the encoding in which the
  // overflow line was written.
  run.utf8 = app::utf8TextOn(arguments);
  run.status = app::runConversion(platform, arguments);
  run.messages = std::move(platform.messages);
  run.output = std::move(platform.output);
  run.list = std::move(platform.list);
  run.handOffs = platform.handOffs;
  return run;
}

std::vector<std::string> brokenPromises(const FuzzRun& run) {
  std::vector<std::string> broken;
  if (run.status != app::kDone && run.status != app::kEndedEarly && run.status != app::kPartlyFailed) {
    broken.push_back("exit status " + std::to_string(run.status));
  }
  if (run.output && run.output->find('\0') != std::string::npos) broken.emplace_back("a zero byte in the output");

  const std::string overflowLine =
      run.utf8 ? text::Utf8Text().toUtf8(store::kOverflowLine) + "\n" : std::string(store::kOverflowLine) + "\n";
  const bool overflowShown =
      std::find(run.messages.begin(), run.messages.end(), app::messages::kListOverflow) != run.messages.end();
  if (run.list) {
    const std::string& list = *run.list;
    if (list.find('\0') != std::string::npos) broken.emplace_back("a zero byte in the list file");
    // Every pair's line ends with CR LF, so only the report itself can end
    // the list with the overflow line (a learned pair may hold its text).
    const bool overflowLast = list.size() >= overflowLine.size() &&
                              list.compare(list.size() - overflowLine.size(), overflowLine.size(), overflowLine) == 0;
    // Checked both ways: a line without its message is as wrong as a message without its line.
    if (overflowLast != overflowShown) broken.emplace_back("the overflow line and its message disagree");
    if (overflowLast && run.status != app::kPartlyFailed && run.status != app::kEndedEarly) {
      broken.emplace_back("an overflow without exit status 2");
    }
    if (!overflowLast && !list.empty() && list.compare(list.size() - 2, 2, "\r\n") != 0) {
      broken.emplace_back("the list file's last line does not end with CR LF");
    }
  } else if (overflowShown) {
    broken.emplace_back("an overflow message without a list file");
  }
  if (run.handOffs > 0 && (!run.output || run.status == app::kEndedEarly)) {
    broken.emplace_back("a hand-off of an output that is missing or cut off");
  }
  if (run.handOffs > 1) broken.emplace_back("more than one hand-off");
  return broken;
}

namespace {

// What a scan of `text` wrote and learned.
struct Scanned {
  std::string output;
  // Views of the store's text, which is why the store travels with them; being on the heap, it
  // keeps its address when a Scanned is moved.
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  bool overflowed = false;
  std::unique_ptr<store::RubyStore> store = std::make_unique<store::RubyStore>();
};

Scanned scan(const ConverterSettings& settings, text::TextView text, const convert::PartsOfScan* parts) {
  Scanned scanned;
  text::StringSink sink;
  {
    text::Output out(sink);
    convert::Converter cv(settings, *scanned.store, text, out);
    // When scanInParts returns 0 the text is scanned whole instead, so the comparison in
    // brokenInParts then sets two whole scans side by side.
    if (!parts || convert::scanInParts(cv, *parts) == 0) convert::scanText(cv);
    out.flush();
  }
  scanned.output = std::move(sink.bytes);
  for (std::int32_t i = 0; i <= scanned.store->newest(); ++i) {
    scanned.pairs.emplace_back(scanned.store->base(i), scanned.store->reading(i));
  }
  scanned.overflowed = scanned.store->overflowed();
  return scanned;
}

}  // namespace

std::vector<std::string> brokenInParts(const FuzzInput& input) {
  std::vector<std::string> arguments{"kanaro"};
  arguments.insert(arguments.end(), input.arguments.begin(), input.arguments.end());
  ConverterSettings settings;
  app::parseCommandLine(arguments, settings);
  const auto bytes = std::make_unique<std::uint8_t[]>(input.text.size() + 1);
  std::memcpy(bytes.get(), input.text.data(), input.text.size());
  const text::TextView text(bytes.get(), input.text.size());
  // Aims at about six parts, but never below 4 bytes: 600 bytes of text give a least part of 100,
  // while 10 bytes give 10 / 6 = 1, raised to 4.
  const convert::PartsOfScan parts{.threads = 3, .leastPart = std::max<text::Pos>(4, text.size() / 6)};
  const Scanned one = scan(settings, text, nullptr);
  const Scanned inParts = scan(settings, text, &parts);
  std::vector<std::string> broken;
  if (inParts.output != one.output) broken.emplace_back("the text in parts written unlike the one scan");
  // The vectors compare entry by entry, so pairs learned in another order count as a difference
  // too.
  if (inParts.pairs != one.pairs || inParts.overflowed != one.overflowed) {
    broken.emplace_back("the text in parts learned unlike the one scan");
  }
  return broken;
}

std::vector<std::string> brokenRoundTrip(std::string_view bytes) {
  text::Utf8Text utf8;
  const std::string cp932 = utf8.toCp932(bytes);
  std::vector<std::string> broken;
  if (utf8.toUtf8(cp932) != bytes) broken.emplace_back("UTF-8 text not given back as it was");
  // Every piece is whole characters of two bytes or fewer.
  for (std::size_t i = 0; i < cp932.size();) {
    const auto b = static_cast<unsigned char>(cp932[i]);
    // Bytes 0xA1 to 0xDF are single-byte katakana, so they lie outside both lead ranges. A second
    // byte can look like a lead byte, so the walk has to start at the front and step by whole
    // characters: 8A BF 41 is a step of 2, then of 1.
    const bool lead = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
    if (lead && i + 1 == cp932.size()) {
      broken.emplace_back("a lead byte at the end of the code page 932 form");
      break;
    }
    i += lead ? 2 : 1;
  }
  // The fast paths give what the reference loops give: the input cut into
  // chunks of a few bytes on two threads, and the way back.
  text::Utf8Text reference;
  std::string expected;
  reference.toCp932Reference(bytes, expected);
  if (expected != cp932) broken.emplace_back("UTF-8 text converted unlike the reference");
  text::Utf8Text chunked;
  // Seven is no multiple of three, so in a run of three-byte characters the nominal edges at 7 and
  // 14 fall inside a character and the one at 21 falls between two.
  const text::Utf8Text::Input input = chunked.input(bytes, {.chunkBytes = 7, .threads = 2});
  text::Utf8Text whole;
  const text::Utf8Text::Input plain = whole.input(bytes, {.chunkBytes = 0, .threads = 1});
  if (input.cp932() != plain.cp932() || input.byteOrderMark != plain.byteOrderMark ||
      chunked.carriedCount() != whole.carriedCount()) {
    broken.emplace_back("an input cut into chunks converted unlike the whole");
  }
  std::string back;
  // Here the raw input itself is taken as code page 932, which brings in byte sequences that the
  // forward conversion need not produce. Both values of final are tried, and the count of bytes
  // used must agree as well as the text.
  for (const bool final : {true, false}) {
    back.clear();
    const std::size_t used = reference.toUtf8Reference(bytes, back, final);
    std::string fast;
    // The call has to stay the left operand: it fills fast before the right one compares it.
    if (utf8.toUtf8(bytes, fast, final) != used || fast != back) {
      broken.emplace_back("code page 932 bytes converted unlike the reference");
    }
  }
  return broken;
}

}  // namespace kanaro::fuzz
