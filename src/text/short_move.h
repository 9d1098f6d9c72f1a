// Moving a few bytes without a call to the library's copy, whose branches
// on the length the processor predicts badly when lengths vary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kanaro::text {

// The longest move moveShort makes.
inline constexpr std::size_t kShortMove = 32;

// Moves n bytes, at most kShortMove, from `from` to `to` by two fixed-size
// moves that may overlap each other. Every byte is read before any is
// written, so the two places may overlap, as for memmove.
inline void moveShort(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n > 16) {
    std::uint8_t head[16];
    std::uint8_t tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n != 0) {
    const std::uint8_t first = from[0];
    const std::uint8_t middle = from[n / 2];
    const std::uint8_t last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

}  // namespace kanaro::text
