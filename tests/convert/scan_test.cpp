/*
 * Checks how the scan walks through a text and which rule gets to change each character. Most
 * tests convert a short text under some options and compare the output and the learned pairs;
 * others call the recognition of markup and the single steps of the character chain directly. The
 * steps and their character sets have to agree in both directions: a step must leave alone what
 * its set does not name, since the scan copies such characters past it, and the set must name what
 * the step takes.
 */
#include "convert/scan.h"

#include <gtest/gtest.h>

#include <memory>

#include "convert/aozora_ruby_reader.h"
#include "convert/auto_annotate.h"
#include "convert/iteration_marks.h"
#include "convert/katakana.h"
#include "convert/notes.h"
#include "convert/quotes.h"
#include "text/sjis.h"

#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::convert;
using testing::sj;
using testing::utf8;

using Case = testing::ConversionCase;
using testing::check;

// The length is passed because a string built from the pointer alone would stop at the first zero,
// and the row with a zero inside needs the bytes after it.
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

// The -Z limit counts anew for each ASCII run, and a tag, a control byte or a two-byte character
// ends a run. With -Z3, abcdef before a tag gives abc, and xyz after it is whole. With -Z1, 0xFD
// takes the a of abc as its trail byte, so the run is bc and b remains, while 0x80 stands alone
// and a remains. Those literals are split because the hex escape would otherwise swallow the
// letters after it.
TEST(ScanText, Cases) {
  // Tags nest, so an inner opening bracket needs a closing one of its own. The byte after the
  // opening bracket is not examined, which is why an empty tag runs on to the next closing
  // bracket. A closing bracket that is a trail byte does not end a tag, but an opening one in that
  // place still nests. Once a tag proves to have no end, later tags are text too, while complete
  // rubies after it are still read.
  const Case cases[] = {
      // Plain text.
      {"empty text", "", {}, ""},
      {"ascii", "abc", {}, "abc"},
      {"two-byte characters", sj("漢字です。"), {}, sj("漢字です。")},
      {"half-width katakana", "\xB6\xC5", {}, "\xB6\xC5"},
      {"text ends at its first zero", bytes("ab\0cd", 5), {}, "ab"},
      {"last byte a lead byte", "a\x8A", {}, "a\x8A"},
      {"lead byte takes any trail", "\x81\x0A\x81<", {}, "\x81\x0A\x81<"},

      // Line ends.
      {"lone CR", "a\rb", {}, "a\r\nb"},
      {"CR LF kept", "a\r\nb", {}, "a\r\nb"},
      {"CR last byte", "a\r", {}, "a\r\n"},
      {"lone CR kept with F off", "a\rb", {"-F"}, "a\rb"},
      {"LF alone kept", "a\nb", {}, "a\nb"},

      // ASCII runs.
      {"run cut before a tag", "abcdef<b>xyz", {"-Z3"}, "abcxyz"},
      {"short run whole", "ab", {"-Z3"}, "ab"},
      {"DEL bytes limited", "\x7F\x7F\x7F\x7F", {"-Z2"}, "\x7F\x7F"},
      {"half-width katakana not limited", "\xB1\xB2\xB3\xB4", {"-Z2"}, "\xB1\xB2\xB3\xB4"},
      {"run stops at control bytes", "abc\r\ndef", {"-Z2"}, "ab\r\nde"},
      {"limit 0 drops runs", sj("ab漢cd"), {"-Z0"}, sj("漢")},
      {"negative limit drops runs", "ab", {"-Z-3"}, ""},
      {"Z twice is off", "abcdef", {"-Z2", "-Z"}, "abcdef"},
      {"FD is a lead byte",
       "\xFD"
       "abc",
       {"-Z1"},
       "\xFD"
       "ab"},
      {"80 is a one-byte character",
       "\x80"
       "abc",
       {"-Z1"},
       "\x80"
       "a"},

      // Tags.
      {"tags dropped", "<b>bold</b>", {}, "bold"},
      {"tags kept with T off", "<b>bold</b>", {"-T"}, "<b>bold</b>"},
      {"comment holds a >", "<!-- a > b -->x", {}, "x"},
      {"nested tags", "<a <b> c>d", {}, "d"},
      {"byte after < unexamined", "<>x>y", {}, "y"},
      {"< inside a comment does not nest", "<!-- < -->z", {}, "z"},
      {"trail byte > does not end a tag", "<a\x81>b>c", {}, "c"},
      {"trail byte < nests", "<a\x81<>x>y", {}, "y"},
      {"lead byte at the end of a tag", "<a\x81", {"-T"}, "<a\x81"},

      // A tag that never ends is text, and so is every '<' after it.
      {"unclosed tag is text", "ab<cd", {}, "ab<cd"},
      {"unclosed tag is text with T off", "ab<cd", {"-T"}, "ab<cd"},
      {"text ends after <", "ab<", {}, "ab<"},
      {"text ends after < with T off", "ab<", {"-T"}, "ab<"},
      {"a<b c", "a<b c", {}, "a<b c"},
      {"empty tag before kanji", sj("あ<>い"), {}, sj("あ<>い")},
      {"ended tag dropped, the last is text", "x<b>y<z", {}, "xy<z"},
      {"a tag that would end inside one that does not", "x<y <b>z", {}, "x<y <b>z"},
      {"every later tag is text", "a<b <c> d", {}, "a<b <c> d"},
      {"unclosed comment", "a<!-- b > c", {}, "a<!-- b > c"},
      {"comparison", "3<5", {}, "3<5"},
      {"lead byte before the end", "a<b\x81", {}, "a<b\x81"},
      {"the < opens an ASCII run of its own", "abc<defgh", {"-Z2"}, "ab<d"},
      {"a ruby after it is still read",
       sj("a<b <!R>漢字（かんじ）"),
       {},
       sj("a<b かんじ"),
       testing::pairs({{"漢字", "かんじ"}})},
      {"an HTML ruby after it is still read",
       sj("a<b <ruby>漢字<rt>かんじ</rt></ruby>"),
       {},
       sj("a<b かんじ"),
       testing::pairs({{"漢字", "かんじ"}})},
      {"an opening that is no ruby after it is text", sj("a<b <ruby>漢字"), {}, sj("a<b <ruby>漢字")},
      {"image tag is a tag with D off", "<img src=x>a", {}, "a"},
      {"upper-case RUBY is a tag", "<RUBY>a", {}, "a"},
      {"two-byte characters in kept tags", sj("<a title=\"漢\">") + "x", {"-T"}, sj("<a title=\"漢\">") + "x"},
  };
  for (const Case& c : cases) check(c);
}

// Characters that no rule changes are copied in runs; a run stops at every
// character that a rule whose option is on may take, wherever it stands.
TEST(ScanText, PlainRunsStopWhereARuleMayApply) {
  // Each row puts a character with a rule of its own next to plain ones, often both with the
  // option on and with it off. ／＼ repeats two characters and ゝ one, so とき／＼さゝ becomes ときときささ. With
  // -- only the kana right before ー turns to katakana, giving ブーむ. The 櫻 after seventy letters
  // must still become 桜, so the search for old forms may not stop at a long stretch without any.
  const Case cases[] = {
      {"kana and kanji copied", sj("漢字とかなとカナ。"), {}, sj("漢字とかなとカナ。")},
      {"lead byte 0x81 last", sj("漢字") + "\x81", {}, sj("漢字") + "\x81"},
      {"kanji lead byte last", sj("漢字") + "\x8A", {}, sj("漢字") + "\x8A"},
      {"lone CR inside a run", sj("漢") + "\r" + sj("字"), {}, sj("漢") + "\r\n" + sj("字")},
      {"lone CR copied with F off", sj("漢") + "\r" + sj("字"), {"-F"}, sj("漢") + "\r" + sj("字")},
      {"tag inside a run", sj("漢<b>字"), {}, sj("漢字")},
      {"ruby inside a run", sj("前<!R>漢字（かんじ）後"), {}, sj("前かんじ後"), testing::pairs({{"漢字", "かんじ"}})},
      {"ascii run limited after kanji", sj("漢") + "abcdef" + sj("字"), {"-Z2"}, sj("漢") + "ab" + sj("字")},
      {"marks after a run", sj("漢字とき／＼さゝ"), {}, sj("漢字ときときささ")},
      {"kanji mark with M", sj("人々"), {"-M"}, sj("人人")},
      {"kana marks kept with 1 off", sj("さゝ"), {"-1"}, sj("さゝ")},
      {"note dropped after a run", sj("漢字［＃注］です"), {}, sj("漢字です")},
      {"note kept with C off", sj("漢字［＃注］です"), {"-C"}, sj("漢字［＃注］です")},
      {"Aozora ruby kept by default", sj("｜青空《あおぞら》"), {}, sj("｜青空《あおぞら》")},
      {"Aozora ruby dropped", sj("の｜青空《あおぞら》の"), {"-("}, sj("の青空の")},
      {"katakana with J", sj("漢字カナ"), {"-J"}, sj("漢字かな")},
      {"new forms with U", sj("漢字國學"), {"-U"}, sj("漢字国学")},
      {"old forms among copied kanji with U",
       sj("國語と學校の體育、舊字體の澤山") + std::string(70, 'a') + sj("櫻"),
       {"-U"},
       sj("国語と学校の体育、旧字体の沢山") + std::string(70, 'a') + sj("桜")},
      {"an old form's lead byte last with U", sj("字") + "\x8D", {"-U"}, sj("字") + "\x8D"},
      {"old forms with the plain-text ruby reader on", sj("國語と學校の庭"), {"-U", "-)"}, sj("国語と学校の庭")},
      {"old forms with J and Y too", sj("國のカナ、思ひ出の學"), {"-U", "-J", "-Y"}, sj("国のかな、思い出の学")},
      {"historical kana with Y", sj("漢字思ひ"), {"-Y"}, sj("漢字思い")},
      {"katakana before choon", sj("漢字ぶーむ"), {"--"}, sj("漢字ブーむ")},
      {"symbols of row 0x81 copied", sj("、。・ー…「」"), {}, sj("、。・ー…「」")},
  };
  for (const Case& c : cases) check(c);
}

// 「 」 are tracked inside runs of plain text.
TEST(ScanText, QuotesTrackedBetweenPlainRuns) {
  // With -} a ruby inside 「 」 is written but not learned. 漢 therefore yields かん in the output and
  // no pair, while 字, which follows the 」, is learned; a quote missed in a copied run would change
  // that.
  const auto result = convert(sj("漢字「かな<!R>漢（かん）」かな<!R>字（じ）"), {"-}"});
  EXPECT_EQ(utf8(result.output), "漢字「かなかん」かなじ");
  EXPECT_EQ(testing::readable(result.pairs), testing::readable(testing::pairs({{"字", "じ"}})));
}

// The second argument is the index just after the opening bracket. The answer rests on the first
// bytes alone: four letters spelling ruby in either case are enough, whatever follows. It names a
// candidate, not a final verdict, since ScanText expects an upper-case RUBY without a reading to
// be dropped as a tag. The paren form needs its closing bracket as well.
TEST(MarkupAt, RecognisesRubyOpenings) {
  const struct {
    const char* text;
    Markup expected;
  } cases[] = {
      {"<!R>", Markup::parenRuby},
      {"<!r>", Markup::parenRuby},
      {"<!R", Markup::tag},
      {"<!x>", Markup::tag},
      {"<ruby>", Markup::htmlRuby},
      {"<rubyx a>", Markup::htmlRuby},
      {"<ruby", Markup::htmlRuby},
      {"<rub", Markup::tag},
      {"<RUBY>", Markup::htmlRuby},
      {"<Ruby ", Markup::htmlRuby},
      {"<b>", Markup::tag},
      // With four bytes or more after the '<', judged as one word.
      {"<!R>a", Markup::parenRuby},
      {"<!r>ab", Markup::parenRuby},
      {"<!R)a", Markup::tag},
      {"<!S>a", Markup::tag},
      {"<!RR>", Markup::tag},
      {"<rUbY>", Markup::htmlRuby},
      {"<rubz>", Markup::tag},
      {"<rbuy>", Markup::tag},
      {"<RuBy>", Markup::htmlRuby},
      {"<rub\x59", Markup::htmlRuby},
  };
  for (const auto& c : cases) {
    // The view ends with the literal, so the shortest rows leave fewer than four bytes to look at.
    EXPECT_EQ(markupAt(text::TextView(std::string_view(c.text)), 1), c.expected) << c.text;
  }
}

// A store holding `count` learned entries a1…, without a dictionary.
std::unique_ptr<store::RubyStore> storeWith(int count) {
  // The entries are all alike but take separate slots, so a count of 2 fills slots 0 and 1.
  auto s = std::make_unique<store::RubyStore>();
  for (int i = 0; i < count; ++i) testing::learn(*s, "a", "b");
  return s;
}

// -P sets the separator. It is compared up to its first space, unless that space is its first
// character: "== x" matches on == alone, but " b" needs the space. It is looked for at character
// starts and not within an ASCII run. The bytes 0xCC 0x82 do occur in かなのかな, as the trail byte of
// の and the lead byte of か, yet they do not match. The separator itself stays in the output unless
// a tag holding it is dropped.
TEST(CheckSeparator, ForgetsWhereTheSeparatorStands) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string expected;
    bool forgets;
  } cases[] = {
      {"default separator", "ab=====cd", {"-G"}, "ab=====cd", true},
      {"G off", "ab=====cd", {}, "ab=====cd", false},
      {"too short", "ab====cd", {"-G"}, "ab====cd", false},
      {"compared up to its space", "x==y", {"-G", "-P== x"}, "x==y", true},
      {"first-place space compared", "a b", {"-G", "-P b"}, "a b", true},
      {"first-place space must match", "a-b", {"-G", "-P b"}, "a-b", false},
      {"empty separator never matches", "ab", {"-G", "-P"}, "ab", false},
      {"inside a dropped tag", "<a =====>x", {"-G"}, "x", true},
      {"two-byte separator", sj("前＊＊後"), {"-G", "-P" + sj("＊＊")}, sj("前＊＊後"), true},
      {"not inside an ascii run", "ab=====", {"-G", "-Z"}, "ab=====", false},
      {"kanji separator inside kanji", sj("前漢字後"), {"-G", "-P" + sj("漢字")}, sj("前漢字後"), true},
      {"kana separator inside kana", sj("かなのかな"), {"-G", "-P" + sj("のか")}, sj("かなのかな"), true},
      {"kana separator off the character grid",
       sj("かなのかな"),
       {"-G", "-P" + std::string("\xCC\x82")},
       sj("かなのかな"),
       false},
  };
  for (const auto& c : cases) {
    // Each row needs a new store, because forgetting changes the store that is passed in.
    auto store = storeWith(2);
    const auto result = testing::convert(c.text, testing::settingsFrom(c.options), *store);
    EXPECT_EQ(result.output, c.expected) << c.name;
    // Forgetting removes nothing: the floor rises to 2, just above the newest slot 1, so both old
    // entries fall outside the search while newest() stays the same.
    EXPECT_EQ(store->searchFloor(), c.forgets ? 2 : 0) << c.name;
    EXPECT_EQ(store->newest(), 1) << c.name;
  }
}

}  // namespace
}  // namespace kanaro::convert

namespace kanaro::convert {
namespace {

// A character that several settings would change is changed by the first
// case of the chain that takes it.
TEST(CharacterChain, FirstCaseWins) {
  // Some results depend on the order of the cases. Had new forms come before annotation, 國語 would
  // have become 国語 and no longer matched the learned base. ひ before ー becomes い by the historical
  // kana rule, which the katakana rule would have turned into ヒ. Characters that a mark repeats
  // come from the input and are not converted again, so カタカナ／＼ gives かたかな and then カナ, and 々々
  // gives 時代 unannotated.
  const Case cases[] = {
      {"katakana to hiragana before annotation",
       testing::sj("<!R>カナ（よみ）カナ"),
       {"-J", "-D"},
       testing::sj("よみかな"),
       testing::pairs({{"カナ", "よみ"}})},
      {"a mark repeats the input, not the hiragana written for it",
       testing::sj("カタカナ／＼"),
       {"-J"},
       testing::sj("かたかなカナ")},
      {"a note is dropped before annotation looks into it",
       testing::sj("<!R>漢字（かんじ）［＃漢字］漢字"),
       {"-D"},
       testing::sj("かんじかんじ"),
       testing::pairs({{"漢字", "かんじ"}})},
      {"Aozora ruby is dropped, its base then annotated",
       testing::sj("<!R>青空（あおぞら）｜青空《せいくう》"),
       {"-D", "-("},
       testing::sj("あおぞらあおぞら"),
       testing::pairs({{"青空", "あおぞら"}})},
      {"annotation before new forms",
       testing::sj("<!R>國語（こくご）國語と國"),
       {"-D", "-U"},
       testing::sj("こくごこくごと国"),
       testing::pairs({{"國語", "こくご"}})},
      {"historical kana before katakana before ー", testing::sj("漢ひー"), {"-Y", "--"}, testing::sj("漢いー")},
      {"quotes are tracked and still written", testing::sj("「カナ」"), {"-J"}, testing::sj("「かな」")},
      {"marks before annotation",
       testing::sj("<!R>時代（じだい）時代々々"),
       {"-D"},
       testing::sj("じだいじだい時代"),
       testing::pairs({{"時代", "じだい"}})},
  };
  for (const Case& c : cases) check(c);
}

// The scan copies a character past every case that does not name it as one
// it can take, so each case must leave every other character alone,
// whatever follows it: decline, write nothing, leave p and the quote state.
TEST(CharacterChain, CasesTakeOnlyTheCharactersTheyName) {
  const struct {
    const char* name;
    // Returns true if it took the character at p.
    bool (*step)(Converter&);
    CharsTaken takes;
  } kCases[] = {
      {"trackQuotes", trackQuotes, kTrackQuotesChars},
      {"expandMarksInText", expandMarksInText, kExpandMarksChars},
      {"hiraganizeKatakana", hiraganizeKatakana, kHiraganizeKatakanaChars},
      {"skipNote", skipNote, kSkipNoteChars},
      {"skipAozoraRuby", skipAozoraRuby, kSkipAozoraRubyChars},
      {"readAozoraRuby", readAozoraRuby, kReadAozoraRubyChars},
  };
  // Every case on, with the options that widen them.
  const ConverterSettings settings = testing::settingsFrom({"-J", "-M", "-(", "-)", "--", "-U", "-Y"});
  // What completes a mark, a note, an Aozora reading or ruby, or a loanword
  // syllable.
  const std::string tails[] = {"",         sj("＃］"), sj("＼"), sj("″＼"),    sj("々"),
                               sj("ェー"), sj("ゝ"),   sj("》"), sj("《か》"), sj("》》")};
  store::RubyStore store;
  text::StringSink sink;
  text::Output out(sink);
  // The limit is tested once per lead byte, so the count can pass 10 before the loop stops.
  int failures = 0;
  for (int lead = 0; lead < 256 && failures < 10; ++lead) {
    if (!text::isLeadByte(static_cast<std::uint8_t>(lead))) continue;
    // Trail byte 0 is left out because a zero ends the text.
    for (int trail = 1; trail < 256; ++trail) {
      const text::Char c{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      for (const std::string& tail : tails) {
        // 漢 fills bytes 0 and 1, which puts the character under test at 2 and gives a mark
        // something to repeat.
        const std::string bytes = sj("漢") + std::string(text::spell(c).view()) + tail;
        for (const auto& step : kCases) {
          if (step.takes.contains(c)) continue;
          for (const bool inQuote : {false, true}) {
            // A new Converter for each call keeps a position or quote state changed by one step
            // from reaching the next.
            Converter cv(settings, store, text::TextView(bytes), out);
            cv.p = 2;
            cv.inQuote = inQuote;
            const bool took = step.step(cv);
            if (took || cv.p != 2 || cv.inQuote != inQuote) {
              ADD_FAILURE() << step.name << " took " << utf8(bytes) << " at " << lead << " " << trail;
              ++failures;
            }
          }
        }
      }
    }
  }
  // All the calls share one sink, so a single check covers them. It comes after the flush, as
  // output still held back would not show in the sink.
  out.flush();
  EXPECT_EQ(utf8(sink.bytes), "");
}

// The named characters are the ones the cases take.
TEST(CharacterChain, NamedCharactersAreTaken) {
  // The mark with ″ voices the first repeated kana, so とき／″＼ gives ときどき. Without a ｜ the base of
  // an Aozora ruby reaches back over kanji and 々 〆 ヶ alike, hence the five characters before 《よみ》.
  // In the quote row two rubies give one pair, as the first stands inside 「 」.
  const Case cases[] = {
      {"「 」 tracked", sj("「<!R>字（じ）」<!R>字（じ）"), {"-}"}, sj("「じ」じ"), testing::pairs({{"字", "じ"}})},
      {"／＼", sj("とき／＼"), {}, sj("ときとき")},
      {"／″＼", sj("とき／″＼"), {}, sj("ときどき")},
      {"々", sj("人々"), {"-M"}, sj("人人")},
      {"ヽ ヾ ゝ ゞ", sj("カヽカヾかゝかゞ"), {}, sj("カカカガかかかが")},
      {"katakana row", sj("カナ"), {"-J"}, sj("かな")},
      {"［", sj("字［＃注］字"), {}, sj("字字")},
      {"｜ 《", sj("｜青空《あおぞら》"), {"-("}, sj("青空")},
      {"kanji, 々 〆 ヶ before 《",
       sj("亜々〆ヶ黑《よみ》"),
       {"-)"},
       sj("よみ"),
       testing::pairs({{"亜々〆ヶ黑", "よみ"}})},
      {"｜ 《 》", sj("｜《《《強》》"), {"-)"}, sj("《強")},
  };
  for (const Case& c : cases) check(c);
  // A quote absent from the set would be copied past trackQuotes, and inQuote would then be wrong
  // for the text after it.
  for (const text::Char c : kQuotes) EXPECT_TRUE(kTrackQuotesChars.contains(c));
  for (const text::Char c : kMarkFirstChars) EXPECT_TRUE(kExpandMarksChars.contains(c));
  EXPECT_TRUE(kHiraganizeKatakanaChars.contains(text::kKatakanaVu));
  EXPECT_FALSE(kHiraganizeKatakanaChars.contains(text::kHiraganaA));
  EXPECT_TRUE(kSkipNoteChars.contains(text::kOpenSquareBracket));
  EXPECT_FALSE(kSkipNoteChars.contains(text::kNumberSign));
  // The set for annotation is built from the settings, unlike the constant ones above, so it is
  // asked for with two values of -X. At 83 it holds 漢 and the reference mark but neither 々 nor あ;
  // with the larger value あ is in it too.
  const ConverterSettings gateAt83 = testing::settingsFrom({"-D", "-X83"});
  EXPECT_TRUE(autoAnnotateChars(gateAt83).contains(text::Char{0x8A, 0xBF}));  // 漢
  EXPECT_FALSE(autoAnnotateChars(gateAt83).contains(text::kNoma));
  EXPECT_TRUE(autoAnnotateChars(gateAt83).contains(text::kReferenceMark));
  EXPECT_FALSE(autoAnnotateChars(gateAt83).contains(text::kHiraganaA));
  EXPECT_TRUE(autoAnnotateChars(testing::settingsFrom({"-D", "-X80000000"})).contains(text::kHiraganaA));
  EXPECT_TRUE(kReadAozoraRubyChars.contains(text::kFirstKanji));
  EXPECT_TRUE(kReadAozoraRubyChars.contains({0xFC, 0x4B}));  // the last kanji of the code page
  EXPECT_FALSE(kReadAozoraRubyChars.contains(text::kKatakanaVu));
  // 0xA0 lies in the gap between the Shift-JIS lead bytes 0x81 to 0x9F and 0xE0 to 0xFC. A plain
  // comparison with the first and last kanji would let it in.
  EXPECT_FALSE(kReadAozoraRubyChars.contains({0xA0, 0x40}));
}

}  // namespace
}  // namespace kanaro::convert
