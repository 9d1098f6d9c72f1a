#include "store/dictionary_index.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::sj;

// Walks `bytes` from the root with child(), and again with childAt(), and
// requires both walks to agree; kNoNode when they leave the trie.
DictionaryIndex::Node nodeOf(const DictionaryIndex& index, const std::string& bytes) {
  DictionaryIndex::Node node = DictionaryIndex::kRoot;
  DictionaryIndex::Node direct = DictionaryIndex::kRoot;
  for (std::size_t depth = 0; depth < bytes.size(); ++depth) {
    const auto b = static_cast<std::uint8_t>(bytes[depth]);
    node = index.child(node, b);
    direct = index.childAt(direct, depth, static_cast<std::uint8_t>(bytes[0]), b);
    EXPECT_EQ(node, direct) << "depth " << depth;
    if (node == DictionaryIndex::kNoNode) break;
  }
  return node;
}

std::int32_t newestWith(const DictionaryIndex& index, const std::string& bytes) {
  const DictionaryIndex::Node node = nodeOf(index, bytes);
  return node == DictionaryIndex::kNoNode ? -1 : index.newestAt(node);
}

DictionaryIndex indexOf(const std::vector<std::string>& bases) {
  const std::vector<std::string_view> views(bases.begin(), bases.end());
  return DictionaryIndex(views);
}

TEST(DictionaryIndex, EmptyHoldsTheRootAlone) {
  const DictionaryIndex index;
  EXPECT_EQ(index.newest(), -1);
  EXPECT_EQ(index.nodeCount(), 1u);
  EXPECT_EQ(index.newestAt(DictionaryIndex::kRoot), -1);
  EXPECT_EQ(index.child(DictionaryIndex::kRoot, 0x8A), DictionaryIndex::kNoNode);
  EXPECT_EQ(index.childAt(DictionaryIndex::kRoot, 0, 0x8A, 0x8A), DictionaryIndex::kNoNode);
}

TEST(DictionaryIndex, EachNodeHoldsTheNewestEntryOfItsBase) {
  const auto index = indexOf({sj("漢字"), sj("漢"), sj("漢字"), "", sj("本")});
  EXPECT_EQ(index.newest(), 4);
  EXPECT_EQ(newestWith(index, sj("漢字")), 2);
  EXPECT_EQ(newestWith(index, sj("漢")), 1);
  EXPECT_EQ(newestWith(index, ""), 3);
  EXPECT_EQ(newestWith(index, sj("本")), 4);
  EXPECT_EQ(newestWith(index, sj("漢").substr(0, 1)), -1) << "a prefix no base ends at";
  EXPECT_EQ(nodeOf(index, sj("漢字本")), DictionaryIndex::kNoNode);
  EXPECT_EQ(nodeOf(index, sj("字")), DictionaryIndex::kNoNode);
  // The root, 漢's two bytes, 字's two and 本's two.
  EXPECT_EQ(index.nodeCount(), 7u);
}

// Random bases, some longer than eight bytes, over an alphabet wide enough that some nodes have more
// children than are searched one by one, with bytes on both sides of 0x80:
// every base and every prefix leads where a plain map says.
TEST(DictionaryIndex, AgreesWithAMapOfTheBases) {
  std::mt19937 rng(11);
  std::string alphabet;
  for (int b = 1; b < 256; b += 7) alphabet += static_cast<char>(b);
  alphabet += "\x7F\x80\xFF";
  for (const std::size_t count : {1u, 9u, 300u, 5000u}) {
    std::vector<std::string> bases;
    std::map<std::string, std::int32_t> newest;
    // Each prefix of a base, with the bytes that bases continue it with.
    std::map<std::string, std::bitset<256>> prefixes;
    for (std::size_t i = 0; i < count; ++i) {
      std::string base;
      const int length = static_cast<int>(rng() % 12);
      // A narrow alphabet at times, so that equal bases and shared
      // prefixes are common.
      const std::size_t width = rng() % 2 ? alphabet.size() : 3;
      for (int k = 0; k < length; ++k) base += alphabet[rng() % width];
      newest[base] = static_cast<std::int32_t>(bases.size());
      for (std::size_t k = 0; k <= base.size(); ++k) {
        auto& continuations = prefixes[base.substr(0, k)];
        if (k < base.size()) continuations.set(static_cast<std::uint8_t>(base[k]));
      }
      bases.push_back(base);
    }
    const auto index = indexOf(bases);
    ASSERT_EQ(index.newest(), static_cast<std::int32_t>(count) - 1);
    EXPECT_EQ(index.nodeCount(), prefixes.size());
    for (const auto& [prefix, continuations] : prefixes) {
      const auto it = newest.find(prefix);
      ASSERT_EQ(newestWith(index, prefix), it == newest.end() ? -1 : it->second) << count;
      // From the prefix's node, exactly the bytes that some base continues
      // it with lead on, by either lookup.
      const DictionaryIndex::Node node = nodeOf(index, prefix);
      const auto first = static_cast<std::uint8_t>(prefix.empty() ? 0 : prefix[0]);
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const bool continues = continuations.test(byte);
        const DictionaryIndex::Node next = index.child(node, byte);
        ASSERT_EQ(next != DictionaryIndex::kNoNode, continues) << count << " " << b;
        ASSERT_EQ(index.childAt(node, prefix.size(), first, byte), next);
      }
    }
  }
}

// Bases whose first eight bytes are the same sort by the rest, and equal
// ones keep their entry order, so the newest of them is what a node holds.
TEST(DictionaryIndex, BasesAlikeInTheirFirstEightBytes) {
  const auto index = indexOf({"abcdefgh2", "abcdefgh1", "abcdefgh", "abcdefgh2", "abcdefgh10", "abcdefgh1", "abc",
                              std::string("abc\0", 4), "abc"});
  EXPECT_EQ(newestWith(index, "abcdefgh2"), 3);
  EXPECT_EQ(newestWith(index, "abcdefgh1"), 5);
  EXPECT_EQ(newestWith(index, "abcdefgh10"), 4);
  EXPECT_EQ(newestWith(index, "abcdefgh"), 2);
  EXPECT_EQ(newestWith(index, "abc"), 8);
  EXPECT_EQ(newestWith(index, std::string("abc\0", 4)), 7);
  // The root, "abcdefgh", its 1 and 2, the 0 of "10", and the zero byte.
  EXPECT_EQ(index.nodeCount(), 1u + 8u + 2u + 1u + 1u);
}

// A base as long as a dictionary line may be: building and walking it takes
// no stack that grows with its length.
TEST(DictionaryIndex, TakesAVeryLongBase) {
  const std::string longBase(2'000'000, 'a');
  const auto index = indexOf({longBase, "ab"});
  EXPECT_EQ(index.nodeCount(), longBase.size() + 2);
  EXPECT_EQ(newestWith(index, longBase), 0);
  EXPECT_EQ(newestWith(index, "ab"), 1);
}

}  // namespace
}  // namespace kanaro::store
