#include "app/run_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "app/command_line.h"
#include "app/converter_app.h"
#include "app/dictionary_cache.h"
#include "app/messages.h"
#include "convert/converter.h"
#include "convert/scan.h"
#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"
#include "text/output.h"
#include "text/text_view.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace kanaro::app {
namespace {

namespace fs = std::filesystem;
using testing::sj;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Where the recording platform makes the list file fail.
enum class ListFailure { kNone, kCreate, kWrite, kCommit };

// Records every call in order, with what the run had done by then.
class RecordingPlatform : public platform::Platform {
 public:
  bool clipboardOpens = true;
  std::optional<std::string> clipboard = std::string("abc");
  std::optional<std::string> outputRedirect;  // open this path instead
  bool handOffStarts = true;
  std::vector<std::string> locksRefused;  // these paths' locks are never had
  ListFailure listFailure = ListFailure::kNone;
  // "clipboardText", "list" or "holdDictionaryCache": that step finds no memory
  std::string outOfMemoryAt;

  std::vector<std::string> events;
  std::string handedOffBytes;  // the output file as the hand-off found it

  bool openClipboard() override {
    events.push_back("openClipboard");
    return clipboardOpens;
  }
  platform::ClipboardRequest request;  // what the run asked the clipboard for

  std::optional<std::span<const std::uint8_t>> clipboardText(const platform::ClipboardRequest& asked) override {
    events.push_back("clipboardText");
    request = asked;
    if (outOfMemoryAt == "clipboardText") throw std::bad_alloc();
    if (!clipboard) return std::nullopt;
    return std::span(reinterpret_cast<const std::uint8_t*>(clipboard->data()), clipboard->size());
  }
  // The parts of the text given back, as offsets into it; they come from
  // several threads at once.
  std::vector<std::pair<std::size_t, std::size_t>> partsReleased;
  std::mutex partsMutex;
  void releaseClipboardText() override { events.push_back("releaseClipboardText"); }
  std::unique_ptr<platform::HeldFile> holdDictionaryCache(const std::string& path) override {
    if (outOfMemoryAt == "holdDictionaryCache") throw std::bad_alloc();
    return platform::Platform::holdDictionaryCache(path);
  }
  void releaseClipboardTextPart(std::span<const std::uint8_t> part) override {
    const auto* start = reinterpret_cast<const std::uint8_t*>(clipboard->data());
    const bool inside = part.data() >= start && part.data() + part.size() <= start + clipboard->size();
    const std::lock_guard lock(partsMutex);
    EXPECT_TRUE(inside);
    partsReleased.emplace_back(part.data() - start, part.size());
  }
  void closeClipboard() override {
    events.push_back(std::string("closeClipboard") + (fs::exists("list.txt") ? " after list" : ""));
  }
  void showMessage(std::string_view text) override { events.push_back("message " + std::string(text)); }
  void showCompletionDialog() override { events.push_back("completion"); }
  std::FILE* openOutput(const std::string& path) override {
    events.push_back("openOutput " + path);
    return std::fopen(outputRedirect ? outputRedirect->c_str() : path.c_str(), "wb");
  }
  bool closeOutput(std::FILE* file) override {
    events.push_back("closeOutput");
    return std::fclose(file) == 0;
  }
  // Zeroed blocks of the heap, recorded apart from the events.
  std::vector<std::size_t> buffersGiven;
  std::vector<std::size_t> buffersReleased;
  void* largeBuffer(std::size_t size) override {
    buffersGiven.push_back(size);
    return std::calloc(size, 1);
  }
  void releaseLargeBuffer(void* block, std::size_t size) noexcept override {
    buffersReleased.push_back(size);
    std::free(block);
  }
  bool runHandOff(int handOff, const std::string& path, bool utf8) override {
    events.push_back("handOff " + std::to_string(handOff) + " " + path + (utf8 ? " (UTF-8)" : ""));
    handedOffBytes = readFile(path);
    return handOffStarts;
  }

  class Lock : public platform::FileLock {
   public:
    Lock(std::vector<std::string>& events, std::string path) : events_(events), path_(std::move(path)) {}
    ~Lock() override { events_.push_back("unlock " + path_); }

   private:
    std::vector<std::string>& events_;
    std::string path_;
  };
  std::unique_ptr<platform::FileLock> lockFile(const std::string& path) override {
    events.push_back("lock " + path);
    if (std::find(locksRefused.begin(), locksRefused.end(), path) != locksRefused.end()) return nullptr;
    return std::make_unique<Lock>(events, path);
  }

  // Collects the list in memory and writes it to its path on commit.
  class Replacement : public platform::FileReplacement {
   public:
    Replacement(RecordingPlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}
    ~Replacement() override {
      if (!committed_) platform_.events.push_back("discard " + path_);
    }
    bool write(const std::uint8_t* data, std::size_t length) override {
      if (platform_.listFailure == ListFailure::kWrite) return false;
      if (platform_.outOfMemoryAt == "list") throw std::bad_alloc();
      bytes_.append(reinterpret_cast<const char*>(data), length);
      return true;
    }
    bool commit() override {
      if (platform_.listFailure == ListFailure::kCommit) return false;
      writeFile(path_, bytes_);
      platform_.events.push_back("commit " + path_);
      committed_ = true;
      return true;
    }

   private:
    RecordingPlatform& platform_;
    std::string path_;
    std::string bytes_;
    bool committed_ = false;
  };
  std::unique_ptr<platform::FileReplacement> replaceFile(const std::string& path) override {
    events.push_back("replace " + path);
    const fs::path folder = fs::path(path).parent_path();
    if (listFailure == ListFailure::kCreate || fs::is_directory(path) ||
        !fs::is_directory(folder.empty() ? "." : folder)) {
      return nullptr;
    }
    return std::make_unique<Replacement>(*this, path);
  }

  bool outputIsFile(const std::string& outputPath, const std::string& path) override {
    std::error_code ignored;
    if (fs::exists(outputPath, ignored) && fs::exists(path, ignored)) return fs::equivalent(outputPath, path, ignored);
    return fs::weakly_canonical(outputPath, ignored) == fs::weakly_canonical(path, ignored);
  }
};

// Each test runs in a fresh folder of its own.
class RunConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("kanaro-run-" + std::to_string(std::random_device{}()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  int run(std::vector<std::string> options) {
    options.insert(options.begin(), "kanaro");
    return runConversion(platform, options);
  }

  RecordingPlatform platform;
  fs::path previous_;
  fs::path dir_;
};

std::string message(std::string_view text) { return "message " + std::string(text); }

TEST_F(RunConversion, ConvertsTheClipboardIntoTheOutputFile) {
  platform.clipboard = sj("漢字\rです");
  EXPECT_EQ(run({}), kDone);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "openOutput out.txt",
                                                       "closeOutput", "closeClipboard"}));
  EXPECT_EQ(readFile("out.txt"), sj("漢字\r\nです"));
}

TEST_F(RunConversion, ClipboardThatCannotBeOpenedEndsTheRun) {
  platform.clipboardOpens = false;
  EXPECT_EQ(run({"-L", "-?"}), kEndedEarly);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", message(messages::kClipboardNotOpened)}));
  EXPECT_FALSE(fs::exists("out.txt"));
}

TEST_F(RunConversion, ClipboardWithoutTextIsClosedAndTouchesNoFile) {
  platform.clipboard.reset();
  writeFile("out.txt", "old");
  EXPECT_EQ(run({"-L"}), kEndedEarly);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText",
                                                       message(messages::kNoClipboardText), "closeClipboard"}));
  EXPECT_EQ(readFile("out.txt"), "old");
  EXPECT_FALSE(fs::exists("list.txt"));
}

TEST_F(RunConversion, MissingDictionaryIsReportedAndTheRunGoesOn) {
  EXPECT_EQ(run({"-Inone.txt", "-Llist.txt"}), kPartlyFailed);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock list.txt", "lock none.txt",
                                      message(messages::kDictionaryNotOpened), "openOutput out.txt", "closeOutput",
                                      "replace list.txt", "commit list.txt", "unlock list.txt", "unlock none.txt",
                                      "closeClipboard after list"}));
  EXPECT_EQ(readFile("out.txt"), "abc");
  EXPECT_EQ(readFile("list.txt"), "");
}

TEST_F(RunConversion, DictionaryThatIsAFolderCannotBeOpened) {
  fs::create_directory("dic.txt");
  EXPECT_EQ(run({"-I"}), kPartlyFailed);
  EXPECT_EQ(platform.events[3], message(messages::kDictionaryNotOpened));
}

TEST_F(RunConversion, OutputThatCannotBeOpenedEndsTheRunBeforeListAndHandOff) {
  writeFile("dic.txt", sj("漢字 かんじ\r\n"));
  EXPECT_EQ(run({"-I", "-Llist.txt", "-?", "missing/out.txt"}), kEndedEarly);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock dic.txt", "lock list.txt",
                                      "openOutput missing/out.txt", message(messages::kOutputNotOpened),
                                      "closeClipboard", "unlock dic.txt", "unlock list.txt"}));
  EXPECT_FALSE(fs::exists("list.txt"));
}

TEST_F(RunConversion, OutputThatIsAFolderCannotBeOpened) {
  fs::create_directory("folder");
  EXPECT_EQ(run({"folder"}), kEndedEarly);
  EXPECT_EQ(platform.events.back(), "closeClipboard");
  EXPECT_EQ(platform.events[platform.events.size() - 2], message(messages::kOutputNotOpened));
}

TEST_F(RunConversion, WriteFailureIsReportedSkipsTheHandOffAndKeepsTheListFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  platform.outputRedirect = "/dev/full";
  platform.clipboard = std::string(200000, 'x');
  EXPECT_EQ(run({"-Llist.txt", "-?"}), kEndedEarly);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock list.txt", "openOutput out.txt",
                                      "closeOutput", message(messages::kOutputNotWritten), "replace list.txt",
                                      "commit list.txt", "unlock list.txt", "closeClipboard after list"}));
}

TEST_F(RunConversion, ListFileIsWrittenBeforeTheClipboardIsClosed) {
  writeFile("dic.txt", sj("漢字 かんじ\n本 ほん"));
  EXPECT_EQ(run({"-I", "-Llist.txt"}), kDone);
  EXPECT_EQ(platform.events.back(), "closeClipboard after list");
  EXPECT_EQ(readFile("list.txt"), sj("漢字 かんじ\r\n本 ほん\r\n"));
}

TEST_F(RunConversion, ListFileThatCannotBeOpenedIsReported) {
  fs::create_directory("folder");
  for (const char* option : {"-Lmissing/list.txt", "-Lfolder"}) {
    platform.events.clear();
    EXPECT_EQ(run({option}), kPartlyFailed) << option;
    const std::string path = option + 2;
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"openClipboard", "clipboardText", "lock " + path, "openOutput out.txt",
                                        "closeOutput", "replace " + path, message(messages::kListNotWritten),
                                        "unlock " + path, "closeClipboard"}))
        << option;
  }
}

TEST_F(RunConversion, HandOffFollowsTheClosedOutput) {
#if defined(_WIN32)
  const std::string path = "a b&c^d;e%f%.txt";  // Windows allows no '|' in a file name
#else
  const std::string path = "a b&c|d;e.txt";
#endif
  for (const char* option : {"-?", "-!"}) {
    platform.events.clear();
    platform.clipboard = sj("全部");
    EXPECT_EQ(run({option, path}), kDone) << option;
    EXPECT_EQ(platform.events.back(), std::string("handOff ") + (option[1] == '?' ? "1" : "2") + " " + path);
    EXPECT_EQ(platform.events[platform.events.size() - 2], "closeClipboard");
    EXPECT_EQ(platform.handedOffBytes, sj("全部")) << option;
  }
}

// Under 8 everything the run reads and writes is UTF-8, converted at its
// edges with one set of carried characters: a base of characters without
// a code page 932 form read from the dictionary matches the text's.
TEST_F(RunConversion, Utf8TextIsConvertedAtTheEdges) {
  platform.clipboard = "\xEF\xBB\xBF扭眶と<!R>𠮷野（よし♡の）\xFF";
  writeFile("words.txt", "扭眶 にゅうきょう\n");
  EXPECT_EQ(run({"-8", "-D", "-Iwords.txt", "-Llist.txt", "-!", "-E】"}), kDone);
  EXPECT_TRUE(platform.request.utf8);
  EXPECT_FALSE(platform.request.html);
  EXPECT_EQ(readFile("out.txt"), "\xEF\xBB\xBFにゅうきょう】とよし♡の】\xFF");
  EXPECT_EQ(readFile("list.txt"), "扭眶 にゅうきょう\r\n𠮷野 よし♡の\r\n");
  EXPECT_EQ(platform.events.back(), "handOff 2 out.txt (UTF-8)");
}

// A large UTF-8 text, converted side by side in chunks, goes into one
// buffer from the platform, given back before the run ends.
TEST_F(RunConversion, LargeUtf8TextIsConvertedIntoThePlatformsBuffer) {
  std::string text;
  while (text.size() < (std::size_t{3} << 20)) text += "漢字（かんじ）と𠮷野、";
  platform.clipboard = text;
  EXPECT_EQ(run({"-8"}), kDone);
  EXPECT_TRUE(readFile("out.txt") == text);
  if (std::thread::hardware_concurrency() > 1) { EXPECT_EQ(platform.buffersGiven.size(), 1u); }
  EXPECT_EQ(platform.buffersReleased, platform.buffersGiven);
  // The text went back part by part as it was converted, then whole,
  // before anything was written.
  std::sort(platform.partsReleased.begin(), platform.partsReleased.end());
  std::size_t covered = 0;
  for (const auto& [at, size] : platform.partsReleased) {
    EXPECT_EQ(at, covered);
    covered += size;
  }
  if (!platform.partsReleased.empty()) { EXPECT_EQ(covered, text.size()); }
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "openOutput out.txt",
                                                       "releaseClipboardText", "closeOutput", "closeClipboard"}));
}

// A run that reads a dictionary keeps the store's two large areas in the
// platform's memory for them, and gives them back; other runs leave them
// to the heap.
TEST_F(RunConversion, DictionaryRunKeepsTheStoreInThePlatformsBuffers) {
  platform.clipboard = sj("本と漢字");
  writeFile("words.txt", sj("漢字 かんじ\n"));
  EXPECT_EQ(run({"-D", "-Iwords.txt", "-Llist.txt"}), kDone);
  EXPECT_EQ(readFile("out.txt"), sj("本とかんじ"));
  EXPECT_EQ(readFile("list.txt"), sj("漢字 かんじ\r\n"));
  ASSERT_EQ(platform.buffersGiven.size(), 2u);
  // Given back in the opposite order.
  EXPECT_EQ(platform.buffersReleased,
            std::vector<std::size_t>(platform.buffersGiven.rbegin(), platform.buffersGiven.rend()));
  platform.buffersGiven.clear();
  platform.buffersReleased.clear();
  EXPECT_EQ(run({"-D", "-Llist.txt"}), kDone);
  EXPECT_TRUE(platform.buffersGiven.empty());
}

// A large text with automatic annotation is scanned in parts, whose
// outputs are kept in the platform's memory for large areas: the output
// and the list file are those of the one scan, and every block goes back.
TEST_F(RunConversion, LargeAnnotatedTextIsScannedInPartsInThePlatformsBuffers) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    text += sj("<ruby>漢字<rt>かんじ</rt></ruby>と漢字、<ruby>仮名<rt>かな</rt></ruby>の仮名") + std::to_string(i) +
            (i % 7 == 0 ? sj("<ruby>本<rt>ほん</rt></ruby>") : sj("本")) + "\n";
  }
  platform.clipboard = text;
  EXPECT_EQ(run({"-W", "-Llist.txt"}), kDone);
  // The one scan, by the engine alone.
  ConverterSettings settings;
  parseCommandLine({"kanaro", "-W"}, settings);
  auto store = std::make_unique<store::RubyStore>();
  text::StringSink output;
  {
    text::Output out(output);
    convert::Converter cv(settings, *store, text::TextView(text), out);
    convert::scanText(cv);
    out.flush();
  }
  text::StringSink list;
  store::writeListFile(*store, list);
  EXPECT_TRUE(readFile("out.txt") == output.bytes);
  EXPECT_TRUE(readFile("list.txt") == list.bytes);
  if (std::thread::hardware_concurrency() > 1) { EXPECT_FALSE(platform.buffersGiven.empty()); }
  std::sort(platform.buffersGiven.begin(), platform.buffersGiven.end());
  std::sort(platform.buffersReleased.begin(), platform.buffersReleased.end());
  EXPECT_EQ(platform.buffersReleased, platform.buffersGiven);
}

TEST_F(RunConversion, AsksForTheHtmlWithTilde) {
  for (const auto& [options, utf8, html] :
       {std::tuple{std::vector<std::string>{}, false, false}, std::tuple{std::vector<std::string>{"-~"}, false, true},
        std::tuple{std::vector<std::string>{"-~", "-8"}, true, true}}) {
    EXPECT_EQ(run(options), kDone);
    EXPECT_EQ(platform.request.utf8, utf8);
    EXPECT_EQ(platform.request.html, html);
  }
}

TEST_F(RunConversion, HandOffThatCannotStartIsAPartialFailure) {
  platform.handOffStarts = false;
  EXPECT_EQ(run({"-?"}), kPartlyFailed);
  EXPECT_EQ(readFile("out.txt"), "abc");
}

TEST_F(RunConversion, EmptyClipboardTextGivesEmptyOutputAndTheRestFollows) {
  platform.clipboard = std::string();
  writeFile("out.txt", "old");
  EXPECT_EQ(run({"-Llist.txt", "-!"}), kDone);
  EXPECT_EQ(readFile("out.txt"), "");
  EXPECT_TRUE(fs::exists("list.txt"));
  EXPECT_EQ(platform.events.back(), "handOff 2 out.txt");
}

TEST_F(RunConversion, FullTableIsReportedInTheListFile) {
  std::string dictionary;
  for (int i = 0; i < 100002; ++i) dictionary += "w" + std::to_string(i) + " r\n";
  writeFile("dic.txt", dictionary);
  EXPECT_EQ(run({"-I", "-Llist.txt"}), kPartlyFailed);
  EXPECT_EQ(platform.events.back(), "closeClipboard after list");
  EXPECT_EQ(platform.events[platform.events.size() - 4], message(messages::kListOverflow));
  const std::string list = readFile("list.txt");
  const std::string last = std::string(sj("※ルビが多すぎたため、 最後まで出力できませんでした")) + "\n";
  ASSERT_GT(list.size(), last.size());
  EXPECT_EQ(list.substr(list.size() - last.size()), last);
  // The newest of the lines beyond the table survives in its last slot.
  EXPECT_NE(list.find("w100001 r\r\n"), std::string::npos);
  EXPECT_EQ(list.find("w100000 r\r\n"), std::string::npos);
}

TEST_F(RunConversion, FullTableWithoutListFileStillCounts) {
  std::string dictionary;
  for (int i = 0; i < 100001; ++i) dictionary += "w r\n";
  writeFile("dic.txt", dictionary);
  EXPECT_EQ(run({"-I"}), kPartlyFailed);
}

// Gives the dictionary through a stream of its own, so that the run reads
// no file but the one the platform hands it.
class StreamPlatform : public RecordingPlatform {
 public:
  std::optional<std::string> dictionary;  // nothing: it cannot be opened

  std::FILE* openDictionary(const std::string& path) override {
    events.push_back("openDictionary " + path);
    if (!dictionary) return nullptr;
    std::FILE* file = testing::scratchStream();
    std::fwrite(dictionary->data(), 1, dictionary->size(), file);
    std::rewind(file);
    return file;
  }
  bool closeFile(std::FILE* file) override {
    events.push_back("closeDictionary");
    return std::fclose(file) == 0;
  }
};

TEST_F(RunConversion, DictionaryAndListFileGoThroughThePlatform) {
  StreamPlatform streams;
  streams.clipboard = sj("本と漢字");
  streams.dictionary = sj("漢字 かんじ\n");
  EXPECT_EQ(runConversion(streams, {"kanaro", "-D", "-Iwords.txt", "-Llist.txt"}), kDone);
  EXPECT_EQ(streams.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock list.txt", "lock words.txt",
                                      "openDictionary words.txt", "closeDictionary", "openOutput out.txt",
                                      "closeOutput", "replace list.txt", "commit list.txt", "unlock list.txt",
                                      "unlock words.txt", "closeClipboard after list"}));
  EXPECT_EQ(readFile("out.txt"), sj("本とかんじ"));
  EXPECT_EQ(readFile("list.txt"), sj("漢字 かんじ\r\n"));
  EXPECT_FALSE(fs::exists("words.txt"));
}

// Keeps the dictionary's cache in memory, as the platform keeps it beside
// the dictionary.
class CachePlatform : public RecordingPlatform {
 public:
  std::optional<std::string> cache;
  bool cacheWritable = true;

  std::FILE* openDictionaryCache(const std::string& path) override {
    events.push_back("openCache " + path);
    if (!cache) return nullptr;
    std::FILE* file = testing::scratchStream();
    std::fwrite(cache->data(), 1, cache->size(), file);
    std::rewind(file);
    return file;
  }
  class CacheReplacement : public platform::FileReplacement {
   public:
    explicit CacheReplacement(CachePlatform& platform) : platform_(platform) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
      bytes_.append(reinterpret_cast<const char*>(data), length);
      return true;
    }
    bool commit() override {
      platform_.cache = bytes_;
      platform_.events.push_back("commitCache");
      return true;
    }

   private:
    CachePlatform& platform_;
    std::string bytes_;
  };
  std::unique_ptr<platform::FileReplacement> replaceDictionaryCache(const std::string& path) override {
    events.push_back("replaceCache " + path);
    if (!cacheWritable) return nullptr;
    return std::make_unique<CacheReplacement>(*this);
  }
};

bool has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// A run with the cache gives what a run without it gives, whether the
// cache is missing, current, stale, damaged or cannot be written; it is
// written when the run built the index itself, after the list file.
TEST_F(RunConversion, DictionaryCacheChangesNothingButTheTimeTaken) {
  const std::string dictionary = sj("漢字 かんじ\n東京 とうきょう\n漢 かん\n");
  writeFile("words.txt", dictionary);
  platform.clipboard = sj("東京の漢字と漢");
  const std::vector<std::string> options = {"-D", "-Iwords.txt", "-Llist.txt"};
  ASSERT_EQ(run(options), kDone);
  const std::string expectedOutput = readFile("out.txt");
  const std::string expectedList = readFile("list.txt");
  ASSERT_EQ(expectedOutput, sj("とうきょうのかんじと漢"));

  CachePlatform cached;
  cached.clipboard = platform.clipboard;
  const auto runCached = [&] {
    cached.events.clear();
    fs::remove("out.txt");
    fs::remove("list.txt");
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.begin(), "kanaro");
    EXPECT_EQ(runConversion(cached, arguments), kDone);
    EXPECT_EQ(readFile("out.txt"), expectedOutput);
    EXPECT_EQ(readFile("list.txt"), expectedList);
  };

  runCached();  // no cache yet: the index is built and kept
  ASSERT_TRUE(cached.cache.has_value());
  const auto commitCache = std::find(cached.events.begin(), cached.events.end(), "commitCache");
  EXPECT_LT(std::find(cached.events.begin(), cached.events.end(), "commit list.txt"), commitCache);
  EXPECT_LT(commitCache, std::find(cached.events.begin(), cached.events.end(), "unlock words.txt"));
  const std::string written = *cached.cache;

  runCached();  // the cache is current: it is read, not written again
  EXPECT_TRUE(has(cached.events, "openCache words.txt"));
  EXPECT_FALSE(has(cached.events, "replaceCache words.txt"));

  cached.cache = written.substr(0, written.size() - 1);  // damaged: made again
  runCached();
  EXPECT_EQ(cached.cache, written);

  cached.cacheWritable = false;  // a folder that cannot be written: as before
  cached.cache.reset();
  runCached();

  // A changed dictionary makes the cache stale.
  cached.cacheWritable = true;
  cached.cache = written;
  writeFile("words.txt", dictionary + sj("東 ひがし\n"));
  cached.events.clear();
  ASSERT_EQ(run(options), kDone);
  const std::string changedOutput = readFile("out.txt");
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.begin(), "kanaro");
  EXPECT_EQ(runConversion(cached, arguments), kDone);
  EXPECT_EQ(readFile("out.txt"), changedOutput);
  EXPECT_NE(cached.cache, written);
}

// For a short text the cached index reads its slots where the cache is
// held, which the load's state keeps; for a longer one it copies them out
// and the cache is let go. The store is the same either way.
TEST_F(RunConversion, ShortTextsReadTheCachedSlotsWhereTheCacheIsHeld) {
  CachePlatform cached;
  writeFile("words.txt", sj("漢字 かんじ\n東京 とうきょう\n"));
  cached.clipboard = sj("漢字");
  ASSERT_EQ(runConversion(cached, {"kanaro", "-D", "-Iwords.txt"}), kDone);
  ASSERT_TRUE(cached.cache.has_value());
  for (const std::size_t textBytes : {std::size_t{1}, kSlotsInPlaceUpTo, kSlotsInPlaceUpTo + 1}) {
    store::RubyStore store;
    std::FILE* file = std::fopen("words.txt", "rb");
    ASSERT_NE(file, nullptr);
    const DictionaryCacheState state =
        loadDictionaryWithCache(cached, "words.txt", file, store, nullptr, nullptr, textBytes);
    std::fclose(file);
    EXPECT_TRUE(state.offered) << textBytes;
    ASSERT_EQ(state.held != nullptr, textBytes <= kSlotsInPlaceUpTo) << textBytes;
    const auto* slots = reinterpret_cast<const char*>(store.dictionaryIndex().slots().data());
    if (state.held) {
      const std::string_view held = state.held->bytes();
      EXPECT_TRUE(slots >= held.data() && slots < held.data() + held.size()) << textBytes;
    }
    EXPECT_EQ(store.dictionaryIndex().newestWith(sj("東京")), 1) << textBytes;
  }
}

#if !defined(_WIN32)
// A dictionary read from a pipe cannot be hashed before it is read: its
// bytes are read first, and a cache is used only when it was made from
// them.
TEST_F(RunConversion, DictionaryFromAPipeUsesOnlyACacheOfItsBytes) {
  const std::string dictionary = sj("漢字 かんじ\n東京 とうきょう\n");
  CachePlatform cached;
  writeFile("words.txt", dictionary);
  cached.clipboard = sj("漢字");
  ASSERT_EQ(runConversion(cached, {"kanaro", "-D", "-Iwords.txt"}), kDone);
  ASSERT_TRUE(cached.cache.has_value());
  const struct {
    const char* name;
    std::string piped;
    bool offered;
  } kCases[] = {
      {"the cache's text", dictionary, true},
      {"another text", dictionary + sj("東 ひがし\n"), false},
  };
  for (const auto& c : kCases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], c.piped.data(), c.piped.size()), static_cast<ssize_t>(c.piped.size()));
    close(ends[1]);
    std::FILE* file = fdopen(ends[0], "rb");
    ASSERT_NE(file, nullptr);
    store::RubyStore store;
    const DictionaryCacheState state = loadDictionaryWithCache(cached, "words.txt", file, store, nullptr, nullptr, 1);
    std::fclose(file);
    EXPECT_EQ(state.offered, c.offered) << c.name;
    EXPECT_EQ(state.key, store::indexCacheKey(c.piped)) << c.name;
    store::RubyStore expected;
    store::loadDictionaryText(expected, c.piped);
    ASSERT_EQ(store.newest(), expected.newest()) << c.name;
    for (std::int32_t i = 0; i <= store.newest(); ++i) {
      EXPECT_EQ(store.base(i), expected.base(i)) << c.name << ": entry " << i;
      EXPECT_EQ(store.reading(i), expected.reading(i)) << c.name << ": entry " << i;
    }
    EXPECT_EQ(store.dictionaryIndex().newestWith(sj("東京")), 1) << c.name;
  }
}
#endif

// A list file that replaces the dictionary makes any index of the old one
// stale at once: none is written.
TEST_F(RunConversion, NoDictionaryCacheWhenTheListReplacesTheDictionary) {
  CachePlatform cached;
  writeFile("dic.txt", sj("漢字 かんじ\n"));
  cached.clipboard = sj("漢字");
  EXPECT_EQ(runConversion(cached, {"kanaro", "-D", "-I", "-L"}), kDone);
  EXPECT_EQ(readFile("out.txt"), sj("かんじ"));
  EXPECT_FALSE(cached.cache.has_value());
  EXPECT_FALSE(has(cached.events, "replaceCache dic.txt"));
}

// The dictionary and the list file are one file, and the lock on it is
// held from before it is read until the new one is in place.
TEST_F(RunConversion, OneLockCoversTheDictionaryReadAndTheListReplaced) {
  StreamPlatform streams;
  streams.dictionary = sj("漢字 かんじ\n");
  EXPECT_EQ(runConversion(streams, {"kanaro", "-I", "-L"}), kDone);
  EXPECT_EQ(streams.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock dic.txt", "openDictionary dic.txt",
                                      "closeDictionary", "openOutput out.txt", "closeOutput", "replace dic.txt",
                                      "commit dic.txt", "unlock dic.txt", "closeClipboard"}));
  EXPECT_EQ(readFile("dic.txt"), sj("漢字 かんじ\r\n"));
}

// A lock that could not be had within its time counts as a file that
// cannot be opened.
TEST_F(RunConversion, LockNotHadCountsAsAFileThatCannotBeOpened) {
  writeFile("dic.txt", sj("漢字 かんじ\n"));
  platform.locksRefused = {"dic.txt"};
  EXPECT_EQ(run({"-I", "-L"}), kPartlyFailed);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock dic.txt",
                                      message(messages::kDictionaryNotOpened), "openOutput out.txt", "closeOutput",
                                      message(messages::kListNotWritten), "closeClipboard"}));
  EXPECT_EQ(readFile("dic.txt"), sj("漢字 かんじ\n"));

  platform.events.clear();
  platform.locksRefused = {"list.txt"};
  EXPECT_EQ(run({"-I", "-Llist.txt"}), kPartlyFailed);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock dic.txt", "lock list.txt",
                                      "openOutput out.txt", "closeOutput", message(messages::kListNotWritten),
                                      "unlock dic.txt", "closeClipboard"}));
  EXPECT_FALSE(fs::exists("list.txt"));
}

// Two runs naming the same two files the other way round take the locks
// in one order, so neither can hold one while it waits for the other.
TEST_F(RunConversion, LocksAreTakenInOneOrder) {
  for (const auto& options : {std::vector<std::string>{"-Ib.txt", "-La.txt"}, {"-Ia.txt", "-Lb.txt"}}) {
    platform.events.clear();
    run(options);
    EXPECT_EQ(platform.events[2], "lock a.txt") << options[0];
    EXPECT_EQ(platform.events[3], "lock b.txt") << options[0];
  }
}

struct ListFailureCase {
  const char* name;
  ListFailure failure;
  std::vector<std::string> listEvents;  // between closeOutput and closeClipboard
};

TEST_F(RunConversion, ListFileThatCannotBeWrittenIsReportedAndTheOldOneStays) {
  const ListFailureCase cases[] = {
      {"cannot be created", ListFailure::kCreate, {"replace list.txt", message(messages::kListNotWritten)}},
      {"write fails",
       ListFailure::kWrite,
       {"replace list.txt", "discard list.txt", message(messages::kListNotWritten)}},
      {"replace fails",
       ListFailure::kCommit,
       {"replace list.txt", "discard list.txt", message(messages::kListNotWritten)}},
  };
  platform.clipboard = sj("<!R>漢字（かんじ）");
  for (const ListFailureCase& c : cases) {
    writeFile("list.txt", "old");
    platform.events.clear();
    platform.listFailure = c.failure;
    EXPECT_EQ(run({"-Llist.txt"}), kPartlyFailed) << c.name;
    std::vector<std::string> expected{"openClipboard", "clipboardText", "lock list.txt", "openOutput out.txt",
                                      "closeOutput"};
    expected.insert(expected.end(), c.listEvents.begin(), c.listEvents.end());
    expected.insert(expected.end(), {"unlock list.txt", "closeClipboard after list"});
    EXPECT_EQ(platform.events, expected) << c.name;
    EXPECT_EQ(readFile("list.txt"), "old") << c.name;
    EXPECT_EQ(readFile("out.txt"), sj("かんじ")) << c.name << ": the output is kept";
  }
}

// The output named as the dictionary or the list file, by the same path or
// another way to the same file, stops the run before the output is opened.
TEST_F(RunConversion, OutputThatIsTheDictionaryOrListFileIsRefused) {
  writeFile("dic.txt", sj("漢字 かんじ\r\n"));
  fs::create_directory("sub");
  fs::create_hard_link("dic.txt", "sub/hard.txt");
  const std::vector<std::vector<std::string>> refused = {
      {"-I", "dic.txt"},  // "-I dic.txt": the space makes dic.txt the output path
      {"-I", "./dic.txt"},
      {"-Isub/../dic.txt", "dic.txt"},
      {"-I", "sub/hard.txt"},
      {"-Lx.txt", "x.txt"},  // neither exists yet
      {"-L", "-Iwords.txt", "dic.txt"},
  };
  for (const auto& options : refused) {
    platform.events.clear();
    EXPECT_EQ(run(options), kEndedEarly) << options[0] << " " << options[1];
    EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText",
                                                         message(messages::kOutputIsDictionary), "closeClipboard"}))
        << options[0] << " " << options[1];
    EXPECT_EQ(readFile("dic.txt"), sj("漢字 かんじ\r\n"));
    EXPECT_FALSE(fs::exists("x.txt"));
  }
  // Without I or L the path is an output like any other.
  EXPECT_EQ(run({"-Lother.txt", "x.txt"}), kDone);
  EXPECT_EQ(readFile("x.txt"), "abc");
}

TEST_F(RunConversion, OutOfMemoryEndsTheRunWithItsMessage) {
  platform.outOfMemoryAt = "clipboardText";
  EXPECT_EQ(run({"-Llist.txt"}), kEndedEarly);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "closeClipboard",
                                                       message(messages::kOutOfMemory)}));

  // Out of memory in the middle of the list file: the new file is
  // discarded, the old one stays, the locks go and the clipboard is closed.
  writeFile("list.txt", "old");
  platform.events.clear();
  platform.clipboard = sj("<!R>漢字（かんじ）");
  platform.outOfMemoryAt = "list";
  EXPECT_EQ(run({"-Llist.txt"}), kEndedEarly);
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "lock list.txt", "openOutput out.txt",
                                      "closeOutput", "replace list.txt", "discard list.txt", "unlock list.txt",
                                      "closeClipboard after list", message(messages::kOutOfMemory)}));
  EXPECT_EQ(readFile("list.txt"), "old");

  // Out of memory while the dictionary's file is hashed beside it: the
  // hashing ends, the lock goes and the clipboard is closed.
  writeFile("dic.txt", sj("漢字 かんじ\n"));
  platform.events.clear();
  platform.outOfMemoryAt = "holdDictionaryCache";
  EXPECT_EQ(run({"-D", "-Idic.txt"}), kEndedEarly);
  EXPECT_TRUE(std::find(platform.events.begin(), platform.events.end(), "unlock dic.txt") != platform.events.end());
  EXPECT_EQ(platform.events.back(), message(messages::kOutOfMemory));
}

TEST_F(RunConversion, ConverterAppRunsThenShowsTheCompletionDialog) {
  platform.clipboardOpens = false;
  ConverterApp app(platform, {"kanaro"});
  EXPECT_EQ(app.exitStatus(), kEndedEarly);
  EXPECT_EQ(platform.events.back(), message(messages::kClipboardNotOpened));
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(platform.events.back(), "completion");

  platform.clipboardOpens = true;
  platform.events.clear();
  ConverterApp done(platform, {"kanaro"});
  EXPECT_EQ(done.exitStatus(), kDone);
  EXPECT_FALSE(done.InitInstance());
  EXPECT_EQ(platform.events.back(), "completion");
}

}  // namespace
}  // namespace kanaro::app
