// The two-byte characters of code page 932 that the converters name, each
// written once, and the means to compare them with the text and to build
// byte strings of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kanaro::text {

// One two-byte character: its lead byte and its trail byte.
struct Char {
  std::uint8_t lead;
  std::uint8_t trail;

  // The two bytes as one number, lead byte first; the order of the code page.
  constexpr std::uint16_t code() const { return static_cast<std::uint16_t>(lead << 8 | trail); }
  // True when b1 b2 are this character's bytes.
  constexpr bool is(std::uint8_t b1, std::uint8_t b2) const { return b1 == lead && b2 == trail; }
  constexpr bool operator==(const Char&) const = default;
};

// True when b1 b2, read as one character, lie from `first` to `last`, both
// included, in the order of the code page. For bounds of one row: b1 is their
// lead byte and b2 lies between their trail bytes.
constexpr bool inRange(std::uint8_t b1, std::uint8_t b2, Char first, Char last) {
  const Char c{b1, b2};
  return c.code() >= first.code() && c.code() <= last.code();
}

// The lead bytes of the rows that hold the named characters.
inline constexpr std::uint8_t kSymbolLead = 0x81;    // punctuation, brackets, marks
inline constexpr std::uint8_t kHiraganaLead = 0x82;  // full-width digits, Latin letters, hiragana
inline constexpr std::uint8_t kKatakanaLead = 0x83;  // katakana, then Greek letters

// Punctuation, brackets and marks.
inline constexpr Char kIdeographicComma{0x81, 0x41};      // 、
inline constexpr Char kMiddleDot{0x81, 0x45};             // ・
inline constexpr Char kVoicedMark{0x81, 0x4A};            // ゛
inline constexpr Char kSemiVoicedMark{0x81, 0x4B};        // ゜
inline constexpr Char kLowLine{0x81, 0x51};               // ＿
inline constexpr Char kKatakanaRepeat{0x81, 0x52};        // ヽ
inline constexpr Char kKatakanaVoicedRepeat{0x81, 0x53};  // ヾ
inline constexpr Char kHiraganaRepeat{0x81, 0x54};        // ゝ
inline constexpr Char kHiraganaVoicedRepeat{0x81, 0x55};  // ゞ
inline constexpr Char kNoma{0x81, 0x58};                  // 々
inline constexpr Char kShime{0x81, 0x59};                 // 〆
inline constexpr Char kChoon{0x81, 0x5B};                 // ー
inline constexpr Char kKunojiUpper{0x81, 0x5E};           // ／, the upper half of ／＼
inline constexpr Char kKunojiLower{0x81, 0x5F};           // ＼, the lower half of ／＼
inline constexpr Char kVerticalLine{0x81, 0x62};          // ｜
inline constexpr Char kOpenParen{0x81, 0x69};             // （
inline constexpr Char kCloseParen{0x81, 0x6A};            // ）
inline constexpr Char kOpenShellBracket{0x81, 0x6B};      // 〔
inline constexpr Char kOpenSquareBracket{0x81, 0x6D};     // ［
inline constexpr Char kCloseSquareBracket{0x81, 0x6E};    // ］
inline constexpr Char kOpenDoubleAngle{0x81, 0x73};       // 《
inline constexpr Char kCloseDoubleAngle{0x81, 0x74};      // 》
inline constexpr Char kOpenQuote{0x81, 0x75};             // 「
inline constexpr Char kCloseQuote{0x81, 0x76};            // 」
inline constexpr Char kPlus{0x81, 0x7B};                  // ＋
inline constexpr Char kDoublePrime{0x81, 0x8D};           // ″, the voicing mark of ／″＼
inline constexpr Char kNumberSign{0x81, 0x94};            // ＃
inline constexpr Char kWhiteCircle{0x81, 0x9B};           // ○
inline constexpr Char kBlackCircle{0x81, 0x9C};           // ●
inline constexpr Char kBullseye{0x81, 0x9D};              // ◎
inline constexpr Char kReferenceMark{0x81, 0xA6};         // ※

// Hiragana.
inline constexpr Char kHiraganaSmallA{0x82, 0x9F};    // ぁ, the first hiragana
inline constexpr Char kHiraganaA{0x82, 0xA0};         // あ
inline constexpr Char kHiraganaI{0x82, 0xA2};         // い
inline constexpr Char kHiraganaU{0x82, 0xA4};         // う
inline constexpr Char kHiraganaE{0x82, 0xA6};         // え
inline constexpr Char kHiraganaO{0x82, 0xA8};         // お
inline constexpr Char kHiraganaTa{0x82, 0xBD};        // た
inline constexpr Char kHiraganaChi{0x82, 0xBF};       // ち
inline constexpr Char kHiraganaSmallTsu{0x82, 0xC1};  // っ
inline constexpr Char kHiraganaTsu{0x82, 0xC2};       // つ
inline constexpr Char kHiraganaTe{0x82, 0xC4};        // て
inline constexpr Char kHiraganaTo{0x82, 0xC6};        // と
inline constexpr Char kHiraganaHi{0x82, 0xD0};        // ひ
inline constexpr Char kHiraganaFu{0x82, 0xD3};        // ふ
inline constexpr Char kHiraganaHe{0x82, 0xD6};        // へ
inline constexpr Char kHiraganaHo{0x82, 0xD9};        // ほ
inline constexpr Char kHiraganaRi{0x82, 0xE8};        // り
inline constexpr Char kHiraganaWo{0x82, 0xF0};        // を
inline constexpr Char kHiraganaN{0x82, 0xF1};         // ん, the last hiragana

// Katakana.
inline constexpr Char kKatakanaSmallA{0x83, 0x40};    // ァ, the first katakana
inline constexpr Char kKatakanaSmallI{0x83, 0x42};    // ィ
inline constexpr Char kKatakanaSmallU{0x83, 0x44};    // ゥ
inline constexpr Char kKatakanaSmallE{0x83, 0x46};    // ェ
inline constexpr Char kKatakanaSmallO{0x83, 0x48};    // ォ
inline constexpr Char kKatakanaSmallTsu{0x83, 0x62};  // ッ
inline constexpr Char kKatakanaTsu{0x83, 0x63};       // ツ
inline constexpr Char kKatakanaMa{0x83, 0x7D};        // マ
inline constexpr Char kKatakanaSmallYa{0x83, 0x83};   // ャ
inline constexpr Char kKatakanaSmallYu{0x83, 0x85};   // ュ
inline constexpr Char kKatakanaSmallYo{0x83, 0x87};   // ョ
inline constexpr Char kKatakanaN{0x83, 0x93};         // ン
inline constexpr Char kKatakanaVu{0x83, 0x94};        // ヴ
inline constexpr Char kKatakanaSmallKe{0x83, 0x96};   // ヶ

// Kanji: the first of the standard set, and the lead bytes of the rows that
// hold kanji (the later rows hold the extensions and the user-defined area).
inline constexpr Char kFirstKanji{0x88, 0x9F};  // 亜
inline constexpr std::uint8_t kLastKanjiLead = 0xFC;

// A byte string fixed at compile time, as spell() builds it.
template <std::size_t N>
struct Spelled {
  char bytes[N];

  constexpr std::string_view view() const { return {bytes, N}; }
  static constexpr std::size_t size() { return N; }
  constexpr operator std::string_view() const { return view(); }
};

namespace spelling {

template <typename Part>
struct Length;
template <>
struct Length<Char> {
  static constexpr std::size_t value = 2;
};
// A string literal, without its terminating zero.
template <std::size_t N>
struct Length<char[N]> {
  static constexpr std::size_t value = N - 1;
};

template <std::size_t N>
constexpr void append(Spelled<N>& out, std::size_t& at, const Char& c) {
  out.bytes[at++] = static_cast<char>(c.lead);
  out.bytes[at++] = static_cast<char>(c.trail);
}
template <std::size_t N, std::size_t M>
constexpr void append(Spelled<N>& out, std::size_t& at, const char (&ascii)[M]) {
  for (std::size_t i = 0; i + 1 < M; ++i) out.bytes[at++] = ascii[i];
}

}  // namespace spelling

// The bytes of the parts in order: each Char its two bytes, each string
// literal (ASCII markup) its bytes without the terminating zero.
// Example: spell("<rp>", kOpenParen, "</rp>") gives "<rp>\x81\x69</rp>", <rp>（</rp>.
template <typename... Parts>
constexpr auto spell(const Parts&... parts) {
  Spelled<(spelling::Length<Parts>::value + ...)> out{};
  std::size_t at = 0;
  (spelling::append(out, at, parts), ...);
  return out;
}

}  // namespace kanaro::text
