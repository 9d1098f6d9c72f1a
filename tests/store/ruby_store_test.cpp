#include "store/ruby_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/areas.h"
#include "support/entries.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::RecordingAreas;
using testing::sj;

std::unique_ptr<RubyStore> emptyStore() { return std::make_unique<RubyStore>(); }

using testing::learn;

// Builds one entry and gives it up, as a ruby that is not learned.
void learnAndDrop(RubyStore& s, const std::string& base, const std::string& reading) {
  testing::buildEntry(s, base, reading);
  s.dropLastEntry();
}

// A store whose first `count` entries came from a dictionary.
std::unique_ptr<RubyStore> storeWithDictionary(int count) {
  auto s = emptyStore();
  for (int i = 0; i < count; ++i) learn(*s, "d" + std::to_string(i), "r");
  s->endDictionary();
  return s;
}

TEST(RubyStore, TakesItsAreasFromTheSourceGiven) {
  for (const bool gives : {true, false}) {
    RecordingAreas areas(gives);
    {
      auto s = std::make_unique<RubyStore>(&areas);
      learn(*s, sj("漢字"), sj("かんじ"));
      learn(*s, sj("東京"), sj("とうきょう"));
      EXPECT_EQ(s->base(1), sj("東京")) << gives;
      EXPECT_EQ(s->reading(0), sj("かんじ")) << gives;
      ASSERT_EQ(areas.asked.size(), 2u) << gives;
      EXPECT_TRUE(areas.released.empty()) << gives;
    }
    // Given back in the opposite order.
    const std::vector<std::size_t> back(areas.asked.rbegin(), areas.asked.rend());
    EXPECT_EQ(areas.released, gives ? back : std::vector<std::size_t>{}) << gives;
  }
}

TEST(RubyStore, StartsEmpty) {
  auto s = emptyStore();
  EXPECT_EQ(s->newest(), -1);
  EXPECT_EQ(s->searchFloor(), 0);
  EXPECT_FALSE(s->dictionaryLast().has_value());
  EXPECT_EQ(s->pool().position(), 0u);
  EXPECT_FALSE(s->overflowed());
}

TEST(RubyStore, LearnsPairsInOrder) {
  auto s = emptyStore();
  learn(*s, sj("漢字"), sj("かんじ"));
  learn(*s, sj("本"), sj("ほん"));
  EXPECT_EQ(testing::pairsOf(*s), (testing::Pairs{{sj("漢字"), sj("かんじ")}, {sj("本"), sj("ほん")}}));
  // The reading's bytes follow the zero byte that ends the base.
  EXPECT_EQ(s->entry(0).reading, s->entry(0).base + 5);
}

TEST(RubyStore, DropAfterLearnRestoresTheStateExactly) {
  auto s = emptyStore();
  learn(*s, "a", "b");
  const auto position = s->pool().position();
  learnAndDrop(*s, sj("漢字"), sj("かんじ"));
  EXPECT_EQ(s->newest(), 0);
  EXPECT_EQ(s->pool().position(), position);
  EXPECT_FALSE(s->building());
}

TEST(RubyStore, ExtendReadingAppendsToTheReading) {
  auto s = emptyStore();
  s->beginEntry();
  s->captureByte('b');
  s->endBase();
  s->captureByte('r');
  s->endReading();
  s->extendReading("(b)");
  EXPECT_EQ(s->currentReading(), "r(b)");
  s->keepEntry();
  EXPECT_EQ(s->reading(0), "r(b)");
  EXPECT_EQ(s->pool().position(), 7u);  // "b\0r(b)\0"
}

// The lengths of an entry's text are kept once asked for: the text of the
// entry being built must still grow, and a slot built again must not give
// the lengths of the entry it held before.
TEST(RubyStore, TextOfAnEntryFollowsItsBuildAndTheSlotsReuse) {
  auto s = storeWithDictionary(1);
  learn(*s, sj("本"), sj("ほん"));
  EXPECT_EQ(s->reading(1), sj("ほん"));
  s->beginEntry();
  for (const char b : sj("漢")) s->captureByte(static_cast<std::uint8_t>(b));
  s->endBase();
  EXPECT_EQ(s->base(2), sj("漢")) << "the entry being built holds what it has so far";
  EXPECT_EQ(s->reading(2), "");
  for (const char b : sj("かん")) s->captureByte(static_cast<std::uint8_t>(b));
  s->endReading();
  s->extendReading("x");
  EXPECT_EQ(s->reading(2), sj("かん") + "x");
  s->keepEntry();
  EXPECT_EQ(s->base(2), sj("漢"));
  EXPECT_EQ(s->reading(2), sj("かん") + "x");
  EXPECT_EQ(s->reading(2), sj("かん") + "x") << "asked again, from the kept length";
  // The reset gives slots 1 and 2 back; they are built again.
  s->forgetLearned();
  learnAndDrop(*s, "a", "b");
  learn(*s, "longer", "reading");
  learn(*s, "c", "");
  EXPECT_EQ(testing::pairsOf(*s), (testing::Pairs{{"d0", "r"}, {"longer", "reading"}, {"c", ""}}));
  EXPECT_EQ(s->base(1), "longer");
  EXPECT_EQ(s->reading(2), "");
}

TEST(RubyStore, ForgetWithoutDictionaryRaisesTheSearchFloor) {
  auto s = emptyStore();
  learn(*s, "a", "1");
  learn(*s, "b", "2");
  s->forgetLearned();
  EXPECT_EQ(s->searchFloor(), 2);
  s->forgetLearned();
  EXPECT_EQ(s->searchFloor(), 2);
  learn(*s, "c", "3");
  EXPECT_EQ(s->newest(), 2);
  // Forgotten entries stay for the list file.
  EXPECT_EQ(testing::pairsOf(*s).size(), 3u);
}

TEST(RubyStore, ForgetAfterDictionaryGivesBackWhatWasLearned) {
  const struct {
    int dictionaryEntries;
    std::int32_t newestAfter;
  } cases[] = {{0, -1}, {1, 0}, {3, 2}};
  for (const auto& c : cases) {
    auto s = storeWithDictionary(c.dictionaryEntries);
    const auto dictionaryEnd = s->pool().position();
    for (int i = 0; i < 5; ++i) learn(*s, "t", "x");
    s->forgetLearned();
    EXPECT_EQ(s->newest(), c.newestAfter) << c.dictionaryEntries;
    EXPECT_EQ(s->searchFloor(), 0);
    EXPECT_EQ(s->pool().position(), dictionaryEnd);
    learn(*s, "n", "y");
    EXPECT_EQ(s->newest(), c.newestAfter + 1);
    EXPECT_EQ(s->entry(s->newest()).base, dictionaryEnd) << "right behind the last dictionary line";
    if (c.dictionaryEntries > 0) {
      EXPECT_EQ(s->base(0), "d0");
      EXPECT_EQ(s->reading(c.newestAfter), "r");
    }
  }
}

// Fills the table up to and including its last slot.
std::unique_ptr<RubyStore> fullStore() {
  auto s = emptyStore();
  for (int i = 0; i <= RubyStore::kLastSlot; ++i) learn(*s, "b", "r");
  return s;
}

TEST(RubyStore, FullTableKeepsItsLastEntryWhenANewOneIsDropped) {
  auto s = fullStore();
  learn(*s, "last", "kept");
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot);
  learnAndDrop(*s, "gone", "x");
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot);
  EXPECT_EQ(s->base(RubyStore::kLastSlot), "last");
  EXPECT_EQ(s->reading(RubyStore::kLastSlot), "kept");
  EXPECT_TRUE(s->overflowed());
}

TEST(RubyStore, FullTableReplacesItsLastSlotWithAKeptEntry) {
  auto s = fullStore();
  EXPECT_TRUE(s->overflowed()) << "the table is full";
  learn(*s, "new", "one");
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot);
  EXPECT_EQ(s->base(RubyStore::kLastSlot), "new");
  EXPECT_EQ(s->base(RubyStore::kLastSlot - 1), "b");
}

TEST(RubyStore, ForgetAfterAFullDictionaryWhoseLastSlotWasReplaced) {
  auto s = emptyStore();
  for (int i = 0; i <= RubyStore::kLastSlot; ++i) learn(*s, "d", "r");
  s->endDictionary();
  s->forgetLearned();
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot) << "nothing replaced yet";
  learn(*s, "t", "x");
  s->forgetLearned();
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot - 1);
  learn(*s, "u", "y");
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot);
  EXPECT_EQ(s->base(RubyStore::kLastSlot), "u");
}

TEST(RubyStore, EntryThatBeginsAtTheLimitIsNeverKept) {
  auto s = emptyStore();
  learn(*s, "a", "b");
  s->pool().setPosition(StringPool::kLimit);
  learn(*s, "c", "d");
  EXPECT_EQ(s->newest(), 0);
  EXPECT_EQ(s->reading(0), "b") << "no text of another entry is overwritten";
  EXPECT_TRUE(s->overflowed());
}

TEST(RubyStore, EntryThatRunsIntoTheMarginIsKept) {
  auto s = emptyStore();
  s->pool().setPosition(StringPool::kLimit - 1);
  learn(*s, std::string(300, 'x'), "r");
  EXPECT_EQ(s->newest(), 0);
  EXPECT_EQ(s->base(0), std::string(300, 'x'));
  EXPECT_TRUE(s->overflowed()) << "the position has passed the limit";
}

TEST(RubyStore, BytesBeyondTheStorageAreDroppedAndTheEntryIsNotKept) {
  auto s = emptyStore();
  s->pool().setPosition(StringPool::kStorage - 4);
  s->beginEntry();
  for (int i = 0; i < 10; ++i) s->captureByte('x');
  s->endBase();
  EXPECT_EQ(s->currentBase(), "xxxx") << "reading stops at the end of the storage";
  s->captureByte('r');
  s->endReading();
  s->keepEntry();
  EXPECT_EQ(s->newest(), -1);
  EXPECT_TRUE(s->pool().droppedBytes());
  EXPECT_TRUE(s->overflowed());
}

TEST(RubyStore, BytesCapturedAsABlockAreStoredAsOneByOne) {
  // Where the storage ends before, inside and right after the block.
  for (const std::size_t left : {std::size_t{20}, std::size_t{4}, std::size_t{0}}) {
    StringPool byByte;
    StringPool asBlock;
    byByte.setPosition(StringPool::kStorage - left);
    asBlock.setPosition(StringPool::kStorage - left);
    const std::string bytes = sj("漢字かな") + "abc";
    for (const char b : bytes) byByte.captureByte(static_cast<std::uint8_t>(b));
    asBlock.captureBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    asBlock.captureBytes(nullptr, 0);
    EXPECT_EQ(asBlock.position(), byByte.position()) << left;
    EXPECT_EQ(asBlock.droppedBytes(), byByte.droppedBytes()) << left;
    EXPECT_EQ(asBlock.droppedBytes(), left < bytes.size()) << left;
    for (std::size_t i = 0; i < std::min(left, bytes.size()); ++i) {
      EXPECT_EQ(asBlock.byteAt(StringPool::kStorage - left + i), static_cast<std::uint8_t>(bytes[i])) << left;
    }
  }
}

TEST(RubyStore, OverflowIsReportedOnceAnEntryBeganWhileTheTableWasFull) {
  auto s = emptyStore();
  for (int i = 0; i <= RubyStore::kLastSlot; ++i) learn(*s, "b", "r");
  s->endDictionary();
  learn(*s, "t", "x");  // replaces the last slot
  s->forgetLearned();   // the table is no longer full
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot - 1);
  EXPECT_TRUE(s->overflowed()) << "a pair was lost";
}

// The newest entry with `base` in the store's index: the learned part's
// when it holds one, the dictionary part's otherwise; -1 when neither does.
std::int32_t indexedNewest(const RubyStore& s, const std::string& base) {
  const std::int32_t newest = s.baseIndex().newestWith(base);
  return newest >= 0 ? newest : s.dictionaryIndex().newestWith(base);
}

// The index holds exactly the kept entries 0 to newest: each base leads to
// the newest entry with that base, and the learned part numbers its entries
// on from the dictionary part's.
void expectIndexInStep(const RubyStore& s) {
  const std::int32_t lastKept = s.building() && s.newest() >= 0 ? s.newest() - 1 : s.newest();
  ASSERT_EQ(s.baseIndex().newest(), lastKept);
  ASSERT_LE(s.dictionaryIndex().newest(), lastKept);
  std::map<std::string, std::int32_t> newest;
  for (std::int32_t i = 0; i <= lastKept; ++i) newest[std::string(s.base(i))] = i;
  for (const auto& [base, entry] : newest) EXPECT_EQ(indexedNewest(s, base), entry) << base;
}

TEST(RubyStoreIndex, FollowsLearnDropAndForgetWithoutDictionary) {
  auto s = emptyStore();
  expectIndexInStep(*s);
  learn(*s, "ab", "1");
  learn(*s, "abc", "2");
  expectIndexInStep(*s);
  learnAndDrop(*s, "abcd", "3");
  expectIndexInStep(*s);
  // The root, ab and the half node abc.
  EXPECT_EQ(s->baseIndex().nodeCount(), 3u) << "no node is left for the dropped base";
  s->forgetLearned();  // the entries stay; the search floor rises
  learn(*s, "ab", "4");
  expectIndexInStep(*s);
}

TEST(RubyStoreIndex, FollowsForgetAfterDictionary) {
  auto s = storeWithDictionary(3);
  expectIndexInStep(*s);
  const auto nodes = s->baseIndex().nodeCount();
  learn(*s, "d1", "again");
  learn(*s, "learned", "x");
  s->forgetLearned();
  expectIndexInStep(*s);
  EXPECT_EQ(s->baseIndex().nodeCount(), nodes);
  // The next entry's text takes the pool bytes of the forgotten ones.
  learn(*s, "lea", "y");
  expectIndexInStep(*s);
}

TEST(RubyStoreIndex, BuiltLateFromTheKeptEntries) {
  auto s = emptyStore();
  learn(*s, "a", "1");
  learn(*s, "b", "2");
  testing::buildEntry(*s, "c", "3");
  expectIndexInStep(*s);  // built now, while "c" is being built
  s->keepEntry();
  expectIndexInStep(*s);
  EXPECT_EQ(s->baseIndex().newest(), 2);
}

TEST(RubyStoreIndex, FollowsTheFullTable) {
  auto s = emptyStore();
  for (int i = 0; i <= RubyStore::kLastSlot; ++i) learn(*s, "d" + std::to_string(i % 1000), "r");
  s->endDictionary();
  expectIndexInStep(*s);
  learnAndDrop(*s, "gone", "x");  // built in the scratch slot, then given up
  expectIndexInStep(*s);
  learn(*s, "t", "x");  // replaces the last slot
  expectIndexInStep(*s);
  EXPECT_EQ(s->base(RubyStore::kLastSlot), "t");
  EXPECT_EQ(s->reading(RubyStore::kLastSlot), "x");
  learn(*s, "d5", "y");  // and again, with a base that older entries share
  expectIndexInStep(*s);
  s->forgetLearned();  // the last slot's text is given back
  EXPECT_EQ(s->newest(), RubyStore::kLastSlot - 1);
  expectIndexInStep(*s);
  learn(*s, "u", "z");
  expectIndexInStep(*s);
}

// Which part of the index holds an entry: the dictionary part takes the
// dictionary's entries that stay for the whole run, and nothing else.
TEST(RubyStoreIndex, DictionaryPartHoldsTheEntriesThatStay) {
  const struct {
    const char* name;
    int dictionaryLines;  // -1: no dictionary
    bool builtFirst;      // index built before anything was learned
    std::int32_t dictionaryPartNewest;
  } cases[] = {
      {"no dictionary", -1, false, -1},
      {"dictionary", 3, false, 2},
      {"empty dictionary", 0, false, -1},
      {"index built before the dictionary", 3, true, -1},
      // The dictionary's last slot may be replaced by an entry of the text.
      {"dictionary up to the last slot", RubyStore::kLastSlot + 1, false, RubyStore::kLastSlot - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = emptyStore();
    if (c.builtFirst) s->baseIndex();
    for (int i = 0; i < c.dictionaryLines; ++i) learn(*s, "d" + std::to_string(i % 1000), "r");
    if (c.dictionaryLines >= 0) s->endDictionary();
    learn(*s, "t", "x");
    EXPECT_EQ(s->dictionaryIndex().newest(), c.dictionaryPartNewest);
    expectIndexInStep(*s);
    s->forgetLearned();
    expectIndexInStep(*s);
  }
}

TEST(RubyStoreIndex, NeverHoldsAnEntryThatOverflowedThePool) {
  auto s = emptyStore();
  learn(*s, "a", "b");
  expectIndexInStep(*s);
  s->pool().setPosition(StringPool::kLimit);
  learn(*s, "c", "d");
  expectIndexInStep(*s);
  s->pool().setPosition(StringPool::kStorage - 2);
  learn(*s, "xyz", "r");
  expectIndexInStep(*s);
  EXPECT_EQ(s->baseIndex().nodeCount(), 2u);
}

}  // namespace
}  // namespace kanaro::store
