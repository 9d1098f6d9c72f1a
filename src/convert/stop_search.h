// Finding the next byte of a short list in a stretch of the text, for the
// scan's copy runs: bytes that no rule of the run can act on are passed over
// many at a time. The kind of search is chosen by what the processor can do
// when the program runs; each kind finds the same byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kanaro::convert {

enum class StopSearch : std::uint8_t {
  byCharacter,  // no skipping: the scan judges every character, in readings too (the reference)
  byByte,       // one byte at a time
  sse2,         // 16 bytes at a time
  avx2,         // 32 bytes at a time
};

// The most values a search looks for at once.
inline constexpr std::size_t kMaxStopValues = 4;

// The quickest kind this processor runs.
StopSearch fastestStopSearch();
// Every kind this processor runs, byCharacter first.
std::vector<StopSearch> availableStopSearches();
const char* nameOf(StopSearch kind);

// The values a search looks for, the first repeated into the unused
// places. `values` holds at most kMaxStopValues of them; none looks for
// the zero byte.
struct StopValues {
  StopValues() = default;
  explicit StopValues(std::span<const std::uint8_t> values);
  std::uint8_t v[kMaxStopValues] = {};
};

// The bytes a block of the search spans.
inline constexpr std::ptrdiff_t kStopBlock = 64;

// Bit i is set when data[i] is one of the values, for the `length` bytes
// from `data` (at most kStopBlock). Reads no other byte. `kind` is not
// byCharacter and is available.
std::uint64_t stopMask(const std::uint8_t* data, std::ptrdiff_t length, const StopValues& values, StopSearch kind);

}  // namespace kanaro::convert
