/*
 * Runs short Shift_JIS texts through the converter and compares what is written and which base and
 * reading pairs are learned, for the rules that drop a ruby, lengthen its reading or keep it out
 * of the store. Most tests are tables of rows handed to the shared check, with the HTML form of a
 * ruby built by a local helper. Two tests call the rule functions directly, with bytes at the
 * edges of their ranges. The last one starts from a store that already holds a pair, to see that
 * refusing new pairs leaves older ones alone.
 */
#include "convert/reading_filters.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::convert;
using testing::pairs;
using testing::Pairs;
using testing::readable;
using testing::sj;
using testing::utf8;

// An HTML ruby around `base` and `reading`, closed by `close`.
std::string html(const std::string& base, const std::string& reading, const char* close = "</ruby>") {
  // The parts are joined as raw Shift_JIS bytes, so a caller can pass a stray lead byte as part of
  // the reading. The closing tag is a parameter because its letter case decides whether the pair
  // is learned.
  return "<ruby><rb>" + base + "</rb><rp>" + sj("（") + "</rp><rt>" + reading + "</rt><rp>" + sj("）") + "</rp>" +
         close;
}
// Literals pick this overload and are converted from UTF-8 first. A row that needs raw bytes
// passes a std::string as the base, which cannot bind here and so goes to the overload above.
std::string html(const char* base, const char* reading, const char* close = "</ruby>") {
  return html(sj(base), sj(reading), close);
}

using Case = testing::ConversionCase;
using testing::check;

// A dropped ruby leaves its base in the text and learns nothing; under -W the base is written as
// its own reading, so 本（ママ） becomes 本（本）. The match must cover the whole reading up to its closer:
// ママだ, ・ほ・ and an unclosed ・・ stay ordinary readings. With -R the two rules differ: ママ still
// learns nothing, while a reading of marks is learned.
TEST(ReadingFilters, DropRubies) {
  // The columns are the row's name, the input, the options, the expected output and the expected
  // pairs. Empty braces at the end mean that nothing may be learned.
  const Case cases[] = {
      {"ママ dropped", sj("<!R>本（ママ）です"), {"-#"}, sj("本です"), {}},
      {"（ママ） dropped", sj("<!R>本（（ママ））です"), {"-#"}, sj("本です"), {}},
      {"ママ with R off written once", sj("<!R>本（ママ）"), {"-#", "-R"}, sj("本"), {}},
      {"（ママ） with R off written once", sj("<!R>本（（ママ））"), {"-#", "-R"}, sj("本"), {}},
      {"ママ under W", sj("<!R>本（ママ）"), {"-#", "-W"}, sj("<!R>本（本）"), {}},
      {"HTML ママ", html("本", "ママ") + "x", {"-#"}, sj("本x"), {}},
      {"HTML （ママ）", html("本", "（ママ）") + "x", {"-#"}, sj("本x"), {}},
      {"ママ kept without the option", sj("<!R>本（ママ）"), {}, sj("ママ"), pairs({{"本", "ママ"}})},
      {"ママ not followed by the closer", sj("<!R>本（ママだ）"), {"-#"}, sj("ママだ"), pairs({{"本", "ママだ"}})},
      {"marks only", sj("<!R>本当（・・・）です"), {}, sj("本当です"), {}},
      {"empty reading", sj("<!R>本（）"), {}, sj("本"), {}},
      {"HTML marks only", html("本当", "・・・") + "x", {}, sj("本当x"), {}},
      {"HTML empty reading", html("本", "") + "x", {}, sj("本x"), {}},
      {"marks kept with _ off", sj("<!R>本当（・・・）"), {"-_"}, sj("・・・"), pairs({{"本当", "・・・"}})},
      {"marks with R off are learned", sj("<!R>本当（・・・）"), {"-R"}, sj("本当"), pairs({{"本当", "・・・"}})},
      {"marks under W", sj("<!R>本当（・・・）"), {"-W"}, sj("<!R>本当（本当）"), {}},
      {"mixed marks", sj("<!R>本（○●◎、ヽ<!>）"), {}, sj("本"), {}},
      {"a mark added by Q", sj("<!R>本（★★）"), {sj("-Q★")}, sj("本"), {}},
      {"a reading that is not only marks", sj("<!R>本（・ほ・）"), {}, sj("・ほ・"), pairs({{"本", "・ほ・"}})},
      {"a dropped ruby keeps the text after it",
       sj("<!R>本（・）と<!R>字（じ）"),
       {},
       sj("本とじ"),
       pairs({{"字", "じ"}})},
      // A '<' that would be taken as a trail byte leaves the fixed form: the
      // element is read as HTML, where a lead byte before a '<' stands
      // alone, so the mark is the whole reading and the text after it stays.
      {"lead byte before the reading's close", html(sj("本"), "x\x81") + sj("後"), {"-Qx\x81"}, sj("本後"), {}},
      {"paren search by bytes", sj("<!R>本（") + "x\x81" + sj("）後"), {"-Qx\x81"}, sj("本後"), {}},
      {"marks without their closer are a reading", sj("<!R>本（・・"), {}, sj("・・"), pairs({{"本", "・・"}})},
  };
  for (const Case& c : cases) check(c);
}

// With -V(%s) the reading テレビ of 電視 becomes テレビ(電視), and that longer reading is also what is
// learned. The small -v formats the same way but learns no such pair, and a later -V replaces both
// its format and its refusal to learn. The format is left out under -W, with -R and for hiragana
// readings. -S and -E wrap the formatted reading in the output, but the learned pair does not
// contain them.
TEST(ReadingFilters, KatakanaFormat) {
  const Case cases[] = {
      {"format after the reading",
       sj("<!R>電視（テレビ）です"),
       {"-V(%s)"},
       sj("テレビ(電視)です"),
       pairs({{"電視", "テレビ(電視)"}})},
      {"v does not learn", sj("<!R>電視（テレビ）"), {"-v(%s)"}, sj("テレビ(電視)"), {}},
      {"V after v learns again",
       sj("<!R>電視（テレビ）"),
       {"-v(%s)", "-V[%s]"},
       sj("テレビ[電視]"),
       pairs({{"電視", "テレビ[電視]"}})},
      {"no format under W",
       sj("<!R>電視（テレビ）"),
       {"-W", "-V(%s)"},
       sj("<!R>電視（テレビ）"),
       pairs({{"電視", "テレビ"}})},
      {"no format with R off", sj("<!R>電視（テレビ）"), {"-R", "-V(%s)"}, sj("電視"), pairs({{"電視", "テレビ"}})},
      {"no format for hiragana", sj("<!R>漢字（かんじ）"), {"-V(%s)"}, sj("かんじ"), pairs({{"漢字", "かんじ"}})},
      {"katakana with ・ and ー",
       sj("<!R>電視（テレ・ビー）"),
       {"-V<%s>"},
       sj("テレ・ビー<電視>"),
       pairs({{"電視", "テレ・ビー<電視>"}})},
      {"before the suffix",
       sj("<!R>電視（テレビ）"),
       {"-V(%s)", "-S[", "-E]"},
       sj("[テレビ(電視)]"),
       pairs({{"電視", "テレビ(電視)"}})},
      {"HTML format", html("電視", "テレビ") + "x", {"-V(%s)"}, sj("テレビ(電視)x"), pairs({{"電視", "テレビ(電視)"}})},
      {"v with noLearning off keeps others",
       sj("<!R>電視（テレビ）<!R>字（じ）"),
       {"-v(%s)"},
       sj("テレビ(電視)じ"),
       pairs({{"字", "じ"}})},
  };
  for (const Case& c : cases) check(c);
}

// Each %s gives the base and %% gives one percent sign; other percent sequences, and a percent
// sign at the end, stay as they are. The text is read from left to right, so in %%s the first two
// characters are used up together and the s that remains is plain text, giving %s and not the
// base.
TEST(ReadingFilters, FormatText) {
  // Hides the conversion row type of the same name inside this test.
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"(%s)", "(電視)"}, {"%s%s", "電視電視"},   {"100%%", "100%"}, {"%d%x%", "%d%x%"}, {"%%s", "%s"},
      {"", ""},           {"【%s】", "【電視】"},
  };
  for (const Case& c : cases) {
    // The function works on Shift_JIS, so both arguments are converted, and the result is turned
    // back to UTF-8 to compare with the literal.
    EXPECT_EQ(utf8(formatKatakanaReading(sj(c.format), sj("電視"))), c.expected) << c.format;
  }
}

// Here the reading is written as usual and just the learning is refused. Under -} what counts is
// an open 「 in the text, not one inside a tag's attribute. -$ refuses あれ as a whole reading, so
// あれこれ is learned. -[ refuses a reading in 〔〕 from an HTML ruby, while the same reading in the
// parenthesis notation is learned. The close </RUBY> refuses the pair without any option, and -W
// writes it back in lower case.
TEST(ReadingFilters, LearnOrForget) {
  const Case cases[] = {
      {"noLearning", sj("<!R>漢字（かんじ）"), {"-N"}, sj("かんじ"), {}},
      {"noLearning and a dropped ruby", sj("<!R>本（・・・）"), {"-N"}, sj("本"), {}},
      {"upper-case </RUBY>", html("漢字", "かんじ", "</RUBY>") + "x", {}, sj("かんじx"), {}},
      {"</RUBY> under W", html("漢字", "かんじ", "</RUBY>"), {"-W"}, html("漢字", "かんじ"), {}},
      {"in quotes", sj("「<!R>漢字（かんじ）」"), {"-}"}, sj("「かんじ」"), {}},
      {"after the quotes", sj("「」<!R>漢字（かんじ）"), {"-}"}, sj("「」かんじ"), pairs({{"漢字", "かんじ"}})},
      {"quotes without the option", sj("「<!R>漢字（かんじ）」"), {}, sj("「かんじ」"), pairs({{"漢字", "かんじ"}})},
      {"HTML in quotes", sj("「") + html("漢字", "かんじ") + sj("」"), {"-}"}, sj("「かんじ」"), {}},
      {"quote opened in a tag does not count",
       sj("<a title=\"「\">") + sj("<!R>漢字（かんじ）"),
       {"-}"},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"あれ", sj("<!R>彼（あれ）"), {"-$"}, sj("あれ"), {}},
      {"あれ without the option", sj("<!R>彼（あれ）"), {}, sj("あれ"), pairs({{"彼", "あれ"}})},
      {"あれこれ is not あれ", sj("<!R>彼（あれこれ）"), {"-$"}, sj("あれこれ"), pairs({{"彼", "あれこれ"}})},
      {"HTML 〔", html("仮名", "〔かな〕") + "x", {"-["}, sj("〔かな〕x"), {}},
      {"paren 〔 is learned", sj("<!R>仮名（〔かな〕）"), {"-["}, sj("〔かな〕"), pairs({{"仮名", "〔かな〕"}})},
      {"HTML 〔 without the option", html("仮名", "〔かな〕"), {}, sj("〔かな〕"), pairs({{"仮名", "〔かな〕"}})},
  };
  for (const Case& c : cases) check(c);
}

// Under -@ an HTML ruby on a single kanji is learned when neither neighbour could belong to the
// same word: の字の gives the pair, 漢字の and の字カ do not. The start or end of the text, a CR or an
// ASCII letter beside it also prevents learning, while 、 and a full-width space do not. Longer
// bases and the parenthesis notation are exempt. -B89 raises the first kanji lead byte, so 亜 (0x88
// 0x9F) no longer counts as kanji, but katakana still joins.
TEST(ReadingFilters, SingleKanjiRule) {
  const std::string ji = html("字", "じ");
  const Case cases[] = {
      {"between hiragana", sj("の") + ji + sj("の"), {"-@"}, sj("のじの"), pairs({{"字", "じ"}})},
      {"kanji before", sj("漢") + ji + sj("の"), {"-@"}, sj("漢じの"), {}},
      {"kanji after", sj("の") + ji + sj("漢"), {"-@"}, sj("のじ漢"), {}},
      {"katakana after", sj("の") + ji + sj("カ"), {"-@"}, sj("のじカ"), {}},
      {"full-width digit after", sj("の") + ji + sj("１"), {"-@"}, sj("のじ１"), {}},
      {"ー after", sj("の") + ji + sj("ー"), {"-@"}, sj("のじー"), {}},
      {"、 after does not join", sj("の") + ji + sj("、"), {"-@"}, sj("のじ、"), pairs({{"字", "じ"}})},
      {"CR after", sj("の") + ji + "\r\n", {"-@"}, sj("のじ") + "\r\n", {}},
      {"end of the text after", sj("の") + ji, {"-@"}, sj("のじ"), {}},
      {"start of the text before", ji + sj("の"), {"-@"}, sj("じの"), {}},
      {"ASCII before", "a" + ji + sj("の"), {"-@"}, "a" + sj("じの"), {}},
      {"full-width space before", sj("　") + ji + sj("の"), {"-@"}, sj("　じの"), pairs({{"字", "じ"}})},
      {"long base next to kanji",
       sj("漢") + html("漢字", "かんじ") + sj("漢"),
       {"-@"},
       sj("漢かんじ漢"),
       pairs({{"漢字", "かんじ"}})},
      {"without the option", sj("漢") + ji + sj("漢"), {}, sj("漢じ漢"), pairs({{"字", "じ"}})},
      {"paren notation learns any base", sj("漢<!R>字（じ）漢"), {"-@"}, sj("漢じ漢"), pairs({{"字", "じ"}})},
      {"kanji below a higher kanji lead byte",
       sj("亜") + ji + sj("の"),
       {"-@", "-B89"},
       sj("亜じの"),
       pairs({{"字", "じ"}})},
      {"katakana whatever the kanji lead byte", sj("ア") + ji + sj("の"), {"-@", "-B89"}, sj("アじの"), {}},
      {"reading cut by the end of the text", sj("の<ruby><rb>字</rb><rp>（</rp><rt>じ"), {"-@"}, sj("のじ"), {}},
  };
  for (const Case& c : cases) check(c);
}

// The rows stand on both sides of each boundary: 0x82 0x9E joins and 0x82 0x9F, the first
// hiragana, does not; 0x81 0x4A and 0x4B join while 0x49 and 0x4C do not. Changing a range in
// isJoiningChar by one should therefore fail a row here.
TEST(ReadingFilters, JoiningCharacters) {
  const ConverterSettings defaults;
  ConverterSettings high;
  // Same setting that -B89 gives in the single kanji rows: 0x88 falls below it, 0x89 is the first
  // lead byte to pass.
  high.kanjiLead = 0x89;
  struct Case {
    std::uint8_t b1, b2;
    bool joins;
    // Points at one of the two locals above, which must outlive the table.
    const ConverterSettings* settings;
  };
  const Case cases[] = {
      {0x83, 0x40, true, &defaults},                              // ァ: kanji class and katakana row
      {0x88, 0x9F, true, &defaults},                              // 亜
      {0x82, 0x4F, true, &defaults},                              // ０
      {0x82, 0x9E, true, &defaults},                              // last below hiragana
      {0x82, 0x9F, false, &defaults},                             // ぁ
      {0x82, 0xA0, false, &defaults},                             // あ
      {0x81, 0x4A, true, &defaults},                              // ゛
      {0x81, 0x4B, true, &defaults},                              // ゜
      {0x81, 0x49, false, &defaults},                             // ！
      {0x81, 0x4C, false, &defaults},                             // ´
      {0x81, 0x52, true, &defaults},                              // ヽ
      {0x81, 0x5B, true, &defaults},                              // ー
      {0x81, 0x5C, false, &defaults},                             // ―
      {0x81, 0x41, false, &defaults},                             // 、
      {0x83, 0xFF, true, &defaults},                              // rest of the katakana row
      {0x88, 0x9F, false, &high},                                 // 亜 below the lead byte 0x89
      {0x89, 0x40, true, &high},      {0x83, 0x40, true, &high},  // katakana row joins whatever the lead byte
      {0x00, 0x00, false, &defaults},
  };
  for (const Case& c : cases) {
    // The bytes are widened to int because a stream would print std::uint8_t as a character
    // instead of a hex number.
    EXPECT_EQ(isJoiningChar(c.b1, c.b2, *c.settings), c.joins) << std::hex << int(c.b1) << " " << int(c.b2);
  }
}

// Neither -N nor a dropped ruby may touch pairs that were in the store before the run. The first
// ruby is written as its reading and the second, made of marks, as its base, which gives かんじ本; 前
// remains the one pair.
TEST(ReadingFilters, EntriesLearnedBeforeStay) {
  auto store = std::make_unique<store::RubyStore>();
  testing::learn(*store, sj("前"), sj("まえ"));
  const auto result = convert(sj("<!R>漢字（かんじ）<!R>本（・・・）"), testing::settingsFrom({"-N"}), *store);
  EXPECT_EQ(utf8(result.output), "かんじ本");
  EXPECT_EQ(readable(result.pairs), readable(pairs({{"前", "まえ"}})));
}

}  // namespace
}  // namespace kanaro::convert
