/*
 * Checks BaseHeads, which tells from the first two bytes (a pair) or the first four (a head)
 * whether an indexed base may begin there. Fixed bases go in through the constructor; learned ones
 * are pushed and popped like a stack. One test goes through small cases with known answers, the
 * other makes random pushes and pops and compares snapshots of the answers.
 */
#include "store/base_heads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::sj;

// The cast matters where char is signed: a byte such as 0x8A would otherwise be negative.
std::uint8_t byteAt(const std::string& s, std::size_t k) { return static_cast<std::uint8_t>(s[k]); }

// `bytes` must hold at least two bytes; mayBeginHead below needs four.
bool mayBeginPair(const BaseHeads& heads, const std::string& bytes) {
  return heads.mayBeginPair(byteAt(bytes, 0), byteAt(bytes, 1));
}
bool mayBeginHead(const BaseHeads& heads, const std::string& bytes) {
  return heads.mayBeginHead(BaseHeads::headOf(byteAt(bytes, 0), byteAt(bytes, 1), byteAt(bytes, 2), byteAt(bytes, 3)));
}

// Every bit of both kinds, as a snapshot to compare.
std::vector<bool> allBits(const BaseHeads& heads, const std::vector<std::string>& probes) {
  // The order is fixed, 65536 pairs and then one entry for each probe, so snapshots taken with the
  // same probes compare entry by entry.
  std::vector<bool> bits;
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      bits.push_back(heads.mayBeginPair(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1)));
    }
  }
  for (const std::string& probe : probes) bits.push_back(mayBeginHead(heads, probe));
  return bits;
}

TEST(BaseHeads, TellsTheHeadsOfFixedAndLearnedBases) {
  // Of these only "ab" and "abc" are long enough for a pair, and none reaches the four bytes of a
  // head; hence true and false for the probe "abcd".
  const std::vector<std::string_view> fixed = {"", "a", "ab", "abc"};
  const std::string kanji = sj("漢字");
  const std::vector<std::string_view> fixedKanji = {kanji};
  struct Case {
    const char* name;
    std::vector<std::string_view> fixed;
    std::vector<std::string> learned;
    std::string probe;  // four bytes
    bool pair;          // mayBeginPair of its first two
    bool head;          // mayBeginHead of all four
  };
  // A kanji takes two bytes here, so 漢字 is exactly one head and 漢 alone just a pair. The probe 漢文
  // shares the pair of 漢字 but not its head.
  const Case cases[] = {
      {"nothing indexed", {}, {}, sj("漢字"), false, false},
      {"a fixed base", fixedKanji, {}, sj("漢字"), true, true},
      {"a learned base", {}, {sj("漢字")}, sj("漢字"), true, true},
      {"a longer base has the head", {}, {sj("漢字本")}, sj("漢字"), true, true},
      {"a one-character base has no head", {}, {sj("漢")}, sj("漢字"), true, false},
      {"three bytes have no head", {}, {sj("漢") + "x"}, sj("漢") + "xy", true, false},
      {"one byte has no pair", {}, {"a"}, "abcd", false, false},
      {"short fixed bases", fixed, {}, "abcd", true, false},
      {"another second character", {}, {sj("漢字")}, sj("漢文"), true, false},
      {"another first character", fixedKanji, {}, sj("感字"), false, false},
  };
  for (const Case& c : cases) {
    BaseHeads heads(c.fixed);
    for (const std::string& base : c.learned) heads.push(base);
    EXPECT_EQ(mayBeginPair(heads, c.probe), c.pair) << c.name;
    EXPECT_EQ(mayBeginHead(heads, c.probe), c.head) << c.name;
  }
}

// Random bases pushed and popped as the ruby table does: every base indexed
// has its bits, and popping goes back to exactly the bits there were.
TEST(BaseHeads, PopsGiveBackExactlyTheBitsOfEarlierStates) {
  // The constant seed gives the same sequence on each run, so a failing step can be repeated.
  std::mt19937 random(7);
  const auto randomBase = [&] {
    // Few distinct bytes, so that bases share heads and bits.
    std::string base(1 + random() % 6, 'a');
    // Three byte values, 0x88 to 0x8A, leave only nine possible pairs.
    for (char& c : base) c = static_cast<char>(0x88 + random() % 3);
    return base;
  };
  std::vector<std::string> fixedBases;
  for (int i = 0; i < 20; ++i) fixedBases.push_back(randomBase());
  // The views point into the strings of fixedBases, so that vector must not change from here on.
  const std::vector<std::string_view> fixedViews(fixedBases.begin(), fixedBases.end());
  std::vector<std::string> probes;
  // The four bytes added make even a probe from a one-byte base long enough for a head.
  for (int i = 0; i < 200; ++i) probes.push_back(randomBase() + "\x88\x88\x88\x88");
  BaseHeads heads(fixedViews);
  std::vector<std::string> learned;
  // states[n] is the snapshot with n learned bases, so this list stays one longer than `learned`.
  std::vector<std::vector<bool>> states = {allBits(heads, probes)};
  for (int step = 0; step < 2000; ++step) {
    // About two steps in three push, so the stack tends to grow deep; an empty one must push, as
    // there is nothing to pop.
    if (learned.empty() || random() % 3 != 0) {
      learned.push_back(randomBase());
      heads.push(learned.back());
      states.push_back(allBits(heads, probes));
    } else {
      learned.pop_back();
      heads.pop();
      states.pop_back();
      // After pushing A, then B, and popping, the bits must equal those taken after A. A pop that
      // cleared bits still shared with A or a fixed base would fail here.
      ASSERT_EQ(allBits(heads, probes), states.back()) << "after step " << step;
    }
    ASSERT_EQ(heads.learned(), learned.size());
    for (const std::string& base : learned) {
      // Three more bytes bring even a one-byte base to four. The size checks below make sure that
      // the bytes asked about are all the base's own.
      const std::string padded = base + "\x88\x88\x88";
      if (base.size() >= 2) { ASSERT_TRUE(mayBeginPair(heads, padded)) << "step " << step; }
      if (base.size() >= 4) { ASSERT_TRUE(mayBeginHead(heads, padded)) << "step " << step; }
    }
    for (const std::string_view base : fixedViews) {
      // Repeated after each step, since popping learned bases must not take away the heads of
      // fixed ones.
      if (base.size() >= 4) { ASSERT_TRUE(mayBeginHead(heads, std::string(base))) << "step " << step; }
    }
  }
}

}  // namespace
}  // namespace kanaro::store
