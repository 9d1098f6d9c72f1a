/*
 * Converts short texts, whole pages and random texts that hold HTML ruby elements, and compares
 * both results of a run: the text written and the pairs of base and reading learned. The tables
 * are written in UTF-8 and turned into code page 932 with sj before they reach the converter. One
 * table of element forms is run under several option sets, another holds single rules, and a
 * generator builds random markup together with the results it must give. One test runs no
 * conversion and asks hasFixedHtmlForm directly whether an element has the fixed form.
 */
#include "convert/html_ruby_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "convert/ruby_reader.h"
#include "convert/scan.h"
#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::pairs;
using testing::Pairs;
using testing::readable;
using testing::sj;
using testing::utf8;

using Case = testing::ConversionCase;
using testing::check;

// The fixed form that htmlRuby writes a ruby in.
std::string fixed(const std::string& base, const std::string& reading) {
  // Only the literals pass through sj here, so base and reading must already be in code page 932;
  // a UTF-8 argument would give a string of mixed encodings. The parentheses in the rp elements
  // are the full-width ones.
  return "<ruby><rb>" + base + sj("</rb><rp>（</rp><rt>") + reading + sj("</rt><rp>）</rp></ruby>");
}

// The forms of HTML ruby met on real pages, each with what it names: the
// base as written under R off (dropTags on), the reading, and what a text
// cut before the last byte of its "</ruby>" writes, where it is no ruby.
// W turns dropTags off, which keeps the other tags of a base.
struct Form {
  // Joined with the name of the option set to label a failure, as in "rtc only, W".
  const char* name;
  const char* markup;
  const char* base;
  const char* reading;
  // Ends in "</ruby" in each row: without its '>' the close is no tag, so its bytes are written as
  // characters, while the whole tags before it are dropped. That includes the image tag, which is
  // kept only as part of a ruby's base.
  const char* cut;
  const char* baseWithTags = nullptr;  // when it differs from `base`
};
// Where a row has several rt, the bases and the readings are each joined into one pair: 脆/ぜい and
// 弱/じゃく give 脆弱 with ぜいじゃく. A line end right after the opening tag belongs to the base, hence
// "\n青空".
const Form kForms[] = {
    {"HTML5, no rb or rp", "<ruby>漢字<rt>かんじ</rt></ruby>", "漢字", "かんじ", "漢字かんじ</ruby"},
    {"rp with ASCII parentheses", "<ruby><rb>晩御飯</rb><rp>(</rp><rt>ばんごはん</rt><rp>)</rp></ruby>", "晩御飯",
     "ばんごはん", "晩御飯(ばんごはん)</ruby"},
    {"several pairs", "<ruby>脆<rt>ぜい</rt>弱<rt>じゃく</rt></ruby>", "脆弱", "ぜいじゃく", "脆ぜい弱じゃく</ruby"},
    {"rp without rb", "<ruby>本須　麗乃<rp>（</rp><rt>もとすうらの</rt><rp>）</rp></ruby>", "本須　麗乃",
     "もとすうらの", "本須　麗乃（もとすうらの）</ruby"},
    {"markup in the base", "<ruby><span class=\"under\">約</span><rt>やく</rt></ruby>", "約", "やく", "約やく</ruby",
     "<span class=\"under\">約</span>"},
    {"rtc only", "<ruby>漢字<rtc><rt>かんじ</rt></rtc></ruby>", "漢字", "かんじ", "漢字かんじ</ruby"},
    {"rtc beside rt", "<ruby>漢字<rt>かんじ</rt><rtc><rt>kanji</rt></rtc></ruby>", "漢字", "かんじ",
     "漢字かんじkanji</ruby"},
    {"a browser's copy: rb and rt, no rp", "<ruby><rb>下人</rb><rt>げにん</rt></ruby>", "下人", "げにん",
     "下人げにん</ruby"},
    {"attributes, white space, other case", "<ruby class=\"r\">\n<RB>青空</RB><Rt lang=ja >あおぞら</rT ></ruby>",
     "\n青空", "あおぞら", "\n青空あおぞら</ruby"},
    {"rt end tags left out", "<ruby>東<rt>とう<rb>京<rt>きょう</ruby>", "東京", "とうきょう", "東とう京きょう</ruby"},
    {"image tag in the base", "<ruby><img src=\"g.png\"><rt>がいじ</rt></ruby>", "<img src=\"g.png\">", "がいじ",
     "がいじ</ruby"},
    {"rp holding tags", "<ruby>字<rp><b>(</b></rp><rt>じ</rt><rp>)</rp></ruby>", "字", "じ", "字(じ)</ruby"},
};

// Every form under the options that change what a ruby writes and learns.
TEST(HtmlRubyElement, EveryFormUnderEveryOutput) {
  for (const Form& f : kForms) {
    const std::string markup = sj(f.markup), base = sj(f.base), reading = sj(f.reading);
    // Text behind the element that must come through unchanged, so that a reader which stops
    // before or after the end of the close shows up in the output.
    const std::string after = sj("の次の文。");
    const Pairs learned{{base, reading}};
    // Runs one conversion of the current form; an empty pairs argument means that nothing may be
    // learned.
    const auto run = [&](const char* what, std::string text, std::vector<std::string> options, std::string expected,
                         Pairs pairs) {
      // The joined name needs a local of its own, since check is handed a pointer into it that
      // must stay valid for the whole call.
      const std::string name = std::string(f.name) + ", " + what;
      check({name.c_str(), std::move(text), std::move(options), std::move(expected), std::move(pairs)});
    };
    run("defaults", markup + after, {}, reading + after, learned);
    // R off changes only what is written: the base takes the place of the reading, and the learned
    // pair stays the same.
    run("R off", markup + after, {"-R"}, base + after, learned);
    // A null baseWithTags means that the base reads the same with dropTags off. For the row with
    // markup in the base, W both writes and learns <span class="under">約</span> in place of 約.
    const std::string withTags = f.baseWithTags ? sj(f.baseWithTags) : base;
    run("W", markup + after, {"-W"}, fixed(withTags, reading) + after, {{withTags, reading}});
    run("S and E", markup + after, {"-S[", "-E]"}, "[" + reading + "]" + after, learned);
    // The brackets go around whatever is written for the ruby, so with R off they enclose the base
    // and not the reading.
    run("R off, S and E", markup, {"-R", "-S[", "-E]"}, "[" + base + "]", learned);
    // N writes the same text as the defaults but learns nothing.
    run("N", markup + after, {"-N"}, reading + after, {});
    // Dropping one byte takes the '>' of the close, so the element has no end: base, rp text and
    // reading all come out as plain text, and no pair is learned.
    run("cut before the end", markup.substr(0, markup.size() - 1), {}, sj(f.cut), {});
  }
}

// A row gives its name, the text in code page 932, the options, the expected output and the
// expected pairs. A row that leaves the pairs out expects none, which is how the rows about rubies
// that are not learned state their point.
TEST(HtmlRubyElement, Rules) {
  // Marks work on the joined reading: とき followed by an rt of ／＼ gives ときとき, and followed by ゝ
  // gives ときき, as ゝ repeats one character. In the row with title="x, the first </ruby> ends the
  // element inside the would-be tag, so かん<b title="x is the reading and y> follows as text. A
  // lead byte 0x81 before '<' stands alone because 0x3C is no trail byte in code page 932, so the
  // tag is still seen.
  const Case cases[] = {
      // What a ruby is not.
      {"no </ruby>", sj("<ruby>漢字<rt>かんじ</rt>です"), {}, sj("漢字かんじです")},
      {"no rt", sj("<ruby>漢字</ruby>です"), {}, sj("漢字です")},
      {"rtc text without rt", sj("<ruby>漢字<rtc>かんじ</rtc></ruby>"), {}, sj("漢字かんじ")},
      {"rubyx is a tag", sj("<rubyx>漢字<rt>かんじ</rt></ruby>"), {}, sj("漢字かんじ")},
      {"ruby/ is a tag", sj("<ruby/>漢字<rt>かんじ</rt></ruby>"), {}, sj("漢字かんじ")},
      {"upper-case RUBY without a close is a tag", sj("<RUBY>漢字<RT>かんじ</RT>"), {}, sj("漢字かんじ")},
      {"upper-case tags are ruby markup; </RUBY> is not learned",
       sj("<RUBY>漢字<RT>かんじ</RT></RUBY>です"),
       {},
       sj("かんじです")},
      {"the fixed form in upper case",
       sj("<RUBY><RB>漢字</RB><RP>（</RP><RT>かんじ</RT><RP>）</RP></RUBY>"),
       {"-R"},
       sj("漢字")},
      {"an upper-case opening closed in lower case is learned",
       sj("<Ruby>漢字<rt>かんじ</rt></ruby>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"tags kept when no ruby and T off", sj("<ruby>漢字</ruby>"), {"-T"}, sj("<ruby>漢字</ruby>")},
      {"an opening cut off has the fixed form so far", sj("前<ruby class=x"), {}, sj("前")},
      {"an opening and no close", sj("前<ruby class=x>漢字"), {}, sj("前漢字")},
      {"an empty rt is an empty reading, dropped", sj("<ruby>漢字<rt></rt></ruby>"), {}, sj("漢字")},
      {"an empty reading with _ off", sj("<ruby>漢字<rt></rt></ruby>"), {"-_"}, "", pairs({{"漢字", ""}})},

      // Malformed markup inside loses nothing.
      {"a < before a digit is a character",
       sj("<ruby>1<2<rt>いちしょうなりに</rt></ruby>"),
       {"-R"},
       sj("1<2"),
       pairs({{"1<2", "いちしょうなりに"}})},
      {"a tag that would end after the close is a character",
       sj("<ruby>漢<rt>かん<b title=\"x</ruby>y>"),
       {},
       sj("かん<b title=\"xy>"),
       pairs({{"漢", "かん<b title=\"x"}})},
      {"a lead byte before a tag stands alone", "<ruby>a\x81<rt>b</rt></ruby>", {"-R"}, "a\x81", {{"a\x81", "b"}}},
      {"the first </ruby> closes",
       sj("<ruby>漢<rt>かん<ruby>字<rt>じ</rt></ruby></rt></ruby>"),
       {},
       sj("かん字じ"),
       pairs({{"漢", "かん字じ"}})},

      // Tags follow T in the base and are always left out of the reading.
      {"tags in the base kept with T off",
       sj("<ruby><b>漢</b><rt>かん</rt></ruby>"),
       {"-R", "-T"},
       sj("<b>漢</b>"),
       pairs({{"<b>漢</b>", "かん"}})},
      {"tags in the reading dropped with T off",
       sj("<ruby>漢<rt><b>かん</b></rt></ruby>"),
       {"-T"},
       sj("かん"),
       pairs({{"漢", "かん"}})},
      {"image tag in the base with T off",
       sj("<ruby><img src=a><rt>がい</rt></ruby>"),
       {"-R", "-T"},
       sj("<img src=a>"),
       pairs({{"<img src=a>", "がい"}})},
      {"rb tags are no base with T off",
       sj("<ruby><rb>漢</rb><rt>かん</rt></ruby>"),
       {"-R", "-T"},
       sj("漢"),
       pairs({{"漢", "かん"}})},

      // The reading goes through the chain of a written reading.
      {"marks in the reading", sj("<ruby>各<rt>おの／＼</rt></ruby>"), {}, sj("おのおの"), pairs({{"各", "おのおの"}})},
      {"marks repeat the joined reading",
       sj("<ruby>時<rt>とき</rt>々<rt>／＼</rt></ruby>"),
       {},
       sj("ときとき"),
       pairs({{"時々", "ときとき"}})},
      {"marks unconverted when the reading is not written",
       sj("<ruby>各<rt>おの／＼</rt></ruby>"),
       {"-R"},
       sj("各"),
       pairs({{"各", "おの／＼"}})},
      {"a kana mark first in a reading stays, as in the fixed form",
       sj("<ruby>さ<rt>ゝ</rt></ruby>"),
       {},
       sj("ゝ"),
       pairs({{"さ", "ゝ"}})},
      {"a kana mark first in a gathered reading stays",
       sj("<ruby>さ<rt><b>ゝ</b></rt></ruby>"),
       {},
       sj("ゝ"),
       pairs({{"さ", "ゝ"}})},
      {"a kana mark in a later rt repeats the joined reading",
       sj("<ruby>時<rt>とき</rt>々<rt>ゝ</rt></ruby>"),
       {},
       sj("ときき"),
       pairs({{"時々", "ときき"}})},
      // Marks right after an element repeat its reading, as after the fixed
      // form, and never the bytes of its markup.
      {"／＼ after an element", sj("<ruby>山<rt>やま</rt></ruby>／＼"), {}, sj("やまやま"), pairs({{"山", "やま"}})},
      {"／＼ one character after an element",
       sj("<ruby>山<rt>やま</rt></ruby>が／＼"),
       {},
       sj("やまがやまが"),
       pairs({{"山", "やま"}})},
      {"／″＼ after an element with rp",
       sj("<ruby>時<rp>(</rp><rt>とき</rt><rp>)</rp></ruby>／″＼"),
       {},
       sj("ときどぎ"),
       pairs({{"時", "とき"}})},
      {"々 after an element", sj("<ruby>人<rt>ひと</rt></ruby>々"), {"-M"}, sj("ひとひと"), pairs({{"人", "ひと"}})},
      {"々々 after an element", sj("<ruby>人<rt>ひと</rt></ruby>々々"), {}, sj("ひとひと"), pairs({{"人", "ひと"}})},
      {"a mark after a reading of several pieces stays",
       sj("<ruby>脆<rt>ぜい</rt>弱<rt>じゃく</rt></ruby>々々"),
       {},
       sj("ぜいじゃく々々"),
       pairs({{"脆弱", "ぜいじゃく"}})},
      {"a mark after an element with R off stays",
       sj("<ruby>山<rt>やま</rt></ruby>／＼"),
       {"-R"},
       sj("山／＼"),
       pairs({{"山", "やま"}})},
      {"new forms in the reading", sj("<ruby>x<rt>對</rt></ruby>"), {"-U"}, sj("対"), pairs({{"x", "対"}})},
      {"parentheses dropped",
       sj("<ruby>漢字<rt>か（ん）じ</rt></ruby>"),
       {"-{"},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"a < in the reading is a character", sj("<ruby>式<rt>1<2</rt></ruby>"), {}, sj("1<2"), pairs({{"式", "1<2"}})},

      // The filters and the learning decision.
      {"ママ", sj("<ruby>本<rt>ママ</rt></ruby>x"), {"-#"}, sj("本x")},
      {"（ママ）", sj("<ruby>本<rt>（ママ）</rt></ruby>x"), {"-#"}, sj("本x")},
      {"ママ under W", sj("<ruby>本<rt>ママ</rt></ruby>"), {"-#", "-W"}, fixed(sj("本"), sj("本"))},
      {"marks only", sj("<ruby>本当<rt>・・・</rt></ruby>"), {}, sj("本当")},
      {"katakana format",
       sj("<ruby>電視<rt>テレビ</rt></ruby>"),
       {"-V(%s)"},
       sj("テレビ(電視)"),
       pairs({{"電視", "テレビ(電視)"}})},
      {"katakana format not learned with v", sj("<ruby>電視<rt>テレビ</rt></ruby>"), {"-v(%s)"}, sj("テレビ(電視)")},
      {"</RUBY> is not learned", sj("<ruby>漢字<rt>かんじ</rt></RUBY>"), {}, sj("かんじ")},
      {"a close whose last letter is y is learned",
       sj("<ruby>漢字<rt>かんじ</rt></Ruby>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"bracket reading", sj("<ruby>仮名<rt>〔かな〕</rt></ruby>"), {"-["}, sj("〔かな〕")},
      {"inside quotes", sj("「<ruby>漢字<rt>かんじ</rt></ruby>」"), {"-}"}, sj("「かんじ」")},
      {"あれ", sj("<ruby>彼<rt>あれ</rt></ruby>"), {"-$"}, sj("あれ")},
      {"single kanji between hiragana",
       sj("の<ruby>字<rt>じ</rt></ruby>の"),
       {"-@"},
       sj("のじの"),
       pairs({{"字", "じ"}})},
      {"single kanji after a kanji", sj("漢<ruby>字<rt>じ</rt></ruby>の"), {"-@"}, sj("漢じの")},
      {"single kanji before a kanji", sj("の<ruby>字<rt>じ</rt></ruby>漢"), {"-@"}, sj("のじ漢")},
      {"single kanji before ASCII", sj("の<ruby>字<rt>じ</rt></ruby>x"), {"-@"}, sj("のじx")},

      // Automatic annotation takes what such a ruby taught.
      {"annotated later",
       sj("<ruby>漢字<rt>かんじ</rt></ruby>と漢字"),
       {"-D"},
       sj("かんじとかんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"annotated in the fixed form",
       sj("<ruby>漢字<rt>かんじ</rt></ruby>と漢字"),
       {"-D", "-W"},
       fixed(sj("漢字"), sj("かんじ")) + sj("と") + fixed(sj("漢字"), sj("かんじ")),
       pairs({{"漢字", "かんじ"}})},
      {"annotated after the paren notation in HTML",
       sj("<!R>仮名（かな）<ruby>漢字<rt>かんじ</rt></ruby>仮名"),
       {"-D", "-W"},
       sj("<!R>仮名（かな）") + fixed(sj("漢字"), sj("かんじ")) + fixed(sj("仮名"), sj("かな")),
       pairs({{"仮名", "かな"}, {"漢字", "かんじ"}})},

      // The fixed form is still read by its lengths.
      {"fixed form",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"fixed form cut in the reading",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt>かん"),
       {},
       sj("かん"),
       pairs({{"漢字", "かん"}})},
      {"fixed form with tags in the reading",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt><b>かんじ</b></rt><rp>）</rp></ruby>"),
       {"-T"},
       sj("<b>かんじ</b>"),
       pairs({{"漢字", "<b>かんじ</b>"}})},
      {"a ruby tag in a fixed reading leaves the form",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt>かん<rt>じ</rt><rp>）</rp></ruby>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"a ruby tag in a fixed base leaves the form",
       sj("<ruby><rb>漢<rt>か</rt>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>"),
       {"-R"},
       sj("漢字"),
       pairs({{"漢字", "かじ"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(HtmlRubyElement, LatestNotation) {
  // The paren ruby comes first, so the result is html only if the element behind it records its
  // own notation over the earlier one.
  EXPECT_EQ(testing::convert(sj("<!R>漢（かん）<ruby>字<rt>じ</rt></ruby>")).latestNotation, Notation::html);
}

// Which reader takes a "<ruby": the fixed-form test itself.
TEST(HtmlRubyElement, FixedFormTest) {
  // The rows pin down where letter case and attributes matter. The opening and the inner tags must
  // be in lower case, while the close may be all lower or all upper case but not mixed: a text cut
  // at "</RU" still has the form, one cut at "</Ru" has not. The class values furigana and
  // rubyreader are accepted; furi and x are not.
  const struct {
    const char* text;
    bool fixed;
  } cases[] = {
      {"<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>", true},
      {"<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></RUBY>", true},
      {"<ruby class=\"furigana\"><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", true},
      {"<ruby class=\"rubyreader\"><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", true},
      // Cut anywhere, the form holds as far as it goes.
      {"<ruby", true},
      {"<ruby cla", true},
      {"<ruby><rb>", true},
      {"<ruby><rb>漢字</r", true},
      {"<ruby><rb>漢字</rb><rp>（", true},
      {"<ruby><rb>漢字</rb><rp>（</rp><rt>かん<b", true},
      {"<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></RU", true},
      {"<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></Ru", false},
      // Other openings, middles and closes.
      {"<ruby>漢字<rt>かんじ</rt></ruby>", false},
      {"<ruby class=\"furi\"><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<ruby class=\"x\"><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<rubyx><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<RUBY><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<Ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<ruby><RB>字</RB><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", false},
      {"<ruby><rb>字</rb><rp>(</rp><rt>じ</rt><rp>)</rp></ruby>", false},
      {"<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></Ruby>", false},
      {"<ruby><rb>字</rb><rp>（</rp><rt>じ</rt></ruby>", false},
      {"<ruby><rb>字</rb><rp>（</rp><rt>じ</rtc><rp>）</rp></ruby>", false},
      {"<ruby><rb>字</rb><rp>（</rp><rt>じ<a </rt>></rt><rp>）</rp></ruby>", false},
  };
  for (const auto& c : cases) {
    // A named local, because the converter below works on a view of these bytes and they must
    // outlive it.
    const std::string text = sj(c.text);
    // A fresh store for each row, so that no row depends on an earlier one.
    auto store = std::make_unique<store::RubyStore>();
    text::StringSink sink;
    text::Output out(sink);
    const ConverterSettings settings;
    const Converter cv(settings, *store, text::TextView(text), out);
    // Position 0 is where the "<ruby" of each row begins.
    EXPECT_EQ(hasFixedHtmlForm(cv, 0), c.fixed) << c.text;
  }
}

// Real pages: every ruby whose reading carries one is learned, the first
// as the page writes it, and no markup is left in the output.
TEST(HtmlRubyElement, RealPages) {
  const struct {
    const char* file;
    std::size_t learned;  // the page's rubies, less those of emphasis dots
    const char* firstBase;
    const char* firstReading;
  } pages[] = {
      {"epub3-kusamakura-1.xhtml", 394, "山路", "やまみち"},
      {"nhk-easy-article.html", 34, "予約", "よやく"},
      {"web-novel-syosetu.html", 2, "物", "もの"},
  };
  for (const auto& page : pages) {
    // Binary mode keeps the bytes as they are on disk; text mode would translate line ends on some
    // platforms.
    std::ifstream in(std::string(KANARO_CORPUS_DIR) + "/" + page.file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that can't be opened reads as an empty string, so a missing page is reported here by
    // name and not as a wrong count further down.
    ASSERT_FALSE(text.empty()) << page.file;
    // The page goes in as read, without sj, unlike the texts of the tables.
    const testing::Conversion result = testing::convert(text, {});
    // A plain byte search is enough: 0x3C can't be the second byte of a character in code page
    // 932, so a hit is a real '<'.
    EXPECT_EQ(result.output.find('<'), std::string::npos) << page.file;
    // Must be an ASSERT, since the next checks read pairs[0], which does not exist when nothing
    // was learned.
    ASSERT_EQ(result.pairs.size(), page.learned) << page.file;
    EXPECT_EQ(utf8(result.pairs[0].first), page.firstBase) << page.file;
    EXPECT_EQ(utf8(result.pairs[0].second), page.firstReading) << page.file;
  }
}

// Random texts with HTML ruby elements of every form among plain text:
// every character outside the markup reaches the output in its place, each
// ruby's reading (its base under R off) stands where the ruby stood, and
// each ruby teaches the pair it names.
class ElementGenerator {
 public:
  // The seed alone determines the text, so the seed printed with a failure is enough to build the
  // same text again.
  explicit ElementGenerator(std::uint32_t seed) : random_(seed) {}

  // The markup and its expected results grow side by side, piece by piece, so no second parser is
  // needed to work out what a text should give.
  struct Text {
    std::string markup;     // code page 932
    std::string byReading;  // what the defaults write
    std::string byBase;     // what R off writes
    // In the order of the rubies in the text, with a pair repeated if the same one is drawn twice.
    Pairs learned;
  };

  // Joins 0 to 11 pieces, about one in three of them plain text and the others rubies. No pieces
  // at all gives an empty text, which must convert to nothing.
  Text text() {
    Text t;
    const int pieces = pick(12);
    for (int i = 0; i < pieces; ++i) {
      if (pick(3) == 0) {
        const std::string plain = plainText();
        t.markup += plain;
        t.byReading += plain;
        t.byBase += plain;
      } else {
        ruby(t);
      }
    }
    return t;
  }

 private:
  // Gives 0 to n - 1; n must be above zero, as it is the divisor. The plain remainder gives the
  // same numbers with every standard library, which std::uniform_int_distribution does not
  // promise.
  int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  // Takes the array by reference so that its length is deduced and can't get out of step with the
  // list.
  template <std::size_t N>
  const char* one(const char* const (&choices)[N]) {
    return choices[pick(static_cast<int>(N))];
  }

  // Characters that no rule under these options changes.
  std::string plainText() {
    // There is no ASCII '<', which could open a tag, and no 々 or ／＼, which right behind an element
    // would repeat its reading and make the expected output wrong.
    static const char* const kPieces[] = {"の", "は", "漢", "字", "東",   "京", "か", "な", "。", "、",
                                          "a",  "Z",  "1",  " ",  "\r\n", "＜", "＞", "（", "）", "・"};
    std::string s;
    for (int n = 1 + pick(6); n > 0; --n) s += one(kPieces);
    return sj(s);
  }
  // Draws 1 to longest letters, so a word is not empty. The list arrives as a bare pointer, so
  // count must be its exact length; a larger one would read past its end.
  std::string word(const char* const* letters, int count, int longest) {
    std::string s;
    for (int n = 1 + pick(longest); n > 0; --n) s += letters[pick(count)];
    return s;
  }
  std::string kanji() {
    static const char* const kKanji[] = {"漢", "字", "脆", "弱", "晩", "御", "飯", "約", "青", "空"};
    return word(kKanji, 10, 3);
  }
  // The reading must have at least one letter: an empty one would be dropped and the base written
  // in its place, which byReading does not allow for. The list holds no repeat marks, so a reading
  // is written as it is drawn.
  std::string kana() {
    static const char* const kKana[] = {"か", "ん", "じ", "ぜ", "い", "や", "く", "あ", "お", "ら"};
    return word(kKana, 10, 5);
  }

  // Builds one element in UTF-8, gathers its bases and readings on the way, and converts all three
  // to code page 932 at the end. The expected results don't depend on which tag forms were drawn,
  // except that the close decides whether the pair is learned.
  void ruby(Text& t) {
    // Each opening has '>' or white space right after the name. With "x" or "/" there it would be
    // an ordinary tag and the element no ruby.
    static const char* const kOpenings[] = {"<ruby>", "<ruby class=\"r\">", "<ruby\n>", "<ruby\tlang=ja>"};
    static const char* const kRtOpens[] = {"<rt>", "<RT>", "<rt class=a>", "<Rt >"};
    static const char* const kRps[] = {"(", "（", "【", "<b>(</b>", ""};
    std::string markup = one(kOpenings);
    std::string base, reading;
    const bool container = pick(6) == 0;  // the readings inside <rtc>
    const int pairCount = 1 + pick(3);
    // 0 <rb>, 1 <RB> without its end tag, 2 in a <span>, 3 bare.
    int baseForms[3];
    // All forms are drawn before the loop because a pair has to know how the next one begins
    // before it may leave out its </rt>. The array has room for three, the largest pairCount.
    for (int& form : baseForms) form = pick(4);
    for (int i = 0; i < pairCount; ++i) {
      const std::string b = kanji(), r = kana();
      base += b;
      reading += r;
      const int baseForm = baseForms[i];
      if (baseForm == 0) {
        markup += "<rb>" + b + "</rb>";
      } else if (baseForm == 1) {
        markup += "<RB>" + b;  // its end tag left out
      } else if (baseForm == 2) {
        // Neither run of the test turns dropTags off, so the span vanishes and only b belongs to
        // the base.
        markup += "<span class=\"x\">" + b + "</span>";
      } else {
        markup += b;
      }
      if (container) {
        // The rt inside is needed: text directly in an rtc is no reading, and the element would
        // then be no ruby.
        markup += "<rtc><rt>" + r + "</rt></rtc>";
        continue;
      }
      const bool rp = pick(2) == 0;
      // Drawn even when no rp is written, and then not used.
      const char* rpOpen = one(kRps);
      if (rp) markup += std::string("<rp>") + rpOpen + "</rp>";
      markup += one(kRtOpens) + r;
      // </rt> may be left out before </ruby> and the start tags of the
      // ruby's parts.
      const bool last = i + 1 == pairCount;
      // Forms 0 and 1 begin with an rb tag, which ends an open rt; before a span or bare text the
      // </rt> is required, or the next base would be read as part of this reading. With rp it is
      // written too. The test of last comes first for a reason: for the third pair i + 1 is 3,
      // beyond the end of baseForms, and the || stops before that is read.
      if (rp || !(last || baseForms[i + 1] <= 1) || pick(2) == 0) markup += "</rt>";
      // An empty opening rp gets an empty closing one. The ")" need not match an opening （ or 【,
      // since what stands in an rp reaches neither base nor reading.
      if (rp) markup += std::string("<rp>") + (rpOpen[0] ? ")" : "") + "</rp>";
    }
    // About one close in eight is </RUBY>, which still ends the ruby but keeps its pair from being
    // learned. </Ruby> is learned, as its last letter is a small y.
    const bool upper = pick(8) == 0;
    markup += upper ? "</RUBY>" : pick(2) ? "</ruby>" : "</Ruby>";
    t.markup += sj(markup);
    t.byReading += sj(reading);
    t.byBase += sj(base);
    if (!upper) t.learned.emplace_back(sj(base), sj(reading));
  }

  // Shared by all draws, so their order is part of what a seed means: one more draw anywhere
  // changes everything after it for every seed.
  std::mt19937 random_;
};

TEST(HtmlRubyElement, GeneratedElementsAmongPlainText) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    ElementGenerator generator(seed);
    const ElementGenerator::Text t = generator.text();
    // The defaults write the readings; the same markup is converted again below with R off, which
    // must write the bases and learn the very same pairs.
    const testing::Conversion byReading = testing::convert(t.markup, {});
    // Both sides are turned back into UTF-8 so that a failure can be read, and the ASSERT ends the
    // test at the first seed that fails.
    ASSERT_EQ(utf8(byReading.output), utf8(t.byReading)) << "seed " << seed << ": " << utf8(t.markup);
    ASSERT_EQ(readable(byReading.pairs), readable(t.learned)) << "seed " << seed << ": " << utf8(t.markup);
    const testing::Conversion byBase = testing::convert(t.markup, {"-R"});
    ASSERT_EQ(utf8(byBase.output), utf8(t.byBase)) << "seed " << seed << ": " << utf8(t.markup);
    ASSERT_EQ(readable(byBase.pairs), readable(t.learned)) << "seed " << seed << ": " << utf8(t.markup);
  }
}

}  // namespace
}  // namespace kanaro::convert
