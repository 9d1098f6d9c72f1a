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

}  // namespace
}  // namespace kanaro::convert
