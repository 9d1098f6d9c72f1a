// Finding the next byte of a short list in a stretch of the text, for the
// scan's copy runs: bytes that no rule of the run can act on are passed over
// many at a time. The kind of search is chosen by what the processor can do
// when the program runs; each kind finds the same byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// the zero byte. With a pair lead, that value is found only where the byte
// after it lies in trailLow…trailHigh (trailLow ≤ trailHigh) or cannot be read: a lead byte whose
// characters stop a run only for some trail bytes is let go with the rest.
struct StopValues {
  StopValues() = default;
  explicit StopValues(std::span<const std::uint8_t> values);
  StopValues(std::span<const std::uint8_t> values, std::uint8_t pairLead, std::uint8_t trailLow,
             std::uint8_t trailHigh);
  std::uint8_t v[kMaxStopValues] = {};
  bool byPair = false;
  std::uint8_t pairLead = 0;
  std::uint8_t trailLow = 0;
  std::uint8_t trailHigh = 0;
};

// The bytes a block of the search spans.
inline constexpr std::ptrdiff_t kStopBlock = 64;

// Bit i is set when data[i] is one of the values, for the `length` bytes
// from `data` (at most kStopBlock), unless it is the pair lead and
// data[i + 1], read only when i + 1 < `readable`, lies outside the trail
// range. Reads no byte from `readable` (at least `length`) on. `kind` is
// not byCharacter and is available.
std::uint64_t stopMask(const std::uint8_t* data, std::ptrdiff_t length, const StopValues& values, StopSearch kind,
                       std::ptrdiff_t readable);
inline std::uint64_t stopMask(const std::uint8_t* data, std::ptrdiff_t length, const StopValues& values,
                              StopSearch kind) {
  return stopMask(data, length, values, kind, length);
}

// The stopMask of each of `count` blocks of kStopBlock bytes from `from`
// on in a text of `size` bytes, every byte before `size` readable, into
// `masks`: the last block shorter, blocks from `size` on 0.
void stopMasks(const std::uint8_t* text, std::ptrdiff_t from, std::ptrdiff_t size, const StopValues& values,
               StopSearch kind, std::uint64_t* masks, std::size_t count);

// A set of byte values, kept for the look-ups by half-bytes that the
// vector searches make.
class ByteSet {
 public:
  ByteSet() = default;
  // The bytes b with in[b] set.
  explicit ByteSet(const std::array<bool, 256>& in);
  bool has(std::uint8_t b) const { return (rows_[b & 15] >> (b >> 4)) & 1; }
  // Bit h of the 16-bit row of l is set for the byte 16 h + l: the look-up
  // by low half-bytes that the vector searches make, split into the rows'
  // low bytes and high bytes.
  const std::array<std::uint8_t, 16>& lowRows() const { return low_; }
  const std::array<std::uint8_t, 16>& highRows() const { return high_; }

 private:
  std::array<std::uint16_t, 16> rows_{};
  std::array<std::uint8_t, 16> low_{};
  std::array<std::uint8_t, 16> high_{};
};

// Any number of bytes a run may stop at where they begin a character, for
// the runs whose stops are too many to be looked for as values; one lead
// byte among them may stop a run only before some second bytes.
class StopBytes {
 public:
  StopBytes() = default;
  // The bytes b with stops[b] set.
  explicit StopBytes(const std::array<bool, 256>& stops) : first_(stops) {}
  // The same, `pairLead` (a lead byte, with stops[pairLead] set) stopping
  // only before the bytes t with trails[t] set.
  StopBytes(const std::array<bool, 256>& stops, std::uint8_t pairLead, const std::array<bool, 256>& trails)
      : first_(stops), trails_(trails), pairLead_(pairLead) {}
  bool has(std::uint8_t b) const { return first_.has(b); }
  const ByteSet& first() const { return first_; }
  // The lead byte whose second byte settles it, 0 (no lead byte) for none.
  std::uint8_t pairLead() const { return pairLead_; }
  // The second bytes before which the pair lead stops a run.
  const ByteSet& trails() const { return trails_; }
  // True when a character of the bytes b and next stops a run, for a b
  // that begins one.
  bool stopsAt(std::uint8_t b, std::uint8_t next) const {
    return first_.has(b) && (b != pairLead_ || pairLead_ == 0 || trails_.has(next));
  }

 private:
  ByteSet first_;
  ByteSet trails_;
  std::uint8_t pairLead_ = 0;
};

// Of bytes whose first begins a character, with bit i of `leads` set when
// byte i is a lead byte: bit i is set when byte i begins a character. A
// byte is a second byte when the run of lead bytes right before it is odd
// in length: subtracting the runs from their bits shifted up, with every
// odd bit set, leaves the bits that follow an odd run, a run that starts on
// an odd bit being turned the other way by the set bits.
inline std::uint64_t characterStarts(std::uint64_t leads) {
  constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
  const std::uint64_t seconds = ((((leads << 1) | kOddBits) - leads) ^ kOddBits) ^ leads;
  return ~seconds;
}

#if defined(__SSE2__)
// The lead bytes of x: 0x81 to 0x9F, and 0xE0 on.
inline __m128i leadBytesSse2(__m128i x) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(0x81));
  const __m128i firstSpan = _mm_set1_epi8(0x9F - 0x81);
  const __m128i second = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i distance = _mm_sub_epi8(x, first);
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(distance, firstSpan), distance),
                      _mm_cmpeq_epi8(_mm_max_epu8(x, second), x));
}
#endif

// Of a block of kStopBlock bytes whose first byte begins a character, each
// lead byte with the byte after it making one: bit i of `begins` is set
// when byte i begins a character, of `stops` when it also is one of the
// stop bytes (the pair lead only before one of its second bytes, or as the
// block's last byte, whose second byte lies past the block). `pastEnd` is
// set when the block's last byte begins a character of two bytes, whose
// second is the byte after the block.
struct CharacterStops {
  std::uint64_t begins;
  std::uint64_t stops;
  bool pastEnd;
};

// True when characterStops searches with vectors for `kind`; the other
// kinds judge every character as byCharacter does.
bool searchesCharacters(StopSearch kind);
// The CharacterStops of the kStopBlock bytes from `data`, all readable.
// REQUIRES: searchesCharacters(kind).
CharacterStops characterStops(const std::uint8_t* data, const StopBytes& bytes, StopSearch kind);
// The same, byte by byte: what every kind must give.
CharacterStops characterStopsByByte(const std::uint8_t* data, const StopBytes& bytes);

}  // namespace kanaro::convert
