#include "convert/parallel_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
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
  std::size_t partsTaken = 0;
};

InParts convertInParts(const std::string& text, const std::vector<std::string>& options, PartsOfScan parts) {
  auto store = std::make_unique<store::RubyStore>();
  InParts run;
  run.conversion = testing::convertInParts(text, testing::settingsFrom(options), *store, parts, run.partsTaken);
  return run;
}

// Compares a run in parts with the one scan; gives how many parts were
// taken.
std::size_t sameAsOneScan(const std::string& text, const std::vector<std::string>& options, PartsOfScan parts,
                          const std::string& name) {
  const testing::Conversion one = testing::convert(text, options);
  const InParts inParts = convertInParts(text, options, parts);
  EXPECT_EQ(testing::utf8(inParts.conversion.output), testing::utf8(one.output)) << name;
  EXPECT_EQ(inParts.conversion.output, one.output) << name;
  EXPECT_EQ(testing::readable(inParts.conversion.pairs), testing::readable(one.pairs)) << name;
  return inParts.partsTaken;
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
        if (sameAsOneScan(text, options, {.threads = threads, .leastPart = 64}, name) != 0) ++taken;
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
  std::size_t partsTaken;
};

// Three lines, each a part of a text cut in three at line starts (the
// first the longest, so that both cuts fall after it): `end` ends the
// first and `start` begins the second.
std::string threeParts(const std::string& end, const std::string& start) {
  return filler(10) + end + "\n" + start + filler(8) + "\n" + filler(8) + sj("漢字と仮名");
}

// Three parts, the second beginning where `end` ends the first line: what
// the first part leaves the second, and where the parts do not agree with
// the first pass. All three are taken where they agree; where the second
// does not, the second is the last taken and the scan goes on from where
// it ended; where the first part's first pass ran past its end, only the
// first is scanned in the second pass.
TEST(ScanInParts, CarriesTheStateAcrossAPartsStart) {
  const std::vector<PartsCase> cases = {
      // Annotation in markup writes the notation of the latest ruby, which
      // the first part read.
      {"notation of the latest ruby", threeParts(sj("<!R>漢字（かんじ）"), sj("漢字と<!R>仮名（かな）")), {"-W"}, 3},
      // The second part reads no ruby: the first pass leaves it the HTML
      // notation, which the second pass does not end with.
      {"no ruby after the parts start", threeParts(sj("<!R>漢字（かんじ）"), sj("漢字です")), {"-W"}, 2},
      // A mark after an HTML ruby's close and a line end repeats its reading.
      {"iteration mark after a ruby",
       threeParts(sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\r", sj("ゝ漢字")),
       {"-D"},
       3},
      {"kanji mark after a ruby",
       threeParts(sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\r", sj("々漢字")),
       {"-D", "-M"},
       3},
      // A ruby element that goes on past the line start: the first pass's
      // first part ends after it.
      {"ruby across the parts start", threeParts(sj("<ruby>漢"), sj("字<rt>かんじ</rt></ruby>漢字")), {"-D"}, 1},
      // A tag that never ends makes every later '<' a character.
      {"tag that never ends", threeParts(sj("<a 漢字"), sj("<ruby>漢字<rt>かんじ</rt></ruby><b>漢字</b>")), {"-D"}, 2},
      // Quotes matter only where learning stops inside them.
      {"quote open across the parts start",
       threeParts(sj("「<ruby>漢字<rt>かんじ</rt></ruby>"), sj("<ruby>仮名<rt>かな</rt></ruby>」仮名漢字")),
       {"-D"},
       3},
      {"quote open, learning off inside quotes",
       threeParts(sj("「<ruby>漢字<rt>かんじ</rt></ruby>"), sj("<ruby>仮名<rt>かな</rt></ruby>」仮名漢字")),
       {"-D", "-}"},
       2},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(sameAsOneScan(c.text, c.options, {.threads = 3, .leastPart = 16}, c.name), c.partsTaken) << c.name;
  }
}

// Runs the parts do not serve are left to the one scan, which then writes
// the same as always.
TEST(ScanInParts, LeavesTheRunsItDoesNotServe) {
  const std::string text = filler(8) + sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\n" + sj("漢字《かんじ》です漢字");
  const std::vector<PartsCase> cases = {
      {"annotation off", text, {}, 0},
      {"the separator reset", text, {"-D", "-G", "-P=="}, 0},
      {"served", text, {"-D"}, 2},
      {"the plain-text notation", text, {"-D", "-)"}, 2},
      {"plain-text rubies dropped", text, {"-D", "-("}, 2},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(sameAsOneScan(c.text, c.options, {.threads = 2, .leastPart = 16}, c.name), c.partsTaken) << c.name;
  }
  // Too short for two parts, or too long to keep the parts' outputs.
  EXPECT_EQ(sameAsOneScan(text, {"-D"}, {.threads = 2, .leastPart = static_cast<Pos>(text.size())}, "short"), 0u);
  EXPECT_EQ(sameAsOneScan(text, {"-D"}, {.threads = 2, .leastPart = 16, .mostText = static_cast<Pos>(text.size()) - 1},
                          "long"),
            0u);
  // A store that holds pairs already (a dictionary's).
  auto store = std::make_unique<store::RubyStore>();
  testing::loadDictionaryBytes(*store, sj("仮名 かな\n"));
  std::size_t partsTaken = 1;
  const testing::Conversion withDictionary =
      testing::convertInParts(text, testing::settingsFrom({"-D"}), *store, {.threads = 2, .leastPart = 16}, partsTaken);
  EXPECT_EQ(partsTaken, 0u);
  auto oneStore = std::make_unique<store::RubyStore>();
  testing::loadDictionaryBytes(*oneStore, sj("仮名 かな\n"));
  EXPECT_EQ(withDictionary.output, testing::convert(text, testing::settingsFrom({"-D"}), *oneStore).output);
}

// Areas that have no memory to give: a part's output cannot be kept.
class NoMemory : public store::AreaSource {
 public:
  void* allocate(std::size_t) override { throw std::bad_alloc(); }
  void release(void*, std::size_t) noexcept override {}
};

// Memory that runs out for the parts leaves the run to the one scan, with
// nothing written or learned.
TEST(ScanInParts, LeavesTheRunWhereMemoryRunsOut) {
  NoMemory areas;
  const std::string text = filler(8) + sj("<ruby>漢字<rt>かんじ</rt></ruby>") + "\n" + sj("漢字です") + filler(8);
  EXPECT_EQ(sameAsOneScan(text, {"-D"}, {.threads = 2, .leastPart = 16, .areas = &areas}, "no memory"), 0u);
}

// Areas that give one block, then have no memory. Which part gets it
// depends on the threads: a part that finished and agreed was written, and
// the scan goes on after it; where none was, the run is the one scan's.
// Either way the output and the pairs are the one scan's. Each line's
// first word is annotated in the notation of the line before's ruby, which
// the scan that goes on must have been given.
class OneBlock : public store::AreaSource {
 public:
  void* allocate(std::size_t size) override {
    if (given_.exchange(true)) throw std::bad_alloc();
    return std::calloc(size, 1);
  }
  void release(void* area, std::size_t) noexcept override { std::free(area); }

 private:
  std::atomic<bool> given_{false};
};

TEST(ScanInParts, GoesOnAfterThePartsWrittenWhereMemoryRunsOut) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += sj("漢字と") + filler(4) + sj("<!R>漢字（かんじ）") + std::to_string(i) + "\n";
  }
  for (int round = 0; round < 20; ++round) {
    OneBlock areas;
    sameAsOneScan(text, {"-W"}, {.threads = 3, .leastPart = 16, .areas = &areas}, "one block");
  }
}

// A text whose rubies fill the table: the one scan reports the overflow,
// which the parts could not, so they leave the run to it.
TEST(ScanInParts, LeavesATableThatFills) {
  std::string text;
  const std::string ruby = sj("<ruby>亜<rt>あ</rt></ruby>\n");
  for (int i = 0; i <= store::RubyStore::kLastSlot; ++i) text += ruby;
  text += sj("亜です");
  auto store = std::make_unique<store::RubyStore>();
  std::size_t partsTaken = 1;
  const testing::Conversion inParts = testing::convertInParts(text, testing::settingsFrom({"-D"}), *store,
                                                              {.threads = 4, .leastPart = 1024}, partsTaken);
  EXPECT_EQ(partsTaken, 0u);
  EXPECT_TRUE(store->overflowed());
  EXPECT_EQ(inParts.output, testing::convert(text, {"-D"}).output);
}

// Rubies that nearly fill the pool, then one inside quotes, which is not
// learned but whose reading the pool takes in while it is read: the one
// scan's pool then loses bytes, which it reports, so the part that reads
// it, its pool standing where the one scan's would, leaves the rest of the
// run to the scan, which goes on after the three parts written before it.
TEST(ScanInParts, LeavesAPoolThatLosesBytesToTheScanAfterThePartsWritten) {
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
  std::size_t partsTaken = 1;
  const testing::Conversion inParts = testing::convertInParts(text, testing::settingsFrom(options), *store,
                                                              {.threads = 4, .leastPart = 1 << 20}, partsTaken);
  EXPECT_EQ(partsTaken, 3u);
  EXPECT_TRUE(store->overflowed());
  const testing::Conversion one = testing::convert(text, options);
  EXPECT_EQ(inParts.output, one.output);
  EXPECT_EQ(testing::readable(inParts.pairs), testing::readable(one.pairs));
}

}  // namespace
}  // namespace kanaro::convert
