// The forward searches find the first byte asked for, whether it lies
// among the first bytes that the search reads itself or beyond them.
#include "convert/forward_search.h"

#include <gtest/gtest.h>

#include <memory>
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
  }
}

}  // namespace
}  // namespace kanaro::convert
