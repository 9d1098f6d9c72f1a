/*
 * Marks the bytes at which a copy run must stop as 64-bit masks, bit i standing for byte i of a
 * 64-byte block. stopMasks and stopMask judge a byte wherever it stands, by up to four values,
 * while characterStops first works out which bytes begin a character and keeps the stops among
 * those. Whole blocks go to the search of the given kind, and the byte loops take what is left
 * over and define the result that the vector code must equal. The processor is asked when a kind
 * is chosen, not when a search runs, so a caller must pass a kind that availableStopSearches
 * lists.
 */
#include "convert/stop_search.h"

#include <algorithm>

#include "text/sjis.h"

#if defined(__x86_64__) || defined(__i386__)
// Each vector function carries its own target attribute, so the program can hold AVX2 code and
// still start on a processor without it.
#define KANARO_X86 1
#include <immintrin.h>
#endif

namespace kanaro::convert {
namespace {

using Pos = std::ptrdiff_t;

// True when b lies outside the pair lead's trail range.
bool outsideTrails(std::uint8_t b, const StopValues& s) {
  // One unsigned comparison tests both ends, because a byte below trailLow wraps round to a large
  // distance. With a range of 0x40 to 0x7E the span is 0x3E: 0x50 gives 0x10 and is inside, 0x3F
  // gives 0xFF and is outside. This needs trailLow ≤ trailHigh.
  return static_cast<std::uint8_t>(b - s.trailLow) > static_cast<std::uint8_t>(s.trailHigh - s.trailLow);
}

// `readable` counts from `data`, like `length`. The length must not pass 64, or the shift that
// sets the bit would be undefined.
std::uint64_t maskByByte(const std::uint8_t* data, Pos length, const StopValues& s, Pos readable) {
  std::uint64_t mask = 0;
  for (Pos i = 0; i < length; ++i) {
    const std::uint8_t b = data[i];
    // No count of values is needed, as the unused places repeat the first one.
    if (b != s.v[0] && b != s.v[1] && b != s.v[2] && b != s.v[3]) continue;
    // A pair lead whose next byte cannot be read stays marked, so the caller has to look at it
    // again rather than run past it.
    if (s.byPair && b == s.pairLead && i + 1 < readable && outsideTrails(data[i + 1], s)) continue;
    mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// The characters of a block whose first byte begins one, from the bits of
// its lead bytes and of its stop bytes.
CharacterStops fromBits(std::uint64_t leads, std::uint64_t stops) {
  const std::uint64_t begins = characterStarts(leads);
  // The bit-and with begins drops a stop value that is merely the second byte of a character. With
  // a lead byte at 0 and stop values at 1 and 2, bit 1 is no beginning, so stops keeps bit 2
  // alone.
  return {begins, begins & stops, ((begins & leads) >> 63) != 0};
}

// The stops of a block less the pair lead's where the byte after it, in
// the block, is none of its second bytes: from the bits of the pair lead's
// bytes and of the bytes that are its second bytes.
std::uint64_t lessPairLeads(std::uint64_t stops, std::uint64_t pairLeads, std::uint64_t trails) {
  constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;
  // Shifting trails down by one lays the bit of byte i + 1 over byte i. A pair lead at byte 3
  // keeps its stop when bit 4 of trails is set and loses it otherwise. Byte 63 keeps its stop in
  // either case, since its second byte is not in these bits.
  return stops & ~(pairLeads & ~(trails >> 1) & ~kLastByte);
}

// Each kind's search over whole blocks: the masks of the blocks from
// `from` on, at most `count` of them, while a block ends at `end` at the
// latest; returns how many it gave. The byte after a block is read for a
// pair lead, so `end` then lies before the text's end.
Pos wholeBlocksEnd(const StopValues& s, Pos size) { return s.byPair ? size - 1 : size; }

// One byte past the block is given as readable. That holds with a pair lead because `end` is then
// size - 1, and without one maskByByte does not look ahead.
std::size_t blocksByByte(const std::uint8_t* data, Pos from, Pos end, std::uint64_t* masks, std::size_t count,
                         const StopValues& s) {
  std::size_t n = 0;
  for (; n < count && from + kStopBlock <= end; from += kStopBlock)
    masks[n++] = maskByByte(data + from, kStopBlock, s, kStopBlock + 1);
  return n;
}

#if KANARO_X86
// Four 16-byte quarters make up one block, each adding its 16 result bits at its own place in the
// mask.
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
      // The load is the unaligned one because `from` may be any position in the text.
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, v2), _mm_cmpeq_epi8(x, v3)));
      if (s.byPair) {
        // The byte after each: unsigned, it lies in the range when its
        // distance from the low end is at most the span.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i distance = _mm_sub_epi8(next, low);
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(distance, span), distance);
        // andnot inverts its first operand. The inner one gives the pair leads whose next byte is
        // out of range, and the outer one takes those out of the hits.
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
// The same steps as blocksSse2 on two 32-byte halves, so a change to the rule in one has to be
// made in the other and in maskByByte.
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
        // In the second half this load reaches the byte right after the block, which is why
        // wholeBlocksEnd holds back one byte for a pair lead.
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const __m256i distance = _mm256_sub_epi8(next, low);
        const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(distance, span), distance);
        hit = _mm256_andnot_si256(_mm256_andnot_si256(inRange, _mm256_cmpeq_epi8(x, lead)), hit);
      }
      // The cast to 32 unsigned bits comes before the widening: with bit 31 set the movemask
      // result is a negative int, and sign extension would set all the bits of the upper half.
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))} << (32 * i);
    }
    masks[n++] = mask;
  }
  return n;
}

// The bytes of x in the set whose rows are `low` and `high`.
__attribute__((target("avx2"))) inline __m256i inSetAvx2(__m256i x, __m256i low, __m256i high) {
  // The bit of a byte's row for its high half-byte.
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32,
                                         64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i halfByte = _mm256_set1_epi8(0x0F);
  const __m256i lowHalf = _mm256_and_si256(x, halfByte);
  // There is no shift of single bytes, so the 16-bit shift brings in bits of the neighbouring
  // byte, and the mask removes them.
  const __m256i highHalf = _mm256_and_si256(_mm256_srli_epi16(x, 4), halfByte);
  // A byte of 0x80 or more takes its row's high byte: blendv chooses by
  // the top bit of each byte of x.
  const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, lowHalf), _mm256_shuffle_epi8(high, lowHalf), x);
  // bitOf repeats after eight entries, so high half-bytes 8 to 15 get bits 0 to 7 of the row's
  // high byte. For 0x83 the row is high[3] and the bit is 1, as the ByteSet constructor stores it.
  const __m256i bit = _mm256_shuffle_epi8(bitOf, highHalf);
  return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

// The byte shuffle looks up within each 128-bit half separately, so both halves need the whole
// table of 16 rows.
__attribute__((target("avx2"))) __m256i rowsAvx2(const std::array<std::uint8_t, 16>& rows) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.data())));
}

// Reads the 64 bytes of the block and nothing after them; a character that crosses the end is
// reported through pastEnd. The loaded halves are kept in x for the second pass over the pair
// lead.
__attribute__((target("avx2"))) CharacterStops charactersAvx2(const std::uint8_t* data, const StopBytes& bytes) {
  const __m256i low = rowsAvx2(bytes.first().lowRows());
  const __m256i high = rowsAvx2(bytes.first().highRows());
  const __m256i first = _mm256_set1_epi8(static_cast<char>(0x81));
  const __m256i firstSpan = _mm256_set1_epi8(0x9F - 0x81);
  const __m256i second = _mm256_set1_epi8(static_cast<char>(0xE0));
  std::uint64_t leads = 0;
  std::uint64_t stops = 0;
  __m256i x[2];
  for (int i = 0; i < 2; ++i) {
    x[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
    const __m256i stop = inSetAvx2(x[i], low, high);
    // Lead bytes: 0x81 to 0x9F, and 0xE0 on.
    const __m256i distance = _mm256_sub_epi8(x[i], first);
    // The distance test wraps below 0x81: 0x80 gives 0xFF and 0xA0 gives 0x1F, both above the span
    // of 0x1E. The ranges have to agree with text::isLeadByte, by which characterStopsByByte
    // steps.
    const __m256i lead = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(distance, firstSpan), distance),
                                         _mm256_cmpeq_epi8(_mm256_max_epu8(x[i], second), x[i]));
    leads |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lead))} << (32 * i);
    stops |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))} << (32 * i);
  }
  // Without a pair lead the step must be left out: the trails set is then empty, and the value 0
  // would take away every stop at a zero byte but one in the last place.
  if (bytes.pairLead() != 0) {
    const __m256i pairLead = _mm256_set1_epi8(static_cast<char>(bytes.pairLead()));
    const __m256i trailLow = rowsAvx2(bytes.trails().lowRows());
    const __m256i trailHigh = rowsAvx2(bytes.trails().highRows());
    std::uint64_t pairLeads = 0;
    std::uint64_t trails = 0;
    for (int i = 0; i < 2; ++i) {
      pairLeads |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x[i], pairLead)))}
                   << (32 * i);
      trails |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(inSetAvx2(x[i], trailLow, trailHigh)))}
                << (32 * i);
    }
    stops = lessPairLeads(stops, pairLeads, trails);
  }
  return fromBits(leads, stops);
}
#endif

// The bytes of x in the set whose rows are `low` and `high`.
__attribute__((target("ssse3"))) inline __m128i inSetSsse3(__m128i x, __m128i low, __m128i high) {
  const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i halfByte = _mm_set1_epi8(0x0F);
  const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i lowHalf = _mm_and_si128(x, halfByte);
  const __m128i highHalf = _mm_and_si128(_mm_srli_epi16(x, 4), halfByte);
  // A byte of 0x80 or more takes its row's high byte.
  const __m128i isHigh = _mm_cmpeq_epi8(_mm_and_si128(x, top), top);
  // SSSE3 has no byte blend, so the two look-ups are joined by masks instead.
  const __m128i row = _mm_or_si128(_mm_andnot_si128(isHigh, _mm_shuffle_epi8(low, lowHalf)),
                                   _mm_and_si128(isHigh, _mm_shuffle_epi8(high, lowHalf)));
  const __m128i bit = _mm_shuffle_epi8(bitOf, highHalf);
  return _mm_cmpeq_epi8(_mm_and_si128(row, bit), bit);
}

__attribute__((target("ssse3"))) __m128i rowsSsse3(const std::array<std::uint8_t, 16>& rows) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.data()));
}

// Serves the sse2 kind but needs SSSE3 for the byte shuffle, so searchesCharacters has to be asked
// before this is reached.
__attribute__((target("ssse3"))) CharacterStops charactersSsse3(const std::uint8_t* data, const StopBytes& bytes) {
  const __m128i low = rowsSsse3(bytes.first().lowRows());
  const __m128i high = rowsSsse3(bytes.first().highRows());
  std::uint64_t leads = 0;
  std::uint64_t stops = 0;
  __m128i x[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
    const __m128i stop = inSetSsse3(x[i], low, high);
    const __m128i lead = leadBytesSse2(x[i]);
    leads |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lead))} << (16 * i);
    stops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stop))} << (16 * i);
  }
  if (bytes.pairLead() != 0) {
    const __m128i pairLead = _mm_set1_epi8(static_cast<char>(bytes.pairLead()));
    const __m128i trailLow = rowsSsse3(bytes.trails().lowRows());
    const __m128i trailHigh = rowsSsse3(bytes.trails().highRows());
    std::uint64_t pairLeads = 0;
    std::uint64_t trails = 0;
    for (int i = 0; i < 4; ++i) {
      pairLeads |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x[i], pairLead)))}
                   << (16 * i);
      trails |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(inSetSsse3(x[i], trailLow, trailHigh)))}
                << (16 * i);
    }
    stops = lessPairLeads(stops, pairLeads, trails);
  }
  return fromBits(leads, stops);
}

// SSE2 is part of every x86-64 processor; only a 32-bit one has to be asked.
bool hasSse2() {
#if defined(__x86_64__)
  return true;
#else
  return __builtin_cpu_supports("sse2");
#endif
}
#endif

}  // namespace

// Tries the widest search first. An sse2 answer says nothing about SSSE3, which searchesCharacters
// tests by itself.
StopSearch fastestStopSearch() {
#if KANARO_X86
#if KANARO_AVX2
  if (__builtin_cpu_supports("avx2")) return StopSearch::avx2;
#endif
  if (hasSse2()) return StopSearch::sse2;
#endif
  return StopSearch::byByte;
}

// The last entry is the kind that fastestStopSearch returns, so a new kind has to be added to
// both.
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
  // Filling up with the first value changes no result: {0x0D, 0x3C} becomes 0D 3C 0D 0D. Zeros
  // left there would make the zero byte a stop, which is what an empty list gives.
  for (std::size_t i = 0; i < kMaxStopValues && !values.empty(); ++i) v[i] = i < values.size() ? values[i] : values[0];
}

// The pair test can only take hits away, so pairLead has an effect only when it is among `values`
// too.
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
    // Also takes a vector kind that this build does not contain.
    default: n = blocksByByte(text, from, end, masks, count, values); break;
  }
  // Goes on where the whole-block search ended. For 128 bytes with a pair lead `end` is 127, so
  // the second block, though full, is done here with its last byte having no readable successor.
  for (Pos block = from + static_cast<Pos>(n) * kStopBlock; n < count; ++n, block += kStopBlock) {
    masks[n] = block < size ? maskByByte(text + block, std::min(kStopBlock, size - block), values, size - block) : 0;
  }
}

std::uint64_t stopMask(const std::uint8_t* data, Pos length, const StopValues& values, StopSearch kind, Pos readable) {
  if (length == kStopBlock && wholeBlocksEnd(values, readable) >= kStopBlock) {
    std::uint64_t mask = 0;
    // The size given is just enough for one whole block, 65 bytes with a pair lead, whose `end` is
    // then 64.
    stopMasks(data, 0, kStopBlock + (values.byPair ? 1 : 0), values, kind, &mask, 1);
    return mask;
  }
  return maskByByte(data, length, values, readable);
}

ByteSet::ByteSet(const std::array<bool, 256>& in) {
  for (int b = 0; b < 256; ++b) {
    if (!in[static_cast<std::size_t>(b)]) continue;
    const auto row = static_cast<std::size_t>(b & 15);
    const int bit = b >> 4;
    // The byte 0x83 sets bit 8 of rows_[3] and bit 0 of high_[3]. has() reads rows_ and the vector
    // searches read the split copies, so they must be filled together.
    rows_[row] = static_cast<std::uint16_t>(rows_[row] | 1 << bit);
    if (bit < 8) {
      low_[row] = static_cast<std::uint8_t>(low_[row] | 1 << bit);
    } else {
      high_[row] = static_cast<std::uint8_t>(high_[row] | 1 << (bit - 8));
    }
  }
}

bool searchesCharacters(StopSearch kind) {
#if KANARO_X86
#if KANARO_AVX2
  if (kind == StopSearch::avx2) return true;
#endif
  return kind == StopSearch::sse2 && __builtin_cpu_supports("ssse3");
#else
  (void)kind;
  return false;
#endif
}

CharacterStops characterStops(const std::uint8_t* data, const StopBytes& bytes, StopSearch kind) {
#if KANARO_X86
#if KANARO_AVX2
  if (kind == StopSearch::avx2) return charactersAvx2(data, bytes);
#endif
  if (kind == StopSearch::sse2) return charactersSsse3(data, bytes);
#endif
  (void)kind;
  return characterStopsByByte(data, bytes);
}

CharacterStops characterStopsByByte(const std::uint8_t* data, const StopBytes& bytes) {
  CharacterStops found{0, 0, false};
  for (Pos i = 0; i < kStopBlock;) {
    found.begins |= std::uint64_t{1} << i;
    // The pair lead's second byte past the block is not looked at.
    const bool lastByte = i + 1 == kStopBlock;
    // The last byte is judged by has() alone, so a pair lead there counts as a stop and data[64]
    // is not read.
    if (lastByte ? bytes.has(data[i]) : bytes.stopsAt(data[i], data[i + 1])) found.stops |= std::uint64_t{1} << i;
    if (!text::isLeadByte(data[i])) {
      ++i;
      continue;
    }
    // True only for a lead byte at 63; the step of two then ends the loop at 65, so nothing resets
    // it.
    found.pastEnd = i + 1 == kStopBlock;
    i += 2;
  }
  return found;
}

}  // namespace kanaro::convert
