#include "text/utf8_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "text/cp932_unicode_data.h"
#include "text/side_by_side.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kanaro::text {
namespace {

using cp932_data::kTrailCount;

// The user-defined area: ten lead bytes of 188 trail bytes each.
constexpr int kAreaTrails = 188;
constexpr std::uint8_t kFirstSingleLead = 0xF0;
constexpr std::uint8_t kContinuationLead = 0xF8;
constexpr std::uint8_t kStartLead = 0xF9;
constexpr std::uint32_t kSingleForms = 8 * kAreaTrails;  // 0xF0-0xF7
constexpr std::uint32_t kTwoCodeStarts = 63;             // trail bytes 0x40-0x7E
constexpr std::uint32_t kTwoCodeForms = kTwoCodeStarts * kAreaTrails;
constexpr std::uint32_t kThreeCodeForms = (kAreaTrails - kTwoCodeStarts) * kAreaTrails * kAreaTrails;
// Every code point, and every piece of up to three bytes that is not UTF-8
// (fewer than 0x10000 of them: a byte, or a lead byte with one or two
// trail bytes), has a form.
static_assert(kSingleForms + kTwoCodeForms + kThreeCodeForms > 0x110000 + 0x10000);

// A piece that is not UTF-8 is keyed by its length (1-3) and bytes, above
// every code point.
constexpr std::uint32_t kBytesKey = 0x1000000;

constexpr char32_t kReplacement = 0xFFFD;

#if defined(__x86_64__)
bool hasSsse3() { return __builtin_cpu_supports("ssse3"); }
#else
bool hasSsse3() { return false; }
#endif

// 0x40-0x7E and 0x80-0xFC as 0-187; -1 for any other byte.
int areaTrailIndex(std::uint8_t t) {
  if (t >= 0x40 && t <= 0x7E) return t - 0x40;
  if (t >= 0x80 && t <= 0xFC) return t - 0x41;
  return -1;
}
std::uint8_t areaTrailByte(std::uint32_t index) {
  return static_cast<std::uint8_t>(index < 63 ? 0x40 + index : 0x80 + (index - 63));
}

// 0x81-0x9F and 0xE0-0xFF begin two-byte codes, as the rules read them.
bool isLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

char32_t tableUnicode(std::uint8_t lead, std::uint8_t trail) {
  int row;
  if (lead >= 0x81 && lead <= 0x9F) {
    row = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xFC) {
    row = lead - 0xE0 + 31;
  } else {
    return 0;
  }
  if (trail < 0x40 || trail - 0x40 >= kTrailCount) return 0;
  return cp932_data::kUnicode[row][trail - 0x40];
}

// The UTF-8 character at the start of `s` (which is not empty and does not
// begin with an ASCII byte): its code point and length, or, when it is
// not UTF-8, the code point -1 and the length of the piece that is not: the
// longest start of a character there (at least one byte), as Unicode's
// rule of maximal pieces has it.
struct Decoded {
  char32_t c;
  std::size_t length;
};
Decoded decodeUtf8(const std::uint8_t* s, std::size_t size) {
  const std::uint8_t lead = s[0];
  std::size_t trails;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trails = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trails = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trails = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {static_cast<char32_t>(-1), 1};
  }
  std::size_t length = 1;
  for (; length <= trails; ++length) {
    if (length >= size || s[length] < low || s[length] > high) return {static_cast<char32_t>(-1), length};
    c = (c << 6) | (s[length] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length};
}

// How many codes follow the start code with trail byte `trail`.
int continuationsAfter(std::uint8_t trail) { return areaTrailIndex(trail) < 63 ? 1 : 2; }

// Copies the ASCII byte at s[i] to block[used], or eight at once when the
// eight bytes from i are all ASCII: ASCII is the same in both encodings.
inline void copyAscii(const std::uint8_t* s, std::size_t size, std::size_t& i, char* block, std::size_t& used) {
  std::uint64_t word;
  if (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
    std::memcpy(block + used, &word, 8);
    used += 8;
    i += 8;
  } else {
    block[used++] = static_cast<char>(s[i]);
    ++i;
  }
}

// Writes the UTF-8 form of c (at most 0x10FFFF) at `out`; returns its length.
std::size_t putUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The code page 932 form of the carried piece number `id` at `out` (room
// for six bytes); returns its length.
std::size_t putCarried(std::uint32_t id, char* out) {
  if (id < kSingleForms) {
    out[0] = static_cast<char>(kFirstSingleLead + id / kAreaTrails);
    out[1] = static_cast<char>(areaTrailByte(id % kAreaTrails));
    return 2;
  }
  id -= kSingleForms;
  if (id < kTwoCodeForms) {
    out[0] = static_cast<char>(kStartLead);
    out[1] = static_cast<char>(areaTrailByte(id / kAreaTrails));
    out[2] = static_cast<char>(kContinuationLead);
    out[3] = static_cast<char>(areaTrailByte(id % kAreaTrails));
    return 4;
  }
  // There are more three-code forms than pieces can be (see above).
  id -= kTwoCodeForms;
  out[0] = static_cast<char>(kStartLead);
  out[1] = static_cast<char>(areaTrailByte(kTwoCodeStarts + id / (kAreaTrails * kAreaTrails)));
  out[2] = static_cast<char>(kContinuationLead);
  out[3] = static_cast<char>(areaTrailByte(id / kAreaTrails % kAreaTrails));
  out[4] = static_cast<char>(kContinuationLead);
  out[5] = static_cast<char>(areaTrailByte(id % kAreaTrails));
  return 6;
}
constexpr std::size_t kLongestCarried = 6;

// The key of the piece of `length` bytes at `s` that is not UTF-8.
std::uint32_t bytesKey(const std::uint8_t* s, std::size_t length) {
  std::uint32_t key = static_cast<std::uint32_t>(length) * kBytesKey;
  for (std::size_t k = 0; k < length; ++k) key |= std::uint32_t{s[k]} << (8 * (length - 1 - k));
  return key;
}

}  // namespace

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decodeUtf8(s + i, bytes.size() - i);
    if (d.c == static_cast<char32_t>(-1)) return false;
    i += d.length;
  }
  return true;
}

char32_t unicodeOf(std::uint16_t code) {
  if (code < 0x80) return code;
  if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
  return tableUnicode(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code));
}

Utf8Text::Utf8Text(Loops loops)
    : codes_(0x10000, 0), forms_(0x10000, Form{}), vectors_(loops == Loops::fastest && hasSsse3()) {
  // One-byte codes by their byte, in the row no two-byte code uses.
  for (int b = 0; b < 0x100; ++b) {
    if (b >= 0x80 && (b < 0xA1 || b > 0xDF)) continue;
    Form& form = forms_[static_cast<std::size_t>(b)];
    const std::size_t length = putUtf8(unicodeOf(static_cast<std::uint16_t>(b)), form.bytes);
    form.lengths = static_cast<std::uint8_t>(length | 1 << 4);
    if (b >= 0xA1) codes_[unicodeOf(static_cast<std::uint16_t>(b))] = static_cast<std::uint16_t>(b);
  }
  const auto* secondary = std::begin(cp932_data::kSecondaryCodes);
  const auto* secondaryEnd = std::end(cp932_data::kSecondaryCodes);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>((lead << 8) | trail);
      const char32_t c = tableUnicode(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      if (c == 0) continue;
      Form& form = forms_[code];
      const std::size_t length = putUtf8(c, form.bytes);  // a BMP character: at most three bytes
      form.lengths = static_cast<std::uint8_t>(length | 2 << 4);
      if (std::binary_search(secondary, secondaryEnd, code)) continue;
      codes_[c] = code;
    }
  }
}

std::uint32_t Utf8Text::number(std::uint32_t key) {
  auto [slot, added] = ids_.try_emplace(key, static_cast<std::uint32_t>(pieces_.size()));
  if (added) pieces_.push_back(key);
  return slot->second;
}

void Utf8Text::carry(std::uint32_t key, std::string& out) {
  char form[kLongestCarried];
  out.append(form, putCarried(number(key), form));
}

std::size_t Utf8Text::carryPiece(const std::uint8_t* s, std::size_t size, std::string& out) {
  const Decoded d = decodeUtf8(s, size);
  if (d.c == static_cast<char32_t>(-1)) {
    carry(bytesKey(s, d.length), out);
  } else if (const std::uint16_t code = d.c < 0x10000 ? codes_[d.c] : 0; code != 0) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  } else {
    carry(d.c, out);
  }
  return d.length;
}

void Utf8Text::toCp932Reference(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  // Characters go to a block that is appended to `out` when it is nearly
  // full; one step never adds more than eight bytes there.
  char block[1 << 14];
  std::size_t used = 0;
  auto drain = [&] {
    out.append(block, used);
    used = 0;
  };
  // A local copy: the stores into the block could alias the member.
  const std::uint16_t* const codes = codes_.data();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = s[i];
    if (used + 8 > sizeof block) drain();
    if (b < 0x80) {
      copyAscii(s, size, i, block, used);
      continue;
    }
    // Two three-byte characters (kana, kanji) at once, when both are well
    // formed and have two-byte codes: the common case, with one test. The
    // word's first byte is its lowest on little-endian machines.
    if (std::endian::native == std::endian::little && i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x0000C0C0F0C0C0F0u) == 0x00008080E08080E0u && used + 4 <= sizeof block) {
        const auto first = static_cast<char32_t>((word & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F));
        const auto second =
            static_cast<char32_t>((word >> 24 & 0x0F) << 12 | (word >> 32 & 0x3F) << 6 | (word >> 40 & 0x3F));
        const std::uint16_t code1 = first >= 0x800 ? codes[first] : 0;
        const std::uint16_t code2 = second >= 0x800 ? codes[second] : 0;
        if (code1 > 0xFF && code2 > 0xFF) {
          block[used] = static_cast<char>(code1 >> 8);
          block[used + 1] = static_cast<char>(code1 & 0xFF);
          block[used + 2] = static_cast<char>(code2 >> 8);
          block[used + 3] = static_cast<char>(code2 & 0xFF);
          used += 4;
          i += 6;
          continue;
        }
      }
    }
    // Three-byte characters (kana, kanji) and two-byte ones, when they are
    // well formed and have a code.
    if ((b & 0xF0) == 0xE0 && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      const char32_t c = (char32_t{b} & 0x0F) << 12 | (char32_t{s[i + 1]} & 0x3F) << 6 | (s[i + 2] & 0x3F);
      const std::uint16_t code = c >= 0x800 ? codes[c] : 0;  // surrogates have no code
      if (code > 0xFF) {
        block[used++] = static_cast<char>(code >> 8);
        block[used++] = static_cast<char>(code & 0xFF);
        i += 3;
        continue;
      }
      if (code != 0) {
        block[used++] = static_cast<char>(code);
        i += 3;
        continue;
      }
    } else if ((b & 0xE0) == 0xC0 && b >= 0xC2 && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
      const std::uint16_t code = codes[(char32_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F)];
      if (code > 0xFF) {
        block[used++] = static_cast<char>(code >> 8);
        block[used++] = static_cast<char>(code & 0xFF);
        i += 2;
        continue;
      }
    }
    drain();
    i += carryPiece(s + i, size - i, out);
  }
  drain();
}

// Where convertRun writes: a buffer that grows as needed (one chunk on the
// calling thread), one that was sized beforehand (a chunk whose length was
// counted), or none (counting).
namespace {

struct GrowingOut {
  static constexpr bool kWrites = true;
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  char* data() { return bytes.get(); }
  // Room for `more` bytes past `size`.
  void reserve(std::size_t more) {
    if (size + more <= capacity) return;
    const std::size_t grown = std::max(size + more, capacity + capacity / 2);
    std::unique_ptr<char[]> larger(new char[grown]);
    if (size != 0) std::memcpy(larger.get(), bytes.get(), size);
    bytes = std::move(larger);
    capacity = grown;
  }
};

struct PlacedOut {
  static constexpr bool kWrites = true;
  char* at;
  std::size_t size = 0;
  char* data() { return at; }
  void reserve(std::size_t) {}
};

struct CountingOut {
  static constexpr bool kWrites = false;
  std::size_t size = 0;
  char* data() { return nullptr; }
  void reserve(std::size_t) {}
};

#if defined(__x86_64__)
inline std::uint16_t swapBytes(std::uint16_t code) { return static_cast<std::uint16_t>(code >> 8 | code << 8); }

// Kana and kanji five at a time: from s[i] on, groups of five well formed
// three-byte characters (15 bytes, with the 16th read too) that all have
// two-byte codes, while the 16 bytes lie before `end`. Their codes go to
// out + o (with kWrites; exactly ten bytes a group), and o grows by them.
// Returns where the first group that is not such stands.
template <bool kWrites>
__attribute__((target("ssse3"))) std::size_t kanjiGroupsSsse3(const std::uint8_t* s, std::size_t i, std::size_t end,
                                                              const std::uint16_t* codes, char* out, std::size_t& o) {
  const __m128i mask = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
  const __m128i form =
      _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0);
  // A character's first two bytes as one 16-bit lane (first byte high), and
  // its third in a lane of its own.
  const __m128i firstTwo = _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1);
  const __m128i third = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
  const __m128i top = _mm_set1_epi16(0x0F00);
  const __m128i low6 = _mm_set1_epi16(0x003F);
  const __m128i belowU800 = _mm_set1_epi16(static_cast<short>(0xF800));
  while (i + 16 <= end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), form)) != 0xFFFF) break;
    const __m128i two = _mm_shuffle_epi8(v, firstTwo);
    const __m128i c = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(two, top), 4), _mm_slli_epi16(_mm_and_si128(two, low6), 6)),
        _mm_and_si128(_mm_shuffle_epi8(v, third), low6));
    // Forms of characters below U+0800 are too long: no UTF-8.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(c, belowU800), _mm_setzero_si128())) & 0x03FF) break;
    const auto four = static_cast<std::uint64_t>(_mm_cvtsi128_si64(c));
    const std::uint16_t code0 = codes[four & 0xFFFF];
    const std::uint16_t code1 = codes[four >> 16 & 0xFFFF];
    const std::uint16_t code2 = codes[four >> 32 & 0xFFFF];
    const std::uint16_t code3 = codes[four >> 48];
    const std::uint16_t code4 = codes[_mm_extract_epi16(c, 4)];
    // The codes lead byte first; a code of one byte (or none) has no lead.
    const std::uint64_t w = std::uint64_t{swapBytes(code0)} | std::uint64_t{swapBytes(code1)} << 16 |
                            std::uint64_t{swapBytes(code2)} << 32 | std::uint64_t{swapBytes(code3)} << 48;
    const std::uint64_t leads = w | 0xFF00FF00FF00FF00u;
    const bool noLead = ((leads - 0x0101010101010101u) & ~leads & 0x8080808080808080u) != 0;
    if (noLead || code4 <= 0xFF) break;
    if constexpr (kWrites) {
      std::memcpy(out + o, &w, 8);
      const std::uint16_t last = swapBytes(code4);
      std::memcpy(out + o + 8, &last, 2);
    }
    o += 10;
    i += 15;
  }
  return i;
}

#endif

}  // namespace

// Converts the UTF-8 bytes s[i, end) of a text, where
// `end` is the end of the text or the start of a character (no piece runs
// past it). Characters with a code go to `out`; every other piece is
// handed to piece(key, at), which writes its form at `at` (room for six
// bytes) and returns its length. Stops at the end or, with `stopAtZero`,
// at the first zero byte; returns where it stopped.
template <class Out, class Piece>
std::size_t Utf8Text::convertRun(const std::uint8_t* s, std::size_t i, std::size_t end, bool stopAtZero, Out& out,
                                 Piece&& piece) const {
  const std::uint16_t* const codes = codes_.data();
  for (;;) {
    // One step writes at most as many bytes as it reads.
    out.reserve(end - i + kLongestCarried);
    char* const base = out.data();
    std::size_t o = out.size;
    // The common characters, each kind in a loop the branches predict:
    // no step reads past `end`.
    while (i < end) {
      const std::uint8_t b = s[i];
      if (b < 0x80) {
        // Eight ASCII bytes at once, none of them zero when zero stops.
        std::uint64_t word;
        if (i + 8 <= end && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0) &&
            (!stopAtZero || ((word - 0x0101010101010101u) & 0x8080808080808080u) == 0)) {
          if constexpr (Out::kWrites) std::memcpy(base + o, &word, 8);
          o += 8;
          i += 8;
          continue;
        }
        if (b == 0 && stopAtZero) break;
        if constexpr (Out::kWrites) base[o] = static_cast<char>(b);
        ++o;
        ++i;
        continue;
      }
#if defined(__x86_64__)
      // Runs of kana and kanji, five at a time where the machine can.
      if (vectors_ && (b & 0xF0) == 0xE0) {
        const std::size_t from = i;
        i = kanjiGroupsSsse3<Out::kWrites>(s, i, end, codes, base, o);
        if (i != from) continue;
      }
#endif
      // Two three-byte characters (kana, kanji) at once, when both are well
      // formed and have two-byte codes: the common case, with one test. The
      // word's first byte is its lowest on little-endian machines.
      if (std::endian::native == std::endian::little && i + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((word & 0x0000C0C0F0C0C0F0u) == 0x00008080E08080E0u) {
          const auto first = static_cast<char32_t>((word & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F));
          const auto second =
              static_cast<char32_t>((word >> 24 & 0x0F) << 12 | (word >> 32 & 0x3F) << 6 | (word >> 40 & 0x3F));
          const std::uint16_t code1 = first >= 0x800 ? codes[first] : 0;
          const std::uint16_t code2 = second >= 0x800 ? codes[second] : 0;
          if (code1 > 0xFF && code2 > 0xFF) {
            if constexpr (Out::kWrites) {
              base[o] = static_cast<char>(code1 >> 8);
              base[o + 1] = static_cast<char>(code1 & 0xFF);
              base[o + 2] = static_cast<char>(code2 >> 8);
              base[o + 3] = static_cast<char>(code2 & 0xFF);
            }
            o += 4;
            i += 6;
            continue;
          }
        }
      }
      // Three-byte characters and two-byte ones, when they are well formed
      // and have a code.
      if ((b & 0xF0) == 0xE0 && i + 2 < end && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
        const char32_t c = (char32_t{b} & 0x0F) << 12 | (char32_t{s[i + 1]} & 0x3F) << 6 | (s[i + 2] & 0x3F);
        const std::uint16_t code = c >= 0x800 ? codes[c] : 0;  // surrogates have no code
        if (code > 0xFF) {
          if constexpr (Out::kWrites) {
            base[o] = static_cast<char>(code >> 8);
            base[o + 1] = static_cast<char>(code & 0xFF);
          }
          o += 2;
          i += 3;
          continue;
        }
        if (code != 0) {
          if constexpr (Out::kWrites) base[o] = static_cast<char>(code);
          ++o;
          i += 3;
          continue;
        }
      } else if ((b & 0xE0) == 0xC0 && b >= 0xC2 && i + 1 < end && (s[i + 1] & 0xC0) == 0x80) {
        const std::uint16_t code = codes[(char32_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F)];
        if (code > 0xFF) {
          if constexpr (Out::kWrites) {
            base[o] = static_cast<char>(code >> 8);
            base[o + 1] = static_cast<char>(code & 0xFF);
          }
          o += 2;
          i += 2;
          continue;
        }
      }
      break;
    }
    out.size = o;
    if (i >= end) return end;
    // Anything else, one piece.
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      if (b == 0 && stopAtZero) return i;
      if constexpr (Out::kWrites) base[o] = static_cast<char>(b);
      out.size = o + 1;
      ++i;
      continue;
    }
    const Decoded d = decodeUtf8(s + i, end - i);
    const std::uint16_t code = d.c != static_cast<char32_t>(-1) && d.c < 0x10000 ? codes[d.c] : std::uint16_t{0};
    if (code > 0xFF) {
      if constexpr (Out::kWrites) {
        base[o] = static_cast<char>(code >> 8);
        base[o + 1] = static_cast<char>(code & 0xFF);
      }
      out.size = o + 2;
    } else if (code != 0) {
      if constexpr (Out::kWrites) base[o] = static_cast<char>(code);
      out.size = o + 1;
    } else {
      const std::uint32_t key = d.c == static_cast<char32_t>(-1) ? bytesKey(s + i, d.length) : d.c;
      out.size = o + piece(key, Out::kWrites ? base + o : nullptr);
    }
    i += d.length;
  }
}

void Utf8Text::toCp932(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  GrowingOut converted;
  convertRun(s, 0, utf8.size(), false, converted,
             [this](std::uint32_t key, char* at) { return putCarried(number(key), at); });
  out.append(converted.data(), converted.size);
}

std::string Utf8Text::toCp932(std::string_view utf8) {
  std::string out;
  toCp932(utf8, out);
  return out;
}

// A chunk of a text converted side by side with others: counted first,
// its pieces numbered in order with the other chunks', then written.
struct Utf8Text::Chunk {
  std::size_t begin;
  std::size_t end;
  std::size_t stop = 0;            // `end`, or where the text's zero byte is
  std::size_t length = 0;          // code page 932 bytes
  std::size_t at = 0;              // where they go in the whole
  std::vector<std::uint32_t> ids;  // its pieces' keys, then their numbers
};

Utf8Text::Input Utf8Text::input(std::string_view utf8, const Split& split, InputMemory* memory) {
  Input result;
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t size = utf8.size();
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    result.byteOrderMark = true;
    s += kByteOrderMark.size();
    size -= kByteOrderMark.size();
  }
  unsigned threads = split.threads;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Chunks of at least half a megabyte pay for their thread; about four
  // for each thread even out their speeds.
  const std::size_t chunkBytes =
      split.chunkBytes != 0 ? split.chunkBytes : std::max(std::size_t{1} << 19, size / (4 * std::size_t{threads}));
  if (threads > 1 && size > chunkBytes) {
    Input chunked = inputInChunks(s, size, chunkBytes, threads, memory);
    chunked.byteOrderMark = result.byteOrderMark;
    return chunked;
  }
  GrowingOut converted;
  convertRun(s, 0, size, true, converted, [this](std::uint32_t key, char* at) { return putCarried(number(key), at); });
  result.bytes.reset(converted.bytes.release());
  result.size = converted.size;
  return result;
}

Utf8Text::Input Utf8Text::inputInChunks(const std::uint8_t* s, std::size_t size, std::size_t chunkBytes,
                                        unsigned threads, InputMemory* memory) {
  // Chunks begin where a character (or a piece that is not UTF-8) begins:
  // at a byte that is no trail byte, which no piece has but as its first.
  std::vector<Chunk> chunks;
  for (std::size_t begin = 0; begin < size;) {
    std::size_t end = size - begin > chunkBytes ? begin + chunkBytes : size;
    while (end < size && (s[end] & 0xC0) == 0x80) ++end;
    chunks.push_back(Chunk{.begin = begin, .end = end, .ids = {}});
    begin = end;
  }
  // Count each chunk and gather its pieces.
  runSideBySide(chunks.size(), threads, [&](std::size_t k) {
    Chunk& chunk = chunks[k];
    CountingOut counted;
    chunk.stop = convertRun(s, chunk.begin, chunk.end, true, counted, [&chunk](std::uint32_t key, char*) {
      chunk.ids.push_back(key);
      return std::size_t{0};
    });
    chunk.length = counted.size;
  });
  // Number the pieces in the order they come, up to the text's end.
  std::size_t total = 0;
  std::size_t used = 0;
  while (used < chunks.size()) {
    Chunk& chunk = chunks[used++];
    char form[kLongestCarried];
    for (std::uint32_t& id : chunk.ids) {
      id = number(id);
      chunk.length += putCarried(id, form);
    }
    chunk.at = total;
    total += chunk.length;
    if (chunk.stop != chunk.end) break;
  }
  chunks.resize(used);
  Input result;
  const std::size_t room = total + 1;
  char* block = memory ? memory->allocate(room) : nullptr;
  if (block) {
    result.bytes = std::unique_ptr<char[], Utf8InputRelease>(block, Utf8InputRelease{.memory = memory, .size = room});
  } else {
    result.bytes.reset(new char[room]);
  }
  result.size = total;
  // Write each chunk in its place.
  char* const whole = result.bytes.get();
  runSideBySide(chunks.size(), threads, [&](std::size_t k) {
    Chunk& chunk = chunks[k];
    PlacedOut placed{.at = whole + chunk.at};
    std::size_t piece = 0;
    convertRun(s, chunk.begin, chunk.stop, true, placed,
               [&](std::uint32_t, char* at) { return putCarried(chunk.ids[piece++], at); });
    // No chunk reads past its own end.
    if (memory) memory->read(reinterpret_cast<const char*>(s + chunk.begin), chunk.end - chunk.begin);
  });
  return result;
}

// One character (or stray byte) at the start of `s`, which is not a plain
// character with a code: the bytes used, 0 when its codes have not all
// come and this is not the end, and the UTF-8 bytes written (at most four).
Utf8Text::Converted Utf8Text::decodeRest(const std::uint8_t* s, std::size_t size, char* out, bool final) const {
  const std::uint8_t b = s[0];
  if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) return {1, putUtf8(unicodeOf(b), out)};
  if (!isLead(b)) return {1, putUtf8(kReplacement, out)};
  if (size < 2) {
    if (!final) return {0, 0};
    return {1, putUtf8(kReplacement, out)};
  }
  const std::uint8_t t = s[1];
  const int trailIndex = areaTrailIndex(t);
  if (b < kFirstSingleLead || b > kStartLead || trailIndex < 0) {
    const char32_t c = tableUnicode(b, t);
    return {2, putUtf8(c != 0 ? c : kReplacement, out)};
  }
  // The user-defined area.
  const auto lone = static_cast<std::uint32_t>((b - kFirstSingleLead) * kAreaTrails + trailIndex);
  std::uint32_t id = lone;
  std::size_t length = 2;
  bool whole = b < kContinuationLead;
  if (b == kStartLead) {
    const int continuations = continuationsAfter(t);
    length = 2 + 2 * static_cast<std::size_t>(continuations);
    if (length > size && !final) return {0, 0};
    whole = length <= size;
    std::uint32_t number = static_cast<std::uint32_t>(trailIndex);
    for (int k = 0; whole && k < continuations; ++k) {
      const std::size_t at = 2 + 2 * static_cast<std::size_t>(k);
      const int index = areaTrailIndex(s[at + 1]);
      whole = s[at] == kContinuationLead && index >= 0;
      number = number * kAreaTrails + static_cast<std::uint32_t>(index);
    }
    id = continuations == 1 ? kSingleForms + number
                            : kSingleForms + kTwoCodeForms + (number - kTwoCodeStarts * kAreaTrails * kAreaTrails);
  }
  if (whole && id < pieces_.size()) {
    const std::uint32_t key = pieces_[id];
    if (key < kBytesKey) return {length, putUtf8(key, out)};
    const std::uint32_t bytes = key / kBytesKey;
    for (std::uint32_t k = 0; k < bytes; ++k) out[k] = static_cast<char>(key >> (8 * (bytes - 1 - k)));
    return {length, bytes};
  }
  return {2, putUtf8(0xE000 + lone, out)};
}

std::size_t Utf8Text::toUtf8Reference(std::string_view cp932, std::string& out, bool final) const {
  const auto* s = reinterpret_cast<const std::uint8_t*>(cp932.data());
  const std::size_t size = cp932.size();
  // As toCp932Reference: a block appended when nearly full; one step adds
  // at most eight bytes (a character's form is written as one word of four).
  char block[1 << 14];
  std::size_t used = 0;
  auto drain = [&] {
    out.append(block, used);
    used = 0;
  };
  const Form* const forms = forms_.data();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = s[i];
    if (used + 8 > sizeof block) drain();
    if (b < 0x80) {
      copyAscii(s, size, i, block, used);
      continue;
    }
    if (i + 1 < size) {
      const Form& form = forms[std::size_t{b} << 8 | s[i + 1]];
      const std::size_t length = form.lengths & 0x0F;
      // All four bytes at once; the length byte is overwritten next. Kana
      // and kanji take three, which the branch tells ahead of the load.
      if (length == 3) {
        std::memcpy(block + used, &form, sizeof form);
        used += 3;
        i += 2;
        continue;
      }
      if (length != 0) {
        std::memcpy(block + used, &form, sizeof form);
        used += length;
        i += 2;
        continue;
      }
    }
    drain();
    char piece[4];
    const Converted taken = decodeRest(s + i, size - i, piece, final);
    if (taken.used == 0) break;
    out.append(piece, taken.written);
    i += taken.used;
  }
  drain();
  return i;
}

Utf8Text::Converted Utf8Text::toUtf8(std::string_view cp932, char* out, bool final) const {
  const auto* s = reinterpret_cast<const std::uint8_t*>(cp932.data());
  const std::size_t size = cp932.size();
  const Form* const forms = forms_.data();
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    // The common codes, each kind in a loop the branches predict. A form
    // is stored as one word of four; what follows overwrites the rest.
    while (i < size) {
      const std::uint8_t b = s[i];
      if (b < 0x80) {
        std::uint64_t word;
        if (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
          std::memcpy(out + o, &word, 8);
          o += 8;
          i += 8;
        } else {
          out[o++] = static_cast<char>(b);
          ++i;
        }
        continue;
      }
      if (static_cast<std::uint8_t>(b - 0xA1) < 0x3F) {  // half-width katakana
        std::memcpy(out + o, &forms[b], sizeof(Form));
        o += 3;
        ++i;
        continue;
      }
      if (i + 1 >= size) break;
      const Form& form = forms[std::size_t{b} << 8 | s[i + 1]];
      const std::size_t length = form.lengths & 0x0F;
      // Kana and kanji take three, which the branch tells ahead of the load.
      if (length == 3) {
        std::memcpy(out + o, &form, sizeof form);
        o += 3;
        i += 2;
        // Most such characters come in runs: while the next is one too,
        // two at a time.
        while (i + 4 <= size) {
          const std::uint8_t b1 = s[i];
          const std::uint8_t b2 = s[i + 2];
          if (b1 < 0x80 || b2 < 0x80 || static_cast<std::uint8_t>(b1 - 0xA1) < 0x3F ||
              static_cast<std::uint8_t>(b2 - 0xA1) < 0x3F)
            break;
          const Form& first = forms[std::size_t{b1} << 8 | s[i + 1]];
          const Form& second = forms[std::size_t{b2} << 8 | s[i + 3]];
          if (((first.lengths & 0x0F) != 3) | ((second.lengths & 0x0F) != 3)) break;
          std::memcpy(out + o, &first, sizeof first);
          std::memcpy(out + o + 3, &second, sizeof second);
          o += 6;
          i += 4;
        }
        continue;
      }
      if (length == 0) break;
      std::memcpy(out + o, &form, sizeof form);
      o += length;
      i += 2;
    }
    if (i >= size) break;
    const Converted taken = decodeRest(s + i, size - i, out + o, final);
    if (taken.used == 0) break;
    i += taken.used;
    o += taken.written;
  }
  return {i, o};
}

std::size_t Utf8Text::toUtf8(std::string_view cp932, std::string& out, bool final) const {
  std::unique_ptr<char[]> converted(new char[utf8Room(cp932.size())]);
  const Converted done = toUtf8(cp932, converted.get(), final);
  out.append(converted.get(), done.written);
  return done.used;
}

std::string Utf8Text::toUtf8(std::string_view cp932) const {
  std::string out;
  toUtf8(cp932, out, true);
  return out;
}

bool Utf8Sink::pass(const std::uint8_t* data, std::size_t length, bool final) {
  if (!converted_) converted_.reset(new char[Utf8Text::utf8Room(kSlice)]);
  while (length != 0) {
    const std::size_t slice = std::min(length, kSlice);
    const bool last = slice == length;
    const Utf8Text::Converted done =
        text_.toUtf8(std::string_view(reinterpret_cast<const char*>(data), slice), converted_.get(), final && last);
    if (done.written != 0 && !next_.write(reinterpret_cast<const std::uint8_t*>(converted_.get()), done.written)) {
      failed_ = true;
      return false;
    }
    data += done.used;
    length -= done.used;
    // Only the last slice may stop short: a character cut by the slice's
    // end is whole with the bytes that follow.
    if (done.used < slice && last) break;
  }
  pending_.assign(reinterpret_cast<const char*>(data), length);
  return true;
}

// The thread of a sink that converts behind its writer, and the blocks
// of bytes written to it: full ones wait for the thread, spare ones for
// the writer.
struct Utf8Sink::Behind {
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  static constexpr std::size_t kBlocks = 8;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Block> full;
  std::vector<Block> spare;
  std::size_t blocks = 0;  // made so far
  bool done = false;       // nothing more will be written
  bool failed = false;     // a write to `next` failed (or threw)
  std::exception_ptr error;
  std::thread thread;
};

Utf8Sink::Utf8Sink(ByteSink& next, const Utf8Text& text, bool behind) : next_(next), text_(text) {
  if (!behind) return;
  behind_ = std::make_unique<Behind>();
  try {
    behind_->thread = std::thread([this] {
      Behind& b = *behind_;
      std::unique_lock lock(b.mutex);
      for (;;) {
        b.changed.wait(lock, [&] { return !b.full.empty() || b.done; });
        if (b.full.empty()) return;
        Behind::Block block = std::move(b.full.front());
        b.full.pop_front();
        const bool skip = b.failed;
        lock.unlock();
        bool ok = true;
        std::exception_ptr error;
        if (!skip) {
          try {
            ok = convert(block.bytes.get(), block.size);
          } catch (...) {
            ok = false;
            error = std::current_exception();
          }
        }
        lock.lock();
        if (!ok) b.failed = true;
        if (error && !b.error) b.error = error;
        b.spare.push_back(std::move(block));
        b.changed.notify_all();
      }
    });
  } catch (const std::system_error&) {
    behind_.reset();  // converts as it is written to
  }
}

Utf8Sink::~Utf8Sink() {
  try {
    stopBehind();
  } catch (...) {
    // Unfinished: what the thread threw has no one left to tell.
  }
}

// Lets the thread convert what it has and end; false when a write failed.
bool Utf8Sink::stopBehind() {
  if (!behind_) return true;
  {
    const std::lock_guard lock(behind_->mutex);
    behind_->done = true;
  }
  behind_->changed.notify_all();
  behind_->thread.join();
  const bool ok = !behind_->failed;
  const std::exception_ptr error = behind_->error;
  behind_.reset();
  if (error) std::rethrow_exception(error);
  return ok;
}

bool Utf8Sink::write(const std::uint8_t* data, std::size_t length) {
  if (!behind_) return convert(data, length);
  Behind& b = *behind_;
  while (length != 0) {
    Behind::Block block;
    {
      std::unique_lock lock(b.mutex);
      if (b.spare.empty() && b.blocks < Behind::kBlocks) {
        block.bytes.reset(new std::uint8_t[kSlice]);
        ++b.blocks;
      } else {
        b.changed.wait(lock, [&] { return !b.spare.empty(); });
        block = std::move(b.spare.back());
        b.spare.pop_back();
      }
    }
    block.size = std::min(length, kSlice);
    std::memcpy(block.bytes.get(), data, block.size);
    data += block.size;
    length -= block.size;
    {
      const std::lock_guard lock(b.mutex);
      b.full.push_back(std::move(block));
    }
    b.changed.notify_all();
  }
  const std::lock_guard lock(b.mutex);
  return !b.failed;
}

bool Utf8Sink::convert(const std::uint8_t* data, std::size_t length) {
  if (!pending_.empty()) {
    // The unfinished character with the bytes that can finish it: a
    // carried form has at most six.
    const std::size_t before = pending_.size();
    std::string start = pending_;
    start.append(reinterpret_cast<const char*>(data), std::min(length, std::size_t{8}));
    if (!pass(reinterpret_cast<const std::uint8_t*>(start.data()), start.size(), false)) return false;
    const std::size_t used = start.size() - pending_.size();
    // Still unfinished: then `start` held all of `data`, now in pending_.
    if (used < before) return true;
    pending_.clear();
    data += used - before;
    length -= used - before;
  }
  return pass(data, length, false);
}

bool Utf8Sink::finish() {
  if (!stopBehind()) return false;
  if (!pending_.empty()) {
    const std::string rest = pending_;
    pass(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), true);
  }
  return !failed_;
}

}  // namespace kanaro::text
