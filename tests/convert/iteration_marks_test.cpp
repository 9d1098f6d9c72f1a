#include "convert/iteration_marks.h"

#include <gtest/gtest.h>

#include <memory>

#include "convert/repeat_ranges.h"
#include "convert/scan.h"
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

using Case = testing::ConversionCase;
using testing::check;

// An HTML ruby of exactly the HTML notation's form.
std::string html(const std::string& base, const std::string& reading) {
  return sj("<ruby><rb>" + base + "</rb><rp>（</rp><rt>" + reading + "</rt><rp>）</rp></ruby>");
}

const std::string kRuby = html("漢字", "かんじ");
const Pairs kRubyPair = pairs({{"漢字", "かんじ"}});

TEST(IterationMarks, KunojiInPlainText) {
  const Case cases[] = {
      // Two characters, repeated once per mark.
      {"two characters", sj("とき／＼"), {}, sj("ときとき"), {}},
      {"repeated marks", sj("とき／＼／＼"), {}, sj("ときときとき"), {}},
      {"voiced kana kept", sj("ぶら／＼"), {}, sj("ぶらぶら"), {}},
      {"unvoiceRepeats", sj("ぶら／＼"), {"-O"}, sj("ぶらふら"), {}},
      {"unvoiceRepeats on every repeat", sj("ぶら／＼／＼"), {"-O"}, sj("ぶらふらふら"), {}},
      {"setting off", sj("とき／＼"), {"-2"}, sj("とき／＼"), {}},

      // A run of katakana is repeated whole while katakana stay katakana.
      {"katakana run", sj("カタカナ／＼"), {}, sj("カタカナカタカナ"), {}},
      {"katakana run after hiragana", sj("かなカタカナ／＼"), {}, sj("かなカタカナカタカナ"), {}},
      {"ヴ and small katakana in the run", sj("ヴァイオリン／＼"), {}, sj("ヴァイオリンヴァイオリン"), {}},
      {"ー ends the run", sj("ケーキ／＼"), {}, sj("ケーキーキ"), {}},

      // Three characters after a small kana or a word ending in り.
      {"small kana before the mark", sj("いちゃ／＼"), {}, sj("いちゃいちゃ"), {}},
      {"small kana rule off", sj("いちゃ／＼"), {"-K"}, sj("いちゃちゃ"), {}},
      {"small kana two back", sj("きょう／＼"), {}, sj("きょうきょう"), {}},
      {"） counts as small kana", sj("（笑）／＼"), {}, sj("（笑）（笑）"), {}},
      {"） with the rule off", sj("（笑）／＼"), {"-K"}, sj("（笑）笑）"), {}},
      {"り ending", sj("ばかり／＼"), {}, sj("ばかりばかり"), {}},
      {"り after a tag's >", sj("<b>かり／＼"), {}, sj("かりかり"), {}},
      {"り with y six bytes back", sj("yaかり／＼"), {}, sj("yaかりかり"), {}},
      {"り after a kanji", sj("漢り／＼"), {}, sj("漢り漢り"), {}},

      // After an image tag: the text between the tag before it and the image.
      {"image", sj("<p>かな<img src=a.png>／＼"), {}, sj("かなかな"), {}},
      {"image with tags kept", sj("<p>かな<img src=a.png>／＼"), {"-T"}, sj("<p>かな<img src=a.png>かな"), {}},
      {"image right after a tag", sj("<p><img src=a.png>／＼"), {}, "", {}},
      {"image before the katakana run", sj("カナ<img src=a.png>カナ／＼"), {}, sj("カナカナカナ"), {}},
      {"one-byte character in an image range", sj("<p>aか<img src=x.png>／＼"), {}, sj("aかaか"), {}},

      // After an HTML ruby whose reading is written: that reading, then the gap.
      {"after a ruby", kRuby + sj("／＼"), {}, sj("かんじかんじ"), kRubyPair},
      {"after a ruby and a gap", kRuby + sj("達／＼"), {}, sj("かんじ達かんじ達"), kRubyPair},
      {"after a ruby, repeated", kRuby + sj("／＼／＼"), {}, sj("かんじかんじかんじ"), kRubyPair},
      {"after a ruby, unvoiced", html("字", "じ") + sj("／＼"), {"-O"}, sj("じし"), pairs({{"字", "じ"}})},
      {"after a ruby with R off", kRuby + sj("／＼"), {"-R"}, sj("漢字／＼"), kRubyPair},
      {"after a ruby and a gap with R off", kRuby + sj("達／＼／＼"), {"-R"}, sj("漢字達／＼／＼"), kRubyPair},
      // Every second byte is tested for the '>' before the reading, so an odd
      // reading runs back past its own <rt>.
      {"odd reading after a ruby", html("x", "aか") + sj("／＼"), {}, sj("aか（</rp><rt>aか"), pairs({{"x", "aか"}})},
  };
  for (const Case& c : cases) check(c);
}

// The mark repeats the input, not what the text before it became.
TEST(IterationMarks, KatakanaRunOffWhenKatakanaBecomeHiragana) {
  const std::string before = sj("カタカナ");
  EXPECT_EQ(utf8(convert(before + sj("／＼"), {"-J"}).output), utf8(convert(before, {"-J"}).output + sj("カナ")));
}

TEST(IterationMarks, VoicedKunojiInPlainText) {
  const Case cases[] = {
      // Two characters: the first voiced when it can be, else the last.
      {"first voiced", sj("とき／″＼"), {}, sj("ときどき"), {}},
      {"ひとびと", sj("ひと／″＼"), {}, sj("ひとびと"), {}},
      {"first already voiced", sj("ばか／″＼"), {}, sj("ばかばが"), {}},
      {"not repeated for a following mark", sj("とき／″＼／″＼"), {}, sj("ときどき″＼"), {}},
      {"setting off", sj("とき／″＼"), {"-2"}, sj("とき／″＼"), {}},

      // Three characters after a small kana or り.
      {"small kana last, middle voiced", sj("いちゃ／″＼"), {}, sj("いちゃいぢゃ"), {}},
      {"first voiced of three", sj("かきょ／″＼"), {}, sj("かきょがきょ"), {}},
      {"last voiced already: nothing voiced", sj("ちょぼ／″＼"), {}, sj("ちょぼちょぼ"), {}},
      {"り in plain text", sj("ばかり／″＼"), {}, sj("ばかりばがり"), {}},

      // After an HTML ruby every character of the reading is voiced.
      {"after a ruby", kRuby + sj("／″＼"), {}, sj("かんじがんじ"), kRubyPair},
      {"after a ruby and a gap", kRuby + sj("と／″＼"), {}, sj("かんじとがんじど"), kRubyPair},
      {"after a ruby with R off", kRuby + sj("／″＼"), {"-R"}, sj("漢字／″＼"), kRubyPair},
      {"three characters before the ruby rule",
       html("x", "ちゃ") + sj("ゃ／″＼"),
       {"-R"},
       sj("xゃuby>ゃ"),
       pairs({{"x", "ちゃ"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(IterationMarks, KanjiMarksInPlainText) {
  const Case cases[] = {
      {"々 kept by default", sj("人々"), {}, sj("人々"), {}},
      {"々 expanded", sj("人々"), {"-M"}, sj("人人"), {}},
      {"々々 by default", sj("時代々々"), {}, sj("時代時代"), {}},
      {"々々 with M as well", sj("時代々々"), {"-M"}, sj("時代時代"), {}},
      {"々 repeats 々 with 2 off", sj("時代々々"), {"-2", "-M"}, sj("時代代々"), {}},
      {"both off", sj("時代々々"), {"-2"}, sj("時代々々"), {}},

      // After an HTML ruby.
      {"々々 after a ruby", kRuby + sj("々々"), {}, sj("かんじかんじ"), kRubyPair},
      {"々々 after a ruby and a gap", kRuby + sj("達々々"), {}, sj("かんじ達かんじ達"), kRubyPair},
      {"々々 after a ruby with R off", kRuby + sj("々々"), {"-R"}, sj("漢字々々"), kRubyPair},
      {"々々 after a gap with R off", kRuby + sj("達々々"), {"-R"}, sj("漢字達々々"), kRubyPair},
      {"々 after a ruby", kRuby + sj("々"), {"-M"}, sj("かんじかんじ"), kRubyPair},
      {"々 after a ruby with 2 off", kRuby + sj("々"), {"-M", "-2"}, sj("かんじ々"), kRubyPair},
      {"々 after a ruby with R off", kRuby + sj("々"), {"-M", "-R"}, sj("漢字々"), kRubyPair},
      {"々 knows no gap", kRuby + sj("達々"), {"-M"}, sj("かんじ達達"), kRubyPair},
  };
  for (const Case& c : cases) check(c);
}

TEST(IterationMarks, KanaMarksInPlainText) {
  const Case cases[] = {
      {"ゝ", sj("さゝ"), {}, sj("ささ"), {}},
      {"ゝ unvoices", sj("がゝ"), {}, sj("がか"), {}},
      {"ゞ voices", sj("さゞ"), {}, sj("さざ"), {}},
      {"ヽ and ヾ", sj("ガヽカヾ"), {}, sj("ガカカガ"), {}},
      {"a run of both kinds", sj("さゝゞ"), {}, sj("ささざ"), {}},
      {"each mark after its kind", sj("さゞゝ"), {}, sj("さざさ"), {}},
      {"whatever comes before", sj("漢ゝ"), {}, sj("漢漢"), {}},
      {"setting off", sj("さゝ"), {"-1"}, sj("さゝ"), {}},

      // Right after a tag the marks stay, every mark of the run.
      {"after a dropped tag", sj("<b>ゝ</b>"), {}, sj("ゝ"), {}},
      {"a run after a tag", sj("<b>ゝゞヽ"), {}, sj("ゝゞヽ"), {}},
      {"after a kept tag", sj("<b>ゝ"), {"-T"}, sj("<b>ゝ"), {}},
      {"after a ruby", kRuby + sj("ゝ"), {}, sj("かんじゝ"), kRubyPair},
  };
  for (const Case& c : cases) check(c);
}

// Nothing before the first byte of the text is repeated: fixed starts and
// walks stop there, and characters of the ／″＼ forms that lie before it are
// left out.
TEST(IterationMarks, TextStart) {
  const Case cases[] = {
      {"／＼ first", sj("／＼です"), {}, sj("です"), {}},
      {"／＼ after one character", sj("あ／＼"), {}, sj("ああ"), {}},
      {"／＼ after one byte", sj("a／＼"), {}, "aa", {}},
      {"／＼ after one small kana", sj("ゃ／＼"), {}, sj("ゃゃ"), {}},
      {"image without a <", sj("a.png>／＼"), {}, "a.png>", {}},
      {"ruby close without a reading's >", sj("かんじ</rt><rp>）</rp></ruby>／＼"), {}, sj("かんじ）かんじ"), {}},
      {"ruby close before the text", sj("y>／＼"), {}, "y>", {}},
      {"ruby close before the text, gap", sj("y>達／＼"), {}, sj("y>達達"), {}},
      {"katakana run from the first byte", sj("カナ／＼"), {}, sj("カナカナ"), {}},
      {"／″＼ first", sj("／″＼"), {}, "", {}},
      {"／″＼ after one character", sj("と／″＼"), {}, sj("とど"), {}},
      {"／″＼ cut inside its first character", sj("aと／″＼"), {}, sj("aとaど"), {}},
      {"three characters, first left out", sj("かゃ／″＼"), {}, sj("かゃがゃ"), {}},
      {"three characters, only the last", sj("ゃ／″＼"), {}, sj("ゃゃ"), {}},
      {"three characters, first cut", sj("aちゃ／″＼"), {}, sj("aちゃaぢゃ"), {}},
      {"々々 first", sj("々々"), {}, "", {}},
      {"々々 after one character", sj("人々々"), {}, sj("人人"), {}},
      {"々 first", sj("々"), {"-M"}, "", {}},
      {"々 after one byte", sj("a々"), {"-M"}, "aa", {}},
      {"kana mark first", sj("ゝゝ"), {}, "", {}},
      {"kana mark after one byte", sj("aゝ"), {}, "aa", {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(IterationMarks, InParenReading) {
  const Case cases[] = {
      {"back to the reading's start", sj("<!R>各（おの／＼）"), {}, sj("おのおの"), pairs({{"各", "おのおの"}})},
      {"longer reading", sj("<!R>x（あおの／＼）"), {}, sj("あおのあおの"), pairs({{"x", "あおのあおの"}})},
      {"two characters with 3 off", sj("<!R>x（あおの／＼）"), {"-3"}, sj("あおのおの"), pairs({{"x", "あおのおの"}})},
      {"repeated marks", sj("<!R>x（とき／＼／＼）"), {}, sj("ときときとき"), pairs({{"x", "ときときとき"}})},
      {"unvoiceRepeats", sj("<!R>x（ぶら／＼）"), {"-O"}, sj("ぶらふら"), pairs({{"x", "ぶらふら"}})},
      {"after a tag in the reading", sj("<!R>x（あ<b>かな／＼）"), {}, sj("あかなかな"), pairs({{"x", "あかなかな"}})},
      {"mark kept when the reading is not written", sj("<!R>x（とき／＼）"), {"-R"}, "x", pairs({{"x", "とき／＼"}})},
      {"markup again", sj("<!R>人（ひと／＼）"), {"-W", "-2"}, sj("<!R>人（ひとひと）"), pairs({{"人", "ひとひと"}})},

      // The small-kana rule looks at the character before the mark only with
      // 3 off; two back it replaces the range back to the tag.
      {"small kana before, 3 on",
       sj("<!R>x（あいちゃ／＼）"),
       {},
       sj("あいちゃあいちゃ"),
       pairs({{"x", "あいちゃあいちゃ"}})},
      {"small kana before, 3 off",
       sj("<!R>x（あいちゃ／＼）"),
       {"-3"},
       sj("あいちゃいちゃ"),
       pairs({{"x", "あいちゃいちゃ"}})},
      {"small kana two back", sj("<!R>x（あきょう／＼）"), {}, sj("あきょうきょう"), pairs({{"x", "あきょうきょう"}})},
      // Rules of plain text that readings do not know.
      {"no り ending", sj("<!R>x（ばかり／＼）"), {"-3"}, sj("ばかりかり"), pairs({{"x", "ばかりかり"}})},
      {"no katakana run", sj("<!R>x（アカタ／＼）"), {"-3"}, sj("アカタカタ"), pairs({{"x", "アカタカタ"}})},
      // The image rule ends the range at the tag, but the first repetition
      // still runs up to the mark.
      {"image in a reading",
       sj("<!R>x（かな<img src=a.png>／＼／＼）"),
       {},
       sj("かなかな<img src=a.png>かな"),
       pairs({{"x", "かなかな<img src=a.png>かな"}})},

      {"／″＼", sj("<!R>時（とき／″＼）"), {}, sj("ときどき"), pairs({{"時", "ときどき"}})},
      {"／″＼ three characters", sj("<!R>x（いちゃ／″＼）"), {}, sj("いちゃいぢゃ"), pairs({{"x", "いちゃいぢゃ"}})},
      {"／″＼ no り form", sj("<!R>x（ばかり／″＼）"), {}, sj("ばかりがり"), pairs({{"x", "ばかりがり"}})},

      {"々", sj("<!R>x（あ々）"), {"-M"}, sj("ああ"), pairs({{"x", "ああ"}})},
      {"々々", sj("<!R>x（あい々々）"), {}, sj("あいあい"), pairs({{"x", "あいあい"}})},
      {"kana marks", sj("<!R>x（さゞゝ）"), {}, sj("さざさ"), pairs({{"x", "さざさ"}})},
      {"kana mark after a dropped tag", sj("<!R>x（か<b>ゝ</b>）"), {}, sj("かゝ"), pairs({{"x", "かゝ"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(IterationMarks, InHtmlReading) {
  const Case cases[] = {
      {"back to the reading's start", html("各", "おの／＼"), {}, sj("おのおの"), pairs({{"各", "おのおの"}})},
      {"two characters with 3 off", html("x", "あおの／＼"), {"-3"}, sj("あおのおの"), pairs({{"x", "あおのおの"}})},
      // Unlike the paren notation, a small kana right before the mark gives
      // three characters with 3 on as well.
      {"small kana before, 3 on",
       html("x", "あいちゃ／＼"),
       {},
       sj("あいちゃいちゃ"),
       pairs({{"x", "あいちゃいちゃ"}})},
      // The parentheses are dropped from the output, but the mark repeats the
      // input.
      {"marks and dropped parentheses",
       html("x", "（とき／＼）"),
       {"-{"},
       sj("とき（とき"),
       pairs({{"x", "とき（とき"}})},
      {"markup again", html("人", "ひと／＼"), {"-W", "-2"}, html("人", "ひとひと"), pairs({{"人", "ひとひと"}})},
      {"／″＼", html("時", "とき／″＼"), {}, sj("ときどき"), pairs({{"時", "ときどき"}})},
      {"々々", html("x", "あい々々"), {}, sj("あいあい"), pairs({{"x", "あいあい"}})},
      {"々 has no ruby rule in a reading", html("x", "あ々"), {"-M"}, sj("ああ"), pairs({{"x", "ああ"}})},
      {"kana marks", html("x", "さゝ"), {}, sj("ささ"), pairs({{"x", "ささ"}})},
  };
  for (const Case& c : cases) check(c);
}

// Nothing before the reading's first byte is repeated: not the "（" and the
// base, not the end of "<rt>".
TEST(IterationMarks, ReadingStart) {
  const Case cases[] = {
      {"／＼ first, back to the tag", sj("<!R>x（／＼あ）"), {}, sj("あ"), pairs({{"x", "あ"}})},
      {"／＼ first, two characters", sj("<!R>x（／＼あ）"), {"-3"}, sj("あ"), pairs({{"x", "あ"}})},
      {"／＼ second, two characters", sj("<!R>各（お／＼）"), {"-3"}, sj("おお"), pairs({{"各", "おお"}})},
      {"／＼ after a small kana", sj("<!R>x（ゃ／＼）"), {"-3"}, sj("ゃゃ"), pairs({{"x", "ゃゃ"}})},
      {"HTML ／＼ first", html("x", "／＼あ"), {}, sj("あ"), pairs({{"x", "あ"}})},
      {"HTML ／＼ second", html("x", "お／＼"), {"-3"}, sj("おお"), pairs({{"x", "おお"}})},
      {"image walk stops at the reading",
       sj("<!R>x（a.png>／＼）"),
       {},
       sj("a.png>a.png>"),
       pairs({{"x", "a.png>a.png>"}})},

      {"／″＼ first", sj("<!R>か（／″＼あ）"), {}, sj("あ"), pairs({{"か", "あ"}})},
      {"／″＼ after one character", sj("<!R>か（と／″＼）"), {}, sj("とど"), pairs({{"か", "とど"}})},
      {"／″＼ cut inside its first character", sj("<!R>か（aと／″＼）"), {}, sj("aとaど"), pairs({{"か", "aとaど"}})},
      {"／″＼ three characters, first left out",
       sj("<!R>か（ちゃ／″＼）"),
       {},
       sj("ちゃぢゃ"),
       pairs({{"か", "ちゃぢゃ"}})},
      {"HTML ／″＼ three characters", html("か", "ちゃ／″＼"), {}, sj("ちゃぢゃ"), pairs({{"か", "ちゃぢゃ"}})},
      {"HTML ／″＼ after one character", html("か", "と／″＼"), {}, sj("とど"), pairs({{"か", "とど"}})},

      {"々 first", sj("<!R>x（々あ）"), {"-M"}, sj("あ"), pairs({{"x", "あ"}})},
      {"々々 first", sj("<!R>x（々々あ）"), {}, sj("あ"), pairs({{"x", "あ"}})},
      {"々々 after one character", sj("<!R>x（あ々々）"), {}, sj("ああ"), pairs({{"x", "ああ"}})},
      {"HTML 々 first", html("x", "々あ"), {"-M"}, sj("あ"), pairs({{"x", "あ"}})},
      {"kana mark first", sj("<!R>x（ゝあ）"), {}, sj("あ"), pairs({{"x", "あ"}})},
      {"kana mark after one byte", sj("<!R>x（aゝ）"), {}, "aa", pairs({{"x", "aa"}})},
      // The byte before the first character of an HTML reading is the '>' of
      // <rt>: the marks stay.
      {"HTML kana mark first", html("x", "ゝゞあ"), {}, sj("ゝゞあ"), pairs({{"x", "ゝゞあ"}})},
  };
  for (const Case& c : cases) check(c);
}

// The range rules where they meet the first byte of the text or the bound.
TEST(RepeatRanges, StopAtTheBound) {
  const std::string image = sj("かな<img src=a.png>／＼");
  const text::TextView imageText(image);
  const Pos imageMark = static_cast<Pos>(image.size()) - 4;
  EXPECT_EQ(imageRule(imageText, imageMark, 0), (Range{0, 4}));
  EXPECT_EQ(imageRule(imageText, imageMark, 2), (Range{2, 4}));
  EXPECT_EQ(imageRule(imageText, imageMark, 6), (Range{6, 4}));  // empty: the reading began after the '<'

  const std::string noLt = "a.png>" + sj("／＼");
  EXPECT_EQ(imageRule(text::TextView(noLt), 6, 0), (Range{0, 0}));

  const std::string close = sj("かんじ</rt><rp>）</rp></ruby>／＼");
  const Pos closeMark = static_cast<Pos>(close.size()) - 4;
  EXPECT_EQ(rubyRule(text::TextView(close), closeMark, 0), (RepeatText{{0, 6}, {closeMark, closeMark}}));
  const std::string shortClose = "y>" + sj("達／＼");
  EXPECT_EQ(rubyRule(text::TextView(shortClose), 4, 2), (RepeatText{{0, 0}, {2, 4}}));

  const std::string reading = sj("（あ>いう／＼");
  const text::TextView readingText(reading);
  EXPECT_EQ(backToTagRule(readingText, 9, 2), 5);  // after the '>'
  EXPECT_EQ(backToTagRule(readingText, 9, 6), 6);  // the bound comes first
  EXPECT_EQ(backToTagRule(readingText, 2, 2), 2);  // the mark first: empty
  EXPECT_EQ(backToTagRule(readingText, 5, 2), 2);  // a '>' right before the mark is passed over
  EXPECT_EQ(backToTagRule(text::TextView(">>" + sj("／＼")), 2, 0), 1);

  const std::string katakana = sj("カタカナ／＼");
  EXPECT_EQ(katakanaRunRule(text::TextView(katakana), 8), (Range{0, 8}));
  EXPECT_EQ(fixedStart(-4, 0), 0);
  EXPECT_EQ(fixedStart(3, 5), 5);
  EXPECT_EQ(fixedStart(7, 5), 7);
}

using testing::convertExactly;

// Texts full of marks, cut at every byte: every conversion ends, reads
// nothing outside its buffer and repeats no byte from outside the text (such
// a byte would read as zero, and a zero byte is never written otherwise).
// A reading written in place of its ruby is learned exactly as written.
TEST(IterationMarks, CutAtEveryOffset) {
  struct Text {
    std::string bytes;
    bool rubyOnly;  // one ruby and nothing else
  };
  const Text texts[] = {
      {sj("／＼とき／＼／″＼ちゃ／″＼々々人々ゝさゝゞカタカナ／＼ばかり／＼a／＼"), false},
      {sj("<!R>各（おの／＼ちゃ／″＼々々あ々ゝゞ）"), true},
      {html("各", "おの／＼ちゃ／″＼々々あ々ゝゞ"), true},
      {html("各", "おの") + sj("／＼／″＼々々々ゝ"), false},
      {sj("<p>a<img src=x.png>／＼／＼y>／″＼</ruby>々々ゝ"), false},
  };
  const std::vector<std::vector<std::string>> optionSets = {
      {},           {"-O"},
      {"-3"},       {"-M"},
      {"-K"},       {"-J", "-O", "-M"},
      {"-2", "-M"}, {"-R", "-M"},
      {"-T", "-M"}, {"-W", "-2", "-1"},
  };
  for (const auto& options : optionSets) {
    const ConverterSettings settings = testing::settingsFrom(options);
    const bool readingIsOutput = settings.replaceByReading != 0 && settings.htmlRuby == 0;
    for (const Text& text : texts) {
      for (std::size_t cut = 0; cut <= text.bytes.size(); ++cut) {
        const std::string part = text.bytes.substr(0, cut);
        const testing::Conversion result = convertExactly(part, settings);
        EXPECT_EQ(result.output.find('\0'), std::string::npos) << utf8(part);
        if (text.rubyOnly && readingIsOutput && !result.pairs.empty()) {
          EXPECT_EQ(utf8(result.output), utf8(result.pairs[0].second)) << utf8(part);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kanaro::convert
