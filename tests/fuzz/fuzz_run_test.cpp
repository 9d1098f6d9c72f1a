/*
 * Checks the path a fuzz input takes, using fixed inputs. One string of bytes is split at its
 * section ends into arguments, an optional dictionary and the text, then converted in memory, and
 * the record of that run is held against rules about its status, messages, output, list and
 * hand-offs. Those rules are also tested on records built by hand, which can hold combinations
 * that the sample runs do not produce. The last test scans the text in parts and expects no
 * difference from one scan. Broken rules come back as a list of strings, so an empty list means
 * success.
 */
#include "fuzz/fuzz_run.h"

#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/run_conversion.h"
#include "store/dictionary.h"
#include "support/sjis.h"

namespace kanaro::fuzz {
namespace {

using testing::sj;
using testing::utf8;
using Arguments = std::vector<std::string>;

// The sections of an input, joined by the section end.
std::string cut(std::initializer_list<std::string> sections) {
  std::string input;
  bool first = true;
  for (const std::string& section : sections) {
    // The section end goes before each section but the first, so n sections hold n - 1 of them and
    // an empty section still counts: {"", "text"} becomes the section end followed by "text".
    if (!first) input += kSectionEnd;
    input += section;
    first = false;
  }
  return input;
}

TEST(SplitInput, Sections) {
  // Built by count, because a string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::string input;
    // One argument per line, where an LF ends an argument instead of separating two: "-D\n" gives
    // one argument, "\n" gives one empty argument, and an empty section gives none.
    Arguments arguments;
    // No value means that the input has no dictionary section, while an empty string means a
    // section that is present but empty. The two must stay distinct, since a missing one makes
    // opening the dictionary fail.
    std::optional<std::string> dictionary;
    std::string text;
  } cases[] = {
      {"no section end: all text", "-D\nabc", {}, std::nullopt, "-D\nabc"},
      {"empty input", "", {}, std::nullopt, ""},
      {"arguments and text", cut({"-D\n-Llist.txt", "text"}), {"-D", "-Llist.txt"}, std::nullopt, "text"},
      {"no arguments", cut({"", "text"}), {}, std::nullopt, "text"},
      {"arguments, dictionary, text", cut({"-I", "a b\r\n", "text"}), {"-I"}, "a b\r\n", "text"},
      {"empty dictionary", cut({"-I", "", "text"}), {"-I"}, "", "text"},
      {"later section ends are text", cut({"x", "d", "t", "u"}), {"x"}, "d", "t" + std::string(kSectionEnd) + "u"},
      {"an argument ends at its zero byte", cut({"-S" + nul + "x\n\nout", "t"}), {"-S", "", "out"}, std::nullopt, "t"},
      {"one empty line is one empty argument", cut({"\n", "t"}), {""}, std::nullopt, "t"},
      {"a last LF ends the last argument", cut({"-D\n", "t"}), {"-D"}, std::nullopt, "t"},
  };
  for (const auto& c : cases) {
    const FuzzInput input = splitInput(c.input);
    EXPECT_EQ(input.arguments, c.arguments) << c.name;
    EXPECT_EQ(input.dictionary, c.dictionary) << c.name;
    EXPECT_EQ(input.text, c.text) << c.name;
  }
}

TEST(RunWhole, RunsTheProgramInMemory) {
  const struct {
    const char* name;
    // An input with a zero byte inside is given its length, since a string made from the bare
    // literal would stop at that byte.
    std::string input;
    int status;
    std::vector<std::string> messages;
    // No value differs from an empty output. In "-L\n\n-?" the middle line is an empty output path
    // that cannot be opened, so neither output nor list has a value, and no hand-off is counted
    // although "-?" is given.
    std::optional<std::string> output;
    std::optional<std::string> list;
    int handOffs;
  } cases[] = {
      {"dictionary, annotation, list file and a recorded hand-off",
       cut({"-D\n-I\n-L\n-?", sj("漢字 かんじ\r\n"), sj("本と漢字")}),
       app::kDone,
       {},
       sj("本とかんじ"),
       sj("漢字 かんじ\r\n"),
       1},
      {"no dictionary section: the dictionary cannot be opened",
       cut({"-I", sj("<!R>本（ほん）")}),
       app::kPartlyFailed,
       {std::string(app::messages::kDictionaryNotOpened)},
       sj("ほん"),
       std::nullopt,
       0},
      {"an empty output path cannot be opened",
       cut({"-L\n\n-?", "abc"}),
       app::kEndedEarly,
       {std::string(app::messages::kOutputNotOpened)},
       std::nullopt,
       std::nullopt,
       0},
      {"the text ends at its first zero byte", std::string("ab\0cd", 5), app::kDone, {}, "ab", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const FuzzRun run = runWhole(splitInput(c.input));
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.messages, c.messages) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.list, c.list) << c.name;
    EXPECT_EQ(run.handOffs, c.handOffs) << c.name;
    // Runs that fail must keep the rules too, so this also guards against a rule that is too
    // strict.
    EXPECT_EQ(brokenPromises(run), std::vector<std::string>{}) << c.name;
  }
}

TEST(BrokenPromises, NamesWhatARunBroke) {
  // The overflow line ends in a bare LF, yet it is accepted as the end of a list, where "a b\r\nc"
  // counts as cut off. The same words after "a " belong to a pair and need no message.
  const std::string overflow = std::string(store::kOverflowLine) + "\n";
  const std::string overflowMessage(app::messages::kListOverflow);
  auto run = [](int status, std::optional<std::string> output, std::optional<std::string> list,
                std::vector<std::string> messages = {}, int handOffs = 0) {
    FuzzRun r;
    r.status = status;
    r.output = std::move(output);
    r.list = std::move(list);
    r.messages = std::move(messages);
    r.handOffs = handOffs;
    return r;
  };
  const struct {
    const char* name;
    FuzzRun run;
    // Compared as a whole, so each faulty record is built to break just one rule. The overflow
    // cases, for example, use kPartlyFailed unless the status itself is under test.
    std::vector<std::string> broken;
  } cases[] = {
      {"a complete run", run(app::kDone, "out", "a b\r\n", {}, 1), {}},
      {"an overflow reported", run(app::kPartlyFailed, "out", "a b\r\n" + overflow, {overflowMessage}), {}},
      {"an overflow line inside a pair", run(app::kDone, "out", "a " + overflow + "\r\n"), {}},
      {"unknown status", run(3, "out", std::nullopt), {"exit status 3"}},
      {"zero byte written", run(app::kDone, std::string("a\0b", 3), std::nullopt), {"a zero byte in the output"}},
      {"zero byte listed", run(app::kDone, "", std::string("a\0 b\r\n", 6)), {"a zero byte in the list file"}},
      {"overflow line without its message",
       run(app::kPartlyFailed, "", overflow),
       {"the overflow line and its message disagree"}},
      {"overflow message without its line",
       run(app::kPartlyFailed, "", "a b\r\n", {overflowMessage}),
       {"the overflow line and its message disagree"}},
      {"overflow with status 0",
       run(app::kDone, "", overflow, {overflowMessage}),
       {"an overflow without exit status 2"}},
      {"list cut off", run(app::kDone, "", "a b\r\nc"), {"the list file's last line does not end with CR LF"}},
      {"overflow message without a list",
       run(app::kPartlyFailed, "", std::nullopt, {overflowMessage}),
       {"an overflow message without a list file"}},
      {"hand-off of a cut-off output",
       run(app::kEndedEarly, "o", std::nullopt, {}, 1),
       {"a hand-off of an output that is missing or cut off"}},
      {"hand-off without output",
       run(app::kDone, std::nullopt, std::nullopt, {}, 1),
       {"a hand-off of an output that is missing or cut off"}},
      {"two hand-offs", run(app::kDone, "o", std::nullopt, {}, 2), {"more than one hand-off"}},
  };
  for (const auto& c : cases) EXPECT_EQ(brokenPromises(c.run), c.broken) << c.name;
}

}  // namespace
// Texts of many lines with rubies, scanned in parts of a few bytes as the
// fuzzer does: the parts write and learn what the one scan does, where
// they are taken and where they are left to it.
TEST(BrokenInParts, PartsScanAlike) {
  // Each word gets its reading in one line and stands bare in a later one, as 本 does in the fourth
  // and fifth, so a part depends on what earlier parts learned. The final LF lets copies be joined
  // at a line start.
  const std::string lines =
      sj("<ruby>漢字<rt>かんじ</rt></ruby>です。\n漢字と<!R>仮名（かな）\n仮名漢字\n「<ruby>本<rt>ほん</rt></"
         "ruby>」\n本々ゝ\n");
  // The last input has an LF inside a ruby base and another inside an unclosed tag, so a line end
  // there falls within markup.
  const std::vector<std::string> inputs = {
      cut({"-D", lines + lines}),
      cut({"-W", lines + lines + lines}),
      cut({"-D\n-U\n-Y\n-}", lines + lines}),
      cut({"-D\n-)", lines + sj("漢字《かんじ》\n")}),
      cut({"", lines}),
      cut({"-D", sj("<ruby>漢\n字<rt>かんじ</rt></ruby>\n漢字\n<a\n漢字")}),
  };
  for (const std::string& input : inputs) {
    EXPECT_EQ(brokenInParts(splitInput(input)), std::vector<std::string>{}) << utf8(input);
  }
}

}  // namespace kanaro::fuzz
