// libFuzzer entry for the dictionary's index cache. An input whose first
// byte is even is a cache file: its trailing hash is set to match its
// bytes, so that the reader's checks of the nodes themselves are reached,
// and an index it accepts is walked from every node along every byte. An
// odd first byte makes the rest a dictionary: its index, written to a
// cache and read back, must be the one built. A crash, a sanitizer report
// or a broken promise ends the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "store/dictionary.h"
#include "store/index_cache.h"
#include "store/ruby_store.h"

namespace {

using kanaro::store::DictionaryIndex;

[[noreturn]] void broken(const char* promise) {
  std::fprintf(stderr, "index cache: %s\n", promise);
  std::abort();
}

std::uint64_t little(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

void walkAll(const DictionaryIndex& index) {
  const auto records = index.records();
  for (DictionaryIndex::Node node = 0; node < records.size(); ++node) {
    if (index.newestAt(node) > index.newest()) broken("an entry beyond the newest");
    for (int b = 0; b < 256; ++b) {
      const DictionaryIndex::Node child = index.child(node, static_cast<std::uint8_t>(b));
      if (child != DictionaryIndex::kNoNode && (child <= node || child >= records.size())) {
        broken("a child outside the nodes after its parent");
      }
    }
  }
  for (int b = 0; b < 256; ++b) {
    const auto first = static_cast<std::uint8_t>(b);
    const DictionaryIndex::Node one = index.childAt(DictionaryIndex::kRoot, 0, 0, first);
    if (one == DictionaryIndex::kNoNode) continue;
    for (int c = 0; c < 256; ++c) index.childAt(one, 1, first, static_cast<std::uint8_t>(c));
  }
}

void readCache(std::string cache) {
  const std::size_t magic = kanaro::store::kIndexCacheMagic.size();
  if (cache.size() < magic + 24 + 8) return;
  std::memcpy(cache.data(), kanaro::store::kIndexCacheMagic.data(), magic);
  const kanaro::store::IndexCacheKey key{little(cache, magic, 8), little(cache, magic + 8, 8)};
  const auto newest = static_cast<std::int32_t>(static_cast<std::uint32_t>(little(cache, magic + 16, 4)));
  kanaro::store::ContentHash hash;
  hash.add(std::string_view(cache).substr(0, cache.size() - 8));
  const std::uint64_t value = hash.value();
  for (std::size_t i = 0; i < 8; ++i) cache[cache.size() - 8 + i] = static_cast<char>(value >> (8 * i));
  const std::unique_ptr<DictionaryIndex> index = kanaro::store::readIndexCache(cache, key, newest);
  if (index) walkAll(*index);
}

void roundTrip(std::string_view dictionary) {
  auto store = std::make_unique<kanaro::store::RubyStore>();
  kanaro::store::loadDictionaryText(*store, dictionary);
  const kanaro::store::IndexCacheKey key = kanaro::store::indexCacheKey(dictionary);
  kanaro::text::StringSink sink;
  if (!kanaro::store::writeIndexCache(store->dictionaryIndex(), key, sink)) broken("the cache was not written whole");
  const std::unique_ptr<DictionaryIndex> read =
      kanaro::store::readIndexCache(sink.bytes, key, store->dictionaryIndexNewest());
  if (!read) broken("a cache just written was not read back");
  const auto a = read->records();
  const auto b = store->dictionaryIndex().records();
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) broken("the cache gave other nodes");
  if (read->newest() != store->dictionaryIndex().newest()) broken("the cache gave another newest entry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    readCache(std::string(rest));
  } else {
    roundTrip(rest);
  }
  return 0;
}
