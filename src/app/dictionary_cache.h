// The dictionary read with the help of what an earlier run kept beside it
// (its index and, where it fit the store whole, what its load left there),
// and that kept for the next run. The cache only ever saves time: a run
// without it, with a stale or damaged one, or where it cannot be written
// gives the same output, list file and messages.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "settings/converter_settings.h"
#include "store/index_cache.h"
#include "store/ruby_store.h"
#include "text/utf8_text.h"

namespace kanaro::app {

// What a dictionary load knows about the cache.
struct DictionaryCacheState {
  // The key of the text that was read.
  store::IndexCacheKey key;
  // The cache matched it and was used.
  bool offered = false;
};

// Reads the dictionary from `file` (opened for `path`) into `store`: from
// the cache when that was made from the same text and holds what the load
// leaves, else from its lines, offering the store the cached index when
// there is one. The cached nodes are used where the platform holds the
// cache; where they cannot be, they go into an area from `areas` (else
// from calloc).
DictionaryCacheState loadDictionaryWithCache(platform::Platform& platform, const std::string& path, std::FILE* file,
                                             store::RubyStore& store, text::Utf8Text* utf8,
                                             store::AreaSource* areas = nullptr);

// After the run: when the store built the dictionary's index itself,
// keeps it (and what the dictionary's load left) beside the dictionary,
// unless the list file was written to the dictionary's path (as "-I -L"
// does): that run changed the dictionary, so the index of the text it
// read would not be used again. Failures are silent: the next run builds
// the index again.
void keepDictionaryCache(platform::Platform& platform, const ConverterSettings& settings,
                         const DictionaryCacheState& state, const store::RubyStore& store);

}  // namespace kanaro::app
