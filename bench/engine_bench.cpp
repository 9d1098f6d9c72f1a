// Benchmarks of the conversion engine on texts in memory: the scan under
// default options on plain, mixed and ruby-heavy texts (HTML rubies of the
// fixed form and of today's forms among them) and on megabytes of markup
// that never closes, the scan with every notation rule on, the 《》 notation
// read on its own text and on hostile ones, automatic annotation with and
// without a dictionary of 100,000 pairs, the annotation search alone (over
// the dictionary, and over what a whole text taught the table), and the
// dictionary load.
//
// The inputs are the files that bench/run.sh builds (bench/gen_inputs.py);
// --inputs=DIR names their folder. Every other argument is Google
// Benchmark's own (--benchmark_filter=..., --benchmark_format=json, ...).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "convert/annotation_search.h"
#include "convert/auto_annotate.h"
#include "convert/converter.h"
#include "convert/indexed_search.h"
#include "convert/scan.h"
#include "settings/converter_settings.h"
#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/sjis.h"
#include "text/text_view.h"

#ifndef KANARO_BENCH_INPUTS
#define KANARO_BENCH_INPUTS "build/bench-inputs"
#endif

namespace {

using kanaro::ConverterSettings;
using kanaro::store::RubyStore;

// A text for automatic annotation under the linear search: short enough that
// one scan with 100,000 entries takes seconds, not minutes.
constexpr std::size_t kAnnotateBytes = 64 * 1024;

// A megabyte of one pattern, in code page 932.
struct HostileText {
  std::string name;
  std::string text;
};

std::string repeated(std::string_view pattern, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + pattern.size());
  while (text.size() < bytes) text += pattern;
  return text;
}

struct Inputs {
  std::string dir;
  std::string dictionaryPath;
  std::string plain;      // kana and kanji only, 1 MiB
  std::string mixed;      // rubies of both notations, Aozora ruby and notes, 1 MiB
  std::string rubyHeavy;  // every word with a ruby, 1 MiB
  std::string rubyFixed;  // every word with an HTML ruby of the fixed form, 1 MiB
  std::string rubyHtml5;  // every word with an HTML ruby of today's forms, 1 MiB
  // A megabyte of markup that opens and never closes, for the cases that
  // must stay linear: "<ruby>", '<', "<ruby><rt>", nested "<ruby>漢<rt>" with
  // and without the closes at the end.
  std::vector<std::pair<std::string, std::string>> hostile;
  std::string aozora;    // every word with a ruby in the 《》 notation, 1 MiB
  std::string annotate;  // the first kAnnotateBytes of `mixed`, cut at a line end
  std::string long20m;   // the 20 MiB text of the whole runs
  // A megabyte of each pattern that the 《》 notation's look-ahead works
  // hardest on.
  std::vector<HostileText> aozoraHostile = {
      {"kanjiRunWithoutOpener", repeated("\x8A\xBF", 1 << 20)},         // 漢…
      {"openerWithoutCloser", repeated("\x8A\xBF\x81\x73", 1 << 20)},   // 漢《…
      {"barWithoutOpener", repeated("\x81\x62\x8A\xBF", 1 << 20)},      // ｜漢…
      {"emphasisWithoutClose", repeated("\x81\x73\x81\x73", 1 << 20)},  // 《《…
  };
};

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The head of `text` up to the last line end within `limit` bytes.
std::string headLines(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  const std::size_t end = text.rfind('\n', limit);
  return text.substr(0, end == std::string::npos ? limit : end + 1);
}

ConverterSettings settingsFor(const std::vector<std::string>& options) {
  std::vector<std::string> arguments{"kanaro-pipe"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ConverterSettings settings;
  kanaro::app::parseCommandLine(arguments, settings);
  return settings;
}

std::unique_ptr<RubyStore> storeWithDictionary(const std::string& path) {
  auto store = std::make_unique<RubyStore>();
  if (!path.empty() && !kanaro::store::loadDictionary(*store, path)) {
    std::fprintf(stderr, "engine_bench: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return store;
}

// `piece` repeated to a megabyte, then `tail`.
std::string megabyteOf(std::string_view piece, std::string_view tail = {}) {
  std::string text;
  text.reserve((1 << 20) + tail.size());
  while (text.size() < (1u << 20)) text += piece;
  text += tail;
  return text;
}

// The megabytes of unclosed markup. "漢" in code page 932.
std::vector<std::pair<std::string, std::string>> hostileTexts() {
  const std::string nested = "<ruby>\x8A\xBF<rt>";
  std::string closes;
  for (std::size_t n = (1u << 20) / nested.size() + 1; n > 0; --n) closes += "</rt></ruby>";
  return {
      {"rubyOpenings", megabyteOf("<ruby>")},           {"lessThan", megabyteOf("<")},
      {"rubyRtOpenings", megabyteOf("<ruby><rt>")},     {"nestedInRt", megabyteOf(nested)},
      {"nestedInRtClosed", megabyteOf(nested, closes)},
  };
}

// One whole scan of `text` into memory, as kanaro-pipe does it, with a
// fresh store (holding `dictionaryPath` when it is not empty) for every
// iteration. Only the scan is timed: making the store and loading the
// dictionary are not. Automatic annotation uses the engine's search.
void scanBenchmark(benchmark::State& state, const std::string* text, std::vector<std::string> options,
                   std::string dictionaryPath) {
  const ConverterSettings settings = settingsFor(options);
  std::size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = storeWithDictionary(dictionaryPath);
    kanaro::text::StringSink sink;
    sink.bytes.reserve(text->size() * 2);
    state.ResumeTiming();
    {
      kanaro::text::Output out(sink);
      kanaro::convert::Converter cv(settings, *store, kanaro::text::TextView(*text), out);
      kanaro::convert::scanText(cv);
      out.flush();
    }
    written = sink.bytes.size();
    benchmark::DoNotOptimize(sink.bytes.data());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
  state.counters["output_bytes"] = static_cast<double>(written);
}

// The searches automatic annotation can use: the search benchmark below
// times each on the same positions.
using Search = std::optional<kanaro::convert::Match> (*)(const kanaro::text::TextView&, kanaro::text::Pos,
                                                         const RubyStore&, const ConverterSettings&);
struct SearchChoice {
  const char* name;
  Search search;
};
constexpr SearchChoice kSearches[] = {
    {"linear", kanaro::convert::findAnnotation},
    {"indexed", kanaro::convert::findAnnotationIndexed},
};

// The annotation search alone, at every position of `text` where a
// character passes both gates, with the dictionary's 100,000 entries in
// the table. Counts the positions and the matches found.
void searchBenchmark(benchmark::State& state, const std::string* text, Search search, std::string dictionaryPath) {
  const ConverterSettings settings = settingsFor({"-D"});
  const auto store = storeWithDictionary(dictionaryPath);
  const kanaro::text::TextView view(*text);
  std::vector<kanaro::text::Pos> positions;
  for (kanaro::text::Pos p = 0; p < view.size(); ++p) {
    if (kanaro::convert::passesFirstCharGate(view, p, settings) &&
        kanaro::convert::passesSecondCharGate(view, p, settings)) {
      positions.push_back(p);
    }
  }
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const kanaro::text::Pos p : positions) {
      const auto match = search(view, p, *store, settings);
      if (match) ++found;
      benchmark::DoNotOptimize(match);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * positions.size()));
  state.counters["positions"] = static_cast<double>(positions.size());
  state.counters["matches"] = static_cast<double>(found);
}

// The learned walk alone, with the table as a whole run leaves it: the
// store learns every ruby of `text` (a scan under -D), then the search runs
// at every position of its first kLearnedSearchBytes where the heads let
// automatic annotation try, and a match's reading is read as the
// annotation would write it. The table, its index and its pool are then
// far larger than the second-level cache, as in a run on a long text.
constexpr std::size_t kLearnedSearchBytes = 4 << 20;

void learnedSearchBenchmark(benchmark::State& state, const std::string* text) {
  const ConverterSettings settings = settingsFor({"-D"});
  RubyStore store;
  {
    kanaro::text::StringSink sink;
    kanaro::text::Output out(sink);
    kanaro::convert::Converter cv(settings, store, kanaro::text::TextView(*text), out);
    kanaro::convert::scanText(cv);
    out.flush();
  }
  const kanaro::text::TextView view(*text);
  std::vector<kanaro::text::Pos> positions;
  const auto end = static_cast<kanaro::text::Pos>(std::min(text->size(), kLearnedSearchBytes));
  for (kanaro::text::Pos p = 0; p < end; ++p) {
    if (kanaro::convert::mayAutoAnnotateAt(view, p, store.baseHeads(), settings)) positions.push_back(p);
    if (kanaro::text::isLeadByte(view.at(p))) ++p;
  }
  std::size_t found = 0;
  std::size_t readingBytes = 0;
  for (auto _ : state) {
    found = 0;
    readingBytes = 0;
    for (const kanaro::text::Pos p : positions) {
      const auto match = kanaro::convert::findAnnotationIndexed(view, p, store, settings);
      if (!match) continue;
      ++found;
      const std::string_view reading = store.reading(match->entry);
      readingBytes += reading.size() + static_cast<std::uint8_t>(reading.empty() ? 0 : reading[0]);
    }
    benchmark::DoNotOptimize(readingBytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * positions.size()));
  state.counters["positions"] = static_cast<double>(positions.size());
  state.counters["matches"] = static_cast<double>(found);
  state.counters["entries"] = static_cast<double>(store.newest() + 1);
  state.counters["nodes"] = static_cast<double>(store.baseIndex().nodeCount());
}

// Building the index over the dictionary's 100,000 bases, as the first
// search of a run does.
void indexBenchmark(benchmark::State& state, std::string dictionaryPath) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = storeWithDictionary(dictionaryPath);
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->baseIndex().newest());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}

// Reading the dictionary file into an empty store.
void loadBenchmark(benchmark::State& state, std::string dictionaryPath) {
  std::int32_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<RubyStore>();
    state.ResumeTiming();
    kanaro::store::loadDictionary(*store, dictionaryPath);
    entries = store->newest() + 1;
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = entries;
}

void registerBenchmarks(const Inputs& in) {
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Scan/plain", scanBenchmark, &in.plain, std::vector<std::string>{}, std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/mixed", scanBenchmark, &in.mixed, std::vector<std::string>{}, std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/rubyHeavy", scanBenchmark, &in.rubyHeavy, std::vector<std::string>{},
                               std::string{})
      ->Unit(kMillisecond);
  // The same words with HTML rubies of the fixed form and of today's forms:
  // their costs per byte compare the two readers.
  benchmark::RegisterBenchmark("Scan/rubyFixed", scanBenchmark, &in.rubyFixed, std::vector<std::string>{},
                               std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/rubyHtml5", scanBenchmark, &in.rubyHtml5, std::vector<std::string>{},
                               std::string{})
      ->Unit(kMillisecond);
  for (const auto& [name, text] : in.hostile) {
    for (const char* options : {"", "-T"}) {
      const std::string label = "Scan/hostile/" + name + (*options ? std::string("/") + options : std::string());
      benchmark::RegisterBenchmark(label.c_str(), scanBenchmark, &text,
                                   *options ? std::vector<std::string>{options} : std::vector<std::string>{},
                                   std::string{})
          ->Unit(kMillisecond);
    }
  }
  // Every notation rule on: what the plain path costs when the rules are wanted.
  benchmark::RegisterBenchmark("Scan/mixed/notationRulesOn", scanBenchmark, &in.mixed,
                               std::vector<std::string>{"-J", "-U", "-Y", "-(", "-M", "--", "-Z"}, std::string{})
      ->Unit(kMillisecond);
  // The 《》 notation read, on its own text and on the mixed one; and texts
  // that make its look-ahead work hardest, which must stay linear: a megabyte
  // of kanji with no 《, of 《 with no 》, of ｜ with no opener, of 《《.
  benchmark::RegisterBenchmark("Scan/aozora/readAozoraRuby", scanBenchmark, &in.aozora, std::vector<std::string>{"-)"},
                               std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/plain/readAozoraRuby", scanBenchmark, &in.plain, std::vector<std::string>{"-)"},
                               std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/mixed/readAozoraRuby", scanBenchmark, &in.mixed,
                               std::vector<std::string>{"-)", "-D"}, std::string{})
      ->Unit(kMillisecond);
  for (const HostileText& hostile : in.aozoraHostile) {
    const std::string name = "Scan/hostile/" + hostile.name;
    benchmark::RegisterBenchmark(name.c_str(), scanBenchmark, &hostile.text, std::vector<std::string>{"-)", "-D"},
                                 std::string{})
        ->Unit(kMillisecond);
  }
  benchmark::RegisterBenchmark("Scan/annotate/noDictionary", scanBenchmark, &in.annotate,
                               std::vector<std::string>{"-D"}, std::string{})
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark("Scan/annotate/dictionary", scanBenchmark, &in.annotate, std::vector<std::string>{"-D"},
                               in.dictionaryPath)
      ->Unit(kMillisecond);
  for (const SearchChoice& choice : kSearches) {
    const std::string name = std::string("Search/dictionary/") + choice.name;
    benchmark::RegisterBenchmark(name.c_str(), searchBenchmark, &in.annotate, choice.search, in.dictionaryPath)
        ->Unit(kMillisecond);
  }
  benchmark::RegisterBenchmark("Search/learned/indexed", learnedSearchBenchmark, &in.long20m)->Unit(kMillisecond);
  // The same walk over what 1 MiB taught: a table that stays in the caches.
  benchmark::RegisterBenchmark("Search/learnedSmall/indexed", learnedSearchBenchmark, &in.mixed)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("LoadDictionary", loadBenchmark, in.dictionaryPath)->Unit(kMillisecond);
  benchmark::RegisterBenchmark("IndexDictionary", indexBenchmark, in.dictionaryPath)->Unit(kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Inputs in;
  in.dir = KANARO_BENCH_INPUTS;
  // --inputs=DIR is ours; the rest goes to Google Benchmark.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    constexpr std::string_view kFlag = "--inputs=";
    if (i > 0 && std::string_view(argv[i]).substr(0, kFlag.size()) == kFlag) {
      in.dir = argv[i] + kFlag.size();
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  rest.push_back(nullptr);

  const auto load = [&](const char* name) {
    auto bytes = readFile(in.dir + "/" + name);
    if (!bytes) {
      std::fprintf(stderr, "engine_bench: %s/%s is missing; bench/run.sh builds the inputs\n", in.dir.c_str(), name);
      std::exit(1);
    }
    return *bytes;
  };
  in.dictionaryPath = in.dir + "/dic.txt";
  in.plain = load("plain-1m.txt");
  in.mixed = load("text-1m.txt");
  in.rubyHeavy = load("ruby-1m.txt");
  in.rubyFixed = load("fixed-1m.txt");
  in.rubyHtml5 = load("html5-1m.txt");
  in.hostile = hostileTexts();
  in.aozora = load("aozora-1m.txt");
  in.annotate = headLines(in.mixed, kAnnotateBytes);
  in.long20m = load("text-20m.txt");
  if (!readFile(in.dictionaryPath)) {
    std::fprintf(stderr, "engine_bench: %s is missing; bench/run.sh builds the inputs\n", in.dictionaryPath.c_str());
    return 1;
  }

  registerBenchmarks(in);
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
