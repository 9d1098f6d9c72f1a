#include "support/conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <memory>

#include "convert/converter.h"
#include "convert/scan.h"
#include "settings/options.h"
#include "store/dictionary.h"
#include "support/sjis.h"
#include "support/scratch_stream.h"
#include "text/output.h"

namespace kanaro::testing {

ConverterSettings settingsFrom(const std::vector<std::string>& options) {
  ConverterSettings settings;
  for (const std::string& option : options) {
    if (option.size() < 2 || option[0] != '-') {
      ADD_FAILURE() << "not an option: \"" << option << "\"";
      continue;
    }
    applyOption(option[1], std::string_view(option).substr(2), settings);
  }
  return settings;
}

void buildEntry(store::RubyStore& store, std::string_view base, std::string_view reading) {
  store.beginEntry();
  for (char b : base) store.captureByte(static_cast<std::uint8_t>(b));
  store.endBase();
  for (char b : reading) store.captureByte(static_cast<std::uint8_t>(b));
  store.endReading();
}

void learn(store::RubyStore& store, std::string_view base, std::string_view reading) {
  buildEntry(store, base, reading);
  store.keepEntry();
}

Pairs pairsOf(const store::RubyStore& store) {
  Pairs pairs;
  for (std::int32_t i = 0; i <= store.newest(); ++i) {
    pairs.emplace_back(std::string(store.base(i)), std::string(store.reading(i)));
  }
  return pairs;
}

Pairs pairs(std::initializer_list<std::pair<const char*, const char*>> utf8Pairs) {
  Pairs result;
  for (const auto& [base, reading] : utf8Pairs) result.emplace_back(sj(base), sj(reading));
  return result;
}

Pairs readable(const Pairs& cp932Pairs) {
  Pairs result;
  for (const auto& [base, reading] : cp932Pairs) result.emplace_back(utf8(base), utf8(reading));
  return result;
}

Conversion convert(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                   convert::AnnotationSearch search) {
  kanaro::text::StringSink sink;
  {
    kanaro::text::Output out(sink);
    convert::Converter cv(settings, store, kanaro::text::TextView(text), out);
    cv.annotationSearch = search;
    convert::scanText(cv);
    out.flush();
  }
  // Every ruby ends with its entry kept or given up, never half built.
  if (store.building()) ADD_FAILURE() << "an entry was left half built";
  return {sink.bytes, pairsOf(store)};
}

void loadDictionaryBytes(store::RubyStore& store, const std::string& bytes) {
  std::FILE* file = scratchStream();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  store::loadDictionary(store, file);
  std::fclose(file);
}

Conversion convert(const std::string& text, const std::vector<std::string>& options) {
  auto store = std::make_unique<store::RubyStore>();
  return convert(text, settingsFrom(options), *store);
}

Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings) {
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size() + 1);  // never an empty allocation
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  auto store = std::make_unique<store::RubyStore>();
  kanaro::text::StringSink sink;
  {
    kanaro::text::Output out(sink);
    convert::Converter cv(settings, *store, kanaro::text::TextView(buffer.get(), bytes.size()), out);
    convert::scanText(cv);
    out.flush();
  }
  if (store->building()) ADD_FAILURE() << "an entry was left half built";
  return {sink.bytes, pairsOf(*store)};
}

void check(const ConversionCase& c) {
  const Conversion result = convert(c.text, c.options);
  EXPECT_EQ(utf8(result.output), utf8(c.expected)) << c.name;
  EXPECT_EQ(result.output, c.expected) << c.name;
  EXPECT_EQ(readable(result.pairs), readable(c.learned)) << c.name;
}

}  // namespace kanaro::testing
