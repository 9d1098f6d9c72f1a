// Searches forward through the text that remember their last answer, so that
// a text with many places that ask for the same thing is still read once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;
using text::TextView;

// findByte beyond the first bytes, which findByte reads itself.
Pos findByteFar(const TextView& text, Pos from, std::uint8_t b);

// The first byte `b` at or after `from`; text.size() when there is none,
// read eight bytes at a time. The reference for findByte, and its form
// where SSE2 is missing.
inline Pos findByteScalar(const TextView& text, Pos from, std::uint8_t b) {
  constexpr Pos kNear = 32;
  const Pos size = text.size();
  if (from < 0 || from + kNear > size) return findByteFar(text, from, b);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint8_t* data = text.data();
  for (Pos q = from; q < from + kNear; q += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + q, sizeof word);
    // A byte of `x` is zero where the text's byte is b; the lowest such
    // byte is the first to get its high bit set here.
    const std::uint64_t x = word ^ (kOnes * b);
    const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
    if (zeros != 0) {
      if constexpr (std::endian::native == std::endian::little) return q + std::countr_zero(zeros) / 8;
      for (Pos i = q;; ++i) {
        if (data[i] == b) return i;
      }
    }
  }
  return findByteFar(text, from + kNear, b);
}

// The first byte `b` at or after `from`; text.size() when there is none.
// Most searches end within a few bytes (a tag, a reading), so the first 32
// are compared here in two SSE2 steps, part of every x86-64 processor,
// before a call to the library's search.
inline Pos findByte(const TextView& text, Pos from, std::uint8_t b) {
#if defined(__SSE2__)
  constexpr Pos kNear = 32;
  if (from < 0 || from + kNear > text.size()) return findByteFar(text, from, b);
  const std::uint8_t* data = text.data() + from;
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(b));
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
  const auto lowMask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)));
  const auto highMask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted)));
  const std::uint32_t mask = lowMask | highMask << 16;
  if (mask != 0) return from + std::countr_zero(mask);
  return findByteFar(text, from + kNear, b);
#else
  return findByteScalar(text, from, b);
#endif
}

// The first '>' at or after `from`; text.size() when there is none.
Pos findTagEnd(const TextView& text, Pos from);
// The first "</ruby>", in any case, at or after `from`; text.size() when
// there is none.
Pos findRubyClose(const TextView& text, Pos from);

// One of the searches above with its last answer: it knows that nothing is
// found from `from_` up to `found_`, so a search from any position in that
// stretch is answered without reading the text again. When the positions
// asked for only grow, or the scan passes what a search read, all the
// searches of a run together read each byte of the text about once.
// Example: in a megabyte of "<ruby>" with no close, every opening asks for
// the next "</ruby>"; the first search reads to the end, the others cost
// nothing.
class ForwardSearch {
 public:
  using Finder = Pos (*)(const TextView&, Pos from);
  explicit ForwardSearch(Finder finder) : finder_(finder) {}

  // The first place at or after `from` where the finder finds its pattern;
  // text.size() when there is none.
  Pos next(const TextView& text, Pos from) {
    if (from < from_ || from > found_) {
      from_ = from;
      found_ = finder_(text, from);
    }
    return found_;
  }

 private:
  Finder finder_;
  // Nothing is remembered until the first search.
  Pos from_ = 1;
  Pos found_ = 0;
};

}  // namespace kanaro::convert
