// What a dictionary load leaves, kept in a cache file: read back, it is the
// index the store would build and the store the load would leave; changed,
// cut short, stale or forged, it is never used.
#include "store/index_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "store/dictionary.h"
#include "store/ruby_store.h"
#include "support/areas.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::sj;
using Slots = std::vector<std::uint64_t>;

// A dictionary of `lines` pairs whose bases share prefixes, repeat, and
// run past eight bytes, with blank lines and lines without a space.
std::string generatedDictionary(std::uint32_t seed, int lines) {
  const std::string pieces[] = {sj("漢"), sj("字"), sj("東京"), sj("都"), "a", "ab", sj("ー"), "\x81\x40"};
  std::mt19937 random(seed);
  std::string file;
  for (int i = 0; i < lines; ++i) {
    const int length = 1 + static_cast<int>(random() % 7);
    for (int k = 0; k < length; ++k) file += pieces[random() % std::size(pieces)];
    file += (random() % 5 == 0 ? "  r" : " r") + std::to_string(i) + (random() % 2 ? "\r\n" : "\n");
    if (random() % 17 == 0) file += "\r\n";
    if (random() % 19 == 0) file += sj("空白なし") + "\n";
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
  EXPECT_TRUE(writeDictionaryCache(store, key, sink));
  return sink.bytes;
}

Slots slotsOf(const DictionaryIndex& index) { return {index.slots().begin(), index.slots().end()}; }

// The same index: its slots and what a cache keeps beside them.
void expectSameIndex(const DictionaryIndex& a, const DictionaryIndex& b, const char* name) {
  EXPECT_TRUE(slotsOf(a) == slotsOf(b)) << name;
  EXPECT_EQ(a.rootSlot(), b.rootSlot()) << name;
  EXPECT_EQ(a.probes(), b.probes()) << name;
  EXPECT_EQ(a.nodeCount(), b.nodeCount()) << name;
  EXPECT_EQ(a.newest(), b.newest()) << name;
}

// The newest entry and the trailing hash of a cache, set to match after
// its bytes were changed, so that the reader's checks of the parts
// themselves are reached.
void rehash(std::string& cache) {
  const std::uint64_t value = indexCacheHash(cache);
  for (std::size_t i = 0; i < 8; ++i) cache[cache.size() - 8 + i] = static_cast<char>(value >> (8 * i));
}

void putNumber(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Whether `at` lies within `bytes`.
bool within(std::string_view bytes, const void* at) {
  const auto* p = static_cast<const char*>(at);
  return std::less_equal<>()(bytes.data(), p) && std::less<>()(p, bytes.data() + bytes.size());
}

// Where the parts of a cache begin.
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSlotCountAt = kIndexCacheMagic.size() + 32;
constexpr std::size_t kProbesAt = kIndexCacheMagic.size() + 36;
std::size_t slotCountOf(const std::string& cache) {
  std::uint32_t count = 0;
  for (std::size_t i = 4; i-- > 0;) count = (count << 8) | static_cast<std::uint8_t>(cache[kSlotCountAt + i]);
  return count;
}
std::size_t headsAt(const std::string& cache) { return kHeaderSize + slotCountOf(cache) * 8; }
std::size_t entriesAt(const std::string& cache) {
  return headsAt(cache) + (BaseHeads::kPairWords + BaseHeads::kHeadWords) * 8;
}

// The same store, as far as anything can ask it: entries, pool, marks and
// both indexes, whose heads the search looks at.
void expectSameStore(const RubyStore& a, const RubyStore& b, const char* name) {
  ASSERT_EQ(a.newest(), b.newest()) << name;
  EXPECT_EQ(a.dictionaryLast(), b.dictionaryLast()) << name;
  EXPECT_EQ(a.dictionaryWhole(), b.dictionaryWhole()) << name;
  EXPECT_EQ(a.overflowed(), b.overflowed()) << name;
  EXPECT_EQ(a.pool().position(), b.pool().position()) << name;
  EXPECT_TRUE(a.dictionaryPool() == b.dictionaryPool()) << name;
  for (std::int32_t i = 0; i <= a.newest(); ++i) {
    ASSERT_EQ(a.entry(i).base, b.entry(i).base) << name << " entry " << i;
    ASSERT_EQ(a.entry(i).reading, b.entry(i).reading) << name << " entry " << i;
    ASSERT_EQ(a.base(i), b.base(i)) << name << " entry " << i;
    ASSERT_EQ(a.reading(i), b.reading(i)) << name << " entry " << i;
  }
  expectSameIndex(a.dictionaryIndex(), b.dictionaryIndex(), name);
  EXPECT_EQ(a.baseIndex().newest(), b.baseIndex().newest()) << name;
  const auto bits = [](std::span<const std::uint64_t> words) {
    return std::vector<std::uint64_t>(words.begin(), words.end());
  };
  EXPECT_TRUE(bits(a.baseHeads().pairBits()) == bits(b.baseHeads().pairBits())) << name;
  EXPECT_TRUE(bits(a.baseHeads().headBits()) == bits(b.baseHeads().headBits())) << name;
}

const struct LoadCase {
  const char* name;
  std::string file;
  bool whole;  // the dictionary fits the store: the cache holds its state
} kLoadCases[] = {
    {"no pairs", "", true},
    {"blank lines and a line without a space", "\r\n\n" + sj("空白なし") + "\n", true},
    {"one pair", sj("漢字 かんじ"), true},
    {"generated, 50 pairs", generatedDictionary(1, 50), true},
    {"generated, 5000 pairs", generatedDictionary(2, 5000), true},
    {"more pairs than the table holds", generatedDictionary(3, RubyStore::kLastSlot + 20), false},
};

TEST(DictionaryCache, ReadBackIsWhatTheLoadLeaves) {
  for (const LoadCase& c : kLoadCases) {
    const IndexCacheKey key = indexCacheKey(c.file);
    const std::string cache = cacheOf(*loaded(c.file), key);
    std::string rehashed = cache;
    rehash(rehashed);
    EXPECT_EQ(rehashed, cache) << c.name << ": the hash a cache ends with";

    // The slots copied into an area of the source given, which gets it
    // back when the index goes, or read where they lie in the cache's
    // bytes; the pool left in the cache's bytes, or copied into the unused
    // pool of the store it is restored to.
    for (const auto& [intoPool, place] :
         {std::pair{false, SlotsPlace::copied}, std::pair{true, SlotsPlace::copied},
          std::pair{false, SlotsPlace::inPlace}, std::pair{true, SlotsPlace::inPlace}}) {
      auto built = loaded(c.file);
      ASSERT_EQ(built->dictionaryWhole(), c.whole) << c.name;
      testing::RecordingAreas areas;
      auto bytes = std::make_unique<std::string>(cache);
      auto again = std::make_unique<RubyStore>();
      const std::span<std::uint8_t> room = intoPool ? again->pool().unusedStorage() : std::span<std::uint8_t>();
      std::optional<DictionaryCache> read = readDictionaryCache(*bytes, key, &areas, room, place);
      ASSERT_TRUE(read.has_value()) << c.name;
      ASSERT_NE(read->index, nullptr) << c.name;
      EXPECT_EQ(read->holdsStore, c.whole) << c.name;
      expectSameIndex(*read->index, built->dictionaryIndex(), c.name);
      const bool slotsInBytes = within(*bytes, read->index->slots().data());
      EXPECT_EQ(slotsInBytes, place == SlotsPlace::inPlace) << c.name;
      std::vector<std::size_t> area;
      if (!slotsInBytes) area.push_back(built->dictionaryIndex().slots().size() * sizeof(std::uint64_t));
      EXPECT_EQ(areas.asked, area) << c.name;
      if (!read->pool.empty()) {
        const bool inRoom = reinterpret_cast<const std::uint8_t*>(read->pool.data()) == room.data();
        EXPECT_EQ(inRoom, intoPool) << c.name << ": the pool where it was copied";
      }

      if (c.whole) {
        const DictionaryIndex* offered = read->index.get();
        ASSERT_TRUE(restoreDictionary(*again, *read)) << c.name;
        // The cache's bytes may go where what the store needs was copied.
        if (!slotsInBytes) bytes.reset();
        ASSERT_EQ(&again->dictionaryIndex(), offered) << c.name << ": the store takes the restored index";
      } else {
        EXPECT_FALSE(restoreDictionary(*again, *read)) << c.name;
        EXPECT_EQ(again->newest(), -1) << c.name;
        loadDictionaryText(*again, c.file);
        ASSERT_EQ(read->index->newest(), again->dictionaryIndexNewest()) << c.name;
        again->offerDictionaryIndex(std::move(read->index));
      }
      expectSameStore(*again, *built, c.name);
      // Both go on alike: a pair learned from a text, then forgotten.
      for (RubyStore* store : {again.get(), built.get()}) {
        store->beginEntry();
        for (const char b : sj("東京都庁")) store->captureByte(static_cast<std::uint8_t>(b));
        store->endBase();
        for (const char b : sj("とちょう")) store->captureByte(static_cast<std::uint8_t>(b));
        store->endReading();
        store->keepEntry();
      }
      expectSameStore(*again, *built, c.name);
      again->forgetLearned();
      built->forgetLearned();
      expectSameStore(*again, *built, c.name);
      again.reset();
      EXPECT_EQ(areas.released, areas.asked) << c.name;
    }
  }
}

// The key a cache names is read from its header alone, before the rest is
// checked; bytes with no header of this format name none.
TEST(DictionaryCache, MadeFromIsTheKeyItsHeaderNames) {
  const std::string file = generatedDictionary(7, 30);
  const IndexCacheKey key = indexCacheKey(file);
  const std::string cache = cacheOf(*loaded(file), key);
  EXPECT_EQ(indexCacheMadeFrom(cache), key);
  EXPECT_EQ(indexCacheMadeFrom(cache.substr(0, cache.size() - 9)), key) << "cut short: the header is whole";
  std::string earlier = cache;
  earlier[kIndexCacheMagic.size() - 3] = '\x03';
  EXPECT_EQ(indexCacheMadeFrom(earlier), std::nullopt) << "an earlier version";
  EXPECT_EQ(indexCacheMadeFrom(cache.substr(0, kIndexCacheMagic.size() + 16)), std::nullopt) << "no whole header";
  EXPECT_EQ(indexCacheMadeFrom(""), std::nullopt);
}

// Slots that do not lie on an 8-byte boundary in the cache's bytes are
// copied out, even where they were asked for in place.
TEST(DictionaryCache, SlotsOffTheirBoundaryAreCopied) {
  const std::string file = generatedDictionary(5, 300);
  const IndexCacheKey key = indexCacheKey(file);
  auto store = loaded(file);
  const std::string cache = cacheOf(*store, key);
  const std::string shifted = "x" + cache;
  const std::string_view bytes = std::string_view(shifted).substr(1);
  testing::RecordingAreas areas;
  std::optional<DictionaryCache> read = readDictionaryCache(bytes, key, &areas, {}, SlotsPlace::inPlace);
  ASSERT_TRUE(read.has_value());
  ASSERT_NE(read->index, nullptr);
  expectSameIndex(*read->index, store->dictionaryIndex(), "shifted");
  EXPECT_FALSE(within(bytes, read->index->slots().data()));
  EXPECT_EQ(areas.asked, std::vector<std::size_t>{store->dictionaryIndex().slots().size() * sizeof(std::uint64_t)});
}

TEST(DictionaryCache, ChangedCutShortOrStaleIsNeverUsed) {
  const std::string file = generatedDictionary(4, 40);
  const IndexCacheKey key = indexCacheKey(file);
  auto store = loaded(file);
  const std::string cache = cacheOf(*store, key);
  ASSERT_TRUE(readDictionaryCache(cache, key).has_value());

  // Every byte but those of the heads' bitmaps, and a sample of those: a
  // change there is told by the hash alone, as anywhere else, also where
  // the pool is copied out. The area taken for the slots is given back.
  testing::RecordingAreas areas;
  std::vector<std::uint8_t> room(store->dictionaryPool().size());
  const std::size_t heads = headsAt(cache);
  const std::size_t headsEnd = entriesAt(cache);
  for (std::size_t at = 0; at < cache.size(); at += (at >= heads && at < headsEnd) ? 997 : 1) {
    for (const std::uint8_t flip : {0x01, 0x80}) {
      std::string changed = cache;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      EXPECT_FALSE(readDictionaryCache(changed, key, &areas).has_value()) << "byte " << at << " changed";
      EXPECT_FALSE(readDictionaryCache(changed, key, nullptr, room).has_value()) << "byte " << at << ", pool copied";
    }
  }
  EXPECT_EQ(areas.released, areas.asked);
  for (std::size_t size = 0; size < cache.size(); ++size) {
    EXPECT_FALSE(readDictionaryCache(cache.substr(0, size), key).has_value()) << "cut to " << size;
  }
  EXPECT_FALSE(readDictionaryCache(cache + '\0', key).has_value()) << "a byte more";
  std::string otherText = file;
  otherText[0] = static_cast<char>(otherText[0] ^ 1);
  EXPECT_FALSE(readDictionaryCache(cache, indexCacheKey(otherText)).has_value()) << "stale: another text";
  EXPECT_FALSE(readDictionaryCache(cache, indexCacheKey(file + "x y\n")).has_value()) << "stale: a line more";
  std::string earlier = cache;
  earlier[kIndexCacheMagic.size() - 3] = '\x01';
  rehash(earlier);
  EXPECT_FALSE(readDictionaryCache(earlier, key).has_value()) << "an earlier version";
}

// A cache whose hash matches but whose entries lead out of the pool (made
// so on purpose) restores nothing, and the dictionary's lines can still
// be read into the store.
TEST(DictionaryCache, ForgedEntriesAreNeverRestored) {
  // An even and an odd number of entries: the records are checked two at
  // a time, the last one of an odd number alone.
  for (const std::size_t pairs : {30, 31}) {
    const std::string file = generatedDictionary(5, pairs);
    const IndexCacheKey key = indexCacheKey(file);
    auto built = loaded(file);
    const std::string cache = cacheOf(*built, key);
    const auto poolSize = static_cast<std::uint32_t>(built->dictionaryPool().size());
    const auto last = static_cast<std::size_t>(built->newest());
    ASSERT_EQ(last + 1, pairs);
    const struct {
      const char* name;
      std::size_t field;  // 0: a base, 4: a reading
      std::size_t entry;
      std::uint32_t offset;
    } cases[] = {
        {"a base at the pool's end", 0, 0, poolSize},
        {"a reading beyond the pool", 4, 7, poolSize + 100},
        {"a base at the top bit alone", 0, 12, 0x80000000u},
        {"the last base at the pool's end", 0, last, poolSize},
        {"the last reading at the largest offset", 4, last, UINT32_MAX},
    };
    for (const auto& c : cases) {
      std::string forged = cache;
      putNumber(forged, entriesAt(forged) + c.entry * RubyStore::kEntryRecordSize + c.field, c.offset);
      rehash(forged);
      std::optional<DictionaryCache> read = readDictionaryCache(forged, key);
      ASSERT_TRUE(read.has_value()) << c.name << ": the hash matches";
      RubyStore store;
      EXPECT_FALSE(restoreDictionary(store, *read)) << c.name << ", " << pairs << " pairs";
      EXPECT_EQ(store.newest(), -1) << c.name;
      EXPECT_EQ(store.pool().position(), 0u) << c.name;
      EXPECT_FALSE(store.dictionaryLast().has_value()) << c.name;
      loadDictionaryText(store, file);
      expectSameStore(store, *built, c.name);
    }
  }
  const std::string file = generatedDictionary(5, 30);
  const IndexCacheKey key = indexCacheKey(file);
  const std::string cache = cacheOf(*loaded(file), key);
  // An index of another shape forged so is turned down too, before an
  // area is taken for its slots.
  for (const std::uint32_t probes : {0u, static_cast<std::uint32_t>(slotCountOf(cache)) + 1}) {
    std::string forgedShape = cache;
    putNumber(forgedShape, kProbesAt, probes);
    rehash(forgedShape);
    testing::RecordingAreas areas;
    EXPECT_FALSE(readDictionaryCache(forgedShape, key, &areas).has_value()) << probes << " probes";
    EXPECT_TRUE(areas.asked.empty()) << probes << " probes";
  }
  // Nor into a store that holds anything already.
  std::optional<DictionaryCache> read = readDictionaryCache(cache, key);
  ASSERT_TRUE(read.has_value());
  RubyStore used;
  used.beginEntry();
  used.captureByte('a');
  used.endBase();
  used.endReading();
  used.keepEntry();
  EXPECT_FALSE(restoreDictionary(used, *read));
  EXPECT_EQ(used.newest(), 0);
}

TEST(DictionaryCache, StoreBuildsItsOwnWhenTheOfferedIndexHoldsOtherEntries) {
  const std::string file = generatedDictionary(5, 30);
  auto store = loaded(file);
  const Slots expected = slotsOf(loaded(file)->dictionaryIndex());
  store->offerDictionaryIndex(std::make_unique<DictionaryIndex>());
  EXPECT_TRUE(slotsOf(store->dictionaryIndex()) == expected);
  EXPECT_EQ(store->dictionaryIndex().newest(), 29);
}

// The key of a file read in blocks and put back is the key of its bytes,
// and the stream reads them all again; a pipe is left alone.
TEST(DictionaryFileKey, IsTheKeyOfTheBytesFromThePosition) {
  const std::string file = generatedDictionary(6, 20000);  // several blocks
  for (const std::size_t from : {std::size_t{0}, std::size_t{5}, file.size()}) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(file.data(), 1, file.size(), stream);
    std::fseek(stream, static_cast<long>(from), SEEK_SET);
    const std::optional<IndexCacheKey> key = dictionaryFileKey(stream);
    ASSERT_TRUE(key.has_value()) << from;
    EXPECT_EQ(*key, indexCacheKey(std::string_view(file).substr(from))) << from;
    RubyStore store;
    EXPECT_EQ(loadDictionary(store, stream), *key) << from << ": read again whole";
    std::fclose(stream);
  }
#if !defined(_WIN32)
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "a b\n", 4), 4);
  close(ends[1]);
  std::FILE* pipeStream = fdopen(ends[0], "rb");
  ASSERT_NE(pipeStream, nullptr);
  EXPECT_FALSE(dictionaryFileKey(pipeStream).has_value());
  RubyStore store;
  loadDictionary(store, pipeStream);
  EXPECT_EQ(store.newest(), 0) << "nothing was taken from the pipe";
  std::fclose(pipeStream);
#endif
  EXPECT_FALSE(dictionaryFileKey(nullptr).has_value());
}

// The index of a copy of `slots`, as a cache's are read.
std::unique_ptr<DictionaryIndex> fromSlots(const Slots& slots, const DictionaryIndex::Shape& shape) {
  auto area = zeroedArea<std::uint64_t>(slots.size(), nullptr);
  std::copy(slots.begin(), slots.end(), area.get());
  return DictionaryIndex::fromSlots(std::move(area), slots.size(), shape);
}

// The index's shape as a cache gives it beside the slots: only a shape
// whose look-ups end within the slots and whose entries stay within the
// newest is taken.
TEST(DictionaryIndexFromSlots, TakesOnlyShapesWhoseLookUpsEndWithinTheSlots) {
  const std::vector<std::string_view> bases = {"ab", "ac", "b", "abd", "bcdefghij", "bz"};
  const DictionaryIndex built(bases);
  const Slots good = slotsOf(built);
  const DictionaryIndex::Shape shape{built.newest(), built.rootSlot(), built.probes(), built.nodeCount()};
  const auto taken = fromSlots(good, shape);
  ASSERT_NE(taken, nullptr);
  expectSameIndex(*taken, built, "as built");
  for (const std::string_view base : bases) EXPECT_EQ(taken->newestWith(base), built.newestWith(base)) << base;
  // Slots left where they lie are the same index, read there.
  const auto over = DictionaryIndex::overSlots(good, shape);
  ASSERT_NE(over, nullptr);
  expectSameIndex(*over, built, "where they lie");
  EXPECT_EQ(over->slots().data(), good.data());
  EXPECT_TRUE(over->slotsElsewhere());
  EXPECT_FALSE(taken->slotsElsewhere());
  EXPECT_FALSE(built.slotsElsewhere());

  const struct {
    const char* name;
    std::size_t slots;
    std::function<void(DictionaryIndex::Shape&)> change;
  } cases[] = {
      {"no slots", 0, [](DictionaryIndex::Shape&) {}},
      {"slots not a power of two", good.size() - 1, [](DictionaryIndex::Shape&) {}},
      {"no probes", good.size(), [](DictionaryIndex::Shape& s) { s.probes = 0; }},
      {"more probes than slots", good.size(), [&](DictionaryIndex::Shape& s) { s.probes = good.size() + 1; }},
      {"no root", good.size(), [](DictionaryIndex::Shape& s) { s.nodes = 0; }},
      {"more nodes than slots", good.size(), [&](DictionaryIndex::Shape& s) { s.nodes = good.size() + 2; }},
      {"a newest entry below none", good.size(), [](DictionaryIndex::Shape& s) { s.newest = -2; }},
      {"a newest entry beyond any", good.size(),
       [](DictionaryIndex::Shape& s) { s.newest = DictionaryIndex::kMostEntries; }},
  };
  for (const auto& c : cases) {
    DictionaryIndex::Shape changed = shape;
    c.change(changed);
    Slots slots(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min(c.slots, good.size())));
    EXPECT_FALSE(DictionaryIndex::fits(slots.size(), changed)) << c.name;
    if (!slots.empty()) { EXPECT_EQ(fromSlots(slots, changed), nullptr) << c.name; }
    EXPECT_EQ(DictionaryIndex::overSlots(slots, changed), nullptr) << c.name << ", where they lie";
  }
}

// Slots taken from a cache forged to match its hash: every look-up still
// ends within the slots, a walk of any bytes ends with them, and no entry
// beyond the newest is given.
TEST(DictionaryIndexFromSlots, AnySlotsAreLookedUpWithinThemselves) {
  const std::vector<std::string_view> bases = {"ab", "ac", "b", "abd"};
  const DictionaryIndex built(bases);
  const Slots good = slotsOf(built);
  const DictionaryIndex::Shape shape{built.newest(), built.rootSlot(), built.probes(), built.nodeCount()};
  // Each slot as its own child by two zero bytes, the bytes the end of a
  // text reads, and by one; every slot in use; random words.
  std::mt19937_64 random(5);
  const struct {
    const char* name;
    std::function<std::uint64_t(std::size_t)> slot;
  } changes[] = {
      {"each node its own child by zero bytes",
       [](std::size_t at) {
         const auto node = static_cast<DictionaryIndex::Node>(at + 2);
         return base_slots::keyOf(node, 0, 0) | base_slots::kMarkBits | ~std::uint64_t{0} << base_slots::kHeldShift;
       }},
      {"each node its own half child",
       [](std::size_t at) {
         const auto node = static_cast<DictionaryIndex::Node>(at + 2);
         return base_slots::halfKeyOf(node, 0) | base_slots::kMarkBits;
       }},
      {"random words", [&](std::size_t) { return random() | 1; }},
  };
  for (const auto& c : changes) {
    Slots forged(good.size());
    for (std::size_t at = 0; at < forged.size(); ++at) forged[at] = c.slot(at);
    const auto index = fromSlots(forged, shape);
    ASSERT_NE(index, nullptr) << c.name;
    for (DictionaryIndex::Node node = DictionaryIndex::kRoot; node < forged.size() + 2; ++node) {
      for (int b = 0; b < 256; b += 17) {
        const auto byte = static_cast<std::uint8_t>(b);
        const DictionaryIndex::Step next = index->step(node, byte, 0);
        EXPECT_TRUE(next.node == DictionaryIndex::kNoNode || next.node - 2 < forged.size()) << c.name;
        EXPECT_LE(next.newest, shape.newest) << c.name;
        EXPECT_LE(index->newestAfter(node, byte), shape.newest) << c.name;
      }
    }
    EXPECT_LE(index->root().newest, shape.newest) << c.name;
    EXPECT_LE(index->newestWith(std::string(1000, '\0')), shape.newest) << c.name;
  }
}

TEST(ContentHash, PartsDoNotChangeItButTheirBytesDo) {
  std::mt19937 random(7);
  std::string bytes(3000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  ContentHash whole;
  whole.add(bytes);
  for (int round = 0; round < 50; ++round) {
    ContentHash parts;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length = std::min<std::size_t>(bytes.size() - at, random() % 700);
      parts.add(std::string_view(bytes).substr(at, length));
      at += length;
    }
    EXPECT_EQ(parts.value(), whole.value()) << round;
  }
  // Each way of stepping agrees with the reference for every length around
  // the stripes and the rounds, whole and in parts.
  for (std::size_t length = 0; length < 1200; length += (length < 70 ? 1 : 13)) {
    const std::string_view part = std::string_view(bytes).substr(0, length);
    ContentHash reference(ContentHash::Steps::oneWord);
    reference.add(part);
    for (const ContentHash::Steps steps : {ContentHash::Steps::widest, ContentHash::Steps::sixteenBytes}) {
      ContentHash hash(steps);
      hash.add(part.substr(0, length / 3));
      hash.add(part.substr(length / 3));
      EXPECT_EQ(hash.value(), reference.value()) << length << " bytes, steps " << static_cast<int>(steps);
    }
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{999}, std::size_t{2999}}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(indexCacheKey(changed), indexCacheKey(bytes)) << at;
  }
  // Moved parts: two stripes of a round, two rounds.
  const auto swapped = [&](std::size_t first, std::size_t second, std::size_t length) {
    std::string moved = bytes;
    std::swap_ranges(moved.begin() + static_cast<std::ptrdiff_t>(first),
                     moved.begin() + static_cast<std::ptrdiff_t>(first + length),
                     moved.begin() + static_cast<std::ptrdiff_t>(second));
    return indexCacheKey(moved).hash;
  };
  EXPECT_NE(swapped(0, 32, 32), indexCacheKey(bytes).hash) << "two stripes swapped";
  EXPECT_NE(swapped(0, 512, 512), indexCacheKey(bytes).hash) << "two rounds swapped";
  EXPECT_NE(swapped(0, 8, 8), indexCacheKey(bytes).hash) << "two words of a stripe swapped";
  EXPECT_NE(indexCacheKey(bytes + '\0').hash, indexCacheKey(bytes).hash) << "a zero byte more";
  EXPECT_NE(indexCacheKey("").hash, indexCacheKey(std::string(1, '\0')).hash);
}

}  // namespace
}  // namespace kanaro::store
