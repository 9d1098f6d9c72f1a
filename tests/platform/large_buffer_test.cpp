// Mapped memory for a large buffer: aligned for huge pages, zero-filled,
// writable to its last byte, and given back.
#include "platform/posix/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kanaro::platform::posix {
namespace {

TEST(LargeBuffer, GivesZeroFilledWritableMemoryOnAHugePageBoundary) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge + 12345}) {
    auto* block = static_cast<std::uint8_t*>(mapLargeBuffer(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u) << size;
    EXPECT_EQ(block[0], 0) << size;
    EXPECT_EQ(block[size / 2], 0) << size;
    EXPECT_EQ(block[size - 1], 0) << size;
    std::memset(block, 0xA5, size);
    EXPECT_EQ(block[size - 1], 0xA5) << size;
    unmapLargeBuffer(block, size);
  }
}

TEST(LargeBuffer, NothingForNoBytesOrMoreThanCanBeMapped) {
  EXPECT_EQ(mapLargeBuffer(0), nullptr);
  EXPECT_EQ(mapLargeBuffer(SIZE_MAX - 4096), nullptr);
  unmapLargeBuffer(nullptr, 10);  // nothing to give back
}

}  // namespace
}  // namespace kanaro::platform::posix
