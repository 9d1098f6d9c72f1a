/*
 * Runs Shift-JIS texts that hold rubies through the whole conversion and compares the output and
 * the learned base and reading pairs with what is expected. Tables of cases cover the paren form
 * and the HTML form under different options, and texts that stop inside a ruby. Further tests cut
 * one ruby of each form at every byte, check which notation was met last, and convert against a
 * store whose table is already full.
 */
#include "convert/ruby_reader.h"

#include <gtest/gtest.h>

#include <memory>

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

const std::string kHtml = sj("<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>");

// An HTML ruby around `base` and `reading`, with its own opening and closing tag.
std::string html(const char* base, const char* reading, const char* open = "<ruby><rb>",
                 const char* close = "</ruby>") {
  // With the default tags, 漢字 and かんじ give the same bytes as kHtml. Rows that pass another opening
  // therefore differ from it in nothing but that opening.
  return sj(std::string(open) + base + "</rb><rp>（</rp><rt>" + reading + "</rt><rp>）</rp>" + close);
}

// A row holds a name, the text, the options, the expected output and the expected pairs. An option
// can switch off a default: -R writes the base instead of the reading and -T keeps tags, while -W
// turns on writing the markup again. -S and -E wrap whatever is written, be it reading, base or
// markup.
TEST(RubyReader, Output) {
  // Marks and old forms in a reading are converted as it is written, so ひと／＼ is learned as ひとひと by
  // default but stays ひと／＼ with -R. Tags are dropped from it in both cases. A paren reading ends
  // at the first ） outside a tag, so 漢字（か（ん）じ） learns か（ん and leaves じ） as text, whereas an HTML
  // reading can hold complete parentheses.
  const Case cases[] = {
      // What is written for one ruby.
      {"reading in place of the ruby", sj("<!R>漢字（かんじ）です"), {}, sj("かんじです"), pairs({{"漢字", "かんじ"}})},
      {"lower-case r", sj("<!r>漢字（かんじ）"), {}, sj("かんじ"), pairs({{"漢字", "かんじ"}})},
      {"base with R off", sj("<!R>漢字（かんじ）です"), {"-R"}, sj("漢字です"), pairs({{"漢字", "かんじ"}})},
      {"markup again with W",
       sj("<!R>漢字（かんじ）です"),
       {"-W"},
       sj("<!R>漢字（かんじ）です"),
       pairs({{"漢字", "かんじ"}})},
      {"W writes the upper-case opening",
       sj("<!r>漢字（かんじ）"),
       {"-W"},
       sj("<!R>漢字（かんじ）"),
       pairs({{"漢字", "かんじ"}})},
      {"prefix and suffix",
       sj("<!R>漢字（かんじ）です"),
       {"-S[", "-E]"},
       sj("[かんじ]です"),
       pairs({{"漢字", "かんじ"}})},
      {"prefix and suffix around the base",
       sj("<!R>漢字（かんじ）"),
       {"-R", "-S[", "-E]"},
       sj("[漢字]"),
       pairs({{"漢字", "かんじ"}})},
      {"prefix and suffix around markup",
       sj("<!R>漢字（かんじ）"),
       {"-W", "-S[", "-E]"},
       sj("[<!R>漢字（かんじ）]"),
       pairs({{"漢字", "かんじ"}})},
      {"two rubies",
       sj("<!R>漢字（かんじ）と<!R>仮名（かな）"),
       {},
       sj("かんじとかな"),
       pairs({{"漢字", "かんじ"}, {"仮名", "かな"}})},
      {"ASCII in base and reading", sj("<!R>A1（えーわん）"), {}, sj("えーわん"), pairs({{"A1", "えーわん"}})},
      {"empty base", sj("<!R>（よみ）"), {}, sj("よみ"), pairs({{"", "よみ"}})},

      // The HTML notation.
      {"HTML ruby", kHtml + sj("です"), {}, sj("かんじです"), pairs({{"漢字", "かんじ"}})},
      {"HTML base with R off", kHtml, {"-R"}, sj("漢字"), pairs({{"漢字", "かんじ"}})},
      {"HTML markup again", kHtml, {"-W"}, kHtml, pairs({{"漢字", "かんじ"}})},
      {"HTML with prefix", kHtml, {"-W", "-S[", "-E]"}, "[" + kHtml + "]", pairs({{"漢字", "かんじ"}})},
      {"class furigana opening",
       html("漢字", "かんじ", "<ruby class=\"furigana\"><rb>"),
       {"-W"},
       kHtml,
       pairs({{"漢字", "かんじ"}})},
      {"29-byte opening",
       html("漢字", "かんじ", "<ruby class=\"rubyreader\"><rb>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      // Openings and closes of other lengths are no fixed form; they are read
      // as HTML elements, or as tags when they are none.
      {"fur at bytes 13-15 with a shorter opening",
       html("漢字", "かんじ", "<ruby class=\"furi\"><rb>"),
       {},
       sj("かんじ"),
       pairs({{"漢字", "かんじ"}})},
      {"rubyx is a tag", html("漢字", "かんじ", "<rubyx title=\"abcdefghi\"><rb>"), {}, sj("漢字（かんじ）")},
      {"a close of another length with no </ruby>",
       sj("<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></rubyxyz"),
       {},
       sj("字（じ）</rubyxyz")},

      // The base is never converted; the reading is.
      {"tags in the base are kept",
       sj("<!R>漢<b>字</b>（かんじ）"),
       {"-R"},
       sj("漢<b>字</b>"),
       pairs({{"漢<b>字</b>", "かんじ"}})},
      {"old forms stay in the base", sj("<!R>對（たい）"), {"-R", "-U"}, sj("對"), pairs({{"對", "たい"}})},
      {"old forms in the reading", sj("<!R>x（對）"), {"-U"}, sj("対"), pairs({{"x", "対"}})},
      {"old forms in HTML markup", html("對", "對"), {"-W", "-U"}, html("對", "対"), pairs({{"對", "対"}})},
      {"reading unconverted when not written", sj("<!R>x（對）"), {"-R", "-U"}, sj("x"), pairs({{"x", "對"}})},

      // Tags inside readings.
      {"tags dropped in a reading", sj("<!R>漢（<b>かん</b>）"), {}, sj("かん"), pairs({{"漢", "かん"}})},
      {"tags kept in a reading",
       sj("<!R>漢（<b>かん</b>）"),
       {"-T"},
       sj("<b>かん</b>"),
       pairs({{"漢", "<b>かん</b>"}})},
      {"tags dropped in an unwritten reading", sj("<!R>漢（<b>かん</b>）"), {"-R"}, sj("漢"), pairs({{"漢", "かん"}})},
      {"a tag in a reading ends at its first >",
       sj("<!R>漢（<a <b>>かん）"),
       {},
       sj(">かん"),
       pairs({{"漢", ">かん"}})},
      {"） inside a dropped tag", sj("<!R>漢（<a title=\"）\">かん）"), {}, sj("かん"), pairs({{"漢", "かん"}})},

      // Parentheses inside readings.
      {"HTML parentheses dropped", html("漢字", "か（ん）じ"), {"-{"}, sj("かんじ"), pairs({{"漢字", "かんじ"}})},
      {"HTML parentheses kept", html("漢字", "か（ん）じ"), {}, sj("か（ん）じ"), pairs({{"漢字", "か（ん）じ"}})},
      {"paren reading ends at its first ）",
       sj("<!R>漢字（か（ん）じ）"),
       {"-{"},
       sj("か（んじ）"),
       pairs({{"漢字", "か（ん"}})},

      // Iteration marks in a reading are expanded, and learned as written.
      {"marks in a reading", sj("<!R>人（ひと／＼）"), {}, sj("ひとひと"), pairs({{"人", "ひとひと"}})},
      {"marks in an unwritten reading", sj("<!R>人（ひと／＼）"), {"-R"}, sj("人"), pairs({{"人", "ひと／＼"}})},
  };
  for (const Case& c : cases) check(c);
}

// The end of the text also ends the part being read. If that is the base, no pair is learned and
// no suffix is written, though -R still writes the prefix and the base so far. Once the reading
// has begun the pair is learned, even with an empty reading.
TEST(RubyReader, TextEndsInsideTheRuby) {
  // Markup written with -W comes out whole although the input stops inside it, as the rows for the
  // cut middle and the cut closing show. The base is copied byte for byte instead, so an
  // unfinished closing tag after 漢字 counts as part of it, and a lead byte without its trail byte
  // is kept.
  const Case cases[] = {
      {"inside the base", "ab" + sj("<!R>漢字"), {}, "ab", {}},
      {"inside the base, written so far", "ab" + sj("<!R>漢字"), {"-R", "-E]"}, "ab" + sj("漢字"), {}},
      {"trail byte of the base missing", sj("<!R>漢") + "\x8E", {"-R"}, sj("漢") + "\x8E", {}},
      {"inside the reading", sj("<!R>漢字（かん"), {"-E]"}, sj("かん]"), pairs({{"漢字", "かん"}})},
      {"reading cut at a lead byte", sj("<!R>漢（か") + "\x82", {}, sj("か") + "\x82", {{sj("漢"), sj("か") + "\x82"}}},
      {"reading cut in a tag", sj("<!R>漢（か<b"), {}, sj("か"), pairs({{"漢", "か"}})},
      {"HTML opening cut", "x" + sj("<ruby><rb"), {"-S["}, "x", {}},
      {"HTML base cut", sj("<ruby><rb>漢字</r"), {"-R", "-S["}, sj("[漢字</r"), {}},
      {"HTML middle cut",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt"),
       {"-W"},
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt>"),
       {}},
      {"HTML reading cut",
       sj("<ruby><rb>漢字</rb><rp>（</rp><rt>かん"),
       {"-E]"},
       sj("かん]"),
       pairs({{"漢字", "かん"}})},
      {"HTML reading empty at the end", sj("<ruby><rb>漢字</rb><rp>（</rp><rt>"), {}, "", pairs({{"漢字", ""}})},
      {"HTML closing cut",
       sj("<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></rub"),
       {"-W"},
       html("字", "じ"),
       pairs({{"字", "じ"}})},
      {"HTML closing cut after Y",
       sj("<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></RUBY"),
       {},
       sj("じ"),
       pairs({{"字", "じ"}})},
  };
  for (const Case& c : cases) check(c);
}

// The exact-size conversion with the settings that `options` give.
testing::Conversion convertExactly(std::string_view bytes, const std::vector<std::string>& options) {
  return testing::convertExactly(bytes, testing::settingsFrom(options));
}

// A ruby cut at every byte: nothing is learned until the reading has begun;
// from then on the reading so far is written and learned. Cut before its
// opening is whole ("<!R>", "<ruby"), the markup is a tag that never ends,
// which is text.
TEST(RubyReader, CutAtEveryOffset) {
  struct Ruby {
    std::string markup;
    std::size_t openingLength, readingStart, readingEnd;
  };
  const std::string paren = sj("<!R>漢字（かんじ）");
  // In the paren form 4 bytes of opening, 4 of 漢字 and 2 of （ put the reading at bytes 10 to 16.
  // The HTML opening is recognised after 5 bytes and its reading lies at 34 to 40. A change to
  // either text means counting these again.
  const Ruby rubies[] = {{paren, 4, 10, 16}, {kHtml, 5, 34, 40}};
  const std::string before = sj("前");
  for (const Ruby& ruby : rubies) {
    for (std::size_t k = 0; k <= ruby.markup.size(); ++k) {
      const std::string text = before + ruby.markup.substr(0, k);
      std::string reading;
      // From openingLength up to readingStart the reading stays empty, because the base is not
      // written by default: the paren form cut at 8 leaves just 前.
      if (k < ruby.openingLength) reading = ruby.markup.substr(0, k);
      if (k >= ruby.readingStart) reading = ruby.markup.substr(ruby.readingStart, k - ruby.readingStart);
      if (k >= ruby.readingEnd) reading = sj("かんじ");
      // A paren reading cut after the lead byte of ） takes that byte.
      if (&ruby == &rubies[0] && k == ruby.readingEnd + 1) reading += "\x81";

      const testing::Conversion result = convertExactly(text, {});
      EXPECT_EQ(utf8(result.output), utf8(before + reading)) << utf8(text);
      Pairs expected;
      // A cut exactly at readingStart already expects a pair, with an empty reading.
      if (k >= ruby.readingStart) expected.emplace_back(sj("漢字"), reading);
      EXPECT_EQ(readable(result.pairs), readable(expected)) << utf8(text);

      for (const auto& options : std::vector<std::vector<std::string>>{
               {"-R"}, {"-W"}, {"-T"}, {"-@"}, {"-#"}, {"-V(%s)"}, {"-{", "-U"}, {"-R", "-W", "-S[", "-E]"}}) {
        // The results are not compared here; the calls have to get through each cut under these
        // options. The second call adds です, so the broken ruby is followed by more text instead of
        // the end.
        convertExactly(text, options);
        convertExactly(text + sj("です"), options);
      }
    }
  }
}

// The notation is html until a ruby is met, and it does not depend on a pair being learned: the
// dropped reading ・・・ and the text that ends inside its base both leave it at paren.
TEST(RubyReader, CurrentMarkupSetFollowsTheLatestRuby) {
  struct Case {
    const char* text;
    Notation expected;
  };
  const Case cases[] = {
      {"no ruby", Notation::html},
      {"<!R>漢（かん）", Notation::paren},
      {"<!R>漢（かん）<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>", Notation::html},
      {"<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby><!R>漢（かん）", Notation::paren},
      {"<!R>本（・・・）", Notation::paren},
      {"<!R>漢字", Notation::paren},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::convert(sj(c.text)).latestNotation, c.expected) << c.text;
}

}  // namespace
}  // namespace kanaro::convert

namespace kanaro::convert {
namespace {

// With the table full, a ruby is built aside: a learned one takes the last
// slot, one that is dropped or forgotten leaves the table as it was.
TEST(RubyReader, FullTable) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> options;
    // The base expected in the last slot afterwards: 漢字 if the ruby took that slot, "last" if the
    // entry put there beforehand survived.
    const char* lastBase;
  };
  const Case cases[] = {
      {"learned", "<!R>漢字（かんじ）", {}, "漢字"},
      {"dropped", "<!R>本（・・・）", {}, "last"},
      {"forgotten", "<!R>漢字（かんじ）", {"-N"}, "last"},
      {"base cut off", "<!R>漢字", {}, "last"},
  };
  for (const Case& c : cases) {
    auto store = std::make_unique<store::RubyStore>();
    // Slots count from 0, so this loop leaves exactly one free, which the entry "last" then fills.
    // The pairs are all alike, yet each takes a slot of its own.
    for (std::int32_t i = 0; i < store::RubyStore::kLastSlot; ++i) testing::learn(*store, "b", "r");
    testing::learn(*store, "last", "r");
    const auto result = convert(sj(c.text), testing::settingsFrom(c.options), *store);
    // The result lists the entries stored beforehand too, and a full table keeps its size in every
    // row. ASSERT leaves the test on a mismatch, before back() is read.
    ASSERT_EQ(result.pairs.size(), static_cast<std::size_t>(store::RubyStore::kLastSlot) + 1) << c.name;
    EXPECT_EQ(utf8(result.pairs.back().first), c.lastBase) << c.name;
    EXPECT_TRUE(store->overflowed()) << c.name;
  }
}

}  // namespace
}  // namespace kanaro::convert
