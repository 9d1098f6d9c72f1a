#include "text/short_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace kanaro::text {
namespace {

// Every length up to the longest, between separate places and between
// places that overlap either way, moves what memmove moves and touches no
// byte outside the destination.
TEST(MoveShort, MovesAsMemmoveDoes) {
  constexpr std::size_t kRoom = 3 * kShortMove;
  for (std::size_t n = 0; n <= kShortMove; ++n) {
    for (const std::ptrdiff_t shift : {std::ptrdiff_t{-32}, std::ptrdiff_t{-5}, std::ptrdiff_t{-1}, std::ptrdiff_t{1},
                                       std::ptrdiff_t{7}, std::ptrdiff_t{16}}) {
      std::vector<std::uint8_t> bytes(kRoom);
      std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
      std::vector<std::uint8_t> expected = bytes;
      const std::size_t from = kShortMove;
      const auto to = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + shift);
      std::memmove(expected.data() + to, expected.data() + from, n);
      moveShort(bytes.data() + to, bytes.data() + from, n);
      EXPECT_EQ(bytes, expected) << n << " bytes moved by " << shift;
    }
  }
}

}  // namespace
}  // namespace kanaro::text
