// Runs one conversion in memory, as the program does, and returns what it
// wrote and what it learned.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/indexed_search.h"
#include "settings/converter_settings.h"
#include "store/ruby_store.h"

namespace kanaro::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Conversion {
  std::string output;  // code page 932 bytes
  Pairs pairs;         // entries 0 to newest, as the list file has them
};

// The settings that `options` give, each an option as the command line
// writes it ("-R", "-Sabc"), applied in order.
ConverterSettings settingsFrom(const std::vector<std::string>& options);

// Converts `text` (code page 932) with the settings `options` give. A store
// can be passed in to start from entries already loaded, and the search that
// automatic annotation uses chosen.
Conversion convert(const std::string& text, const std::vector<std::string>& options = {});
Conversion convert(const std::string& text, const ConverterSettings& settings, store::RubyStore& store,
                   convert::AnnotationSearch search = convert::findAnnotationIndexed);

// Loads `bytes` as a dictionary file into `store`.
void loadDictionaryBytes(store::RubyStore& store, const std::string& bytes);

// Converts `bytes` as a text of exactly that size, copied into a buffer with
// no terminating zero, so that a sanitizer build catches a read past its end.
Conversion convertExactly(std::string_view bytes, const ConverterSettings& settings);

// Builds one entry as a ruby does (base, then reading), leaving it to the
// caller to keep or drop it.
void buildEntry(store::RubyStore& store, std::string_view base, std::string_view reading);
// Builds one entry and keeps it.
void learn(store::RubyStore& store, std::string_view base, std::string_view reading);

// The pairs of entries 0 to newest.
Pairs pairsOf(const store::RubyStore& store);

// One whole conversion and what it must give.
struct ConversionCase {
  const char* name;
  std::string text;  // code page 932
  std::vector<std::string> options;
  std::string expected;  // code page 932
  Pairs learned = {};  // none unless given
};
// Converts the case's text with its options and checks the output, byte for
// byte, and the learned pairs.
void check(const ConversionCase& c);

// Pairs written in UTF-8, as code page 932.
Pairs pairs(std::initializer_list<std::pair<const char*, const char*>> utf8Pairs);
// Pairs in UTF-8, for messages of failed checks.
Pairs readable(const Pairs& cp932Pairs);

}  // namespace kanaro::testing
