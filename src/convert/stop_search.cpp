#include "convert/stop_search.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#define KANARO_X86 1
#include <immintrin.h>
#endif

namespace kanaro::convert {
namespace {

using Pos = std::ptrdiff_t;

// True when b lies outside the pair lead's trail range.
bool outsideTrails(std::uint8_t b, const StopValues& s) {
  return static_cast<std::uint8_t>(b - s.trailLow) > static_cast<std::uint8_t>(s.trailHigh - s.trailLow);
}

std::uint64_t maskByByte(const std::uint8_t* data, Pos length, const StopValues& s, Pos readable) {
  std::uint64_t mask = 0;
  for (Pos i = 0; i < length; ++i) {
    const std::uint8_t b = data[i];
    if (b != s.v[0] && b != s.v[1] && b != s.v[2] && b != s.v[3]) continue;
    if (s.byPair && b == s.pairLead && i + 1 < readable && outsideTrails(data[i + 1], s)) continue;
    mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// Each kind's search over whole blocks: the masks of the blocks from
// `from` on, at most `count` of them, while a block ends at `end` at the
// latest; returns how many it gave. The byte after a block is read for a
// pair lead, so `end` then lies before the text's end.
Pos wholeBlocksEnd(const StopValues& s, Pos size) { return s.byPair ? size - 1 : size; }

std::size_t blocksByByte(const std::uint8_t* data, Pos from, Pos end, std::uint64_t* masks, std::size_t count,
                         const StopValues& s) {
  std::size_t n = 0;
  for (; n < count && from + kStopBlock <= end; from += kStopBlock)
    masks[n++] = maskByByte(data + from, kStopBlock, s, kStopBlock + 1);
  return n;
}

#if KANARO_X86
__attribute__((target("sse2"))) std::size_t blocksSse2(const std::uint8_t* data, Pos from, Pos end,
                                                       std::uint64_t* masks, std::size_t count, const StopValues& s) {
  const __m128i v0 = _mm_set1_epi8(static_cast<char>(s.v[0]));
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(s.v[1]));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(s.v[2]));
  const __m128i v3 = _mm_set1_epi8(static_cast<char>(s.v[3]));
  const __m128i lead = _mm_set1_epi8(static_cast<char>(s.pairLead));
  const __m128i low = _mm_set1_epi8(static_cast<char>(s.trailLow));
  const __m128i span = _mm_set1_epi8(static_cast<char>(s.trailHigh - s.trailLow));
  std::size_t n = 0;
  for (; n < count && from + kStopBlock <= end; from += kStopBlock) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t* at = data + from + 16 * i;
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, v2), _mm_cmpeq_epi8(x, v3)));
      if (s.byPair) {
        // The byte after each: unsigned, it lies in the range when its
        // distance from the low end is at most the span.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i distance = _mm_sub_epi8(next, low);
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(distance, span), distance);
        hit = _mm_andnot_si128(_mm_andnot_si128(inRange, _mm_cmpeq_epi8(x, lead)), hit);
      }
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
    }
    masks[n++] = mask;
  }
  return n;
}

// Not on Windows: GCC there does not align the stack for 32-byte values
// it may spill, so the SSE2 search serves.
#if !defined(_WIN32)
#define KANARO_AVX2 1
__attribute__((target("avx2"))) std::size_t blocksAvx2(const std::uint8_t* data, Pos from, Pos end,
                                                       std::uint64_t* masks, std::size_t count, const StopValues& s) {
  const __m256i v0 = _mm256_set1_epi8(static_cast<char>(s.v[0]));
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(s.v[1]));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(s.v[2]));
  const __m256i v3 = _mm256_set1_epi8(static_cast<char>(s.v[3]));
  const __m256i lead = _mm256_set1_epi8(static_cast<char>(s.pairLead));
  const __m256i low = _mm256_set1_epi8(static_cast<char>(s.trailLow));
  const __m256i span = _mm256_set1_epi8(static_cast<char>(s.trailHigh - s.trailLow));
  std::size_t n = 0;
  for (; n < count && from + kStopBlock <= end; from += kStopBlock) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 2; ++i) {
      const std::uint8_t* at = data + from + 32 * i;
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, v0), _mm256_cmpeq_epi8(x, v1)),
                                    _mm256_or_si256(_mm256_cmpeq_epi8(x, v2), _mm256_cmpeq_epi8(x, v3)));
      if (s.byPair) {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const __m256i distance = _mm256_sub_epi8(next, low);
        const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(distance, span), distance);
        hit = _mm256_andnot_si256(_mm256_andnot_si256(inRange, _mm256_cmpeq_epi8(x, lead)), hit);
      }
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))} << (32 * i);
    }
    masks[n++] = mask;
  }
  return n;
}
#endif

bool hasSse2() {
#if defined(__x86_64__)
  return true;
#else
  return __builtin_cpu_supports("sse2");
#endif
}
#endif

}  // namespace

StopSearch fastestStopSearch() {
#if KANARO_X86
#if KANARO_AVX2
  if (__builtin_cpu_supports("avx2")) return StopSearch::avx2;
#endif
  if (hasSse2()) return StopSearch::sse2;
#endif
  return StopSearch::byByte;
}

std::vector<StopSearch> availableStopSearches() {
  std::vector<StopSearch> kinds{StopSearch::byCharacter, StopSearch::byByte};
#if KANARO_X86
  if (hasSse2()) kinds.push_back(StopSearch::sse2);
#if KANARO_AVX2
  if (__builtin_cpu_supports("avx2")) kinds.push_back(StopSearch::avx2);
#endif
#endif
  return kinds;
}

const char* nameOf(StopSearch kind) {
  switch (kind) {
    case StopSearch::byCharacter: return "by character";
    case StopSearch::byByte: return "by byte";
    case StopSearch::sse2: return "SSE2";
    case StopSearch::avx2: return "AVX2";
  }
  return "?";
}

StopValues::StopValues(std::span<const std::uint8_t> values) {
  for (std::size_t i = 0; i < kMaxStopValues && !values.empty(); ++i) v[i] = i < values.size() ? values[i] : values[0];
}

StopValues::StopValues(std::span<const std::uint8_t> values, std::uint8_t pairLead, std::uint8_t trailLow,
                       std::uint8_t trailHigh)
    : StopValues(values) {
  byPair = true;
  this->pairLead = pairLead;
  this->trailLow = trailLow;
  this->trailHigh = trailHigh;
}

void stopMasks(const std::uint8_t* text, Pos from, Pos size, const StopValues& values, StopSearch kind,
               std::uint64_t* masks, std::size_t count) {
  const Pos end = wholeBlocksEnd(values, size);
  std::size_t n = 0;
  switch (kind) {
#if KANARO_X86
#if KANARO_AVX2
    case StopSearch::avx2: n = blocksAvx2(text, from, end, masks, count, values); break;
#endif
    case StopSearch::sse2: n = blocksSse2(text, from, end, masks, count, values); break;
#endif
    default: n = blocksByByte(text, from, end, masks, count, values); break;
  }
  for (Pos block = from + static_cast<Pos>(n) * kStopBlock; n < count; ++n, block += kStopBlock) {
    masks[n] = block < size ? maskByByte(text + block, std::min(kStopBlock, size - block), values, size - block) : 0;
  }
}

std::uint64_t stopMask(const std::uint8_t* data, Pos length, const StopValues& values, StopSearch kind, Pos readable) {
  if (length == kStopBlock && wholeBlocksEnd(values, readable) >= kStopBlock) {
    std::uint64_t mask = 0;
    stopMasks(data, 0, kStopBlock + (values.byPair ? 1 : 0), values, kind, &mask, 1);
    return mask;
  }
  return maskByByte(data, length, values, readable);
}

}  // namespace kanaro::convert
