// Builds and reads entries of a ruby store as a ruby or a dictionary file
// gives them, and pairs written in UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/ruby_store.h"

namespace kanaro::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Loads `bytes` as a dictionary file into `store`.
void loadDictionaryBytes(store::RubyStore& store, const std::string& bytes);

// Builds one entry as a ruby does (base, then reading), leaving it to the
// caller to keep or drop it.
void buildEntry(store::RubyStore& store, std::string_view base, std::string_view reading);
// Builds one entry and keeps it.
void learn(store::RubyStore& store, std::string_view base, std::string_view reading);

// The pairs of entries 0 to newest.
Pairs pairsOf(const store::RubyStore& store);

// Pairs written in UTF-8, as code page 932.
Pairs pairs(std::initializer_list<std::pair<const char*, const char*>> utf8Pairs);
// Pairs in UTF-8, for messages of failed checks.
Pairs readable(const Pairs& cp932Pairs);

}  // namespace kanaro::testing
