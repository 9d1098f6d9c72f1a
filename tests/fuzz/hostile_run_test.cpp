// Whole runs with dictionaries at the store's limits: the exit status, the
// message and the list file's overflow line when not every pair fits, and
// none when nothing was lost.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/run_conversion.h"
#include "fuzz/fuzz_run.h"
#include "store/dictionary.h"
#include "support/sjis.h"

namespace kanaro::fuzz {
namespace {

using testing::sj;

const std::string kOverflowReport = std::string(store::kOverflowLine) + "\n";
const std::string kOverflowMessage(app::messages::kListOverflow);

// `lines` dictionary lines "w0 r" to "wN r", CR LF after each.
std::string numberedLines(int lines) {
  std::string file;
  for (int i = 0; i < lines; ++i) file += "w" + std::to_string(i) + " r\r\n";
  return file;
}

FuzzRun runWith(std::vector<std::string> arguments, std::optional<std::string> dictionary, std::string text) {
  FuzzInput input{std::move(arguments), std::move(dictionary), std::move(text)};
  FuzzRun run = runWhole(input);
  EXPECT_EQ(brokenPromises(run), std::vector<std::string>{});
  return run;
}

TEST(HostileRun, DictionaryOfMoreLinesThanTheTableHolds) {
  const std::string text = sj("<!R>漢字（かんじ）漢字");
  for (int lines : {100001, 100002}) {
    const FuzzRun run = runWith({"-D", "-I", "-L"}, numberedLines(lines), text);
    EXPECT_EQ(run.status, app::kPartlyFailed) << lines;
    EXPECT_EQ(run.messages, std::vector<std::string>{kOverflowMessage}) << lines;
    // The ruby, learned while the table is full, takes its last slot and
    // annotates the later word.
    EXPECT_EQ(run.output, sj("かんじかんじ")) << lines;
    ASSERT_TRUE(run.list) << lines;
    EXPECT_TRUE(*run.list == numberedLines(100000) + sj("漢字 かんじ\r\n") + kOverflowReport) << lines;
  }
  // Without a list file the overflow still counts, silently.
  const FuzzRun unlisted = runWith({"-I"}, numberedLines(100001), "abc");
  EXPECT_EQ(unlisted.status, app::kPartlyFailed);
  EXPECT_EQ(unlisted.messages, std::vector<std::string>{});
  EXPECT_EQ(unlisted.output, "abc");
}

TEST(HostileRun, DictionaryThatFillsThePool) {
  // Eight lines of a MiB: six fit, the last two would pass the end of the
  // pool's storage and are not kept, which leaves room for the ruby.
  const std::string mib(1 << 20, 'x');
  std::string eightMib;
  std::string sixMib;
  for (int i = 0; i < 8; ++i) eightMib += mib + " r" + std::to_string(i) + "\n";
  for (int i = 0; i < 6; ++i) sixMib += mib + " r" + std::to_string(i) + "\r\n";
  // One line that ends at the pool's limit: nothing learned after it fits.
  const std::string toTheLimit = std::string(store::StringPool::kLimit - 3, 'y') + " r";

  const struct {
    const char* name;
    std::string dictionary;
    std::string output;
    std::string list;
  } cases[] = {
      {"lines too long for the rest of the pool", eightMib, sj("かんじかんじ"),
       sixMib + sj("漢字 かんじ\r\n") + kOverflowReport},
      // The ruby is written but cannot be learned: the later word stays.
      {"a line up to the limit", toTheLimit, sj("かんじ漢字"), toTheLimit + "\r\n" + kOverflowReport},
  };
  for (const auto& c : cases) {
    const FuzzRun run = runWith({"-D", "-I", "-L"}, c.dictionary, sj("<!R>漢字（かんじ）漢字"));
    EXPECT_EQ(run.status, app::kPartlyFailed) << c.name;
    EXPECT_EQ(run.messages, std::vector<std::string>{kOverflowMessage}) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
    ASSERT_TRUE(run.list) << c.name;
    EXPECT_TRUE(*run.list == c.list) << c.name;

    // Without a list file the overflow still counts, silently.
    const FuzzRun unlisted = runWith({"-I"}, c.dictionary, "abc");
    EXPECT_EQ(unlisted.status, app::kPartlyFailed) << c.name;
    EXPECT_EQ(unlisted.messages, std::vector<std::string>{}) << c.name;
  }
}

TEST(HostileRun, DictionaryWithoutPairs) {
  const struct {
    const char* name;
    std::string dictionary;
  } cases[] = {
      {"empty", ""},
      {"CR and LF only", "\r\n\r\r\n\n\n\r\r\r\n"},
      {"lines without a space", "abc\r\ndef\n"},
  };
  for (const auto& c : cases) {
    const FuzzRun run = runWith({"-D", "-I", "-L", "-G"}, c.dictionary, sj("<!R>漢字（かんじ）漢字=====漢字"));
    EXPECT_EQ(run.status, app::kDone) << c.name;
    EXPECT_EQ(run.messages, std::vector<std::string>{}) << c.name;
    // The separator gives back what the text taught, as after any dictionary.
    EXPECT_EQ(run.output, sj("かんじかんじ=====漢字")) << c.name;
    EXPECT_EQ(run.list, "") << c.name;
  }
}

// Option 8 and option ~ on inputs that are not what they should be: bytes
// that are not UTF-8 come back as they were, "HTML Format" data with a
// header that cannot be trusted gives the text, an empty fragment an empty
// output.
TEST(HostileRun, Utf8AndHtmlInputs) {
  const std::string header = "Version:0.9\r\nStartFragment:0000000063\r\nEndFragment:0000000063\r\n";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string text;
    std::string output;
  } cases[] = {
      {"bytes that are not UTF-8", {"-8"}, "\xFF\xFE<!R>\xC0（\xED\xA0\x80）\xE3\x81", "\xFF\xFE\xED\xA0\x80\xE3\x81"},
      {"a lone byte-order mark", {"-8"}, "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"a cut-off byte-order mark", {"-8", "-~"}, "\xEF\xBB", "\xEF\xBB"},
      {"offsets beyond the data give the text",
       {"-8", "-~"},
       "Version:0.9\r\nStartFragment:0000000060\r\nEndFragment:0000009999\r\n<p>𠮷</p>",
       "Version:0.9\r\nStartFragment:0000000060\r\nEndFragment:0000009999\r\n𠮷"},
      {"reversed offsets give the text",
       {"-8", "-~", "-Z2"},
       "StartFragment:0000000040\r\nEndFragment:0000000030\r\n",
       "St\r\nEn\r\n"},
      {"an empty fragment", {"-8", "-~"}, header + "<p>𠮷</p>", ""},
      {"a fragment without 8 goes to code page 932",
       {"-~"},
       "Version:0.9\r\nStartFragment:0000000066\r\nEndFragment:0000000073\r\n<p>漢𠮷</p>",
       sj("漢") + "?"},
      {"a fragment cut inside a character",
       {"-8", "-~"},
       "Version:0.9\r\nStartFragment:0000000063\r\nEndFragment:0000000065\r\n漢字",
       "\xE6\xBC"},
  };
  for (const auto& c : cases) {
    const FuzzRun run = runWith(c.arguments, std::nullopt, c.text);
    EXPECT_EQ(run.status, app::kDone) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(brokenRoundTrip(c.text), std::vector<std::string>{}) << c.name;
  }
}

// A full table under 8: the overflow line of the list file is UTF-8 too.
TEST(HostileRun, Utf8OverflowLine) {
  std::string dictionary = numberedLines(100001);
  const FuzzRun run = runWith({"-8", "-I", "-L"}, dictionary, "𠮷");
  EXPECT_EQ(run.status, app::kPartlyFailed);
  ASSERT_TRUE(run.list);
  const std::string line = "※ルビが多すぎたため、 最後まで出力できませんでした\n";
  EXPECT_TRUE(run.list->size() > line.size() && run.list->substr(run.list->size() - line.size()) == line);
}

}  // namespace
}  // namespace kanaro::fuzz
