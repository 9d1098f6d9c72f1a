#include "app/dictionary_cache.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/replacement_sink.h"
#include "store/dictionary.h"
#include "text/output.h"

namespace kanaro::app {

DictionaryCacheState loadDictionaryWithCache(platform::Platform& platform, const std::string& path, std::FILE* file,
                                             store::RubyStore& store, text::Utf8Text* utf8, store::AreaSource* areas,
                                             std::size_t textBytes) {
  // A code page 932 file that can be read twice is only hashed before the
  // cache is looked at: a current cache then stands for all of it.
  const std::optional<store::IndexCacheKey> fileKey = utf8 ? std::nullopt : store::dictionaryFileKey(file);
  store::DictionaryBytes bytes;
  if (!fileKey) bytes = store::readDictionaryBytes(store, file, utf8);
  DictionaryCacheState state{fileKey ? *fileKey : bytes.key, false, nullptr};
  std::optional<store::DictionaryCache> cache;
  if (std::unique_ptr<platform::HeldFile> held = platform.holdDictionaryCache(path)) {
    // What the cache holds is copied out of it, but for the slots of a short
    // text's run. The pool's bytes go straight to the store's unused pool,
    // unless the dictionary's bytes were read there already.
    const std::span<std::uint8_t> poolRoom = fileKey ? store.pool().unusedStorage() : std::span<std::uint8_t>();
    const store::SlotsPlace place =
        textBytes <= kSlotsInPlaceUpTo ? store::SlotsPlace::inPlace : store::SlotsPlace::copied;
    cache = store::readDictionaryCache(held->bytes(), state.key, areas, poolRoom, place);
    // The cached index, restored or offered below, may read its slots there.
    if (cache && place == store::SlotsPlace::inPlace) state.held = std::move(held);
    if (cache && store::restoreDictionary(store, *cache)) {
      state.offered = true;
      return state;
    }
  }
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
