#include "text/char_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/sjis.h"
#include "text/tables.h"

namespace kanaro::text {
namespace {

using testing::sj;
using testing::utf8;

// The character at p after a lookup: its form when there is one, the
// character itself otherwise.
std::string becomes(const std::optional<CharPair>& form, const std::string& bytes, Pos p = 0) {
  if (!form) return bytes.substr(static_cast<std::size_t>(p), 2);
  return {static_cast<char>(form->lead), static_cast<char>(form->trail)};
}

TEST(IsSmallKana, FollowsTheTableWhileTheRuleIsOn) {
  const struct {
    const char* text;
    bool expected;
  } kCases[] = {
      {"）", true},
      {"ぁ", true},
      {"ゃ", true},
      {"ァ", true},
      {"ヮ", true},
      // Small tsu and the small ka and ke are not in the table.
      {"っ", false},
      {"ッ", false},
      {"ヵ", false},
      {"ヶ", false},
      {"や", false},
      {"（", false},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(isSmallKana(text, 0, true), c.expected) << c.text;
    EXPECT_FALSE(isSmallKana(text, 0, false)) << c.text;
  }
}

TEST(IsSmallKana, ReadsTheCharacterAtP) {
  const std::string bytes = sj("やゃ");
  const TextView text(bytes);
  EXPECT_FALSE(isSmallKana(text, 0, true));
  EXPECT_TRUE(isSmallKana(text, 2, true));
}

TEST(VoicedAndUnvoicedKana, Classify) {
  const struct {
    const char* text;
    bool voiced;
    bool unvoiced;
  } kCases[] = {
      {"か", false, true},
      {"ホ", false, true},
      {"が", true, false},
      {"ボ", true, false},
      // Neither table holds the ぱ row, ヴ, or kana without a voiced form.
      {"ぱ", false, false},
      {"ヴ", false, false},
      {"う", false, false},
      {"漢", false, false},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(isVoicedKana(text, 0), c.voiced) << c.text;
    EXPECT_EQ(isUnvoicedKana(text, 0), c.unvoiced) << c.text;
  }
}

TEST(UnvoicedForm, UnvoicesVoicedKana) {
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"が", "か"}, {"ボ", "ホ"}, {"ぱ", "ぱ"}, {"か", "か"}, {"漢", "漢"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(utf8(becomes(unvoicedForm(text, 0), bytes)), c.expected) << c.text;
  }
}

TEST(VoicedForm, VoicesUnvoicedKana) {
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"は", "ば"}, {"か", "が"}, {"ホ", "ボ"}, {"う", "う"}, {"ば", "ば"}, {"ぱ", "ぱ"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(utf8(becomes(voicedForm(text, 0), bytes)), c.expected) << c.text;
  }
}

TEST(NewForm, ConvertsOnceByTheFirstMatch) {
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"對", "対"},
      {"巖", "巌"},
      {"女", "女"},
      // Converted once: the new form is not looked up again.
      {"壼", "壺"},
      {"壺", "壷"},
      {"鬮", "籤"},
      {"籤", "籖"},
      // The historical kana.
      {"ゐ", "い"},
      {"ゑ", "え"},
      {"ヰ", "イ"},
      {"ヱ", "エ"},
      {"遙", "遥"},
      {"漢", "漢"},
      {"対", "対"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(utf8(becomes(newForm(text, 0), bytes)), c.expected) << c.text;
  }
}

TEST(HiraganaForm, ConvertsKatakanaInTheTable) {
  const struct {
    const char* text;
    bool keepBeforeChoon;
    const char* expected;
  } kCases[] = {
      {"ア", false, "あ"},
      {"ン", false, "ん"},
      {"ヰ", false, "い"},
      {"ヱ", false, "え"},
      {"ヲ", false, "を"},
      // Not in the table.
      {"ヴ", false, "ヴ"},
      {"ヵ", false, "ヵ"},
      {"ヶ", false, "ヶ"},
      {"あ", false, "あ"},
      {"ー", false, "ー"},
      // A katakana before ー stays while the rule is on.
      {"カー", true, "カ"},
      {"カー", false, "か"},
      {"カ", true, "か"},
      {"カカー", true, "か"},
      {"ヴー", false, "ヴ"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(utf8(becomes(hiraganaForm(text, 0, c.keepBeforeChoon), bytes)), c.expected)
        << c.text << " rule " << c.keepBeforeChoon;
  }
}

// hiraganaForm finds a katakana's hiragana by its trail byte; every pair
// of bytes gives what the tables' own lookup gives.
TEST(HiraganaForm, AgreesWithTheTablesForEveryPair) {
  for (int lead = 1; lead < 256; ++lead) {
    for (int trail = 1; trail < 256; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const auto index = lookup(katakanaTable, static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      const auto form = hiraganaForm(TextView(bytes), 0, false);
      ASSERT_EQ(form.has_value(), index.has_value()) << lead << " " << trail;
      if (!form) continue;
      EXPECT_EQ(form->lead, hiraganaTable[2 * *index]) << lead << " " << trail;
      EXPECT_EQ(form->trail, hiraganaTable[2 * *index + 1]) << lead << " " << trail;
    }
  }
}

TEST(KatakanaForm, ConvertsHiraganaInTheTable) {
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"あ", "ア"},
      {"ぁ", "ァ"},
      {"ん", "ン"},
      // い and え find their own entries, never those of ヰ and ヱ.
      {"い", "イ"},
      {"え", "エ"},
      // Not in the table.
      {"ゐ", "ゐ"},
      {"ゑ", "ゑ"},
      {"カ", "カ"},
      {"漢", "漢"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    EXPECT_EQ(utf8(becomes(katakanaForm(text, 0), bytes)), c.expected) << c.text;
  }
}

// Every lookup, on the character at p.
const struct {
  const char* name;
  std::function<std::optional<CharPair>(const TextView&, Pos)> form;
} kForms[] = {
    {"unvoicedForm", unvoicedForm}, {"voicedForm", voicedForm},
    {"newForm", newForm},           {"hiraganaForm", [](const TextView& t, Pos p) { return hiraganaForm(t, p, true); }},
    {"katakanaForm", katakanaForm},
};

TEST(Forms, ReadOnlyTheCharacterAtP) {
  const std::string bytes = sj("あ對が");
  const TextView text(bytes);
  EXPECT_EQ(utf8(becomes(newForm(text, 2), bytes, 2)), "対");
  EXPECT_EQ(utf8(becomes(unvoicedForm(text, 2), bytes, 2)), "對");
}

TEST(Forms, NoneForALeadByteBeforeTheEndOfTheText) {
  // The lead byte of a character whose trail byte the text does not hold,
  // alone and after a whole character.
  const std::string lone = sj("が").substr(0, 1);
  const struct {
    std::string text;
    Pos p;
  } kCases[] = {
      {lone, 0},
      {sj("が") + lone, 2},
      {sj("對").substr(0, 1), 0},
      {sj("カ").substr(0, 1), 0},
      {sj("い").substr(0, 1), 0},
  };
  for (const auto& entry : kForms) {
    for (const auto& c : kCases) {
      EXPECT_FALSE(entry.form(TextView(c.text), c.p).has_value()) << entry.name << " " << utf8(c.text);
    }
  }
}

TEST(Forms, StopAtTheZeroByteThatEndsTheText) {
  // A text that ends in a lead byte, with bytes after its terminating zero.
  std::string buffer = sj("が").substr(0, 1);
  buffer += '\0';
  buffer += sj("が").substr(1);
  const TextView text(buffer);
  for (const auto& entry : kForms) EXPECT_FALSE(entry.form(text, 0).has_value()) << entry.name;
}

// A closer, and a mark list built from UTF-8 strings.
struct MarkCase {
  const char* comment;
  std::string text;
  Pos s;
  std::string closer;
  std::vector<std::string> marks;  // empty: the default marks
  bool expected;
};

std::vector<std::string> sjAll(std::initializer_list<const char*> marks) {
  std::vector<std::string> out;
  for (const char* m : marks) out.push_back(sj(m));
  return out;
}

// The run's mark list as it starts.
const std::vector<std::string> kDefaultMarks = sjAll({"・", "<!>", "○", "、", "●", "◎", "ヽ"});

TEST(IsMarkOnlyReading, AcceptsReadingsMadeOfMarksOnly) {
  const std::string paren = sj("）");
  const std::string rt = "</rt";
  const MarkCase kCases[] = {
      // Default marks, paren notation.
      {"empty reading", sj("）"), 0, paren, {}, true},
      {"one mark", sj("・）"), 0, paren, {}, true},
      {"repeated mark", sj("・・・・）"), 0, paren, {}, true},
      {"mixed default marks", sj("・<!>○、●◎ヽ）"), 0, paren, {}, true},
      {"reading after the base", sj("漢字（・・）"), 6, paren, {}, true},
      {"hiragana", sj("か）"), 0, paren, {}, false},
      {"marks then hiragana", sj("・・か）"), 0, paren, {}, false},
      {"marks after the closer do not count", sj("）・"), 0, paren, {}, true},
      {"to the end of the text", sj("・・"), 0, paren, {}, false},
      {"empty text", "", 0, paren, {}, false},
      {"closer cut by the end", sj("・").append(paren.substr(0, 1)), 0, paren, {}, false},
      // HTML notation.
      {"html empty", "</rt>", 0, rt, {}, true},
      {"html marks", sj("・・</rt>"), 0, rt, {}, true},
      {"html hiragana", sj("・か</rt>"), 0, rt, {}, false},
      {"html closer cut", sj("・</r"), 0, rt, {}, false},
      {"paren closer in html", sj("・）</rt>"), 0, rt, {}, false},
      // Custom and multi-byte marks.
      {"custom mark", sj("★★）"), 0, paren, sjAll({"★"}), true},
      {"four-byte mark", sj("★☆★☆）"), 0, paren, sjAll({"★☆"}), true},
      {"four-byte mark cut", sj("★☆★）"), 0, paren, sjAll({"★☆"}), false},
      {"mark longer than the rest of the text", sj("★"), 0, paren, sjAll({"★☆"}), false},
      {"ascii mark", sj("**）"), 0, paren, sjAll({"*"}), true},
      {"default mark missing from a custom list", sj("・）"), 0, paren, sjAll({"★"}), false},
      // No backtracking: the first mark that matches is taken.
      {"earlier mark taken", sj("・○）"), 0, paren, sjAll({"・", "・○"}), false},
      {"longer mark first", sj("・○）"), 0, paren, sjAll({"・○", "・"}), true},
      {"longer mark, then shorter", sj("・・・）"), 0, paren, sjAll({"・・", "・"}), true},
      // Empty marks never match.
      {"empty mark skipped", sj("・）"), 0, paren, {"", sj("・")}, true},
      {"only an empty mark", sj("か）"), 0, paren, {""}, false},
      {"only an empty mark, empty text", "", 0, paren, {""}, false},
      {"empty mark, empty reading", sj("）"), 0, paren, {""}, true},
      // A mark never takes the terminating zero byte.
      {"zero-byte mark", sj("・"), 0, paren, {sj("・"), std::string(1, '\0')}, false},
  };
  for (const auto& c : kCases) {
    const std::vector<std::string> markList = c.marks.empty() ? kDefaultMarks : c.marks;
    const TextView text(c.text);
    EXPECT_EQ(isMarkOnlyReading(text, c.s, c.closer, markList), c.expected) << c.comment << ": " << utf8(c.text);
  }
}

TEST(IsMarkOnlyReading, StopsAtTheZeroByteThatEndsTheText) {
  // The closer lies after the terminating zero byte and is not seen.
  std::string buffer = sj("・・");
  buffer += '\0';
  buffer += sj("）");
  const TextView text(buffer);
  EXPECT_FALSE(isMarkOnlyReading(text, 0, sj("）"), kDefaultMarks));
}

TEST(IsAreReading, AcceptsExactlyAre) {
  const struct {
    const char* reading;
    bool expected;
  } kCases[] = {
      {"あれ", true},  {"あれは", false}, {"あ", false},     {"", false},
      {"これ", false}, {"アレ", false},   {"のあれ", false},
  };
  for (const auto& c : kCases) { EXPECT_EQ(isAreReading(sj(c.reading)), c.expected) << c.reading; }
}

TEST(IsKatakanaWord, AcceptsKatakanaAndTheFirstSymbols) {
  const struct {
    std::string reading;
    bool expected;
  } kCases[] = {
      {"", true},
      {sj("カタカナ"), true},
      {sj("カタ・カナ"), true},
      {sj("ヴ"), true},
      // Both ends of the katakana and of the symbols.
      {sj("ァヶ"), true},
      {sj("　ー"), true},
      {sj("ヽヾゝゞ々〆〇"), true},
      {sj("Α"), false},  // the first code after ヶ
      {sj("―"), false},  // the first code after ー
      {sj("かな"), false},
      {sj("カタかな"), false},
      {sj("漢字"), false},
      // A one-byte character anywhere.
      {sj("カaナ"), false},
      {sj("ｶﾅ"), false},
      {"a", false},
      // A lone last byte.
      {sj("カタ") + sj("カ").substr(0, 1), false},
      {sj("カタ") + sj("・").substr(0, 1), false},
      {sj("カタ") + sj("漢").substr(0, 1), false},
      // Read in pairs: a lead byte 0x81 or 0x83 with a second byte below 0x40.
      {"\x83\x3F", true},
      {"\x81\x01", true},
  };
  for (const auto& c : kCases) { EXPECT_EQ(isKatakanaWord(c.reading), c.expected) << utf8(c.reading); }
}

TEST(IsKatakanaWord, ReadsNothingBeyondTheString) {
  // カ and the lead byte of ァ, followed in memory by the trail byte of ァ.
  const std::string buffer = sj("カァ");
  EXPECT_FALSE(isKatakanaWord(std::string_view(buffer).substr(0, 3)));
  EXPECT_TRUE(isKatakanaWord(buffer));
}

}  // namespace
}  // namespace kanaro::text
