/*
 * Drives a Converter over text held in memory and gathers the bytes it wrote and the pairs in the
 * store. The overloads of convert and convertExactly differ in where the text and the store come
 * from, and end in run; convertInParts repeats the same sequence around scanInParts. The store is
 * shared state: entries it already holds are there for the scan and come back among the pairs. A
 * failed check is recorded and the function still returns its result.
 */
#include "support/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "convert/converter.h"
#include "convert/scan.h"
#include "settings/options.h"
#include "support/sjis.h"
#include "text/output.h"

namespace kanaro::testing {
namespace {

// One scan of `text` into a string, starting from the entries of `store`.
Conversion run(text::TextView text, const ConverterSettings& settings, store::RubyStore& store,
               convert::AnnotationSearch search, convert::StopSearch stopSearch) {
  text::StringSink sink;
  convert::Notation latest{};
  {
    // The sink outlives this block because the Output writes into it; the flush passes on what is
    // still held before the bytes are read.
    text::Output out(sink);
    convert::Converter cv(settings, store, text, out);
    cv.annotationSearch = search;
    cv.stopSearch = stopSearch;
    convert::scanText(cv);
    out.flush();
    latest = cv.currentMarkupSet;
  }
  // Every ruby ends with its entry kept or given up, never half built.
  if (store.building()) ADD_FAILURE() << "an entry was left half built";
  return {sink.bytes, pairsOf(store), latest};
}

}  // namespace

ConverterSettings settingsFrom(const std::vector<std::string>& options) {
  ConverterSettings settings;
  for (const std::string& option : options) {
    // A dash and a letter are the least an option can have: "-" alone is reported and skipped,
    // "-R" goes through with an empty value, and "-Sabc" gives 'S' and "abc".
    if (option.size() < 2 || option[0] != '-') {
      ADD_FAILURE() << "not an option: \"" << option << "\"";
      continue;
    }
    applyOption(option[1], std::string_view(option).substr(2), settings);
  }
  return settings;
}

Conversion convert(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                   convert::AnnotationSearch search, convert::StopSearch stopSearch) {
  return run(text::TextView(text), settings, store, search, stopSearch);
}

Conversion convertInParts(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                          const convert::PartsOfScan& parts, std::size_t& partsTaken) {
  text::StringSink sink;
  // Kept so that a declined scanInParts can be shown to have added no entry.
  const std::int32_t newest = store.newest();
  {
    text::Output out(sink);
    convert::Converter cv(settings, store, text::TextView(text), out);
    partsTaken = convert::scanInParts(cv, parts);
    if (partsTaken == 0) {
      // Without this flush, bytes still held in the Output would escape the check on the sink.
      out.flush();
      if (!sink.bytes.empty()) ADD_FAILURE() << "scanInParts wrote though it did not serve";
      if (store.newest() != newest || store.building()) ADD_FAILURE() << "scanInParts learned though it did not serve";
      // The one scan runs on the same Converter, Output and store, so its result counts only if
      // the declined attempt left them as they were.
      convert::scanText(cv);
    }
    out.flush();
  }
  if (store.building()) ADD_FAILURE() << "an entry was left half built";
  return {sink.bytes, pairsOf(store)};
}

Conversion convert(const std::string& text, const std::vector<std::string>& options) {
  // The store lasts only for this call; pairsOf has copied its entries into strings by the time it
  // goes.
  auto store = std::make_unique<store::RubyStore>();
  return convert(text, settingsFrom(options), *store);
}

Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings, store::RubyStore& store,
                          convert::StopSearch stopSearch) {
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size() + 1);  // never an empty allocation
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  return run(text::TextView(buffer.get(), bytes.size()), settings, store, convert::findAnnotationIndexed, stopSearch);
}

Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings, convert::StopSearch stopSearch) {
  auto store = std::make_unique<store::RubyStore>();
  return convertExactly(bytes, settings, *store, stopSearch);
}

void check(const ConversionCase& c) {
  const Conversion result = convert(c.text, c.options);
  EXPECT_EQ(utf8(result.output), utf8(c.expected)) << c.name;
  // The UTF-8 comparison gives a readable message, but code page 932 has more than one code for
  // some characters, so the bytes are compared too.
  EXPECT_EQ(result.output, c.expected) << c.name;
  EXPECT_EQ(readable(result.pairs), readable(c.learned)) << c.name;
}

}  // namespace kanaro::testing
