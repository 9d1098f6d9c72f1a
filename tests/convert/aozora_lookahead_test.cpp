#include "convert/aozora_lookahead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/sjis.h"

namespace kanaro::convert {
namespace {

// The walk without memory: character by character from `from` to the first
// position where `stop` holds, or the end of the text.
template <class Stop>
Pos freshWalk(const text::TextView& text, Pos from, Stop stop) {
  Pos x = from;
  while (x < text.size() && !stop(x)) x += text::isLeadByte(text.at(x)) ? 2 : 1;
  return std::min(x, text.size());
}

// A remembered walk (and a walk over a run of two-byte characters) ends
// where a walk without memory from the same start ends, whatever walks came before it: later starts inside the last
// walk, starts out of step with its characters, starts before it.
TEST(RememberedWalk, EndsWhereAFreshWalkEnds) {
  std::mt19937 random(30);
  // Lead bytes whose second byte is a lead byte too (亜 is 88 9F), the
  // closer 》, line ends, ASCII and kana.
  const std::string pieces[] = {testing::sj("亜"),
                                testing::sj("》"),
                                testing::sj("漢"),
                                "\x81",
                                "\x74",
                                "\r\n",
                                "a",
                                testing::sj("か"),
                                "\x9F",
                                "\xE0"};
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int count = static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % std::size(pieces)];
    const text::TextView text(bytes);
    const auto closerOrLineEnd = [&](Pos x) {
      return text.at(x) == '\r' || text.at(x) == '\n' || text.isPair(x, 0x81, 0x74);
    };
    const auto notKanji = [&](Pos x) { return !(text.at(x) == 0x88 || text.at(x) == 0x8A); };
    // The run walk's test holds wherever no two-byte character begins.
    const auto notTwoByteKanji = [&](Pos x) {
      return !((text.at(x) == 0x88 || text.at(x) == 0x8A) && x + 1 < text.size());
    };
    RememberedWalk toCloser;
    RememberedWalk toRunEnd;
    TwoByteRunWalk overRun;
    Pos from = 0;
    for (int query = 0; query < 30; ++query) {
      // Mostly forward, as the scan asks, sometimes anywhere.
      from = random() % 4 == 0 ? static_cast<Pos>(random() % (bytes.size() + 1))
                               : std::min<Pos>(text.size(), from + static_cast<Pos>(random() % 5));
      ASSERT_EQ(toCloser.find(text, from, closerOrLineEnd), freshWalk(text, from, closerOrLineEnd))
          << testing::utf8(bytes) << " from " << from;
      ASSERT_EQ(toRunEnd.find(text, from, notKanji), freshWalk(text, from, notKanji))
          << testing::utf8(bytes) << " from " << from;
      ASSERT_EQ(overRun.find(text, from, notTwoByteKanji), freshWalk(text, from, notTwoByteKanji))
          << testing::utf8(bytes) << " from " << from;
    }
  }
}

}  // namespace
}  // namespace kanaro::convert
