// Moving a few bytes without a call to the library's copy, whose branches
// on the length the processor predicts badly when lengths vary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kanaro::text {

// The longest move moveShort makes.
inline constexpr std::size_t kShortMove = 32;

// Moves the first and the last sizeof(Word) bytes of n, n being from one to
// two times that: both are read before either is written.
template <class Word>
inline void moveHeadAndTail(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Sixteen bytes, moved as one.
struct SixteenBytes {
  std::uint8_t bytes[16];
};

// Moves n bytes, at most kShortMove, from `from` to `to` by two fixed-size
// moves that may overlap each other. Every byte is read before any is
// written, so the two places may overlap, as for memmove.
inline void moveShort(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n > 16) {
    moveHeadAndTail<SixteenBytes>(to, from, n);
  } else if (n >= 8) {
    moveHeadAndTail<std::uint64_t>(to, from, n);
  } else if (n >= 4) {
    moveHeadAndTail<std::uint32_t>(to, from, n);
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
