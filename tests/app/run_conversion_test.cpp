#include "app/run_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <tuple>

#include "app/converter_app.h"
#include "app/messages.h"
#include "support/sjis.h"
#include "support/scratch_stream.h"

namespace kanaro::app {
namespace {

namespace fs = std::filesystem;
using testing::sj;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records every call in order, with what the run had done by then.
class RecordingPlatform : public platform::Platform {
 public:
  bool clipboardOpens = true;
  std::optional<std::string> clipboard = std::string("abc");
  std::optional<std::string> outputRedirect;  // open this path instead
  bool handOffStarts = true;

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
    if (!clipboard) return std::nullopt;
    return std::span(reinterpret_cast<const std::uint8_t*>(clipboard->data()), clipboard->size());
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
  bool runHandOff(int handOff, const std::string& path, bool utf8) override {
    events.push_back("handOff " + std::to_string(handOff) + " " + path + (utf8 ? " (UTF-8)" : ""));
    handedOffBytes = readFile(path);
    return handOffStarts;
  }
};

// Each test runs in a fresh folder of its own.
class RunConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("kanaro-run-" + std::to_string(std::random_device{}()) + "-" +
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
            (std::vector<std::string>{"openClipboard", "clipboardText", message(messages::kDictionaryNotOpened),
                                      "openOutput out.txt", "closeOutput", "closeClipboard after list"}));
  EXPECT_EQ(readFile("out.txt"), "abc");
  EXPECT_EQ(readFile("list.txt"), "");
}

TEST_F(RunConversion, DictionaryThatIsAFolderCannotBeOpened) {
  fs::create_directory("dic.txt");
  EXPECT_EQ(run({"-I"}), kPartlyFailed);
  EXPECT_EQ(platform.events[2], message(messages::kDictionaryNotOpened));
}

TEST_F(RunConversion, OutputThatCannotBeOpenedEndsTheRunBeforeListAndHandOff) {
  writeFile("dic.txt", sj("漢字 かんじ\r\n"));
  EXPECT_EQ(run({"-I", "-Llist.txt", "-?", "missing/out.txt"}), kEndedEarly);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "openOutput missing/out.txt",
                                                       message(messages::kOutputNotOpened), "closeClipboard"}));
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
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "openOutput out.txt",
                                                       "closeOutput", message(messages::kOutputNotWritten),
                                                       "closeClipboard after list"}));
}

TEST_F(RunConversion, ListFileIsWrittenBeforeTheClipboardIsClosed) {
  writeFile("dic.txt", sj("漢字 かんじ\n本 ほん"));
  EXPECT_EQ(run({"-I", "-Llist.txt"}), kDone);
  EXPECT_EQ(platform.events.back(), "closeClipboard after list");
  EXPECT_EQ(readFile("list.txt"), sj("漢字 かんじ\r\n本 ほん\r\n"));
}

TEST_F(RunConversion, ListFileThatCannotBeOpenedIsSilent) {
  EXPECT_EQ(run({"-Lmissing/list.txt"}), kPartlyFailed);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"openClipboard", "clipboardText", "openOutput out.txt",
                                                       "closeOutput", "closeClipboard"}));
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

TEST_F(RunConversion, AsksForTheHtmlWithTilde) {
  for (const auto& [options, utf8, html] : {std::tuple{std::vector<std::string>{}, false, false},
                                            std::tuple{std::vector<std::string>{"-~"}, false, true},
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
  EXPECT_EQ(platform.events[platform.events.size() - 2], message(messages::kListOverflow));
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

// Gives the dictionary and takes the list file through streams of its own,
// so that the run touches no file but its output.
class StreamPlatform : public RecordingPlatform {
 public:
  std::optional<std::string> dictionary;  // nothing: it cannot be opened
  bool listOpens = true;
  std::string list;  // what the list stream held when it was closed

  std::FILE* openDictionary(const std::string& path) override {
    events.push_back("openDictionary " + path);
    if (!dictionary) return nullptr;
    std::FILE* file = testing::scratchStream();
    std::fwrite(dictionary->data(), 1, dictionary->size(), file);
    std::rewind(file);
    return file;
  }
  std::FILE* openList(const std::string& path) override {
    events.push_back("openList " + path);
    list_ = listOpens ? testing::scratchStream() : nullptr;
    return list_;
  }
  bool closeFile(std::FILE* file) override {
    if (file == list_) {
      events.push_back("closeList");
      std::rewind(file);
      for (int c; (c = std::fgetc(file)) != EOF;) list += static_cast<char>(c);
    } else {
      events.push_back("closeDictionary");
    }
    return std::fclose(file) == 0;
  }

 private:
  std::FILE* list_ = nullptr;
};

TEST_F(RunConversion, DictionaryAndListFileGoThroughThePlatform) {
  StreamPlatform streams;
  streams.clipboard = sj("本と漢字");
  streams.dictionary = sj("漢字 かんじ\n");
  EXPECT_EQ(runConversion(streams, {"kanaro", "-D", "-Iwords.txt", "-Llist.txt"}), kDone);
  EXPECT_EQ(streams.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "openDictionary words.txt", "closeDictionary",
                                      "openOutput out.txt", "closeOutput", "openList list.txt", "closeList",
                                      "closeClipboard"}));
  EXPECT_EQ(readFile("out.txt"), sj("本とかんじ"));
  EXPECT_EQ(streams.list, sj("漢字 かんじ\r\n"));
  EXPECT_FALSE(fs::exists("words.txt"));
  EXPECT_FALSE(fs::exists("list.txt"));

  streams.events.clear();
  streams.dictionary.reset();
  streams.listOpens = false;
  EXPECT_EQ(runConversion(streams, {"kanaro", "-I", "-L"}), kPartlyFailed);
  EXPECT_EQ(streams.events,
            (std::vector<std::string>{"openClipboard", "clipboardText", "openDictionary dic.txt",
                                      message(messages::kDictionaryNotOpened), "openOutput out.txt", "closeOutput",
                                      "openList dic.txt", "closeClipboard"}));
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
