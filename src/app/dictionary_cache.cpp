#include "app/dictionary_cache.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/replacement_sink.h"
#include "store/dictionary.h"
#include "text/output.h"

namespace kanaro::app {

namespace {

// A cache as the platform holds it, the key it was read as made from, and
// what was read from it.
struct HeldCache {
  std::unique_ptr<platform::HeldFile> held;
  std::optional<store::IndexCacheKey> madeFrom;
  std::optional<store::DictionaryCache> cache;
};

// Reads the cache held for `path` as made from `key` (from the key its own
// header names when `key` is null), its pool's bytes into `poolRoom`.
HeldCache readHeldCache(platform::Platform& platform, const std::string& path,
                        const std::optional<store::IndexCacheKey>& key, store::AreaSource* areas,
                        std::span<std::uint8_t> poolRoom, store::SlotsPlace place) {
  HeldCache read;
  read.held = platform.holdDictionaryCache(path);
  if (!read.held) return read;
  read.madeFrom = key ? key : store::indexCacheMadeFrom(read.held->bytes());
  if (read.madeFrom)
    read.cache = store::readDictionaryCache(read.held->bytes(), *read.madeFrom, areas, poolRoom, place);
  return read;
}

// The key of `file` (see dictionaryFileKey), worked out on a thread of its
// own while `meanwhile` runs on this one; on this one first when no thread
// can be started. What `meanwhile` throws is thrown once the thread ends.
template <class Meanwhile>
std::optional<store::IndexCacheKey> fileKeyBeside(std::FILE* file, Meanwhile&& meanwhile) {
  std::optional<store::IndexCacheKey> key;
  std::thread hashing;
  try {
    hashing = std::thread([&]() noexcept { key = store::dictionaryFileKey(file); });
  } catch (const std::system_error&) { key = store::dictionaryFileKey(file); }
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{hashing};
  meanwhile();
  return key;
}

}  // namespace

DictionaryCacheState loadDictionaryWithCache(platform::Platform& platform, const std::string& path, std::FILE* file,
                                             store::RubyStore& store, text::Utf8Text* utf8, store::AreaSource* areas,
                                             std::size_t textBytes) {
  // What the cache holds is copied out of it, but for the slots of a short
  // text's run, which are read where the cache is held.
  const store::SlotsPlace place =
      textBytes <= kSlotsInPlaceUpTo ? store::SlotsPlace::inPlace : store::SlotsPlace::copied;
  // A code page 932 file that can be read twice is only hashed, while the
  // cache is read as made from the text its header names: a current cache
  // then stands for all of the file. The pool's bytes go straight to the
  // store's unused pool.
  std::optional<store::IndexCacheKey> fileKey;
  HeldCache read;
  if (!utf8) {
    fileKey = fileKeyBeside(
        file, [&] { read = readHeldCache(platform, path, std::nullopt, areas, store.pool().unusedStorage(), place); });
    if (!fileKey || read.madeFrom != fileKey) read.cache.reset();
  }
  store::DictionaryBytes bytes;
  if (!fileKey) {
    // Otherwise the dictionary's bytes are read into the pool first, and
    // the cache is checked against them.
    bytes = store::readDictionaryBytes(store, file, utf8);
    read = readHeldCache(platform, path, bytes.key, areas, {}, place);
  }
  DictionaryCacheState state{fileKey ? *fileKey : bytes.key, false, nullptr};
  std::optional<store::DictionaryCache>& cache = read.cache;
  // The cached index, restored or offered below, may read its slots there.
  if (cache && place == store::SlotsPlace::inPlace) state.held = std::move(read.held);
  if (cache && store::restoreDictionary(store, *cache)) {
    state.offered = true;
    return state;
  }
  // Nothing else is read from the cache's bytes.
  read.held.reset();
  if (fileKey) {
    bytes = store::readDictionaryBytes(store, file, utf8);
    // What is kept for the next run names the text that was read.
    state.key = bytes.key;
  }
  store::loadDictionaryBytes(store, bytes);
  // The index was checked against the key hashed first, which the bytes
  // read must still have.
  if (cache && cache->index && cache->index->newest() == store.dictionaryIndexNewest() &&
      (!fileKey || *fileKey == bytes.key)) {
    store.offerDictionaryIndex(std::move(cache->index));
    state.offered = true;
  }
  return state;
}

void keepDictionaryCache(platform::Platform& platform, const ConverterSettings& settings,
                         const DictionaryCacheState& state, const store::RubyStore& store) {
  const store::DictionaryIndex* index = store.dictionaryIndexIfBuilt();
  if (state.offered || index == nullptr) return;
  if (settings.writeList && settings.listPath == settings.dictionaryPath) return;
  std::unique_ptr<platform::FileReplacement> file = platform.replaceDictionaryCache(settings.dictionaryPath);
  if (!file) return;
  ReplacementSink sink(*file);
  if (store::writeDictionaryCache(store, state.key, sink)) file->commit();
}

}  // namespace kanaro::app
