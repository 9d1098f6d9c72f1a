// The forward searches find the first byte asked for, whether it lies
// among the first bytes that the search reads itself or beyond them.
#include "convert/forward_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace kanaro::convert {
namespace {

TEST(FindByte, FindsTheFirstOccurrenceNearAndFar) {
  struct Case {
    std::string text;
    Pos from;
    Pos expected;
  };
  const std::string far(40, 'a');
  const Case cases[] = {
      {"ab<cd<", 0, 2},
      {"ab<cd<", 3, 5},
      {"ab<cd<", 6, 6},    // from the end: the end
      {"ab<cd<", 9, 6},    // beyond the end: the end
      {"abcdef", 0, 6},    // none in a short text
      {far + "<", 0, 40},  // beyond the near bytes
      {far + "<" + far + "<", 41, 81},
      {std::string(15, 'a') + "<", 0, 15},  // the last near byte
      {std::string(16, 'a') + "<", 0, 16},  // the first far byte
      {far, 0, 40},                         // none in a long text
      {std::string("a\0<", 3), 0, 1},       // the text ends at its zero byte
  };
  for (const Case& c : cases) {
    // A buffer of exactly the text, so that a sanitizer build sees a read past it.
    auto bytes = std::make_unique<std::uint8_t[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), bytes.get());
    const TextView text(bytes.get(), c.text.size());
    EXPECT_EQ(findByte(text, c.from, '<'), c.expected) << c.text << " from " << c.from;
    EXPECT_EQ(findByteScalar(text, c.from, '<'), c.expected) << c.text << " from " << c.from;
  }
}

// The SSE2 search and the scalar one answer as a byte-by-byte search does,
// from every position of texts where the byte stands at every distance,
// among bytes of all values (lead and trail bytes, zero bytes).
TEST(FindByte, VectorAndScalarSearchesAgreeWithAByteByByteSearch) {
  std::mt19937 random(15);
  for (int round = 0; round < 200; ++round) {
    const std::size_t length = random() % 200;
    const auto density = static_cast<unsigned>(1 + random() % 64);
    auto bytes = std::make_unique<std::uint8_t[]>(length + 1);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = random() % density == 0 ? '<' : static_cast<std::uint8_t>(random());
    }
    const TextView text(bytes.get(), static_cast<Pos>(length));
    for (const std::uint8_t b : {std::uint8_t{'<'}, std::uint8_t{0x81}, std::uint8_t{0}}) {
      for (Pos from = 0; from <= text.size() + 1; ++from) {
        Pos expected = std::min(from, text.size());
        while (expected < text.size() && bytes[static_cast<std::size_t>(expected)] != b) ++expected;
        ASSERT_EQ(findByte(text, from, b), expected) << "round " << round << " from " << from;
        ASSERT_EQ(findByteScalar(text, from, b), expected) << "round " << round << " from " << from;
      }
    }
  }
}

// The close is found in any case of its letters, and only there: a byte
// that differs from a letter only in bit 5 but is no capital of it, or a '<',
// '/' or '>' with bit 5 changed, is no close.
TEST(FindRubyClose, FindsTheCloseInAnyCaseAndNoNearMiss) {
  struct Case {
    std::string text;
    Pos expected;
  };
  const Case cases[] = {
      {"ab</ruby>", 2},
      {"</RUBY>", 0},
      {"</RuBy>", 0},
      {"x</rubY>y", 1},
      {"</ruby", 6},
      {"</rubyx</ruby>", 7},
      {"\x1c/ruby>", 7},
      {"<\x0fruby>", 7},
      {"</ruby\x1e", 7},
      {"</\x12uby>", 7},
      {"</r\x15"
       "by>",
       7},
      {"</ru\x02y>", 7},
      {"</rub\x19>", 7},
      {"</ruby >", 8},
      {"<</ruby>", 1},
      {"</ru</ruby>", 4},
  };
  for (const Case& c : cases) {
    auto bytes = std::make_unique<std::uint8_t[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), bytes.get());
    const TextView text(bytes.get(), c.text.size());
    EXPECT_EQ(findRubyClose(text, 0), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace kanaro::convert
