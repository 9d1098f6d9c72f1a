#include "text/sjis.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sjis.h"

namespace kanaro::text {
namespace {

using testing::sj;

TEST(IsHiragana, TakesTheHiraganaOnly) {
  const struct {
    std::string bytes;
    bool expected;
  } kCases[] = {
      {sj("ぁ"), true},    {sj("あ"), true},  {sj("ゐ"), true},
      {sj("ん"), true},    {sj("ｚ"), false},  // the last letter before the hiragana in their row
      {"\x82\xF2", false},                     // past ん
      {sj("ァ"), false},   {sj("ゝ"), false},  // the hiragana iteration mark stands in the symbol row
      {sj("ー"), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(isHiragana(static_cast<std::uint8_t>(c.bytes[0]), static_cast<std::uint8_t>(c.bytes[1])), c.expected)
        << testing::utf8(c.bytes);
  }
}

}  // namespace
}  // namespace kanaro::text
