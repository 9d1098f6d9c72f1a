// Random whole runs made twice, once with the reference search and once with
// the indexed one (and with the scan's copy runs judged character by
// character, then skipping as the program does): the output, the pairs and the overflow report must be the
// same, and so must each search of the run. The count and the seed come from
// KANARO_DIFFERENTIAL_CASES, KANARO_DIFFERENTIAL_SEED and, to start at a
// later case, KANARO_DIFFERENTIAL_FIRST; KANARO_DIFFERENTIAL_FULL_TABLES=1
// makes every fiftieth case begin with a full table (tools/differential.sh
// sets them all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/indexed_search.h"
#include "convert/parallel_scan.h"
#include "support/conversion.h"
#include "support/random_case.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// What the searches of the runs did, and the first place where the two
// searches differed.
struct SearchLog {
  std::uint64_t searches = 0;
  std::uint64_t found = 0;
  std::optional<std::string> difference;
};
SearchLog searchLog;

std::string show(const std::optional<Match>& m) {
  if (!m) return "none";
  return "entry " + std::to_string(m->entry) + ", base " + std::to_string(m->baseLength) + ", skipped " +
         std::to_string(m->skipped);
}

// The indexed search, checked against the reference at every call.
std::optional<Match> bothSearches(const text::TextView& text, Pos p, const store::RubyStore& store,
                                  const ConverterSettings& settings) {
  const auto reference = findAnnotation(text, p, store, settings);
  const auto indexed = findAnnotationIndexed(text, p, store, settings);
  ++searchLog.searches;
  if (reference) ++searchLog.found;
  if (reference != indexed && !searchLog.difference) {
    searchLog.difference = "at " + std::to_string(p) + ": reference " + show(reference) + ", indexed " + show(indexed);
  }
  return indexed;
}

struct Run {
  testing::Conversion conversion;
  bool overflowed = false;
};

Run runCase(const testing::RandomCase& c, AnnotationSearch search, StopSearch stopSearch) {
  const ConverterSettings settings = testing::settingsFrom(c.options);
  auto store = std::make_unique<store::RubyStore>();
  if (settings.readDictionary) testing::loadDictionaryBytes(*store, testing::dictionaryOf(c));
  Run run;
  run.conversion = testing::convert(c.text, settings, *store, search, stopSearch);
  run.overflowed = store->overflowed();
  return run;
}

// The case scanned in parts where they serve (scanInParts), each part at
// least a few bytes long; `took` tells whether they did.
Run runCaseInParts(const testing::RandomCase& c, std::uint64_t index, bool& took) {
  const ConverterSettings settings = testing::settingsFrom(c.options);
  auto store = std::make_unique<store::RubyStore>();
  if (settings.readDictionary) testing::loadDictionaryBytes(*store, testing::dictionaryOf(c));
  const auto threads = static_cast<unsigned>(2 + index % 4);
  const PartsOfScan parts{.threads = threads, .leastPart = std::max<Pos>(4, static_cast<Pos>(c.text.size() / 8))};
  Run run;
  std::size_t partsTaken = 0;
  run.conversion = testing::convertInParts(c.text, settings, *store, parts, partsTaken);
  took = partsTaken != 0;
  run.overflowed = store->overflowed();
  return run;
}
std::uint64_t partsTaken = 0;

// Runs the case both ways, and in parts; false when they differ, after
// reporting it with `name`, which says how to run it again.
bool sameBothWays(const testing::RandomCase& c, std::uint64_t index, const std::string& name) {
  searchLog.difference.reset();
  // The reference run also judges every character of its copy runs; the
  // other looks for the ends of the runs as the program does.
  const Run reference = runCase(c, findAnnotation, StopSearch::byCharacter);
  const Run indexed = runCase(c, bothSearches, fastestStopSearch());
  bool took = false;
  const Run inParts = runCaseInParts(c, index, took);
  if (took) ++partsTaken;
  const bool samePairs = indexed.conversion.pairs == reference.conversion.pairs;
  const bool sameInParts = inParts.conversion.output == reference.conversion.output &&
                           inParts.conversion.pairs == reference.conversion.pairs &&
                           inParts.overflowed == reference.overflowed;
  if (indexed.conversion.output == reference.conversion.output && samePairs &&
      indexed.overflowed == reference.overflowed && !searchLog.difference && sameInParts) {
    return true;
  }
  ADD_FAILURE() << name << " differs\n"
                << testing::describe(c) << "search: " << searchLog.difference.value_or("the same at every call") << "\n"
                << "reference output: " << testing::utf8(reference.conversion.output) << "\n"
                << "indexed output:   " << testing::utf8(indexed.conversion.output) << "\n"
                << "pairs " << (samePairs ? "the same" : "differ") << "; overflow " << reference.overflowed << " / "
                << indexed.overflowed << "\n"
                << "in parts (" << (took ? "taken" : "not taken")
                << "): " << (sameInParts ? "the same" : testing::utf8(inParts.conversion.output));
  return false;
}

// Puts filler lines before the dictionary of a case that reads one and
// searches, so that the table is full, or nearly, before its text begins and
// the text's rubies take the last slot in turn. False for other cases.
bool onFullTable(testing::RandomCase& c, std::uint64_t index) {
  const ConverterSettings settings = testing::settingsFrom(c.options);
  if (!settings.readDictionary || !settings.annotationGate || settings.minMatchChars <= 0) return false;
  c.fillerLines = store::RubyStore::kLastSlot - static_cast<int>(index % 30);
  return true;
}

constexpr std::uint64_t kSeed = 20260601;
// Each case builds two stores, whose large pool costs most of a case under
// AddressSanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KANARO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KANARO_SANITIZED)
constexpr std::uint64_t kCases = 150;
constexpr std::uint64_t kFullTableCases = 1;
#else
constexpr std::uint64_t kCases = 2000;
constexpr std::uint64_t kFullTableCases = 3;
#endif

TEST(Differential, RandomRuns) {
  const std::uint64_t seed = fromEnvironment("KANARO_DIFFERENTIAL_SEED", kSeed);
  const std::uint64_t first = fromEnvironment("KANARO_DIFFERENTIAL_FIRST", 0);
  const std::uint64_t count = fromEnvironment("KANARO_DIFFERENTIAL_CASES", kCases);
  // Cases on a full table are slow with the reference search; the longer
  // runs of the script have them, at every fiftieth case.
  const bool fullTables = fromEnvironment("KANARO_DIFFERENTIAL_FULL_TABLES", 0) != 0;
  searchLog = {};
  partsTaken = 0;
  for (std::uint64_t i = first; i < first + count; ++i) {
    testing::RandomCase c = testing::randomCase(testing::caseSeed(seed, i));
    if (fullTables && i % 50 == 0) onFullTable(c, i);
    const std::string name = "case " + std::to_string(i) + " of seed " + std::to_string(seed) +
                             " (again: tools/differential.sh 1 " + std::to_string(seed) + " " + std::to_string(i) + ")";
    if (!sameBothWays(c, i, name)) break;
  }
  std::cout << "cases " << first << " to " << first + count - 1 << " of seed " << seed << ": " << searchLog.searches
            << " searches, " << searchLog.found << " found an entry, " << partsTaken << " scanned in parts\n";
  // The generator must reach automatic annotation often, or the comparison
  // shows nothing.
  if (count >= 100) {
    EXPECT_GT(searchLog.found, count);
    EXPECT_GT(partsTaken, count / 50);
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The pairs as lines of a dictionary file.
std::string dictionaryLines(const testing::Pairs& pairs) {
  std::string file;
  for (const auto& [base, reading] : pairs) file += base + " " + reading + "\n";
  return file;
}

// The real texts and the end-to-end fixtures, converted with the reference
// search and a scan that gives every character to the chain, and as the
// program does (the indexed search, characters no base begins at copied past
// automatic annotation): alike under each option set, with the pairs the
// text itself learns and again with them read as a dictionary first.
TEST(Differential, FixturesAnnotateAlike) {
  const std::vector<std::vector<std::string>> optionSets = {
      {"-D"},
      {"-W"},
      {"-D", "-H1"},
      {"-D", "-H1", "-A"},
      {"-D", "-H3"},
      {"-D", "-G", "-P=="},
      {"-D", "-X136"},
      // Old forms and historical kana on the lead bytes that annotation judges.
      {"-W", "-U", "-Y", "-)"},
  };
  std::vector<std::filesystem::path> files;
  for (const char* folder : {KANARO_CORPUS_DIR, KANARO_E2E_FIXTURES_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 5u);
  std::uint64_t annotated = 0;
  for (const auto& path : files) {
    const std::string text = readFile(path);
    const std::string unannotated = testing::convert(text).output;
    for (const auto& options : optionSets) {
      const ConverterSettings settings = testing::settingsFrom(options);
      std::string name = path.filename().string() + " with";
      for (const std::string& option : options) name += " " + option;
      std::string dictionary;
      for (const bool withDictionary : {false, true}) {
        auto referenceStore = std::make_unique<store::RubyStore>();
        auto store = std::make_unique<store::RubyStore>();
        if (withDictionary) {
          testing::loadDictionaryBytes(*referenceStore, dictionary);
          testing::loadDictionaryBytes(*store, dictionary);
        }
        const auto reference =
            testing::convert(text, settings, *referenceStore, findAnnotation, StopSearch::byCharacter);
        const auto indexed = testing::convert(text, settings, *store);
        EXPECT_EQ(indexed.output, reference.output) << name << (withDictionary ? ", its pairs read first" : "");
        EXPECT_EQ(indexed.pairs, reference.pairs) << name;
        if (indexed.output != unannotated) ++annotated;
        dictionary = dictionaryLines(reference.pairs);
      }
    }
  }
  // Automatic annotation must have changed some of the outputs.
  EXPECT_GT(annotated, files.size());
}

TEST(Differential, RandomRunsOnAFullTable) {
  searchLog = {};
  std::uint64_t run = 0;
  // Until one of them has found an entry as well.
  for (std::uint64_t i = 0; run < 20 && (run < kFullTableCases || searchLog.found == 0); ++i) {
    testing::RandomCase c = testing::randomCase(testing::caseSeed(kSeed, i));
    if (!onFullTable(c, i)) continue;
    ASSERT_TRUE(
        sameBothWays(c, i, "case " + std::to_string(i) + " of seed " + std::to_string(kSeed) + " on a full table"));
    ++run;
  }
  std::cout << run << " cases on a full table: " << searchLog.searches << " searches, " << searchLog.found
            << " found an entry\n";
  EXPECT_GT(searchLog.found, 0u);
}

}  // namespace
}  // namespace kanaro::convert
