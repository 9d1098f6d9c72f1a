#include "convert/auto_annotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "convert/scan.h"
#include "support/conversion.h"
#include "support/entries.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::convert;
using testing::learn;
using testing::pairs;
using testing::Pairs;
using testing::readable;
using testing::settingsFrom;
using testing::sj;
using testing::utf8;

// Rubies in both notations, in UTF-8.
std::string paren(const std::string& base, const std::string& reading) { return "<!R>" + base + "（" + reading + "）"; }
std::string html(const std::string& base, const std::string& reading) {
  return "<ruby><rb>" + base + "</rb><rp>（</rp><rt>" + reading + "</rt><rp>）</rp></ruby>";
}

struct GateCase {
  const char* name;
  std::string text;  // code page 932; the candidate is at its first byte
  std::vector<std::string> options;
  bool expected;
};

TEST(FirstCharGate, Cases) {
  const GateCase cases[] = {
      {"gate off", sj("漢字"), {}, false},
      {"kanji", sj("漢字"), {"-D"}, true},
      {"katakana at the default limit", sj("ア"), {"-D"}, true},
      {"hiragana below it", sj("あ"), {"-D"}, false},
      {"full-width digit below it", sj("１"), {"-D"}, false},
      {"punctuation below it", sj("、"), {"-D"}, false},
      {"○ below it", sj("○"), {"-D"}, false},
      {"※ always", sj("※"), {"-D"}, true},
      {"※ above any limit", sj("※"), {"-D", "-XFF"}, true},
      {"kanji below a higher limit", sj("漢"), {"-D", "-X90"}, false},
      {"kanji at a higher limit", sj("日"), {"-D", "-X93"}, true},
      {"hiragana at a lower limit", sj("あ"), {"-D", "-X82"}, true},
      {"a negative limit lets everything in", sj("あ"), {"-D", "-X80000000"}, true},
      {"image tag", "<img src=x>", {"-D"}, true},
      {"image tag above any limit", "<img src=x>", {"-D", "-XFF"}, true},
      {"< without img", "<imgx>", {"-D"}, false},
      {"upper-case IMG", "<IMG src=x>", {"-D"}, false},
      {"image tag with the gate off", "<img src=x>", {}, false},
  };
  for (const GateCase& c : cases) {
    EXPECT_EQ(passesFirstCharGate(text::TextView(c.text), 0, settingsFrom(c.options)), c.expected) << c.name;
  }
}

TEST(SecondCharGate, Cases) {
  const GateCase cases[] = {
      // minMatchChars 1 searches everywhere, 0 or less nowhere.
      {"H1, hiragana second", sj("思い"), {"-H1"}, true},
      {"H0", sj("漢字"), {"-H0"}, false},
      {"H alone is 0", sj("漢字"), {"-H"}, false},
      {"negative H", sj("漢字"), {"-H-1"}, false},

      // From 2 on: a kanji-class pair.
      {"kanji", sj("漢字"), {}, true},
      {"katakana", sj("漢カ"), {}, true},
      {"ァ, the lowest kanji-class character", sj("漢ァ"), {}, true},
      {"0x833F is below it", "\x8A\xBF\x83\x3F", {}, false},
      {"katakana below a higher kanjiLead", sj("漢カ"), {"-B88"}, false},
      {"H3 tests the same character", sj("漢字"), {"-H3"}, true},

      // The symbols of row 0x81.
      {"！ (0x8149)", sj("漢！"), {}, false},
      {"゛ (0x814A)", sj("漢゛"), {}, true},
      {"＿ (0x8151)", sj("漢＿"), {}, true},
      {"ヽ (0x8152)", sj("漢ヽ"), {}, false},
      {"ヾ (0x8153)", sj("漢ヾ"), {}, false},
      {"ゝ (0x8154)", sj("漢ゝ"), {}, true},
      {"々", sj("漢々"), {}, true},
      {"ー", sj("漢ー"), {}, true},
      {"｜ (0x8162)", sj("漢｜"), {}, true},
      {"… (0x8163)", sj("漢…"), {}, false},
      {"】 (0x817A)", sj("漢】"), {}, false},
      {"＋ (0x817B)", sj("漢＋"), {}, true},
      {"※", sj("漢※"), {}, true},
      {"◯ (0x81FC)", sj("漢◯"), {}, true},

      // Other second characters.
      {"hiragana", sj("思い"), {}, false},
      {"full-width digit", sj("漢１"), {}, false},
      {"、", sj("漢、"), {}, false},
      {"。", sj("漢。"), {}, false},
      {"「", sj("漢「"), {}, false},
      {"byte 0x80", "\x8A\xBF\x80", {}, false},

      // An ASCII byte, up to 0x7F, the end of the text included.
      {"letter", sj("漢a"), {}, true},
      {"tag", sj("漢<b>"), {}, true},
      {"CR LF", sj("漢\r\n"), {}, true},
      {"DEL", "\x8A\xBF\x7F", {}, true},
      {"end of the text", sj("漢"), {}, true},
      {"lead byte alone at the end", "\x8A", {}, true},
      {"image tag", "<img src=x>", {}, true},
  };
  for (const GateCase& c : cases) {
    EXPECT_EQ(passesSecondCharGate(text::TextView(c.text), 0, settingsFrom(c.options)), c.expected) << c.name;
  }
}

struct Case {
  const char* name;
  std::string text;  // code page 932
  std::vector<std::string> options;
  std::string expected;
  Pairs known = {};         // in the store before the run, oldest first
  bool dictionary = false;  // the known pairs came from a dictionary file
};

testing::Conversion run(const Case& c, const std::vector<std::string>& options) {
  auto store = std::make_unique<store::RubyStore>();
  for (const auto& [base, reading] : c.known) learn(*store, base, reading);
  if (c.dictionary) store->endDictionary();
  return convert(c.text, settingsFrom(options), *store);
}

void check(const Case& c) {
  const testing::Conversion result = run(c, c.options);
  EXPECT_EQ(utf8(result.output), utf8(c.expected)) << c.name;
  EXPECT_EQ(result.output, c.expected) << c.name;
  // Annotation only reads the store: with the gate flipped, the run learns
  // and forgets exactly the same.
  std::vector<std::string> flipped = c.options;
  flipped.push_back("-D");
  EXPECT_EQ(readable(run(c, flipped).pairs), readable(result.pairs)) << c.name;
}

const Pairs kKanji = pairs({{"漢字", "かんじ"}});

TEST(AutoAnnotate, LearnedPairs) {
  const Case cases[] = {
      // Learned from a ruby earlier in the text.
      {"paren ruby, then plain", sj(paren("漢字", "かんじ") + "と漢字です"), {"-D"}, sj("かんじとかんじです")},
      {"HTML ruby, then plain", sj(html("漢字", "かんじ") + "と漢字"), {"-D"}, sj("かんじとかんじ")},
      {"only after the ruby", sj("漢字と" + paren("漢字", "かんじ") + "と漢字"), {"-D"}, sj("漢字とかんじとかんじ")},
      {"one after the other", sj(paren("漢字", "かんじ") + "漢字漢字"), {"-D"}, sj("かんじかんじかんじ")},
      {"the scan goes on right after the match", sj(paren("漢字", "かんじ") + "漢字字"), {"-D"}, sj("かんじかんじ字")},
      {"R off: the ruby keeps its base, annotations write the reading",
       sj(paren("漢字", "かんじ") + "と漢字"),
       {"-D", "-R"},
       sj("漢字とかんじ")},
      {"a dropped ruby is not learned", sj("<!R>漢字（・・・）と漢字"), {"-D"}, sj("漢字と漢字")},
      {"N: nothing learned, nothing annotated",
       sj(paren("漢字", "かんじ") + "と漢字"),
       {"-D", "-N"},
       sj("かんじと漢字")},

      // Pairs in the store before the run.
      {"known pair", sj("漢字です"), {"-D"}, sj("かんじです"), kKanji},
      {"dictionary pair", sj("漢字です"), {"-D"}, sj("かんじです"), kKanji, true},
      {"empty table", sj("漢字です"), {"-D"}, sj("漢字です")},
      {"text shorter than the base", sj("漢"), {"-D"}, sj("漢"), kKanji},
      {"lead byte alone at the end", "\x8A", {"-D"}, "\x8A", kKanji},

      // Without the gate nothing is annotated.
      {"D off", sj("漢字です"), {}, sj("漢字です"), kKanji},
      {"D twice", sj("漢字です"), {"-D", "-D"}, sj("漢字です"), kKanji},
      {"D after W", sj("漢字です"), {"-W", "-D"}, sj("漢字です"), kKanji},
      {"D off, ruby in the text", sj(paren("漢字", "かんじ") + "と漢字"), {}, sj("かんじと漢字")},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, FirstCharacter) {
  const Pairs image = pairs({{"<img src=\"a.png\">", "がいじ"}});
  const Case cases[] = {
      // leadByteLimit (X).
      {"hiragana first is shut out", sj("お茶です"), {"-D"}, sj("お茶です"), pairs({{"お茶", "おちゃ"}})},
      {"X82 lets it in", sj("お茶です"), {"-D", "-X82"}, sj("おちゃです"), pairs({{"お茶", "おちゃ"}})},
      {"katakana at the default limit", sj("ガス"), {"-D"}, sj("がす"), pairs({{"ガス", "がす"}})},
      {"X90 shuts out 漢 (0x8A) but not 日 (0x93)",
       sj("漢字と日本"),
       {"-D", "-X90"},
       sj("漢字とにっぽん"),
       pairs({{"漢字", "かんじ"}, {"日本", "にっぽん"}})},

      // ※ passes whatever the limit; other symbols of its row do not.
      {"※", sj("※印"), {"-D"}, sj("こめじるし"), pairs({{"※印", "こめじるし"}})},
      {"※ above any limit", sj("※印"), {"-D", "-XFF"}, sj("こめじるし"), pairs({{"※印", "こめじるし"}})},
      {"○ is shut out", sj("○印"), {"-D"}, sj("○印"), pairs({{"○印", "まるじるし"}})},
      {"○ with X81", sj("○印"), {"-D", "-X81"}, sj("まるじるし"), pairs({{"○印", "まるじるし"}})},

      // The image tag.
      {"known image tag", sj("前<img src=\"a.png\">後"), {"-D"}, sj("前がいじ後"), image},
      {"image tag learned from a ruby",
       sj("<!R><img src=\"a.png\">（がいじ）と<img src=\"a.png\">"),
       {"-D"},
       sj("がいじとがいじ")},
      {"image tag with D off is a tag", sj("前<img src=\"a.png\">後"), {}, sj("前後"), image},
      {"unknown image tag with T off is text",
       sj("前<img src=\"b.png\">後"),
       {"-D", "-T"},
       sj("前<img src=\"b.png\">後"),
       image},
      {"<img without a space is a tag", sj("前<imgx>後"), {"-D"}, sj("前後"), pairs({{"<imgx>", "x"}})},
      {"image tag under W", sj("<img src=\"a.png\">"), {"-W"}, sj(html("<img src=\"a.png\">", "がいじ")), image},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, SecondCharacter) {
  const Case cases[] = {
      // minMatchChars (H).
      {"hiragana second is not searched", sj("思いです"), {"-D"}, sj("思いです"), pairs({{"思い", "おもい"}})},
      {"H1 searches it", sj("思いです"), {"-D", "-H1"}, sj("おもいです"), pairs({{"思い", "おもい"}})},
      {"H0 searches nothing", sj("漢字"), {"-D", "-H0"}, sj("漢字"), kKanji},
      {"H alone is 0", sj("漢字"), {"-D", "-H"}, sj("漢字"), kKanji},
      {"negative H", sj("漢字"), {"-D", "-H-1"}, sj("漢字"), kKanji},
      {"H3 turns two characters down", sj("漢字です"), {"-D", "-H3"}, sj("漢字です"), kKanji},
      {"H3 takes three", sj("漢字語"), {"-D", "-H3"}, sj("かんじご"), pairs({{"漢字語", "かんじご"}})},

      // Symbols after the first character.
      {"゛", sj("ア゛"), {"-D"}, sj("あ"), pairs({{"ア゛", "あ"}})},
      {"々", sj("時々です"), {"-D"}, sj("ときどきです"), pairs({{"時々", "ときどき"}})},
      {"ー", sj("ターン"), {"-D"}, sj("たーん"), pairs({{"ターン", "たーん"}})},
      {"※", sj("米※"), {"-D"}, sj("こめじるし"), pairs({{"米※", "こめじるし"}})},
      {"ヽ is not searched", sj("カヽ"), {"-D", "-1"}, sj("カヽ"), pairs({{"カヽ", "かか"}})},
      {"ヽ with H1", sj("カヽ"), {"-D", "-1", "-H1"}, sj("かか"), pairs({{"カヽ", "かか"}})},

      // ASCII after the first character; a base of n bytes counts n/2 characters.
      {"two bytes of ASCII", sj("漢ab"), {"-D"}, sj("かんえーびー"), pairs({{"漢ab", "かんえーびー"}})},
      {"three bytes are less than two characters", sj("漢ab"), {"-D"}, sj("漢ab"), pairs({{"漢a", "かんえー"}})},
      {"three bytes with H1", sj("漢ab"), {"-D", "-H1"}, sj("かんえーb"), pairs({{"漢a", "かんえー"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, OneCharacterBases) {
  // 日 is newer than 日本.
  const Pairs hi = pairs({{"日本", "にほん"}, {"日", "ひ"}});
  const Case cases[] = {
      {"never used with the default H", sj("は日が"), {"-D"}, sj("は日が"), hi},
      {"H1: between hiragana", sj("は日が"), {"-D", "-H1"}, sj("はひが"), hi},
      {"turned down before 本, so 日本 is taken", sj("日本へ"), {"-D", "-H1"}, sj("にほんへ"), hi},
      {"A off: 日 is taken and 本 is left", sj("日本へ"), {"-D", "-H1", "-A"}, sj("ひ本へ"), hi},
      {"default H: 日本", sj("日本へ"), {"-D"}, sj("にほんへ"), hi},
      {"before 。", sj("は日。"), {"-D", "-H1"}, sj("はひ。"), hi},
      {"before CR LF", sj("は日\r\n"), {"-D", "-H1"}, sj("は日\r\n"), hi},
      {"after CR LF", sj("\r\n日が"), {"-D", "-H1"}, sj("\r\nひが"), hi},
      {"at the end of the text", sj("は日"), {"-D", "-H1"}, sj("は日"), hi},
      {"at the end of the text, A off", sj("は日"), {"-D", "-H1", "-A"}, sj("はひ"), hi},
      {"at the start of the text", sj("日が"), {"-D", "-H1"}, sj("日が"), hi},
      {"at the start of the text, A off", sj("日が"), {"-D", "-H1", "-A"}, sj("ひが"), hi},
      {"a span after it is what follows it", sj("は日<span>注</span>が"), {"-D", "-H1"}, sj("は日注が"), hi},
      {"a span after it, A off", sj("は日<span>注</span>が"), {"-D", "-H1", "-A"}, sj("はひが"), hi},

      // kanjiLead (B) decides what is kanji-class.
      {"katakana is not kanji-class from B88 on", sj("ガス"), {"-D", "-B88"}, sj("ガス"), pairs({{"ガス", "がす"}})},
      {"書 before 物 is turned down", sj("は書物"), {"-D", "-H1"}, sj("は書物"), pairs({{"書", "しょ"}})},
      {"物 is not kanji-class below B96", sj("は書物"), {"-D", "-H1", "-B96"}, sj("はしょ物"), pairs({{"書", "しょ"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, NewestFirst) {
  const Case cases[] = {
      {"newer reading of the same base",
       sj("生物"),
       {"-D"},
       sj("なまもの"),
       pairs({{"生物", "せいぶつ"}, {"生物", "なまもの"}})},
      {"a ruby in the text over a known pair",
       sj(paren("生物", "なまもの") + "と生物"),
       {"-D"},
       sj("なまものとなまもの"),
       pairs({{"生物", "せいぶつ"}})},
      {"newer short base before an older long one",
       sj("東京都"),
       {"-D"},
       sj("とうきょう都"),
       pairs({{"東京都", "とうきょうと"}, {"東京", "とうきょう"}})},
      {"newer long base before an older short one",
       sj("東京都"),
       {"-D"},
       sj("とうきょうと"),
       pairs({{"東京", "とうきょう"}, {"東京都", "とうきょうと"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, SpansInsideTheMatch) {
  const Case cases[] = {
      {"span with a note inside the base", sj("漢<span>［＃注］</span>字です"), {"-D"}, sj("かんじです"), kKanji},
      {"span right after the base", sj("漢字<span>注</span>です"), {"-D"}, sj("かんじです"), kKanji},
      {"span consumed with T off", sj("漢<span>注</span>字"), {"-D", "-T"}, sj("かんじ"), kKanji},
      {"span closed at the end of the text", sj("漢字<span>注</span>"), {"-D"}, sj("かんじ"), kKanji},
      {"span closed before the base is done", sj("漢<span>注</span>"), {"-D"}, sj("漢注"), kKanji},
      {"a second span is text", sj("漢<span>a</span><span>b</span>字"), {"-D"}, sj("漢ab字"), kKanji},
      {"a second span after the base is left",
       sj("漢字<span>a</span><span>b</span>です"),
       {"-D"},
       sj("かんじbです"),
       kKanji},
      {"spans do not nest", sj("漢<span>x<span>y</span>z</span>字"), {"-D"}, sj("漢xyz字"), kKanji},

      // A span not closed before the end of the text fails the match.
      {"unclosed span inside", sj("漢<span>注"), {"-D"}, sj("漢注"), kKanji},
      {"unclosed span after the base", sj("漢字<span>注"), {"-D"}, sj("漢字注"), kKanji},
      {"unclosed span after the base, T off", sj("漢字<span>注"), {"-D", "-T"}, sj("漢字<span>注"), kKanji},
      {"closer cut short", sj("漢字<span>注</span"), {"-D", "-T"}, sj("漢字<span>注</span"), kKanji},
      {"only the entries that reach the span fail",
       sj("東京都<span>注"),
       {"-D"},
       sj("とうきょう都注"),
       pairs({{"東京", "とうきょう"}, {"東京都", "とうきょうと"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoAnnotate, Output) {
  const std::string kanji = paren("漢字", "かんじ");
  const Case cases[] = {
      // Without htmlRuby: the reading, with the prefix and the suffix.
      {"prefix and suffix", sj(kanji + "と漢字"), {"-D", "-S[", "-E]"}, sj("[かんじ]と[かんじ]")},
      {"prefix and suffix as they are", sj("漢字"), {"-D", "-S%s", "-E%d"}, sj("%sかんじ%d"), kKanji},

      // With htmlRuby: the markup of the latest ruby's notation.
      {"W before any ruby", sj("漢字"), {"-W"}, sj(html("漢字", "かんじ")), kKanji},
      {"W after a paren ruby",
       sj(paren("本", "ほん") + "と漢字"),
       {"-W"},
       sj(paren("本", "ほん") + "と" + paren("漢字", "かんじ")),
       kKanji},
      {"W after an HTML ruby",
       sj(html("本", "ほん") + "と漢字"),
       {"-W"},
       sj(html("本", "ほん") + "と" + html("漢字", "かんじ")),
       kKanji},
      {"W follows the latest ruby",
       sj(paren("本", "ほん") + html("字", "じ") + "漢字" + paren("木", "き") + "漢字"),
       {"-W"},
       sj(paren("本", "ほん") + html("字", "じ") + html("漢字", "かんじ") + paren("木", "き") +
          paren("漢字", "かんじ")),
       kKanji},
      {"W writes the base, not the span", sj(kanji + "と漢<span>注</span>字"), {"-W"}, sj(kanji + "と" + kanji)},
      {"W with prefix and suffix", sj(kanji + "と漢字"), {"-W", "-S[", "-E]"}, sj("[" + kanji + "]と[" + kanji + "]")},
      {"W with R off", sj("漢字"), {"-W", "-R"}, sj(html("漢字", "かんじ")), kKanji},
      {"W after a ruby of the plain-text notation",
       sj("｜本《ほん》と漢字"),
       {"-W", "-)"},
       sj("｜本《ほん》と｜漢字《かんじ》"),
       kKanji},
  };
  for (const Case& c : cases) check(c);
}

// Bases and readings of 32 bytes and longer, written in markup under W;
// the markup pieces around them are moved with bytes past their ends.
TEST(AutoAnnotate, OutputOfLongPairs) {
  const std::string base32 = "東京都千代田区丸の内一丁目九番地";     // 16 characters
  const std::string reading32 = "とうきょうとちよだくまるのうちい";  // 16 characters
  const std::string base34 = base32 + "一";                          // 17 characters
  const std::string reading34 = reading32 + "ち";                    // 17 characters
  ASSERT_EQ(sj(base32).size(), 32u);
  ASSERT_EQ(sj(reading32).size(), 32u);
  const struct {
    const char* name;
    std::string base;
    std::string reading;
  } cases[] = {
      {"32 and 32", base32, reading32},
      {"34 and 32", base34, reading32},
      {"32 and 34", base32, reading34},
      {"34 and 34", base34, reading34},
      {"two characters and three", "漢字", "かんじ"},
  };
  for (const auto& c : cases) {
    check({c.name,
           sj("は" + c.base + "を" + c.base),
           {"-W"},
           sj("は" + html(c.base, c.reading) + "を" + html(c.base, c.reading)),
           pairs({{c.base.c_str(), c.reading.c_str()}})});
    check({c.name,
           sj(paren("本", "ほん") + c.base),
           {"-W"},
           sj(paren("本", "ほん") + paren(c.base, c.reading)),
           pairs({{c.base.c_str(), c.reading.c_str()}})});
  }
}

// Annotations written in markup fill the output's buffer many times: each
// lands whole wherever the buffer's end falls.
TEST(AutoAnnotate, OutputPastManyBuffers) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 6000; ++i) {
    // Texts of changing length between the annotations move where each
    // one falls against the buffer's end.
    const std::string between(static_cast<std::size_t>(i % 7), 'a');
    text += "漢字" + between;
    expected += html("漢字", "かんじ") + between;
  }
  check({"many annotations", sj(text), {"-W"}, sj(expected), kKanji});
}

// The annotation moves a reading with the bytes after it in one move: a
// reading that ends at the last byte of the pool's storage is still
// written whole and nothing past the storage is read (under the sanitizers).
TEST(AutoAnnotate, ReadingAtTheEndOfThePool) {
  std::string base;
  for (int i = 0; i < 255; ++i) base += sj("漢");
  auto store = std::make_unique<store::RubyStore>();
  // The base, its zero byte, the reading and its zero byte take the last
  // 513 bytes.
  store->pool().setPosition(store::StringPool::kStorage - base.size() - 3);
  testing::learn(*store, base, "r");
  ASSERT_EQ(store->newest(), 0);
  ASSERT_EQ(store->reading(0), "r");
  const std::string text = sj("「") + base + sj("」");
  EXPECT_EQ(testing::convertExactly(text, settingsFrom({"-D"}), *store).output, sj("「r」"));
}

// Under W the base and the reading are each moved 32 bytes at once: a
// dictionary's pair in the last bytes of the pool's storage (a learned one
// begins 512 bytes before its end at the latest) is still written whole,
// and nothing is read past the pool's spare bytes.
TEST(AutoAnnotate, MarkupOfAPairAtTheEndOfThePool) {
  const std::string line = sj("漢字") + "," + "r";
  auto store = std::make_unique<store::RubyStore>();
  // The line and its zero byte take the last seven bytes.
  store->pool().setPosition(store::StringPool::kStorage - line.size() - 1);
  store->keepDictionaryLine(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), 4, 5);
  store->endDictionary();
  ASSERT_EQ(store->newest(), 0);
  ASSERT_EQ(store->base(0), sj("漢字"));
  ASSERT_EQ(store->reading(0), "r");
  EXPECT_EQ(testing::convertExactly(sj("は漢字"), settingsFrom({"-W"}), *store).output,
            sj("は") + sj(html("漢字", "r")));
}

TEST(AutoAnnotate, SeparatorReset) {
  const std::string kanji = paren("漢字", "かんじ");
  const Case cases[] = {
      {"learned pairs unseen after the separator",
       sj(kanji + "漢字=====漢字"),
       {"-D", "-G"},
       sj("かんじかんじ=====漢字")},
      {"G off: the separator is text", sj(kanji + "漢字=====漢字"), {"-D"}, sj("かんじかんじ=====かんじ")},
      {"P sets the separator", sj(kanji + "漢字**漢字"), {"-D", "-G", "-P**"}, sj("かんじかんじ**漢字")},
      {"an empty separator never matches", sj(kanji + "漢字"), {"-D", "-G", "-P"}, sj("かんじかんじ")},
      {"pairs learned after the reset are used",
       sj(kanji + "=====漢字" + paren("漢字", "かんし") + "漢字"),
       {"-D", "-G"},
       sj("かんじ=====漢字かんしかんし")},
      {"separator inside a tag", sj(kanji + "<a title=\"=====\">漢字"), {"-D", "-G"}, sj("かんじ漢字")},
      {"known pairs without a dictionary are unseen too",
       sj("漢字=====漢字"),
       {"-D", "-G"},
       sj("かんじ=====漢字"),
       kKanji},
      {"dictionary pairs stay",
       sj(paren("漢字", "おとこじ") + "漢字=====漢字"),
       {"-D", "-G"},
       sj("おとこじおとこじ=====かんじ"),
       kKanji,
       true},
  };
  for (const Case& c : cases) check(c);
}

// Texts with matches, converted after being cut at every offset, each cut
// copied into a buffer of exactly its size with no terminating zero, so that
// a sanitizer build catches any read past the text.
class AutoAnnotateCuts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* base : {"漢字", "東京", "東京都", "日", "日本", "※印", "時々", "書"}) {
      learn(*store, sj(base), sj("よみ"));
    }
    learn(*store, "<img src=\"a.png\">", sj("がいじ"));
    store->endDictionary();
  }

  // The output of `bytes` as a whole text, and the pairs the run learned.
  testing::Conversion convertPiece(std::string_view bytes, const ConverterSettings& settings) {
    testing::Conversion result = testing::convertExactly(bytes, settings, *store);
    store->forgetLearned();  // back to the dictionary
    return result;
  }

  void checkCut(std::string_view cut, const ConverterSettings& on, const ConverterSettings& off) {
    const testing::Conversion annotated = convertPiece(cut, on);
    EXPECT_EQ(annotated.output.find('\0'), std::string::npos) << utf8(std::string(cut));
    EXPECT_EQ(convertPiece(cut, off).pairs, annotated.pairs) << utf8(std::string(cut));
  }

  // Every piece of `text`, from every offset to every later one.
  void checkEveryPiece(const std::string& text) {
    for (const auto& options : kOptionSets) {
      auto off = options;
      off.push_back("-D");
      const auto on = settingsFrom(options);
      const auto gateOff = settingsFrom(off);
      for (std::size_t end = 0; end <= text.size(); ++end) {
        for (std::size_t start = 0; start <= end; ++start) {
          checkCut(std::string_view(text).substr(start, end - start), on, gateOff);
        }
      }
    }
  }

  // The pieces of `text` that begin and end at every offset, cut to at most
  // `window` bytes.
  void checkEveryEdge(const std::string& text, std::size_t window) {
    for (const auto& options : kOptionSets) {
      auto off = options;
      off.push_back("-D");
      const auto on = settingsFrom(options);
      const auto gateOff = settingsFrom(off);
      for (std::size_t end = 0; end <= text.size(); ++end) {
        const std::size_t start = end > window ? end - window : 0;
        checkCut(std::string_view(text).substr(start, end - start), on, gateOff);
      }
      for (std::size_t start = 0; start <= text.size(); ++start) {
        checkCut(std::string_view(text).substr(start, std::min(window, text.size() - start)), on, gateOff);
      }
    }
  }

  const std::vector<std::vector<std::string>> kOptionSets = {
      {"-D"}, {"-D", "-H1"}, {"-D", "-H1", "-A"}, {"-W"}, {"-D", "-T", "-S[", "-E]"}, {"-D", "-G", "-P=="},
  };
  std::unique_ptr<store::RubyStore> store = std::make_unique<store::RubyStore>();
};

TEST_F(AutoAnnotateCuts, ShortTexts) {
  const std::string texts[] = {
      sj(paren("漢字", "かんじ") + "と漢字、東京都の日本\r\nは日が日\r\n日"),
      sj("漢<span>［＃注］</span>字と漢字<span>注</span>は東京<span>x"),
      sj("前<img src=\"a.png\">後<img src=\"a.png\"><img src=\"a.p"),
      sj("※印は時々書く、==書==漢字==日"),
      sj(html("東京", "とうきょう") + "東京" + paren("日本", "にほん") + "日本<span>注</span>"),
  };
  for (const std::string& text : texts) checkEveryPiece(text);
}

TEST_F(AutoAnnotateCuts, Fixture) {
  std::ifstream in(std::string(KANARO_E2E_FIXTURES_DIR) + "/annotated-novel.html", std::ios::binary);
  const std::string fixture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(fixture.empty());
  checkEveryEdge(fixture, 300);
}

}  // namespace
}  // namespace kanaro::convert
