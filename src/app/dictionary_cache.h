// The dictionary read with the help of what an earlier run kept beside it
// (its index and, where it fit the store whole, what its load left there),
// and that kept for the next run. The cache only ever saves time: a run
// without it, with a stale or damaged one, or where it cannot be written
// gives the same output, list file and messages.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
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
  // The cache's bytes, held while the dictionary's index reads its slots
  // there; null when they were copied out.
  std::unique_ptr<platform::HeldFile> held;
};

// The longest text (256 KiB) for which the dictionary's index reads its
// slots where the cache is held: below it, copying them out costs more
// than the look-ups save.
inline constexpr std::size_t kSlotsInPlaceUpTo = std::size_t{1} << 18;

// Reads the dictionary from `file` (opened for `path`) into `store`: from
// the cache when that was made from the same text and holds what the load
// leaves, else from its lines, offering the store the cached index when
// there is one. The cached nodes go into an area from `areas` (else from
// calloc); for a text of `textBytes` up to kSlotsInPlaceUpTo they are read
// where the platform holds the cache, which the state then keeps, and the
// store must not be searched once the state is gone.
DictionaryCacheState loadDictionaryWithCache(platform::Platform& platform, const std::string& path, std::FILE* file,
                                             store::RubyStore& store, text::Utf8Text* utf8,
                                             store::AreaSource* areas = nullptr,
                                             std::size_t textBytes = static_cast<std::size_t>(-1));

// After the run: when the store built the dictionary's index itself,
// keeps it (and what the dictionary's load left) beside the dictionary,
// unless the list file was written to the dictionary's path (as "-I -L"
// does): that run changed the dictionary, so the index of the text it
// read would not be used again. Failures are silent: the next run builds
// the index again.
void keepDictionaryCache(platform::Platform& platform, const ConverterSettings& settings,
                         const DictionaryCacheState& state, const store::RubyStore& store);

}  // namespace kanaro::app
