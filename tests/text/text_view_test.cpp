#include "text/text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kanaro::text {
namespace {

// The first zero byte is found wherever it lies among the slices that are
// searched side by side: in the first or a later slice, on either side of
// a slice's edge, in the bytes the last slice takes beyond the others,
// with a zero in a later slice too, or with none at all. Slices of 16
// bytes show it on short texts; the position is checked against a plain
// search of the same bytes.
TEST(FirstZeroByte, FindsTheFirstWhereverItLies) {
  constexpr std::size_t kSlice = 16;
  const struct {
    const char* name;
    std::size_t length;
    std::vector<std::size_t> zeros;
  } cases[] = {
      {"empty", 0, {}},
      {"shorter than two slices", 31, {20}},
      {"two slices, none", 32, {}},
      {"two slices, the first byte", 32, {0}},
      {"last byte of the first slice", 32, {15}},
      {"first byte of the second slice", 32, {16}},
      {"last byte of the text", 32, {31}},
      {"four slices and a remainder, in it", 71, {70}},
      {"four slices, in the third and the fourth", 71, {40, 60}},
      {"in the first and the last", 71, {3, 69}},
      {"more than four slices' worth, none", 200, {}},
      {"more than four slices' worth, late", 200, {151}},
  };
  for (const auto& c : cases) {
    std::string bytes(c.length, 'a');
    for (const std::size_t at : c.zeros) bytes[at] = '\0';
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t expected = std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin();
    EXPECT_EQ(firstZeroByte(data, c.length, kSlice), expected) << c.name;
    EXPECT_EQ(firstZeroByte(data, c.length, 0), expected) << c.name << ", in one piece";
  }
}

// A view of a long text, searched side by side in slices of the usual size,
// ends at its first zero byte, and runs to its end without one.
TEST(FirstZeroByte, LongTextViewEndsAtItsZeroByte) {
  std::string bytes(2 * kZeroSearchSlice + 5, 'k');
  const std::size_t zero = kZeroSearchSlice + 3;
  EXPECT_EQ(TextView(bytes).size(), static_cast<Pos>(bytes.size()));
  bytes[zero] = '\0';
  bytes[bytes.size() - 1] = '\0';
  EXPECT_EQ(TextView(bytes).size(), static_cast<Pos>(zero));
}

// A text matches bytes as its at() reads them: past either end it reads
// zero bytes, so bytes that run past the end match only where the rest are
// zeros. Compared within the text at once and byte by byte at its edges,
// both must agree.
TEST(TextViewMatches, ReadsBytesAsAtDoes) {
  const std::string bytes = "<ruby><rb>";
  const TextView text(bytes);
  const struct {
    Pos at;
    std::string_view wanted;
    bool matches;
  } cases[] = {
      {0, "<ruby>", true},
      {0, "<rubx>", false},
      {6, "<rb>", true},
      {6, "<rb", true},
      {9, ">", true},
      {6, "<rb>x", false},
      {9, std::string_view(">\0\0", 3), true},
      {10, std::string_view("\0", 1), true},
      {10, "", true},
      {11, "<", false},
      {-1, std::string_view("\0<", 2), true},
      {-1, "<", false},
      {-3, "", true},
  };
  for (const auto& c : cases) { EXPECT_EQ(text.matches(c.at, c.wanted), c.matches) << c.at << " " << c.wanted.size(); }
}

}  // namespace
}  // namespace kanaro::text
