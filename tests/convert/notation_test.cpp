// Kana and notation rules of plain text: quotes, katakana to hiragana,
// notes, Aozora ruby, historical kana, ー and old character forms.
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

// With -J, kana that belong to a long sound or to ヴ are held back. In チェーン the ー after the small ェ
// keeps チェ as katakana and only ン changes, while チェス has no ー and becomes ちぇす. Adding -- keeps any
// kana right before ー, so コーヒー comes out whole. The rules look at neighbouring characters, hence
// the rows for a small ァ with nothing before it and for a lead byte with no second byte after it.
TEST(Notation, KatakanaToHiragana) {
  // Rows stop at the expected output; the learned pairs, a fifth value in the iteration mark
  // tests, are left out and take their default.
  const Case cases[] = {
      {"coffee", sj("コーヒー"), {"-J"}, sj("こーひー")},
      {"coffee keeps katakana before ー", sj("コーヒー"), {"-J", "--"}, sj("コーヒー")},
      {"chain keeps チェー", sj("チェーン"), {"-J"}, sj("チェーん")},
      {"violin keeps ヴァ", sj("ヴァイオリン"), {"-J"}, sj("ヴァいおりん")},
      {"ヴュ stays", sj("ヴュ"), {"-J"}, sj("ヴュ")},
      {"ヴ ヵ ヶ never converted", sj("ヴヵヶ"), {"-J"}, sj("ヴヵヶ")},
      {"ヰ ヱ", sj("ヰヱ"), {"-J"}, sj("いえ")},
      {"シャー stays", sj("シャーベット"), {"-J"}, sj("シャーべっと")},
      {"small kana without ー converted", sj("チェス"), {"-J"}, sj("ちぇす")},
      {"small ァ at the start is not after ヴ", sj("ァ"), {"-J"}, sj("ぁ")},
      {"off by default", sj("カタカナ"), {}, sj("カタカナ")},
      {"lead byte 0x83 at the end", "a\x83", {"-J"}, "a\x83"},
      {"symbols of row 0x83 beyond ヶ", sj("Α"), {"-J"}, sj("Α")},
  };
  for (const Case& c : cases) check(c);
}

// A note runs from ［＃ to the first ］, with no count of nested brackets: in a［＃b［c］d］e the ］ after
// c ends it, leaving ad］e. The skip moves by whole characters, so a stray \x81 pairs with the
// first byte of the next ］ and hides it, and the note ends at the ］ after x. Without any ］ it runs
// to the end of the text.
TEST(Notation, Notes) {
  const Case cases[] = {
      {"note dropped", sj("漢字［＃「漢字」に傍点］です"), {}, sj("漢字です")},
      {"note kept with C off", sj("漢字［＃傍点］です"), {"-C"}, sj("漢字［＃傍点］です")},
      {"［ inside a note does not protect ］", sj("a［＃b［c］d］e"), {}, sj("ad］e")},
      {"］ only at a character boundary", sj("［＃") + "\x81" + sj("］x］y"), {}, "y"},
      {"open note drops the rest", sj("前［＃注記"), {}, sj("前")},
      {"open note ending in a lead byte", sj("前［＃注") + "\x81", {}, sj("前")},
      {"［ alone is text", sj("［注］"), {}, sj("［注］")},
      {"kept under W", sj("漢字［＃傍点］"), {"-W"}, sj("漢字［＃傍点］")},
  };
  for (const Case& c : cases) check(c);
}

// The -( option removes both ｜ and the reading in 《》, so only the base is left. The skip to 》
// follows the same rules as a note: it steps by characters, and an unclosed reading takes the rest
// of the text with it.
TEST(Notation, AozoraRuby) {
  const Case cases[] = {
      {"ruby reduced to the base", sj("｜青空《あおぞら》の下"), {"-("}, sj("青空の下")},
      {"reading without ｜", sj("青空《あおぞら》"), {"-("}, sj("青空")},
      {"kept by default", sj("｜青空《あおぞら》"), {}, sj("｜青空《あおぞら》")},
      {"open reading drops the rest", sj("青空《あおぞら"), {"-("}, sj("青空")},
      {"》 only at a character boundary", sj("《") + "\x81" + sj("》x》y"), {"-("}, "y"},
  };
  for (const Case& c : cases) check(c);

  // The reading of an Aozora ruby is not learned.
  EXPECT_TRUE(convert(sj("｜青空《あおぞら》"), {"-("}).pairs.empty());
}

// The kana rules depend on the neighbours. つ after a kanji turns small only when た or て follows,
// so 立つた changes and 立つか does not. A character changed by -Y is not changed again by --: 漢ひー gives
// 漢いー, not 漢イー. The kanji test also accepts \xB1 followed by a, although these are two one-byte
// characters.
TEST(Notation, PlainCharacters) {
  const Case cases[] = {
      // Historical kana after a kanji.
      {"ひ", sj("思ひ"), {"-Y"}, sj("思い")},
      {"ふ", sj("言ふ"), {"-Y"}, sj("言う")},
      {"へ ほ", sj("考へ、炎ほ"), {"-Y"}, sj("考え、炎お")},
      {"つ before た", sj("立つた"), {"-Y"}, sj("立った")},
      {"つ before て", sj("待つて"), {"-Y"}, sj("待って")},
      {"つ at the end of a word", sj("立つ。"), {"-Y"}, sj("立つ。")},
      {"つ before another kana", sj("立つか"), {"-Y"}, sj("立つか")},
      {"ッ ツ after a kanji", sj("言ッ言ツ"), {"-Y"}, sj("言っ言っ")},
      {"not after hiragana", sj("あひ"), {"-Y"}, sj("あひ")},
      {"not at the start of a line", sj("つた") + "\r\n" + sj("ひふ"), {"-Y"}, sj("つた") + "\r\n" + sj("ひふ")},
      {"not at the start of the text", sj("ひ"), {"-Y"}, sj("ひ")},
      {"a half-width katakana byte counts",
       "\xB1"
       "a" +
           sj("ひ"),
       {"-Y"},
       "\xB1"
       "a" +
           sj("い")},
      {"off by default", sj("思ひ"), {}, sj("思ひ")},

      // Hiragana before ー.
      {"ぶーむ", sj("ぶーむ"), {"--"}, sj("ブーむ")},
      {"off", sj("ぶーむ"), {}, sj("ぶーむ")},
      {"ゐ ゑ stay", sj("ゐーゑー"), {"--"}, sj("ゐーゑー")},
      {"first rule wins", sj("漢ひー"), {"-Y", "--"}, sj("漢いー")},

      // Old character forms.
      {"new forms", sj("國學"), {"-U"}, sj("国学")},
      {"other characters unchanged", sj("漢字かな"), {"-U"}, sj("漢字かな")},
      {"old forms kept by default", sj("國"), {}, sj("國")},

      // Image tags reach the chain while annotation is on.
      {"image tag dropped", "a<img src=x.png>b", {"-D"}, "ab"},
      {"image tag kept with T off", "a<img src=x>b", {"-D", "-T"}, "a<img src=x>b"},
      {"image tag that never ends is text", "a<img src", {"-D"}, "a<img src"},
      {"image tag that never ends is text with T off", "a<img src", {"-D", "-T"}, "a<img src"},
      {"image tag is a tag with D off", "a<img src=x>b", {}, "ab"},
  };
  for (const Case& c : cases) check(c);
}

// Being inside 「」 is a flag, not a depth, so in 「「」 the single 」 clears it and the next ruby is
// learned. Quotes within dropped notes, dropped Aozora readings and ruby readings leave the flag
// alone: after 「［＃」］ it is still set, and after 《「》 it is still clear.
TEST(Notation, Quotes) {
  // Only the learned pairs are compared, so a row has no expected output and a change in the
  // written text does not show here.
  struct QuoteCase {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    Pairs learned;
  };
  const QuoteCase cases[] = {
      {"inside", sj("「<!R>字（じ）」"), {"-}"}, {}},
      {"after", sj("「」<!R>字（じ）"), {"-}"}, pairs({{"字", "じ"}})},
      {"」 without 「", sj("」<!R>字（じ）"), {"-}"}, pairs({{"字", "じ"}})},
      {"no nesting", sj("「「」<!R>字（じ）"), {"-}"}, pairs({{"字", "じ"}})},
      {"line ends do not clear", sj("「\r\n<!R>字（じ）"), {"-}"}, {}},
      {"」 in a dropped note", sj("「［＃」］<!R>字（じ）"), {"-}"}, {}},
      {"「 in a dropped Aozora reading", sj("《「》<!R>字（じ）"), {"-}", "-("}, pairs({{"字", "じ"}})},
      {"」 in a ruby reading", sj("「<!R>字（」）<!R>字（じ）"), {"-}"}, {}},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(readable(convert(c.text, c.options).pairs), readable(c.learned)) << c.name;
  }
}

TEST(Notation, SeparatorInsideSkips) {
  struct SkipCase {
    const char* name;
    std::string text;
    std::vector<std::string> options;
  };
  // A separator inside a dropped note or reading still resets the table:
  // the ruby before it is not seen by annotation after it.
  const SkipCase cases[] = {
      {"note", sj("<!R>漢字（かんじ）［＃=====］漢字"), {"-D", "-G"}},
      {"Aozora reading", sj("<!R>漢字（かんじ）《=====》漢字"), {"-D", "-G", "-("}},
  };
  for (const SkipCase& c : cases) {
    // Each row gets a new store, so a search floor raised by one row cannot satisfy the next.
    auto store = std::make_unique<store::RubyStore>();
    convert(c.text, testing::settingsFrom(c.options), *store);
    // One ruby comes before the separator, so a floor of 1 leaves just that entry below it.
    EXPECT_EQ(store->searchFloor(), 1) << c.name;
  }
}

}  // namespace
}  // namespace kanaro::convert
