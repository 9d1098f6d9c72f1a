// Runs one conversion in memory, as the program does, and returns what it
// wrote and what it learned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/indexed_search.h"
#include "convert/markup_set.h"
#include "convert/parallel_scan.h"
#include "convert/stop_search.h"
#include "settings/converter_settings.h"
#include "store/ruby_store.h"
#include "support/entries.h"

namespace kanaro::testing {

struct Conversion {
  std::string output;  // code page 932 bytes
  Pairs pairs;         // entries 0 to newest, as the list file has them
  // The notation of the latest ruby (what automatic annotation writes under htmlRuby).
  convert::Notation latestNotation = convert::Notation::html;
};

// The settings that `options` give, each an option as the command line
// writes it ("-R", "-Sabc"), applied in order.
ConverterSettings settingsFrom(const std::vector<std::string>& options);

// Converts `text` (code page 932) with the settings `options` give. A store
// can be passed in to start from entries already loaded, and the search that
// automatic annotation uses chosen.
Conversion convert(const std::string& text, const std::vector<std::string>& options = {});
Conversion convert(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                   convert::AnnotationSearch search = convert::findAnnotationIndexed,
                   convert::StopSearch stopSearch = convert::fastestStopSearch());

// Converts `text` as convert does, by scanInParts where that serves
// (`partsTaken` then tells how many parts it took), else by the one scan.
// Checks that a scanInParts that does not serve writes and learns nothing.
// The latest notation is not given.
Conversion convertInParts(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                          const convert::PartsOfScan& parts, std::size_t& partsTaken);

// Converts `bytes` as a text of exactly that size, copied into a buffer with
// no terminating zero, so that a sanitizer build catches a read past its end.
// With `store`, the run starts from its entries and what it learns stays
// there. `stopSearch` is how the scan finds the ends of its copy runs.
Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings,
                          convert::StopSearch stopSearch = convert::fastestStopSearch());
Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings, store::RubyStore& store,
                          convert::StopSearch stopSearch = convert::fastestStopSearch());

// One whole conversion and what it must give.
struct ConversionCase {
  const char* name;
  std::string text;  // code page 932
  std::vector<std::string> options;
  std::string expected;  // code page 932
  Pairs learned = {};    // none unless given
};
// Converts the case's text with its options and checks the output, byte for
// byte, and the learned pairs.
void check(const ConversionCase& c);

}  // namespace kanaro::testing
