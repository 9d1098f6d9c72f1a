#include "convert/parallel_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/ruby_store.h"
#include "support/conversion.h"
#include "support/entries.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::sj;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct InParts {
  testing::Conversion conversion;
  bool took = false;
};

InParts convertInParts(const std::string& text, const std::vector<std::string>& options, PartsOfScan parts) {
  auto store = std::make_unique<store::RubyStore>();
  InParts run;
  run.conversion = testing::convertInParts(text, testing::settingsFrom(options), *store, parts, run.took);
  return run;
}

// Compares a run in parts with the one scan; gives whether the parts were
// taken.
bool sameAsOneScan(const std::string& text, const std::vector<std::string>& options, PartsOfScan parts,
                   const std::string& name) {
  const testing::Conversion one = testing::convert(text, options);
  const InParts inParts = convertInParts(text, options, parts);
  EXPECT_EQ(testing::utf8(inParts.conversion.output), testing::utf8(one.output)) << name;
  EXPECT_EQ(inParts.conversion.output, one.output) << name;
  EXPECT_EQ(testing::readable(inParts.conversion.pairs), testing::readable(one.pairs)) << name;
  return inParts.took;
}

// A line of `n` copies of a plain sentence, so that a part's start falls
// where a test wants it.
std::string filler(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += sj("今日は晴れです。");
  return line;
}

// The real texts and the end-to-end pages, in parts of every size from a
// few lines up, under the options the parts serve: the same output and
// pairs as the one scan, and the parts taken for most of them.
TEST(ScanInParts, WritesWhatTheOneScanWrites) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {KANARO_CORPUS_DIR, KANARO_E2E_FIXTURES_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".html" || extension == ".xhtml" || extension == ".txt") &&
          entry.path().filename() != "README.md") {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 10u);
  const std::vector<std::vector<std::string>> optionSets = {
      {"-D"},
      {"-W"},
      {"-D", "-U", "-Y"},
      {"-W", "-J", "-M"},
      {"-D", "-H1"},
      {"-D", "-}"},
      {"-D", "-T"},
      {"-D", "-)"},
      {"-D", "-("},
      {"-W", "-U", "-Y", "-M", "-O", "-1", "-2", "-J", "-K", "-C", "--", "-)"},
  };
  int runs = 0;
  int taken = 0;
  for (const auto& path : files) {
    const std::string text = readFile(path);
    for (const auto& options : optionSets) {
      for (const unsigned threads : {2u, 3u, 8u}) {
        std::string name = path.filename().string() + " in " + std::to_string(threads) + " parts with";
        for (const std::string& option : options) name += " " + option;
        ++runs;
        if (sameAsOneScan(text, options, {.threads = threads, .leastPart = 64}, name)) ++taken;
      }
    }
  }
  // Most of them are taken, or the comparison shows little.
  EXPECT_GT(taken, runs / 2) << taken << " of " << runs;
}

struct PartsCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  bool taken;
};

// Two parts, the second beginning at the line start after the middle of
// the text: what the first leaves the second, and where they cannot agree.
TEST(ScanInParts, CarriesTheStateAcrossAPartsStart) {
  const std::vector<PartsCase> cases = {
      // Annotation in markup writes the notation of the latest ruby, which
      // the first part read.
      {"notation of the latest ruby",
       sj("<!R>漢字（かんじ）") + filler(8) + "\n" + sj("漢字と<!R>仮名（かな）"),
       {"-W"},
       true},
      // The second part reads no ruby: the first pass leaves it the HTML
      // notation, which the second pass does not end with.
      {"no ruby after the parts start", sj("<!R>漢字（かんじ）") + filler(8) + "\n" + sj("漢字です"), {"-W"}, false},
      // A mark after an HTML ruby's close and a line end repeats its reading.
      {"iteration mark after a ruby",
       filler(8) + sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\r\n" + sj("ゝ漢字"),
       {"-D"},
       true},
      {"kanji mark after a ruby",
       filler(8) + sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\r\n" + sj("々漢字"),
       {"-D", "-M"},
       true},
      // A ruby element that goes on past the line start: the first pass's
      // first part ends after it.
      {"ruby across the parts start",
       filler(8) + sj("<ruby>漢") + "\n" + sj("字<rt>かんじ</rt></ruby>漢字"),
       {"-D"},
       false},
      // A tag that never ends makes every later '<' a character.
      {"tag that never ends",
       filler(8) + sj("<a 漢字") + "\n" + sj("<ruby>漢字<rt>かんじ</rt></ruby><b>漢字</b>"),
       {"-D"},
       false},
      // Quotes matter only where learning stops inside them.
      {"quote open across the parts start",
       filler(8) + sj("「<ruby>漢字<rt>かんじ</rt></ruby>") + "\n" + sj("<ruby>仮名<rt>かな</rt></ruby>」仮名漢字"),
       {"-D"},
       true},
      {"quote open, learning off inside quotes",
       filler(8) + sj("「<ruby>漢字<rt>かんじ</rt></ruby>") + "\n" + sj("<ruby>仮名<rt>かな</rt></ruby>」仮名漢字"),
       {"-D", "-}"},
       false},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(sameAsOneScan(c.text, c.options, {.threads = 2, .leastPart = 16}, c.name), c.taken) << c.name;
  }
}

// Runs the parts do not serve are left to the one scan, which then writes
// the same as always.
TEST(ScanInParts, LeavesTheRunsItDoesNotServe) {
  const std::string text = filler(8) + sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\n" + sj("漢字《かんじ》です漢字");
  const std::vector<PartsCase> cases = {
      {"annotation off", text, {}, false},
      {"the separator reset", text, {"-D", "-G", "-P=="}, false},
      {"served", text, {"-D"}, true},
      {"the plain-text notation", text, {"-D", "-)"}, true},
      {"plain-text rubies dropped", text, {"-D", "-("}, true},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(sameAsOneScan(c.text, c.options, {.threads = 2, .leastPart = 16}, c.name), c.taken) << c.name;
  }
  // Too short for two parts.
  EXPECT_FALSE(sameAsOneScan(text, {"-D"}, {.threads = 2, .leastPart = static_cast<Pos>(text.size())}, "short"));
  // A store that holds pairs already (a dictionary's).
  auto store = std::make_unique<store::RubyStore>();
  testing::loadDictionaryBytes(*store, sj("仮名 かな\n"));
  bool took = true;
  const testing::Conversion withDictionary =
      testing::convertInParts(text, testing::settingsFrom({"-D"}), *store, {.threads = 2, .leastPart = 16}, took);
  EXPECT_FALSE(took);
  auto oneStore = std::make_unique<store::RubyStore>();
  testing::loadDictionaryBytes(*oneStore, sj("仮名 かな\n"));
  EXPECT_EQ(withDictionary.output, testing::convert(text, testing::settingsFrom({"-D"}), *oneStore).output);
}

// A text whose rubies fill the table: the one scan reports the overflow,
// which the parts could not, so they leave the run to it.
TEST(ScanInParts, LeavesATableThatFills) {
  std::string text;
  const std::string ruby = sj("<ruby>亜<rt>あ</rt></ruby>\n");
  for (int i = 0; i <= store::RubyStore::kLastSlot; ++i) text += ruby;
  text += sj("亜です");
  auto store = std::make_unique<store::RubyStore>();
  bool took = true;
  const testing::Conversion inParts =
      testing::convertInParts(text, testing::settingsFrom({"-D"}), *store, {.threads = 4, .leastPart = 1024}, took);
  EXPECT_FALSE(took);
  EXPECT_TRUE(store->overflowed());
  EXPECT_EQ(inParts.output, testing::convert(text, {"-D"}).output);
}

// Rubies that nearly fill the pool, then one inside quotes, which is not
// learned but whose reading the pool takes in while it is read: the one
// scan's pool then loses bytes, which it reports, so the part that reads
// it, its pool standing where the one scan's would, leaves the run to it.
TEST(ScanInParts, LeavesAPoolThatLosesBytes) {
  // The same character n times.
  const auto times = [](const char* utf8, int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += sj(utf8);
    return run;
  };
  std::string text;
  const std::string ruby = sj("<ruby>亜<rt>") + times("あ", 1000) + sj("</rt></ruby>") + "\n";
  for (int i = 0; i < 3440; ++i) text += ruby;
  text += sj("「<ruby>井<rt>") + times("い", 100000) + sj("</rt></ruby>」") + "\n";
  for (int i = 0; i < 1000; ++i) text += sj("亜です") + "\n";
  const std::vector<std::string> options = {"-D", "-}"};
  auto store = std::make_unique<store::RubyStore>();
  bool took = true;
  const testing::Conversion inParts =
      testing::convertInParts(text, testing::settingsFrom(options), *store, {.threads = 4, .leastPart = 1 << 20}, took);
  EXPECT_FALSE(took);
  EXPECT_TRUE(store->overflowed());
  EXPECT_EQ(inParts.output, testing::convert(text, options).output);
}

}  // namespace
}  // namespace kanaro::convert
