/*
 * Puts entries into a ruby store, either byte by byte or through the dictionary loader, and reads
 * them back as pairs of strings. Building and keeping are separate steps, so a test can look at an
 * entry before it is kept. The pairs stay in code page 932, and UTF-8 appears only where tests
 * write them or messages show them.
 */
#include "support/entries.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "store/dictionary.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"

namespace kanaro::testing {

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
  // The bound is inclusive because newest is an index; a negative one gives no pairs.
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

void loadDictionaryBytes(store::RubyStore& store, const std::string& bytes) {
  std::FILE* file = scratchStream();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // C requires a repositioning or a flush between writing to a stream and reading from it.
  std::rewind(file);
  store::loadDictionary(store, file);
  std::fclose(file);
}

}  // namespace kanaro::testing
