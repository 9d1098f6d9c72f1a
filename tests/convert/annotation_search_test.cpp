/*
 * Checks the search for a stored base at one byte position of a code page 932 text, from its
 * smallest steps up to the whole. The first tests compare a base with the text's bytes and pass
 * over a span element; the next decide whether a match is long enough and, for a single character,
 * whether its neighbours let it stand. The last group runs the complete search over a store filled
 * by learn, where the order of those calls sets the entry numbers that the expected matches name.
 * Positions and lengths count bytes, so 漢字 has length 4.
 */
#include "convert/annotation_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::learn;
using testing::settingsFrom;
using testing::sj;
using testing::utf8;

// The length is passed because a string built from a literal alone ends at its first zero byte.
// The case with a closer behind such a byte needs all 17: 2 for 漢, 6 for the opener, x, the zero
// byte and 7 for the closer.
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

struct MatchCase {
  const char* name;
  std::string text;  // code page 932
  Pos p;
  std::string base;
  // No value means that the base does not match at p. Otherwise the two numbers are the bytes of
  // the base and the bytes of span elements passed on the way.
  std::optional<BaseMatch> expected;
};

// A span does not count towards the base. In the case with attributes the opener takes 16 bytes, 注
// 2 and the closer 7, so 25 bytes are skipped while the base length stays 4.
TEST(MatchBaseAt, Cases) {
  const std::string span = sj("<span>［＃注］</span>");  // 21 bytes
  const MatchCase cases[] = {
      // Plain comparison.
      {"whole base", sj("漢字です"), 0, sj("漢字"), BaseMatch{4, 0}},
      {"at a later position", sj("の漢字"), 2, sj("漢字"), BaseMatch{4, 0}},
      {"differing last byte", sj("漢時"), 0, sj("漢字"), std::nullopt},
      {"base longer than the text", sj("漢"), 0, sj("漢字"), std::nullopt},
      {"base ends where the text ends", sj("漢字"), 0, sj("漢字"), BaseMatch{4, 0}},
      {"bytes compared across characters", sj("あ漢"), 1, "\xA0\x8A", BaseMatch{2, 0}},
      {"odd-length base", sj("漢a字"), 0, sj("漢a"), BaseMatch{3, 0}},
      {"empty base matches at once", sj("漢字"), 0, "", BaseMatch{0, 0}},
      {"image tag", "<img src=\"a.png\">x", 0, "<img src=\"a.png\">", BaseMatch{17, 0}},

      // Span elements inside and after the base.
      {"span between two bytes", sj("漢") + span + sj("字"), 0, sj("漢字"), BaseMatch{4, 21}},
      {"span right after the base", sj("漢字") + span + sj("です"), 0, sj("漢字"), BaseMatch{4, 21}},
      {"span closed at the last byte", sj("漢字") + span, 0, sj("漢字"), BaseMatch{4, 21}},
      {"span with attributes", sj("漢<span class=\"n\">注</span>字"), 0, sj("漢字"), BaseMatch{4, 25}},
      {"empty span", sj("漢<span></span>字"), 0, sj("漢字"), BaseMatch{4, 13}},
      {"closer right after the opener", sj("漢<span</span>字"), 0, sj("漢字"), BaseMatch{4, 12}},
      {"span at the position itself", sj("<span>x</span>漢字"), 0, sj("漢字"), BaseMatch{4, 14}},
      {"empty base takes a span at the position", sj("<span>x</span>漢"), 0, "", BaseMatch{0, 14}},
      {"one span per step: a second one is text", sj("漢<span>a</span><span>b</span>字"), 0, sj("漢字"), std::nullopt},
      {"one span after the base, the next not taken", sj("漢字<span>a</span><span>b</span>"), 0, sj("漢字"),
       BaseMatch{4, 14}},
      {"spans do not nest", sj("漢<span>x<span>y</span>z</span>字"), 0, sj("漢字"), std::nullopt},
      {"text after the span differs", sj("漢<span>x</span>時"), 0, sj("漢字"), std::nullopt},
      {"span closed at the end, base not finished", sj("漢<span>x</span>"), 0, sj("漢字"), std::nullopt},
      {"span in the base is compared like text", sj("漢<span>x</span>字"), 0, sj("漢<span>x</span>字"), std::nullopt},

      // A span that the text does not close fails the base.
      {"unclosed span inside", sj("漢<span>注字"), 0, sj("漢字"), std::nullopt},
      {"unclosed span after the base", sj("漢字<span>注"), 0, sj("漢字"), std::nullopt},
      {"closer cut short by the end", sj("漢字<span>注</span"), 0, sj("漢字"), std::nullopt},
      {"closer after the end of the text", bytes("\x8A\xBF<span>x\0</span>", 17), 0, "\x8A\xBF", std::nullopt},
      {"opener cut short is text", sj("漢<spa"), 0, sj("漢字"), std::nullopt},
  };
  for (const MatchCase& c : cases) {
    const text::TextView text(c.text);
    const auto result = matchBaseAt(text, c.p, c.base);
    // Stops the test on a mismatch, because the comparisons below read c.expected, which holds
    // nothing in the cases that expect no match.
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(result->baseLength, c.expected->baseLength) << c.name;
      EXPECT_EQ(result->skipped, c.expected->skipped) << c.name;
    }
  }
}

// The five bytes <span are enough for an opener, so <spanx</span> is passed as 5 + 1 + 7 = 13
// bytes.
TEST(PassSpan, Cases) {
  const struct {
    const char* name;
    std::string text;  // code page 932
    Pos at;
    // The position itself when no span begins there, the position after the closer when one does,
    // or no value when the span is not closed. With 漢 in front and at = 2 the result is 2 + 6 + 2
    // + 7 = 17.
    std::optional<Pos> expected;
  } cases[] = {
      {"no span", sj("漢字"), 0, 0},
      {"span element", sj("<span>注</span>字"), 0, 15},
      {"span later in the text", sj("漢<span>注</span>字"), 2, 17},
      {"not at the opener", sj("漢<span>注</span>字"), 1, 1},
      {"opener without '>'", sj("<spanx</span>"), 0, 13},
      {"first closer ends it", sj("<span>a</span>b</span>"), 0, 14},
      {"unclosed", sj("<span>注"), 0, std::nullopt},
      {"opener at the end", "<span", 0, std::nullopt},
      {"opener cut short is text", "<spa", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(passSpan(text::TextView(c.text), c.at), c.expected) << c.name;
}

struct SingleCase {
  const char* name;
  const char* before;  // UTF-8, the text before 書
  const char* after;   // UTF-8, the text after it
  bool expected;
  std::vector<std::string> options = {};
};

// Both neighbours must let 書 stand: 物 after it is enough to fail, and so is 辞 before it. The last
// two cases raise the lowest kanji lead byte: 物 begins with 0x95, below 0x96, and 辞 with 0x8E,
// below 0x8F, so neither counts as kanji any more.
TEST(IsStandaloneSingle, Neighbours) {
  const SingleCase cases[] = {
      // Neighbours that let a one-character base stand.
      {"between hiragana", "は", "く", true},
      {"before 。", "は", "。", true},
      {"before 、", "は", "、", true},
      {"before ―, outside the marks", "は", "―", true},
      {"before ぁ, the first hiragana", "は", "ぁ", true},
      {"after 、", "、", "が", true},
      {"at a line start after CR LF", "\r\n", "が", true},
      {"at a line start after LF", "\n", "が", true},
      {"after a space", "a ", "が", true},
      {"after a full-width space", "　", "が", true},

      // What follows, in the order tested.
      {"kanji after", "は", "物", false},
      {"katakana after", "は", "カ", false},
      {"full-width digit after", "は", "１", false},
      {"full-width letter after", "は", "ｚ", false},
      {"゛ after", "は", "゛", false},
      {"゜ after", "は", "゜", false},
      {"ヽ after", "は", "ヽ", false},
      {"々 after", "は", "々", false},
      {"ー after", "は", "ー", false},
      {"CR LF after", "は", "\r\n", false},
      {"tag after", "は", "<b>", false},
      {"ASCII after", "は", "ab", false},
      {"end of the text after", "は", "", false},
      {"lone byte before the end", "は", "a", false},

      // What precedes.
      {"ASCII before", "a", "が", false},
      {"CR alone before", "\r", "が", false},
      {"tag before", "<b>", "が", false},
      {"start of the text", "", "が", false},
      {"゛ before", "゛", "が", false},
      {"々 before", "々", "が", false},
      {"ー before", "ー", "が", false},
      {"full-width letter before", "ａ", "が", false},
      {"full-width digit before", "１", "が", false},
      {"katakana before", "ア", "が", false},
      {"kanji before", "辞", "が", false},

      // The kanji class follows kanjiLead.
      {"kanji after is no longer kanji-class", "は", "物", true, {"-B96"}},
      {"kanji before is no longer kanji-class", "辞", "が", true, {"-B8F"}},
  };
  for (const SingleCase& c : cases) {
    const std::string text = sj(std::string(c.before) + "書" + c.after);
    // Measured on the converted text, not on the UTF-8 literal: は is 3 bytes in UTF-8 but 2 in
    // code page 932.
    const Pos p = static_cast<Pos>(sj(c.before).size());
    EXPECT_EQ(isStandaloneSingle(text::TextView(text), p, settingsFrom(c.options)), c.expected) << c.name;
  }
}

struct AcceptCase {
  const char* name;
  std::string text;  // code page 932
  Pos p;
  // Given by hand, so the decision is tested without a base comparison before it.
  Pos baseLength;
  std::vector<std::string> options;
  bool expected;
};

// Four bytes pass the default but not -H3, which asks for 6. Doubling 2147483647 does not fit a
// 32-bit int; a product that wrapped to -2 would let the match through, and the case would fail.
TEST(AcceptsMatch, LengthAndNeighbours) {
  const AcceptCase cases[] = {
      // At least twice minMatchChars bytes.
      {"two characters with the default", sj("漢字"), 0, 4, {}, true},
      {"one character with the default", sj("は書が"), 2, 2, {}, false},
      {"three bytes with the default", sj("漢a"), 0, 3, {}, false},
      {"two characters with H3", sj("漢字"), 0, 4, {"-H3"}, false},
      {"three characters with H3", sj("漢字語"), 0, 6, {"-H3"}, true},
      {"no overflow with the largest H", sj("漢字"), 0, 4, {"-H2147483647"}, false},

      // One character: the neighbour test while singleCharBounds is on.
      {"one character, standalone", sj("は書が"), 2, 2, {"-H1"}, true},
      {"one character at the start of the text", sj("書が"), 0, 2, {"-H1"}, false},
      {"one character at the start, A off", sj("書が"), 0, 2, {"-H1", "-A"}, true},
      {"three bytes are not tested as one character", sj("漢a"), 0, 3, {"-H1"}, true},
  };
  for (const AcceptCase& c : cases) {
    EXPECT_EQ(acceptsMatch(text::TextView(c.text), c.p, c.baseLength, settingsFrom(c.options)), c.expected) << c.name;
  }
}

// googletest builds a new fixture object for each test, so each begins with an empty store and its
// first learned pair is entry 0.
class FindAnnotation : public ::testing::Test {
 protected:
  // The member does not hide the namespace of the same name, since a name before :: is looked up
  // among namespaces and types only.
  std::unique_ptr<store::RubyStore> store = std::make_unique<store::RubyStore>();
  std::optional<Match> find(const std::string& text, Pos p, const std::vector<std::string>& options = {}) {
    return findAnnotation(text::TextView(text), p, *store, settingsFrom(options));
  }
};

TEST_F(FindAnnotation, EmptyTableFindsNothing) { EXPECT_EQ(find(sj("漢字"), 0), std::nullopt); }

// The newest acceptable entry wins, whatever its length. At 東京都 entry 4 matches but has 2 bytes
// where 4 are needed, entry 3 differs, and entry 2 is taken ahead of the longer entry 0.
TEST_F(FindAnnotation, NewestAcceptableEntryWins) {
  learn(*store, sj("東京都"), sj("とうきょうと"));  // 0
  learn(*store, sj("漢字"), sj("かんじ"));          // 1
  learn(*store, sj("東京"), sj("とうきょう"));      // 2
  learn(*store, sj("漢字"), sj("おとこじ"));        // 3
  learn(*store, sj("東"), sj("ひがし"));            // 4: one character, turned down
  EXPECT_EQ(find(sj("漢字です"), 0), (Match{3, 4, 0}));
  EXPECT_EQ(find(sj("東京都"), 0), (Match{2, 4, 0}));
  // Six bytes are needed now, so entry 2 with its 4 is turned down and the search goes on to entry
  // 0.
  EXPECT_EQ(find(sj("東京都"), 0, {"-H3"}), (Match{0, 6, 0}));
  EXPECT_EQ(find(sj("の東京"), 2), (Match{2, 4, 0}));
  // The base must begin at the given position; 東京 two bytes further on is not looked for.
  EXPECT_EQ(find(sj("の東京"), 0), std::nullopt);
}

TEST_F(FindAnnotation, TurnedDownEntryLetsAnOlderOneIn) {
  learn(*store, sj("日本"), sj("にほん"));
  learn(*store, sj("日"), sj("ひ"));
  // 日 is entry 1 and comes first, but the kanji 本 follows it, so entry 0 is used. With -A the
  // neighbours are not tested and entry 1 wins.
  EXPECT_EQ(find(sj("日本へ"), 0, {"-H1"}), (Match{0, 4, 0}));
  EXPECT_EQ(find(sj("日本へ"), 0, {"-H1", "-A"}), (Match{1, 2, 0}));
  EXPECT_EQ(find(sj("は日が"), 2, {"-H1"}), (Match{1, 2, 0}));
}

TEST_F(FindAnnotation, SpanCountsAsSkipped) {
  learn(*store, sj("漢字"), sj("かんじ"));
  const auto match = find(sj("漢<span>注</span>字"), 0);
  ASSERT_TRUE(match);
  // The span takes 6 + 2 + 7 = 15 bytes. Adding the base's 4 gives 19, the stretch of text that
  // the match covers.
  EXPECT_EQ(*match, (Match{0, 4, 15}));
  EXPECT_EQ(match->length(), 19);
  EXPECT_EQ(find(sj("漢<span>注字"), 0), std::nullopt);
}

TEST_F(FindAnnotation, SearchStopsAtTheFloor) {
  learn(*store, sj("漢字"), sj("かんじ"));
  store->forgetLearned();  // no dictionary: the floor rises above entry 0
  EXPECT_EQ(store->searchFloor(), 1);
  EXPECT_EQ(find(sj("漢字"), 0), std::nullopt);
  // Entry numbers are not handed out again after a reset: 仮名 becomes entry 1. It lies at the floor
  // and is found, while entry 0 below it stays out of reach.
  learn(*store, sj("仮名"), sj("かな"));
  EXPECT_EQ(find(sj("仮名"), 0), (Match{1, 4, 0}));
  EXPECT_EQ(find(sj("漢字"), 0), std::nullopt);
}

TEST_F(FindAnnotation, DictionaryEntriesStayAfterAReset) {
  learn(*store, sj("漢字"), sj("かんじ"));
  // Must stand between the two learn calls: it makes entry 0 a dictionary entry and leaves entry 1
  // a learned one, which the reset takes out of the search.
  store->endDictionary();
  learn(*store, sj("漢字"), sj("おとこじ"));
  EXPECT_EQ(find(sj("漢字"), 0), (Match{1, 4, 0}));
  store->forgetLearned();
  EXPECT_EQ(find(sj("漢字"), 0), (Match{0, 4, 0}));
}

TEST_F(FindAnnotation, ReadsTheStoreOnly) {
  learn(*store, sj("漢字"), sj("かんじ"));
  const auto before = testing::pairsOf(*store);
  const auto position = store->pool().position();
  // The search has to succeed here, or the comparisons below would say nothing about a run that
  // gets as far as a match.
  EXPECT_TRUE(find(sj("漢字"), 0));
  EXPECT_EQ(testing::pairsOf(*store), before);
  EXPECT_EQ(store->pool().position(), position);
  EXPECT_EQ(store->newest(), 0);
  EXPECT_EQ(store->searchFloor(), 0);
}

}  // namespace
}  // namespace kanaro::convert
