/*
 * Checks the named two-byte characters of code page 932 and what is built on them: spelling them
 * out as bytes, testing whether a byte pair lies in a range, and finding a pair at a position in a
 * text view. Glyphs are written here in UTF-8; sj turns them into code page bytes and utf8 turns
 * bytes back, so the expected values come from the conversion and not from hand-written codes. The
 * tests share no state and can run in any order.
 */
#include "text/chars.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sjis.h"
#include "text/text_view.h"

namespace kanaro::text {
namespace {

using testing::sj;
using testing::utf8;

// The bytes are copied into a string while the object that spell returns is still alive; it is
// gone once the statement ends.
std::string bytesOf(Char c) { return std::string(spell(c).view()); }

// Every named character against the code page's own form of its glyph.
TEST(Chars, NamesMatchTheirCharacters) {
  const struct {
    // Used only in the failure message, so it has to be kept in step with the constant by hand.
    const char* name;
    Char c;
    const char* glyph;
  } kCases[] = {
      // Punctuation, brackets and marks.
      {"kIdeographicComma", kIdeographicComma, "、"},
      {"kMiddleDot", kMiddleDot, "・"},
      {"kVoicedMark", kVoicedMark, "゛"},
      {"kSemiVoicedMark", kSemiVoicedMark, "゜"},
      {"kLowLine", kLowLine, "＿"},
      {"kKatakanaRepeat", kKatakanaRepeat, "ヽ"},
      {"kKatakanaVoicedRepeat", kKatakanaVoicedRepeat, "ヾ"},
      {"kHiraganaRepeat", kHiraganaRepeat, "ゝ"},
      {"kHiraganaVoicedRepeat", kHiraganaVoicedRepeat, "ゞ"},
      {"kNoma", kNoma, "々"},
      {"kShime", kShime, "〆"},
      {"kChoon", kChoon, "ー"},
      {"kKunojiUpper", kKunojiUpper, "／"},
      {"kKunojiLower", kKunojiLower, "＼"},
      {"kVerticalLine", kVerticalLine, "｜"},
      {"kOpenParen", kOpenParen, "（"},
      {"kCloseParen", kCloseParen, "）"},
      {"kOpenShellBracket", kOpenShellBracket, "〔"},
      {"kOpenSquareBracket", kOpenSquareBracket, "［"},
      {"kCloseSquareBracket", kCloseSquareBracket, "］"},
      {"kOpenDoubleAngle", kOpenDoubleAngle, "《"},
      {"kCloseDoubleAngle", kCloseDoubleAngle, "》"},
      {"kOpenQuote", kOpenQuote, "「"},
      {"kCloseQuote", kCloseQuote, "」"},
      {"kPlus", kPlus, "＋"},
      {"kDoublePrime", kDoublePrime, "″"},
      {"kNumberSign", kNumberSign, "＃"},
      {"kWhiteCircle", kWhiteCircle, "○"},
      {"kBlackCircle", kBlackCircle, "●"},
      {"kBullseye", kBullseye, "◎"},
      {"kReferenceMark", kReferenceMark, "※"},
      // Hiragana.
      {"kHiraganaSmallA", kHiraganaSmallA, "ぁ"},
      {"kHiraganaA", kHiraganaA, "あ"},
      {"kHiraganaI", kHiraganaI, "い"},
      {"kHiraganaU", kHiraganaU, "う"},
      {"kHiraganaE", kHiraganaE, "え"},
      {"kHiraganaO", kHiraganaO, "お"},
      {"kHiraganaTa", kHiraganaTa, "た"},
      {"kHiraganaChi", kHiraganaChi, "ち"},
      {"kHiraganaSmallTsu", kHiraganaSmallTsu, "っ"},
      {"kHiraganaTsu", kHiraganaTsu, "つ"},
      {"kHiraganaTe", kHiraganaTe, "て"},
      {"kHiraganaTo", kHiraganaTo, "と"},
      {"kHiraganaHi", kHiraganaHi, "ひ"},
      {"kHiraganaFu", kHiraganaFu, "ふ"},
      {"kHiraganaHe", kHiraganaHe, "へ"},
      {"kHiraganaHo", kHiraganaHo, "ほ"},
      {"kHiraganaRi", kHiraganaRi, "り"},
      {"kHiraganaWo", kHiraganaWo, "を"},
      {"kHiraganaN", kHiraganaN, "ん"},
      // Katakana.
      {"kKatakanaSmallA", kKatakanaSmallA, "ァ"},
      {"kKatakanaSmallI", kKatakanaSmallI, "ィ"},
      {"kKatakanaSmallU", kKatakanaSmallU, "ゥ"},
      {"kKatakanaSmallE", kKatakanaSmallE, "ェ"},
      {"kKatakanaSmallO", kKatakanaSmallO, "ォ"},
      {"kKatakanaSmallTsu", kKatakanaSmallTsu, "ッ"},
      {"kKatakanaTsu", kKatakanaTsu, "ツ"},
      {"kKatakanaMa", kKatakanaMa, "マ"},
      {"kKatakanaSmallYa", kKatakanaSmallYa, "ャ"},
      {"kKatakanaSmallYu", kKatakanaSmallYu, "ュ"},
      {"kKatakanaSmallYo", kKatakanaSmallYo, "ョ"},
      {"kKatakanaN", kKatakanaN, "ン"},
      {"kKatakanaVu", kKatakanaVu, "ヴ"},
      {"kKatakanaSmallKe", kKatakanaSmallKe, "ヶ"},
      {"kFirstKanji", kFirstKanji, "亜"},
  };
  // Compared as UTF-8, so that a failure prints readable glyphs.
  for (const auto& c : kCases) { EXPECT_EQ(utf8(bytesOf(c.c)), c.glyph) << c.name; }
}

// The rows that the row constants name.
TEST(Chars, RowsHoldTheirCharacters) {
  // Lead bytes lie above 0x7F: where char is signed, 0x82 would read as -126 and match no positive
  // constant, hence the casts.
  EXPECT_EQ(kSymbolLead, static_cast<std::uint8_t>(sj("（")[0]));
  EXPECT_EQ(kHiraganaLead, static_cast<std::uint8_t>(sj("あ")[0]));
  // Full-width letters share the hiragana row: Ａ is 0x82 0x60 and あ is 0x82 0xA0. The lead byte
  // alone therefore does not tell hiragana.
  EXPECT_EQ(kHiraganaLead, static_cast<std::uint8_t>(sj("Ａ")[0]));
  EXPECT_EQ(kKatakanaLead, static_cast<std::uint8_t>(sj("ア")[0]));
}

TEST(Chars, SpellJoinsCharactersAndAscii) {
  const struct {
    std::string spelled;
    const char* expected;  // UTF-8
  } kCases[] = {
      {std::string(spell(kKatakanaMa, kKatakanaMa).view()), "ママ"},
      {std::string(spell(kOpenParen, kKatakanaMa, kKatakanaMa, kCloseParen).view()), "（ママ）"},
      {std::string(spell("</rb><rp>", kOpenParen, "</rp><rt>").view()), "</rb><rp>（</rp><rt>"},
      {std::string(spell("<!>").view()), "<!>"},
      {std::string(spell("", kNoma, "").view()), "々"},
  };
  for (const auto& c : kCases) { EXPECT_EQ(c.spelled, sj(c.expected)) << c.expected; }
  // Two ASCII bytes and one two-byte character make 4, so the literal's closing zero is not
  // counted. The assertion also requires spell to work at compile time.
  static_assert(spell("ab", kNoma).size() == 4);
}

// ぁ is 0x82 0x9F and ん is 0x82 0xF1. ｚ, 0x82 0x9A, falls below by its trail byte. ァ, 0x83 0x40,
// lies above by its lead byte although its trail byte is smaller, so both bytes have to count.
TEST(Chars, InRangeIncludesBothBounds) {
  const struct {
    const char* glyph;
    Char first;
    Char last;
    bool expected;
  } kCases[] = {
      {"ぁ", kHiraganaSmallA, kHiraganaN, true},  {"ん", kHiraganaSmallA, kHiraganaN, true},
      {"の", kHiraganaSmallA, kHiraganaN, true},  {"ｚ", kHiraganaSmallA, kHiraganaN, false},  // the letter before ぁ
      {"ァ", kHiraganaSmallA, kHiraganaN, false},                                              // the next row
      {"ヴ", kKatakanaSmallA, kKatakanaVu, true}, {"ヵ", kKatakanaSmallA, kKatakanaVu, false},
      {"゜", kVoicedMark, kSemiVoicedMark, true}, {"´", kVoicedMark, kSemiVoicedMark, false},
  };
  for (const auto& c : kCases) {
    // Each glyph in the cases must take two bytes in the code page, since b[1] is read unchecked.
    const std::string b = sj(c.glyph);
    EXPECT_EQ(inRange(static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]), c.first, c.last), c.expected)
        << c.glyph;
  }
}

// The pair test on a text reads nothing outside it: a lead byte that ends
// the text is no character, nor is a position before the first byte.
TEST(Chars, TextPairTestStaysInsideTheText) {
  std::string text = sj("（ママ）");
  // 0x81 is also the lead byte of ）, so at position 8 only the missing trail byte can make the
  // answer false.
  text += '\x81';
  // Made after the append: an earlier view would not cover the added byte and could point at
  // storage the string has left.
  const TextView view(text);
  EXPECT_TRUE(view.isPair(0, kOpenParen));
  EXPECT_TRUE(view.isPair(2, kKatakanaMa));
  // Position 1 is the trail byte of （, so the pair read there straddles two characters.
  EXPECT_FALSE(view.isPair(1, kOpenParen));
  EXPECT_TRUE(view.isPair(6, kCloseParen));
  EXPECT_FALSE(view.isPair(8, kCloseParen));
  EXPECT_FALSE(view.isPair(-2, kOpenParen));
}

// A view ends at the text's first zero byte; one made of bytes known to
// hold none is the same view, and reads zero from its end on.
TEST(TextView, EndsAtItsFirstZeroByte) {
  const struct {
    // The cases with a zero byte give their length, because a string_view made from a plain
    // literal would itself stop at that zero.
    std::string_view bytes;
    Pos size;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {std::string_view("a\0b", 3), 1},
      {std::string_view("\0", 1), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextView(c.bytes).size(), c.size) << c.bytes.size() << " bytes";
  const std::string text = sj("漢字（かんじ）");
  const TextView whole = TextView::withoutZeroByte(text);
  EXPECT_EQ(whole.size(), TextView(text).size());
  // The view points at the text's own bytes, so the text has to outlive it.
  EXPECT_EQ(whole.data(), reinterpret_cast<const std::uint8_t*>(text.data()));
  EXPECT_EQ(whole.at(whole.size()), 0);
  // Seven characters make 14 bytes, so this is position 12, the last pair that fits.
  EXPECT_TRUE(whole.isPair(whole.size() - 2, kCloseParen));
}

}  // namespace
}  // namespace kanaro::text
