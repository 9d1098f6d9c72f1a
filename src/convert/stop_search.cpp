#include "convert/stop_search.h"

#if defined(__x86_64__) || defined(__i386__)
#define KANARO_X86 1
#include <immintrin.h>
#endif

namespace kanaro::convert {
namespace {

using Pos = std::ptrdiff_t;

std::uint64_t maskByByte(const std::uint8_t* data, Pos length, const StopValues& s) {
  std::uint64_t mask = 0;
  for (Pos i = 0; i < length; ++i) {
    const std::uint8_t b = data[i];
    if (b == s.v[0] || b == s.v[1] || b == s.v[2] || b == s.v[3]) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

#if KANARO_X86
__attribute__((target("sse2"))) std::uint64_t maskSse2(const std::uint8_t* data, const StopValues& s) {
  const __m128i v0 = _mm_set1_epi8(static_cast<char>(s.v[0]));
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(s.v[1]));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(s.v[2]));
  const __m128i v3 = _mm_set1_epi8(static_cast<char>(s.v[3]));
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, v2), _mm_cmpeq_epi8(x, v3)));
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
  }
  return mask;
}

// Not on Windows: GCC there does not align the stack for 32-byte values
// it may spill, so the SSE2 search serves.
#if !defined(_WIN32)
#define KANARO_AVX2 1
__attribute__((target("avx2"))) std::uint64_t maskAvx2(const std::uint8_t* data, const StopValues& s) {
  const __m256i v0 = _mm256_set1_epi8(static_cast<char>(s.v[0]));
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(s.v[1]));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(s.v[2]));
  const __m256i v3 = _mm256_set1_epi8(static_cast<char>(s.v[3]));
  std::uint64_t mask = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
    const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, v0), _mm256_cmpeq_epi8(x, v1)),
                                        _mm256_or_si256(_mm256_cmpeq_epi8(x, v2), _mm256_cmpeq_epi8(x, v3)));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))} << (32 * i);
  }
  return mask;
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

std::uint64_t stopMask(const std::uint8_t* data, Pos length, const StopValues& values, StopSearch kind) {
  if (length < kStopBlock) return maskByByte(data, length, values);
  switch (kind) {
#if KANARO_X86
#if KANARO_AVX2
    case StopSearch::avx2: return maskAvx2(data, values);
#endif
    case StopSearch::sse2: return maskSse2(data, values);
#endif
    default: return maskByByte(data, length, values);
  }
}

}  // namespace kanaro::convert
