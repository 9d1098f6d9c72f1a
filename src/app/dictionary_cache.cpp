#include "app/dictionary_cache.h"

#include <memory>
#include <string_view>

#include "app/replacement_sink.h"
#include "store/dictionary.h"
#include "text/output.h"

namespace kanaro::app {

DictionaryCacheState loadDictionaryWithCache(platform::Platform& platform, const std::string& path, std::FILE* file,
                                             store::RubyStore& store, text::Utf8Text* utf8, store::AreaSource* areas) {
  DictionaryCacheState state{store::loadDictionary(store, file, utf8), false};
  if (std::FILE* cache = platform.openDictionaryCache(path)) {
    std::unique_ptr<store::DictionaryIndex> index =
        store::readIndexCache(cache, state.key, store.dictionaryIndexNewest(), areas);
    platform.closeFile(cache);
    if (index) {
      store.offerDictionaryIndex(std::move(index));
      state.offered = true;
    }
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
  if (store::writeIndexCache(*index, state.key, sink)) file->commit();
}

}  // namespace kanaro::app
