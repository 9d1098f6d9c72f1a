#include "store/dictionary_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/sjis.h"

namespace kanaro::store {
namespace {

using base_slots::stepTo;
using testing::sj;

DictionaryIndex indexOf(const std::vector<std::string>& bases) {
  const std::vector<std::string_view> views(bases.begin(), bases.end());
  return DictionaryIndex(views);
}

TEST(DictionaryIndex, EmptyHoldsTheRootAlone) {
  const DictionaryIndex index;
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.root().newest, -1);
  EXPECT_FALSE(index.root().halves);
  EXPECT_FALSE(index.root().full);
  EXPECT_EQ(index.step(DictionaryIndex::kRoot, 0x8A, 0xBF).node, DictionaryIndex::kNoNode);
  EXPECT_EQ(index.newestWith(""), -1);
}

TEST(DictionaryIndex, EachNodeHoldsTheNewestEntryOfItsBase) {
  const auto index = indexOf({sj("漢字"), sj("漢"), sj("漢字"), "", sj("本")});
  EXPECT_EQ(index.newest(), 4);
  EXPECT_EQ(index.newestWith(sj("漢字")), 2);
  EXPECT_EQ(index.newestWith(sj("漢")), 1);
  EXPECT_EQ(index.newestWith(""), 3);
  EXPECT_EQ(index.newestWith(sj("本")), 4);
  EXPECT_EQ(index.newestWith(sj("漢").substr(0, 1)), -1) << "a prefix no base ends at";
  EXPECT_EQ(stepTo(index, sj("漢字本")).node, DictionaryIndex::kNoNode);
  EXPECT_EQ(stepTo(index, sj("字")).node, DictionaryIndex::kNoNode);
  EXPECT_TRUE(stepTo(index, sj("漢")).full);
  EXPECT_FALSE(stepTo(index, sj("漢字")).full);
  // The root, 漢, 字 below it and 本.
  EXPECT_EQ(index.nodeCount(), 4u);
}

// Random bases of even and odd lengths, over an alphabet with bytes on
// both sides of 0x80 and the zero byte: every base and every prefix leads
// where a plain map says, and each node's marks tell which children it has.
TEST(DictionaryIndex, AgreesWithAMapOfTheBases) {
  std::mt19937 rng(11);
  std::string alphabet(1, '\0');
  for (int b = 1; b < 256; b += 7) alphabet += static_cast<char>(b);
  alphabet += "\x7F\x80\xFF";
  for (const std::size_t count : {1u, 9u, 300u, 5000u}) {
    std::vector<std::string> bases;
    std::map<std::string, std::int32_t> newest;
    // Each prefix of even length, and whether bases go on from it by one
    // byte or by more; the nodes are these and the bases of odd length.
    std::map<std::string, std::pair<bool, bool>> prefixes;
    std::set<std::string> oddBases;
    for (std::size_t i = 0; i < count; ++i) {
      std::string base;
      const int length = static_cast<int>(rng() % 12);
      // A narrow alphabet at times, so that equal bases and shared
      // prefixes are common.
      const std::size_t width = rng() % 2 ? alphabet.size() : 3;
      for (int k = 0; k < length; ++k) base += alphabet[rng() % width];
      newest[base] = static_cast<std::int32_t>(bases.size());
      for (std::size_t k = 0; k <= base.size(); k += 2) {
        auto& [halves, full] = prefixes[base.substr(0, k)];
        halves |= base.size() == k + 1;
        full |= base.size() >= k + 2;
      }
      if (base.size() % 2 == 1) oddBases.insert(base);
      bases.push_back(base);
    }
    const auto index = indexOf(bases);
    ASSERT_EQ(index.newest(), static_cast<std::int32_t>(count) - 1);
    EXPECT_EQ(index.nodeCount(), 1 + (prefixes.size() - 1) + oddBases.size());
    for (const auto& [prefix, children] : prefixes) {
      const auto it = newest.find(prefix);
      ASSERT_EQ(index.newestWith(prefix), it == newest.end() ? -1 : it->second) << count;
      const DictionaryIndex::Step at = stepTo(index, prefix);
      ASSERT_NE(at.node, DictionaryIndex::kNoNode) << count;
      EXPECT_EQ(at.halves, children.first) << count;
      EXPECT_EQ(at.full, children.second) << count;
      // One byte more: a base's odd end, or no base at all.
      for (const char b : alphabet) {
        const auto odd = newest.find(prefix + b);
        EXPECT_EQ(index.newestAfter(at.node, static_cast<std::uint8_t>(b)),
                  odd == newest.end() || !oddBases.count(prefix + b) ? -1 : odd->second)
            << count;
      }
    }
  }
}

// Equal bases keep their entry order, so the newest of them is what a node
// holds, and bases that differ only after a zero byte are apart.
TEST(DictionaryIndex, EqualBasesAndZeroBytes) {
  const auto index = indexOf({"abcdefgh2", "abcdefgh1", "abcdefgh", "abcdefgh2", "abcdefgh10", "abcdefgh1", "abc",
                              std::string("abc\0", 4), "abc"});
  EXPECT_EQ(index.newestWith("abcdefgh2"), 3);
  EXPECT_EQ(index.newestWith("abcdefgh1"), 5);
  EXPECT_EQ(index.newestWith("abcdefgh10"), 4);
  EXPECT_EQ(index.newestWith("abcdefgh"), 2);
  EXPECT_EQ(index.newestWith("abc"), 8);
  EXPECT_EQ(index.newestWith(std::string("abc\0", 4)), 7);
  EXPECT_EQ(index.newestWith("abcd"), -1);
}

// A base as long as a dictionary line may be: building and walking it takes
// no stack that grows with its length.
TEST(DictionaryIndex, TakesAVeryLongBase) {
  const std::string longBase(2'000'000, 'a');
  const auto index = indexOf({longBase, "ab"});
  EXPECT_EQ(index.nodeCount(), longBase.size() / 2 + 2);
  EXPECT_EQ(index.newestWith(longBase), 0);
  EXPECT_EQ(index.newestWith("ab"), 1);
}

}  // namespace
}  // namespace kanaro::store
