#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "support/sjis.h"
#include "text/sjis.h"

namespace kanaro::text {
namespace {

using testing::hex;
using testing::sj;

// The UTF-8 form of one code point.
std::string utf8Of(char32_t c) {
  std::string out;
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
  return out;
}

// Texts whose UTF-8 must come back byte for byte through the code page 932
// form, and how many pieces each carries.
const struct {
  const char* name;
  std::string_view utf8;
  std::size_t carried;
} kRoundTrips[] = {
    {"ASCII and line ends", "abc\r\n\t<ruby>~\\", 0},
    {"kana, kanji, full-width forms", "漢字かなカナ（）「」～", 0},
    {"half-width katakana", "ｶﾀｶﾅｰﾟ", 0},
    {"characters without a code", "扭眶﹅♡é", 5},
    {"astral characters and emoji", "𠮷😀👍🏽", 4},
    {"combining marks stay apart", "e\u0301か\u3099", 2},
    {"characters that only encode to a code (wave dash)", "〜‖−", 3},
    {"private use and what decodes to it", "\uE000\uE757\uF8F0\u0080", 4},
    {"a byte-order mark inside the text", "a\uFEFFb", 1},
    {"bytes that are not UTF-8", "\x80 \xFF \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", 8},
    {"a character cut off at the end", "漢\xE3\x81", 1},
    {"a cut-off character before another", "\xE3\x81漢\xF0\x9F\x98", 2},
    {"the same piece twice is carried once", "𠮷𠮷\xFF\xFF", 2},
    {"zero bytes stay", std::string_view("a\0𠮷\0", 7), 1},
};

TEST(Utf8Text, RoundTripsEveryPiece) {
  for (const auto& c : kRoundTrips) {
    Utf8Text text;
    const std::string cp932 = text.toCp932(c.utf8);
    EXPECT_EQ(text.toUtf8(cp932), c.utf8) << c.name << ": " << hex(cp932);
    EXPECT_EQ(text.carriedCount(), c.carried) << c.name;
  }
}

// The code page 932 form itself: characters with a code get it, the others
// the user-defined area's codes in the order they first come.
const struct {
  const char* name;
  std::string_view utf8;
  std::string cp932;
} kForms[] = {
    {"characters with a code", "漢字（かんじ）ｶﾅ", sj("漢字（かんじ）ｶﾅ")},
    {"carried pieces in order", "漢𠮷扭𠮷", sj("漢") + "\xF0\x40\xF0\x41\xF0\x40"},
    {"an invalid byte is a piece of its own",
     "\xFF"
     "a\xFF",
     "\xF0\x40"
     "a\xF0\x40"},
    {"one code a piece, past the gap at 0x7F", std::string_view("\x80\x81\x82", 3), "\xF0\x40\xF0\x41\xF0\x42"},
    {"a character with several codes gets its own", "\u2235\u7E8A", "\x81\xE6\xED\x40"},
};

TEST(Utf8Text, GivesCodesOfItsOwnAndCarriedCodes) {
  for (const auto& c : kForms) {
    Utf8Text text;
    EXPECT_EQ(hex(text.toCp932(c.utf8)), hex(c.cp932)) << c.name;
  }
}

// Every code that has a character gives that character, and the character
// goes back to its own code: the code itself, or for a code that shares
// its character with others, the one the character was given.
TEST(Utf8Text, MapsEveryCodeBothWays) {
  Utf8Text text;
  int codes = 0;
  int shared = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      const char32_t c = unicodeOf(code);
      if (c == 0) continue;
      ++codes;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(text.toUtf8(bytes), utf8Of(c)) << hex(bytes);
      const std::string back = text.toCp932(utf8Of(c));
      ASSERT_EQ(back.size(), 2u) << hex(bytes);
      ASSERT_EQ(unicodeOf(static_cast<std::uint16_t>(static_cast<unsigned char>(back[0]) << 8 |
                                                     static_cast<unsigned char>(back[1]))),
                c);
      if (back != bytes) ++shared;
    }
  }
  // 7,724 codes have a character; the 1,880 of the user-defined area have none.
  EXPECT_EQ(codes, 7724);
  EXPECT_EQ(shared, 398);
  EXPECT_EQ(text.carriedCount(), 0u);
  EXPECT_EQ(unicodeOf(0xF040), 0u);
  EXPECT_EQ(unicodeOf(0x8540), 0u);
}

// More distinct pieces than one-code forms: two- and three-code forms, and
// still nothing lost.
TEST(Utf8Text, CarriesMorePiecesThanTheAreaHoldsCodes) {
  for (const std::size_t count : {std::size_t{10000}, std::size_t{20000}}) {
    std::string utf8;
    for (std::size_t i = 0; i < count; ++i) utf8 += utf8Of(static_cast<char32_t>(0x20000 + i));
    Utf8Text text;
    const std::string cp932 = text.toCp932(utf8);
    EXPECT_EQ(text.carriedCount(), count);
    const std::size_t oneCode = 1504;
    const std::size_t twoCode = std::min(count - oneCode, std::size_t{63 * 188});
    const std::size_t threeCode = count - oneCode - twoCode;
    EXPECT_EQ(cp932.size(), 2 * oneCode + 4 * twoCode + 6 * threeCode) << count;
    EXPECT_TRUE(text.toUtf8(cp932) == utf8) << count;
    // Each form has one code that only begins forms: no form is found
    // inside another.
    std::set<std::string> forms;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string one = text.toCp932(utf8Of(static_cast<char32_t>(0x20000 + i)));
      EXPECT_EQ(text.toUtf8(one), utf8Of(static_cast<char32_t>(0x20000 + i)));
      forms.insert(one);
    }
    EXPECT_EQ(forms.size(), count);
    EXPECT_EQ(text.carriedCount(), count);
  }
}

// What only rules can write: codes no text gave this object.
const struct {
  const char* name;
  std::string cp932;
  std::string utf8;
} kStrayCodes[] = {
    {"a code without a character", "\x85\x40", "\uFFFD"},
    {"a lead byte at the end", "a\x88", "a\uFFFD"},
    {"a carried code nothing was given", "\xF7\xFC", "\uE5DF"},
    {"a continuation code alone", "\xF8\x40", "\uE5E0"},
    {"a start code without its continuation",
     "\xF9\x40"
     "a",
     "\uE69C"
     "a"},
    {"one-byte codes that are no characters", "\x80\xA0\xFD", "\uFFFD\uFFFD\uFFFD"},
};

TEST(Utf8Text, StrayCodesGiveAStandIn) {
  const Utf8Text text;
  for (const auto& c : kStrayCodes) EXPECT_EQ(text.toUtf8(c.cp932), c.utf8) << c.name;
}

TEST(Utf8Text, InputEndsAtItsZeroByteAndLosesItsByteOrderMark) {
  Utf8Text text;
  const Utf8Text::Input marked = text.input(std::string_view("\xEF\xBB\xBF漢\xEF\xBB\xBF\0rest", 14));
  EXPECT_TRUE(marked.byteOrderMark);
  EXPECT_EQ(text.toUtf8(marked.cp932()), "漢\uFEFF");
  const Utf8Text::Input plain = text.input("\xEF\xBB");
  EXPECT_FALSE(plain.byteOrderMark);
  EXPECT_EQ(text.toUtf8(plain.cp932()), "\xEF\xBB");
}

// The sink sees its bytes in pieces of any size; a character split between
// two writes comes out whole.
TEST(Utf8Text, SinkJoinsCharactersSplitBetweenWrites) {
  std::string utf8 = "漢字𠮷\xFF ｶﾅ";
  for (char32_t c = 0x20000; c < 0x20000 + 1600; ++c) utf8 += utf8Of(c);
  Utf8Text text;
  const std::string cp932 = text.toCp932(utf8);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
    StringSink out;
    Utf8Sink sink(out, text);
    for (std::size_t i = 0; i < cp932.size(); i += piece) {
      const std::string_view part = std::string_view(cp932).substr(i, piece);
      ASSERT_TRUE(sink.write(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    ASSERT_TRUE(sink.finish());
    EXPECT_TRUE(out.bytes == utf8) << "pieces of " << piece;
  }
}

// Random bytes, most of them pieces of UTF-8 cut anywhere: every one comes
// back, and the code page 932 form is whole characters.
TEST(Utf8Text, RandomBytesComeBack) {
  std::mt19937 random(16);
  // One object for all: the pieces it carries grow from round to round.
  Utf8Text text;
  const std::string pieces[] = {"a", "\r\n", "漢", "か", "ｶ", "扭", "𠮷", "😀", "é", "\xEF\xBB\xBF", "\uE000"};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      if (random() % 4 == 0) {
        bytes += static_cast<char>(random() % 256);
      } else {
        const std::string& piece = pieces[random() % std::size(pieces)];
        bytes += piece.substr(0, random() % 3 == 0 ? random() % (piece.size() + 1) : piece.size());
      }
    }
    const std::string cp932 = text.toCp932(bytes);
    ASSERT_EQ(hex(text.toUtf8(cp932)), hex(bytes));
    for (std::size_t i = 0; i < cp932.size();) {
      const auto b = static_cast<unsigned char>(cp932[i]);
      const bool lead = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
      ASSERT_FALSE(lead && i + 1 == cp932.size()) << hex(bytes);
      i += lead ? 2 : 1;
    }
  }
}

TEST(Utf8Text, TellsUtf8FromOtherBytes) {
  EXPECT_TRUE(isUtf8(""));
  EXPECT_TRUE(isUtf8("abc"));
  EXPECT_TRUE(isUtf8("※𠮷"));
  EXPECT_FALSE(isUtf8(sj("※")));
  EXPECT_FALSE(isUtf8("\xE3\x81"));
  EXPECT_FALSE(isUtf8("\xC0\xAF"));
}

// The conversion rules take every carried code for a two-byte kanji.
TEST(Utf8Text, CarriedCodesAreKanjiToTheRules) {
  // The defaults: kanjiLead and leadByteLimit 0x83, kanjiTrail 0x40.
  for (int lead = 0xF0; lead <= 0xF9; ++lead) {
    EXPECT_TRUE(isLeadByte(static_cast<std::uint8_t>(lead)));
    EXPECT_TRUE(reachesLeadByteLimit(static_cast<std::uint8_t>(lead), 0x83));
    for (int trail : {0x40, 0x7E, 0x80, 0xFC}) {
      EXPECT_TRUE(isKanjiClass(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail), 0x83, 0x40));
    }
  }
}

}  // namespace
}  // namespace kanaro::text
