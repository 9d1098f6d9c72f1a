// libFuzzer entry for the dictionary's cache. An input whose first byte
// is even is a cache file: its trailing hash is set to match its bytes, so
// that the reader's checks of the index's shape and entries themselves are
// reached; an index it accepts is looked up from its first nodes, read
// into an area and where it lies, and a store it restores gives
// every entry's strings. An odd first byte makes the rest a dictionary:
// written to a cache and read back, it must give the index built and the
// store loaded. A crash, a sanitizer report or a broken promise ends the
// fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/dictionary.h"
#include "store/index_cache.h"
#include "store/ruby_store.h"
#include "store/string_pool.h"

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

// The look-ups of the root and the first nodes, along a byte and along
// two, stay within the slots and give no entry beyond the newest. (A forged
// cache may make every look-up take all its probes: a sample keeps each
// input quick.)
void walkAll(const DictionaryIndex& index) {
  const std::size_t slots = index.slots().size();
  if (index.root().newest > index.newest()) broken("an entry beyond the newest at the root");
  const std::size_t nodes = std::min<std::size_t>(slots + 2, 66);
  for (DictionaryIndex::Node node = DictionaryIndex::kRoot; node < nodes; ++node) {
    for (int b = 0; b < 256; b += 17) {
      const auto byte = static_cast<std::uint8_t>(b);
      const DictionaryIndex::Step next = index.step(node, byte, static_cast<std::uint8_t>(255 - b));
      if (next.node != DictionaryIndex::kNoNode && next.node - 2 >= slots) broken("a node outside the slots");
      if (next.newest > index.newest() || index.newestAfter(node, byte) > index.newest()) {
        broken("an entry beyond the newest");
      }
    }
  }
}

// Every string of every entry, as the run would ask for them: within the
// pool, which the sanitizer watches.
void readEntries(const kanaro::store::RubyStore& store) {
  for (std::int32_t i = 0; i <= store.newest(); ++i) {
    if (store.base(i).size() > kanaro::store::StringPool::kStorage ||
        store.reading(i).size() > kanaro::store::StringPool::kStorage) {
      broken("a string longer than the pool");
    }
  }
}

void readCache(std::string cache) {
  const std::size_t magic = kanaro::store::kIndexCacheMagic.size();
  if (cache.size() < magic + 32 + 8) return;
  std::memcpy(cache.data(), kanaro::store::kIndexCacheMagic.data(), magic);
  const kanaro::store::IndexCacheKey key{little(cache, magic, 8), little(cache, magic + 8, 8)};
  const std::uint64_t value = kanaro::store::indexCacheHash(cache);
  for (std::size_t i = 0; i < 8; ++i) cache[cache.size() - 8 + i] = static_cast<char>(value >> (8 * i));
  // The pool left where it lies, and copied into the unused pool of the
  // store it is restored to; the slots copied out, or read where they lie.
  for (const bool intoPool : {false, true}) {
    for (const auto place : {kanaro::store::SlotsPlace::copied, kanaro::store::SlotsPlace::inPlace}) {
      auto bytes = std::make_unique<std::string>(cache);
      auto store = std::make_unique<kanaro::store::RubyStore>();
      const std::span<std::uint8_t> room = intoPool ? store->pool().unusedStorage() : std::span<std::uint8_t>();
      std::optional<kanaro::store::DictionaryCache> read =
          kanaro::store::readDictionaryCache(*bytes, key, nullptr, room, place);
      if (!read) continue;
      walkAll(*read->index);
      if (kanaro::store::restoreDictionary(*store, *read)) {
        if (place == kanaro::store::SlotsPlace::copied) bytes.reset();
        readEntries(*store);
        walkAll(store->dictionaryIndex());
      }
    }
  }
}

void roundTrip(std::string_view dictionary) {
  auto store = std::make_unique<kanaro::store::RubyStore>();
  kanaro::store::loadDictionaryText(*store, dictionary);
  const kanaro::store::IndexCacheKey key = kanaro::store::indexCacheKey(dictionary);
  kanaro::text::StringSink sink;
  if (!kanaro::store::writeDictionaryCache(*store, key, sink)) broken("the cache was not written whole");
  std::optional<kanaro::store::DictionaryCache> read = kanaro::store::readDictionaryCache(sink.bytes, key);
  if (!read) broken("a cache just written was not read back");
  const DictionaryIndex& built = store->dictionaryIndex();
  const auto a = read->index->slots();
  const auto b = built.slots();
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) broken("the cache gave other slots");
  if (read->index->rootSlot() != built.rootSlot() || read->index->probes() != built.probes() ||
      read->index->nodeCount() != built.nodeCount()) {
    broken("the cache gave another shape");
  }
  if (read->index->newest() != built.newest()) broken("the cache gave another newest entry");
  if (read->holdsStore != store->dictionaryWhole()) broken("the store's state kept when it should not be, or not");
  auto again = std::make_unique<kanaro::store::RubyStore>();
  if (read->holdsStore) {
    if (!kanaro::store::restoreDictionary(*again, *read)) broken("a whole store was not restored");
    if (again->newest() != store->newest() || again->pool().position() != store->pool().position() ||
        again->dictionaryPool() != store->dictionaryPool()) {
      broken("the restored store is not the one loaded");
    }
    for (std::int32_t i = 0; i <= store->newest(); ++i) {
      if (again->base(i) != store->base(i) || again->reading(i) != store->reading(i)) broken("another entry restored");
    }
  }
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
