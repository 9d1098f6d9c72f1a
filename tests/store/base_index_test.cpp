#include "store/base_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/sjis.h"

namespace kanaro::store {
namespace {

using base_slots::stepTo;
using testing::sj;

TEST(BaseIndex, StartsWithTheRootAlone) {
  const BaseIndex index;
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.root().newest, -1);
  EXPECT_FALSE(index.root().halves);
  EXPECT_FALSE(index.root().full);
  EXPECT_EQ(index.step(BaseIndex::kRoot, 0x8A, 0xBF).node, BaseIndex::kNoNode);
}

TEST(BaseIndex, EachNodeHoldsTheNewestEntryOfItsBase) {
  BaseIndex index;
  index.push(sj("漢字"));  // 0
  index.push(sj("漢"));    // 1
  index.push(sj("漢字"));  // 2
  index.push("");          // 3
  EXPECT_EQ(index.newest(), 3);
  EXPECT_EQ(index.newestWith(sj("漢字")), 2);
  EXPECT_EQ(index.newestWith(sj("漢")), 1);
  EXPECT_EQ(index.newestWith(""), 3);
  EXPECT_EQ(index.root().newest, 3);
  // Bytes that no base ends with, and bytes that no base begins with.
  EXPECT_EQ(index.newestWith(sj("漢").substr(0, 1)), -1);
  EXPECT_EQ(index.newestWith(sj("漢字本")), -1);
  // The root, 漢 and 字.
  EXPECT_EQ(index.nodeCount(), 3u);
}

// A base of odd length ends at a half node: its parent is marked, so that a
// walk asks for the half node only there.
TEST(BaseIndex, BasesOfOddLengthEndAtHalfNodes) {
  BaseIndex index;
  index.push("abc");  // 0
  index.push("a");    // 1
  index.push("ab");   // 2
  EXPECT_EQ(index.newestWith("abc"), 0);
  EXPECT_EQ(index.newestWith("a"), 1);
  EXPECT_EQ(index.newestWith("ab"), 2);
  EXPECT_EQ(index.newestWith("abcd"), -1);
  EXPECT_TRUE(index.root().halves);
  EXPECT_EQ(index.newestAfter(BaseIndex::kRoot, 'a'), 1);
  EXPECT_EQ(index.newestAfter(BaseIndex::kRoot, 'b'), -1);
  const BaseIndex::Step ab = index.step(BaseIndex::kRoot, 'a', 'b');
  EXPECT_EQ(ab.newest, 2);
  EXPECT_TRUE(ab.halves);
  EXPECT_FALSE(ab.full) << "no base goes on past abc";
  EXPECT_TRUE(index.root().full);
  EXPECT_EQ(index.newestAfter(ab.node, 'c'), 0);
  // The root, ab, the half nodes a and abc.
  EXPECT_EQ(index.nodeCount(), 4u);
  index.pop();
  index.pop();
  EXPECT_FALSE(index.root().halves) << "the half node a went with its entry";
  EXPECT_TRUE(index.step(BaseIndex::kRoot, 'a', 'b').halves);
  index.pop();
  EXPECT_EQ(index.step(BaseIndex::kRoot, 'a', 'b').node, BaseIndex::kNoNode);
  EXPECT_FALSE(index.root().full);
  EXPECT_EQ(index.nodeCount(), 1u);
}

TEST(BaseIndex, PopGivesBackTheOlderEntryAndTheNodesOfTheNewest) {
  BaseIndex index;
  index.push(sj("漢字"));
  index.push(sj("漢字語"));
  index.push(sj("漢字"));
  index.pop();
  EXPECT_EQ(index.newestWith(sj("漢字")), 0);
  EXPECT_EQ(index.newestWith(sj("漢字語")), 1);
  index.pop();
  EXPECT_EQ(index.newestWith(sj("漢字語")), -1);
  EXPECT_EQ(index.nodeCount(), 3u);
  index.pop();
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.step(BaseIndex::kRoot, sj("漢")[0], sj("漢")[1]).node, BaseIndex::kNoNode);
}

TEST(BaseIndex, PopAboveKeepsTheEntriesUpToTheIndex) {
  BaseIndex index;
  for (const char* base : {"a", "ab", "abc", "b"}) index.push(base);
  index.popAbove(1);
  EXPECT_EQ(index.newest(), 1);
  EXPECT_EQ(index.newestWith("ab"), 1);
  EXPECT_EQ(index.newestWith("abc"), -1);
  EXPECT_EQ(index.newestWith("b"), -1);
  // The root, the half node a and ab.
  EXPECT_EQ(index.nodeCount(), 3u);
  index.popAbove(5);
  EXPECT_EQ(index.newest(), 1);
  index.popAbove(-1);
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
}

// Entries numbered on from those of another index.
TEST(BaseIndex, NumbersEntriesFromTheFirstGiven) {
  BaseIndex index(5);
  EXPECT_EQ(index.newest(), 4);
  index.push("a");
  index.push("ab");
  EXPECT_EQ(index.newest(), 6);
  EXPECT_EQ(index.newestWith("a"), 5);
  EXPECT_EQ(index.newestWith("ab"), 6);
  index.popAbove(-1);  // pops its own entries only
  EXPECT_EQ(index.newest(), 4);
  EXPECT_EQ(index.nodeCount(), 1u);
}

// Random pushes and pops against a plain list of the bases, of odd and even
// lengths: the slots grow several times and nodes are taken out of full
// probe runs, and every base of the list, and every base popped, must still
// be found as it should.
TEST(BaseIndex, StaysRightThroughGrowthAndPops) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab\x8A\xBF\x01\xFF";
  std::vector<std::string> bases;  // entry i has bases[i]
  std::set<std::string> everSeen;
  BaseIndex index;
  for (int step = 0; step < 20000; ++step) {
    if (bases.empty() || rng() % 3 != 0) {
      std::string base;
      const int length = static_cast<int>(rng() % 9);
      for (int i = 0; i < length; ++i) base += alphabet[rng() % alphabet.size()];
      index.push(base);
      bases.push_back(base);
      everSeen.insert(base);
    } else {
      const int count = 1 + static_cast<int>(rng() % 40);
      index.popAbove(std::max(-1, static_cast<int>(bases.size()) - 1 - count));
      bases.resize(static_cast<std::size_t>(index.newest() + 1));
    }
    if (step % 500 != 0) continue;
    ASSERT_EQ(index.newest(), static_cast<std::int32_t>(bases.size()) - 1);
    std::map<std::string, std::int32_t> newest;
    for (std::size_t i = 0; i < bases.size(); ++i) newest[bases[i]] = static_cast<std::int32_t>(i);
    // The even prefixes that live bases continue by one byte, and by two.
    std::set<std::string> withHalves;
    std::set<std::string> withFull;
    for (const std::string& base : bases) {
      if (base.size() % 2 == 1) withHalves.insert(base.substr(0, base.size() - 1));
      for (std::size_t k = 0; k + 2 <= base.size(); k += 2) withFull.insert(base.substr(0, k));
    }
    for (const std::string& base : everSeen) {
      const auto it = newest.find(base);
      ASSERT_EQ(index.newestWith(base), it == newest.end() ? -1 : it->second) << "step " << step;
      const std::string prefix = base.substr(0, base.size() - base.size() % 2);
      const BaseIndex::Step at = stepTo(index, prefix);
      ASSERT_EQ(at.full, withFull.count(prefix) == 1) << "step " << step;
      ASSERT_EQ(at.halves, withHalves.count(prefix) == 1) << "step " << step;
    }
  }
  index.popAbove(-1);
  EXPECT_EQ(index.nodeCount(), 1u);
}

}  // namespace
}  // namespace kanaro::store
