// The dictionary index kept in a cache file: read back, it is the index
// the store would build; changed, cut short, stale or forged, it is never
// used.
#include "store/index_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "support/areas.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::sj;
using Records = std::vector<DictionaryIndex::Record>;

// The index `records` lay out, from an area of their own as a cache's are.
std::unique_ptr<DictionaryIndex> fromRecords(const Records& records, std::int32_t newest) {
  auto area = zeroedArea<DictionaryIndex::Record>(records.size(), nullptr);
  std::copy(records.begin(), records.end(), area.get());
  return DictionaryIndex::fromRecords(std::move(area), records.size(), newest);
}

// A dictionary of `lines` pairs whose bases share prefixes, repeat, and
// run past eight bytes.
std::string generatedDictionary(std::uint32_t seed, int lines) {
  const std::string pieces[] = {sj("漢"), sj("字"), sj("東京"), sj("都"), "a", "ab", sj("ー"), "\x81\x40"};
  std::mt19937 random(seed);
  std::string file;
  for (int i = 0; i < lines; ++i) {
    const int length = 1 + static_cast<int>(random() % 7);
    for (int k = 0; k < length; ++k) file += pieces[random() % std::size(pieces)];
    file += " r" + std::to_string(i) + (random() % 2 ? "\r\n" : "\n");
  }
  return file;
}

std::unique_ptr<RubyStore> loaded(const std::string& file) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryText(*store, file);
  return store;
}

std::string cacheOf(const RubyStore& store, const IndexCacheKey& key) {
  text::StringSink sink;
  EXPECT_TRUE(writeIndexCache(store.dictionaryIndex(), key, sink));
  return sink.bytes;
}

Records recordsOf(const DictionaryIndex& index) { return {index.records().begin(), index.records().end()}; }

TEST(IndexCache, ReadBackIsTheIndexTheStoreBuilds) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"no pairs", ""},
      {"one pair", sj("漢字 かんじ")},
      {"generated, 50 pairs", generatedDictionary(1, 50)},
      {"generated, 5000 pairs", generatedDictionary(2, 5000)},
      {"more pairs than the table holds", generatedDictionary(3, RubyStore::kLastSlot + 20)},
  };
  for (const auto& c : cases) {
    const IndexCacheKey key = indexCacheKey(c.file);
    auto built = loaded(c.file);
    const std::string cache = cacheOf(*built, key);

    auto again = loaded(c.file);
    std::unique_ptr<DictionaryIndex> read = readIndexCache(cache, key, again->dictionaryIndexNewest());
    ASSERT_NE(read, nullptr) << c.name;
    const DictionaryIndex* offered = read.get();
    again->offerDictionaryIndex(std::move(read));
    ASSERT_EQ(&again->dictionaryIndex(), offered) << c.name << ": the store takes the offered index";
    EXPECT_EQ(again->dictionaryIndex().newest(), built->dictionaryIndex().newest()) << c.name;
    EXPECT_TRUE(recordsOf(again->dictionaryIndex()) == recordsOf(built->dictionaryIndex())) << c.name;
    EXPECT_EQ(again->baseIndex().newest(), built->baseIndex().newest()) << c.name;
    // The direct tables of the first two levels are made again from the nodes.
    for (int first = 0; first < 256; ++first) {
      const auto one = static_cast<std::uint8_t>(first);
      const DictionaryIndex::Node a = again->dictionaryIndex().childAt(DictionaryIndex::kRoot, 0, 0, one);
      ASSERT_EQ(a, built->dictionaryIndex().childAt(DictionaryIndex::kRoot, 0, 0, one)) << c.name;
      if (a == DictionaryIndex::kNoNode) continue;
      for (int second = 0; second < 256; ++second) {
        const auto two = static_cast<std::uint8_t>(second);
        ASSERT_EQ(again->dictionaryIndex().childAt(a, 1, one, two), built->dictionaryIndex().childAt(a, 1, one, two))
            << c.name;
      }
    }
    // The same through a stream, the nodes in an area of the source given,
    // which gets it back when the index goes.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(cache.data(), 1, cache.size(), stream);
    std::rewind(stream);
    testing::RecordingAreas areas;
    std::unique_ptr<DictionaryIndex> streamed = readIndexCache(stream, key, again->dictionaryIndexNewest(), &areas);
    std::fclose(stream);
    ASSERT_NE(streamed, nullptr) << c.name;
    EXPECT_TRUE(recordsOf(*streamed) == recordsOf(built->dictionaryIndex())) << c.name;
    const std::vector<std::size_t> area{streamed->nodeCount() * sizeof(DictionaryIndex::Record)};
    EXPECT_EQ(areas.asked, area) << c.name;
    EXPECT_TRUE(areas.released.empty()) << c.name;
    streamed.reset();
    EXPECT_EQ(areas.released, area) << c.name;
  }
}

TEST(IndexCache, ChangedCutShortOrStaleIsNeverUsed) {
  const std::string file = generatedDictionary(4, 40);
  const IndexCacheKey key = indexCacheKey(file);
  auto store = loaded(file);
  const std::int32_t newest = store->dictionaryIndexNewest();
  const std::string cache = cacheOf(*store, key);
  ASSERT_NE(readIndexCache(cache, key, newest), nullptr);

  // An area taken for nodes that turn out damaged is given back.
  testing::RecordingAreas areas;
  for (std::size_t at = 0; at < cache.size(); ++at) {
    for (const std::uint8_t flip : {0x01, 0x80}) {
      std::string changed = cache;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      EXPECT_EQ(readIndexCache(changed, key, newest, &areas), nullptr) << "byte " << at << " changed";
    }
  }
  EXPECT_FALSE(areas.asked.empty());
  EXPECT_EQ(areas.released, areas.asked);
  for (std::size_t size = 0; size < cache.size(); ++size) {
    EXPECT_EQ(readIndexCache(cache.substr(0, size), key, newest), nullptr) << "cut to " << size;
  }
  EXPECT_EQ(readIndexCache(cache + '\0', key, newest), nullptr) << "a byte more";
  std::string otherText = file;
  otherText[0] = static_cast<char>(otherText[0] ^ 1);
  EXPECT_EQ(readIndexCache(cache, indexCacheKey(otherText), newest), nullptr) << "stale: another text";
  EXPECT_EQ(readIndexCache(cache, indexCacheKey(file + "x y\n"), newest), nullptr) << "stale: a line more";
  EXPECT_EQ(readIndexCache(cache, key, newest - 1), nullptr) << "another entry count";
  std::FILE* empty = std::tmpfile();
  EXPECT_EQ(readIndexCache(empty, key, newest), nullptr) << "empty stream";
  std::fclose(empty);
}

TEST(IndexCache, StoreBuildsItsOwnWhenTheOfferedIndexHoldsOtherEntries) {
  const std::string file = generatedDictionary(5, 30);
  auto store = loaded(file);
  const Records expected = recordsOf(loaded(file)->dictionaryIndex());
  store->offerDictionaryIndex(std::make_unique<DictionaryIndex>());
  EXPECT_TRUE(recordsOf(store->dictionaryIndex()) == expected);
  EXPECT_EQ(store->dictionaryIndex().newest(), 29);
}

TEST(DictionaryIndexFromRecords, TakesOnlyNodesThatEveryWalkStaysWithin) {
  const std::vector<std::string_view> bases = {"ab", "ac", "b", "abd"};
  const DictionaryIndex built(bases);
  const Records good = recordsOf(built);
  ASSERT_NE(fromRecords(good, 3), nullptr);
  EXPECT_TRUE(recordsOf(*fromRecords(good, 3)) == good);

  // The node whose children are 'b' and 'c' below "a".
  std::uint32_t a = 0;
  for (std::uint32_t i = 0; i < good.size(); ++i) {
    if (good[i].childCount == 2 && good[good[i].firstChild].byte == 'b') a = i;
  }
  ASSERT_NE(a, 0u);
  const struct {
    const char* name;
    std::function<void(Records&)> change;
    std::int32_t newest;
  } cases[] = {
      {"no nodes", [](Records& r) { r.clear(); }, 3},
      {"an entry beyond the newest", [](Records& r) { r.back().newest = 4; }, 3},
      {"an entry below -1", [](Records& r) { r.back().newest = -2; }, 3},
      {"the largest entry number", [](Records& r) { r.back().newest = INT32_MAX; }, 3},
      {"the largest entry number, also as the newest", [](Records& r) { r.back().newest = INT32_MAX; }, INT32_MAX - 1},
      {"fewer entries than indexed", [](Records&) {}, 2},
      {"children beyond the nodes", [a](Records& r) { r[a].firstChild = static_cast<std::uint32_t>(r.size()) - 1; }, 3},
      {"a child before its parent", [a](Records& r) { r[a].firstChild = a; }, 3},
      {"a loop through the root", [a](Records& r) { r[a].firstChild = 0; }, 3},
      {"more than 256 children", [](Records& r) { r[0].childCount = 257; }, 3},
      {"a node without a parent",
       [](Records& r) {
         r.push_back({});
         r.back().byte = 'z';
       },
       3},
      {"a root with a byte", [](Records& r) { r[0].byte = 'x'; }, 3},
      {"a spare byte that is not zero", [](Records& r) { r[1].spare = 1; }, 3},
  };
  for (const auto& c : cases) {
    Records changed = good;
    c.change(changed);
    EXPECT_EQ(fromRecords(changed, c.newest), nullptr) << c.name;
  }
}

TEST(ContentHash, PartsDoNotChangeItButTheirBytesDo) {
  std::mt19937 random(7);
  std::string bytes(1000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  ContentHash whole;
  whole.add(bytes);
  for (int round = 0; round < 50; ++round) {
    ContentHash parts;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length = std::min<std::size_t>(bytes.size() - at, random() % 20);
      parts.add(std::string_view(bytes).substr(at, length));
      at += length;
    }
    EXPECT_EQ(parts.value(), whole.value()) << round;
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{999}}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(indexCacheKey(changed), indexCacheKey(bytes)) << at;
  }
  EXPECT_NE(indexCacheKey(bytes + '\0').hash, indexCacheKey(bytes).hash) << "a zero byte more";
  EXPECT_NE(indexCacheKey("").hash, indexCacheKey(std::string(1, '\0')).hash);
}

}  // namespace
}  // namespace kanaro::store
