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

using testing::sj;

// The node of `bytes`, walked from the root; kNoNode when the walk leaves
// the trie.
BaseIndex::Node nodeOf(const BaseIndex& index, const std::string& bytes) {
  BaseIndex::Node node = BaseIndex::kRoot;
  for (char c : bytes) {
    node = index.child(node, static_cast<std::uint8_t>(c));
    if (node == BaseIndex::kNoNode) break;
  }
  return node;
}

// The newest entry whose base is `bytes`; -1 when there is none.
std::int32_t newestWith(const BaseIndex& index, const std::string& bytes) {
  const BaseIndex::Node node = nodeOf(index, bytes);
  return node == BaseIndex::kNoNode ? -1 : index.newestAt(node);
}

TEST(BaseIndex, StartsWithTheRootAlone) {
  const BaseIndex index;
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.newestAt(BaseIndex::kRoot), -1);
  EXPECT_EQ(index.child(BaseIndex::kRoot, 0x8A), BaseIndex::kNoNode);
}

TEST(BaseIndex, EachNodeHoldsTheNewestEntryOfItsBase) {
  BaseIndex index;
  index.push(sj("漢字"));  // 0
  index.push(sj("漢"));    // 1
  index.push(sj("漢字"));  // 2
  index.push("");          // 3
  EXPECT_EQ(index.newest(), 3);
  EXPECT_EQ(newestWith(index, sj("漢字")), 2);
  EXPECT_EQ(newestWith(index, sj("漢")), 1);
  EXPECT_EQ(newestWith(index, ""), 3);
  // A prefix that no base ends at is a node without an entry.
  EXPECT_EQ(newestWith(index, sj("漢").substr(0, 1)), -1);
  EXPECT_EQ(nodeOf(index, sj("漢字本")), BaseIndex::kNoNode);
  // The root, 漢's two bytes and 字's two.
  EXPECT_EQ(index.nodeCount(), 5u);
}

TEST(BaseIndex, PopGivesBackTheOlderEntryAndTheNodesOfTheNewest) {
  BaseIndex index;
  index.push(sj("漢字"));
  index.push(sj("漢字語"));
  index.push(sj("漢字"));
  index.pop();
  EXPECT_EQ(newestWith(index, sj("漢字")), 0);
  EXPECT_EQ(newestWith(index, sj("漢字語")), 1);
  index.pop();
  EXPECT_EQ(nodeOf(index, sj("漢字語")), BaseIndex::kNoNode);
  EXPECT_EQ(index.nodeCount(), 5u);
  index.pop();
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.child(BaseIndex::kRoot, sj("漢")[0]), BaseIndex::kNoNode);
}

TEST(BaseIndex, PopAboveKeepsTheEntriesUpToTheIndex) {
  BaseIndex index;
  for (const char* base : {"a", "ab", "abc", "b"}) index.push(base);
  index.popAbove(1);
  EXPECT_EQ(index.newest(), 1);
  EXPECT_EQ(newestWith(index, "ab"), 1);
  EXPECT_EQ(nodeOf(index, "abc"), BaseIndex::kNoNode);
  EXPECT_EQ(nodeOf(index, "b"), BaseIndex::kNoNode);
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
  EXPECT_EQ(newestWith(index, "a"), 5);
  EXPECT_EQ(newestWith(index, "ab"), 6);
  index.popAbove(-1);  // pops its own entries only
  EXPECT_EQ(index.newest(), 4);
  EXPECT_EQ(index.nodeCount(), 1u);
}

// Random pushes and pops against a plain list of the bases: the slots grow
// several times and nodes are taken out of full probe runs, and every base
// of the list, and every base popped, must still be found as it should.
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
    for (const std::string& base : everSeen) {
      const auto it = newest.find(base);
      ASSERT_EQ(newestWith(index, base), it == newest.end() ? -1 : it->second) << "step " << step;
    }
  }
  index.popAbove(-1);
  EXPECT_EQ(index.nodeCount(), 1u);
}

}  // namespace
}  // namespace kanaro::store
