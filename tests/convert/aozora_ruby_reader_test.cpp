// The plain-text ruby notation read by option ')': ｜base《reading》,
// kanji《reading》, ｜base（reading）, ｜base(reading).
#include "convert/aozora_ruby_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "convert/scan.h"
#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::pairs;
using testing::readable;
using testing::sj;
using testing::utf8;

using Case = testing::ConversionCase;
using testing::check;

// What is written and what is learned are separate. With -R the base 青空 is written, yet the pair
// still holds あおぞら; with -N the reading is written and no pair is expected. A katakana format
// given by -V is learned together with the reading, as テレビ(電視), while -v writes the same text and
// teaches nothing.
TEST(AozoraRuby, Forms) {
  // The case with a lone 0x81 before 》 shows why the closer has to be looked for character by
  // character. 》 is 81 74, so the stray byte pairs with the closer's 81, the 74 is left over as a
  // plain letter, and the ruby stays open and is written as text. A search for the bytes 81 74 at
  // any offset would close it.
  const Case cases[] = {
      // Each form, read with the defaults.
      {"｜base《reading》", sj("｜青空《あおぞら》の下"), {"-)"}, sj("あおぞらの下"), pairs({{"青空", "あおぞら"}})},
      {"kanji run before 《", sj("一人の下人《げにん》が"), {"-)"}, sj("一人のげにんが"), pairs({{"下人", "げにん"}})},
      {"｜base（reading）", sj("所々｜丹塗（にぬり）の"), {"-)"}, sj("所々にぬりの"), pairs({{"丹塗", "にぬり"}})},
      {"｜base(reading)", sj("｜丹塗(にぬり)の"), {"-)"}, sj("にぬりの"), pairs({{"丹塗", "にぬり"}})},
      {"々 〆 ヶ belong to the run",
       sj("時々《ときどき》三ヶ月《さんかげつ》〆切《しめきり》"),
       {"-)"},
       sj("ときどきさんかげつしめきり"),
       pairs({{"時々", "ときどき"}, {"三ヶ月", "さんかげつ"}, {"〆切", "しめきり"}})},
      {"the run stops at katakana", sj("カナ漢字《かんじ》"), {"-)"}, sj("カナかんじ"), pairs({{"漢字", "かんじ"}})},
      {"a ｜ base of any characters", sj("｜あの人《ひと》"), {"-)"}, sj("ひと"), pairs({{"あの人", "ひと"}})},
      {"a kanji run before （ is text", sj("東京（とうきょう）"), {"-)"}, sj("東京（とうきょう）")},
      {"the reading ends at its first closer", sj("｜a（b）c）"), {"-)"}, sj("bc）"), pairs({{"a", "b"}})},
      {"the reading runs to the first 》 of its line",
       sj("下人《げにん、一人《ひとり》"),
       {"-)"},
       sj("げにん、一人《ひとり"),
       pairs({{"下人", "げにん、一人《ひとり"}})},
      {"the base after ｜ ends at the first opener",
       sj("｜東京（とう《きょう》）"),
       {"-)"},
       sj("とう《きょう》"),
       pairs({{"東京", "とう《きょう》"}})},
      {"two rubies on a line",
       sj("｜青空《あおぞら》と白雲《しらくも》"),
       {"-)"},
       sj("あおぞらとしらくも"),
       pairs({{"青空", "あおぞら"}, {"白雲", "しらくも"}})},
      {"off by default", sj("｜青空《あおぞら》と下人《げにん》"), {}, sj("｜青空《あおぞら》と下人《げにん》")},

      // What one ruby becomes.
      {"R off: the base",
       sj("｜青空《あおぞら》の下人《げにん》"),
       {"-)", "-R"},
       sj("青空の下人"),
       pairs({{"青空", "あおぞら"}, {"下人", "げにん"}})},
      {"W: each form as it was read",
       sj("｜青空《あおぞら》下人《げにん》｜丹塗（にぬり）｜空(そら)"),
       {"-)", "-W"},
       sj("｜青空《あおぞら》下人《げにん》｜丹塗（にぬり）｜空(そら)"),
       pairs({{"青空", "あおぞら"}, {"下人", "げにん"}, {"丹塗", "にぬり"}, {"空", "そら"}})},
      {"S and E around the reading",
       sj("下人《げにん》"),
       {"-)", "-S[", "-E]"},
       sj("[げにん]"),
       pairs({{"下人", "げにん"}})},
      {"S and E around the base",
       sj("下人《げにん》"),
       {"-)", "-R", "-S[", "-E]"},
       sj("[下人]"),
       pairs({{"下人", "げにん"}})},
      {"S and E around the markup",
       sj("｜下人《げにん》"),
       {"-)", "-W", "-S[", "-E]"},
       sj("[｜下人《げにん》]"),
       pairs({{"下人", "げにん"}})},
      {"N learns nothing", sj("下人《げにん》"), {"-)", "-N"}, sj("げにん")},
      {"the base is never converted", sj("｜對《たい》"), {"-)", "-R", "-U"}, sj("對"), pairs({{"對", "たい"}})},
      {"the reading is", sj("｜x《對》"), {"-)", "-U"}, sj("対"), pairs({{"x", "対"}})},
      {"tags dropped in the reading", sj("漢《<b>かん</b>》"), {"-)"}, sj("かん"), pairs({{"漢", "かん"}})},
      {"tags kept with T off",
       sj("漢《<b>かん</b>》"),
       {"-)", "-T"},
       sj("<b>かん</b>"),
       pairs({{"漢", "<b>かん</b>"}})},
      {"a tag open at the reading's end ends there", sj("漢《か<b》です"), {"-)"}, sj("かです"), pairs({{"漢", "か"}})},
      {"marks in the reading", sj("人《ひと／＼》"), {"-)"}, sj("ひとひと"), pairs({{"人", "ひとひと"}})},
      {"marks in an unwritten reading", sj("人《ひと／＼》"), {"-)", "-R"}, sj("人"), pairs({{"人", "ひと／＼"}})},
      {"々 in the base is kept", sj("人々《ひとびと》"), {"-)", "-M"}, sj("ひとびと"), pairs({{"人々", "ひとびと"}})},

      // The reading filters and the learning decision.
      {"a reading of marks", sj("本当《・・・》"), {"-)"}, sj("本当")},
      {"an empty reading", sj("漢字《》"), {"-)"}, sj("漢字")},
      {"an empty reading with _ off", sj("漢字《》"), {"-)", "-_"}, "", pairs({{"漢字", ""}})},
      {"ママ", sj("本《ママ》"), {"-)", "-#"}, sj("本")},
      {"ママ after ASCII (", sj("｜本(ママ)です"), {"-)", "-#"}, sj("本です")},
      {"（ママ）", sj("本《（ママ）》です"), {"-)", "-#"}, sj("本です")},
      {"in （） the reading ends at its first ）",
       sj("｜本（（ママ））です"),
       {"-)", "-#"},
       sj("（ママ）です"),
       pairs({{"本", "（ママ"}})},
      {"a dropped ruby under W", sj("本当《・・・》"), {"-)", "-W"}, sj("本当《本当》")},
      {"katakana format",
       sj("電視《テレビ》"),
       {"-)", "-V(%s)"},
       sj("テレビ(電視)"),
       pairs({{"電視", "テレビ(電視)"}})},
      {"katakana format not learned", sj("電視《テレビ》"), {"-)", "-v(%s)"}, sj("テレビ(電視)")},
      {"inside quotes", sj("「下人《げにん》」"), {"-)", "-}"}, sj("「げにん」")},
      {"あれ", sj("彼《あれ》"), {"-)", "-$"}, sj("あれ")},
      {"〔 readings are learned, as in the paren notation",
       sj("仮名《〔かな〕》"),
       {"-)", "-["},
       sj("〔かな〕"),
       pairs({{"仮名", "〔かな〕"}})},
      {"one-kanji bases are learned whatever surrounds them",
       sj("漢字《じ》漢"),
       {"-)", "-@"},
       sj("じ漢"),
       pairs({{"漢字", "じ"}})},

      // Emphasis and the plain 《.
      {"emphasis keeps its text", sj("これは《《強調》》です"), {"-)"}, sj("これは強調です")},
      {"emphasis under W", sj("これは《《強調》》です"), {"-)", "-W"}, sj("これは《《強調》》です")},
      {"a kanji run before 《《 is no base", sj("漢字《《強調》》"), {"-)"}, sj("漢字強調")},
      {"｜ before 《《 is text", sj("｜漢字《《強調》》"), {"-)"}, sj("｜漢字強調")},
      {"a ruby inside emphasis",
       sj("《《漢字《かんじ》》》です"),
       {"-)"},
       sj("かんじです"),
       pairs({{"漢字", "かんじ"}})},
      {"emphasis not closed on its line", sj("《《強調\r\n》》"), {"-)"}, sj("《《強調\r\n》》")},
      {"｜《 is a plain 《", sj("｜《あ》"), {"-)"}, sj("《あ》")},
      {"｜《 under W", sj("｜《あ》"), {"-)", "-W"}, sj("｜《あ》")},
      {"a plain 《 opens no reading", sj("漢字｜《かんじ》"), {"-)"}, sj("漢字《かんじ》")},

      // Markup that is not closed is text.
      {"｜ alone", sj("｜青空"), {"-)"}, sj("｜青空")},
      {"no closer", sj("｜青空《あおぞら"), {"-)"}, sj("｜青空《あおぞら")},
      {"no closer after a kanji run", sj("下人《げにん"), {"-)"}, sj("下人《げにん")},
      {"no base before 《", sj("《》：ルビ"), {"-)"}, sj("《》：ルビ")},
      {"no base before （", sj("｜（例）"), {"-)"}, sj("｜（例）")},
      {"the closer on the next line", sj("下人《げ\r\nにん》"), {"-)"}, sj("下人《げ\r\nにん》")},
      {"the opener on the next line", sj("｜青空\n《あおぞら》"), {"-)"}, sj("｜青空\n《あおぞら》")},
      {"another ｜ before the opener",
       sj("｜あ｜青空《あおぞら》"),
       {"-)"},
       sj("｜ああおぞら"),
       pairs({{"青空", "あおぞら"}})},
      {"》 only at a character boundary",
       sj("下人《げ") + "\x81" + sj("》"),
       {"-)"},
       sj("下人《げ") + "\x81" + sj("》")},
      {"cut in the closer", sj("下人《げにん") + "\x81", {"-)"}, sj("下人《げにん") + "\x81"},

      // Option '(' drops only what ')' does not read.
      {"( and ): the ruby is read",
       sj("｜青空《あおぞら》"),
       {"-(", "-)"},
       sj("あおぞら"),
       pairs({{"青空", "あおぞら"}})},
      {"( and ): a reading ) leaves is dropped", sj("カナ《かな》の"), {"-)", "-("}, sj("カナの")},
      {"( and ): a ｜ ) leaves is dropped", sj("｜青空"), {"-)", "-("}, sj("青空")},
      {"( and ): emphasis keeps its text", sj("《《強調》》"), {"-)", "-("}, sj("強調")},
      {"( and ): ｜《", sj("｜《あ》"), {"-)", "-("}, sj("《あ》")},
  };
  for (const Case& c : cases) check(c);
}

// Under -W an annotation after a ruby of this notation is written as ｜base《reading》, whichever
// form taught the pair: 丹塗 learned from ｜丹塗（にぬり） comes back as ｜丹塗《にぬり》. The ｜ is written even
// when the ruby itself had none, as with 下人.
TEST(AozoraRuby, AutomaticAnnotation) {
  // In the case where no match reaches into a base, カナ漢 is the newer entry and matches at カナ漢字《,
  // but it would take 漢 out of the base 漢字. The older カナ is used instead, and 漢字 is then read as a
  // ruby. Without -) there is no base to protect, so カナ漢 is taken and 字《かんじ》 stays as text.
  const Case cases[] = {
      {"later occurrences with D",
       sj("下人《げにん》の下人"),
       {"-)", "-D"},
       sj("げにんのげにん"),
       pairs({{"下人", "げにん"}})},
      {"in the notation's markup under W",
       sj("下人《げにん》の下人"),
       {"-)", "-W"},
       sj("下人《げにん》の｜下人《げにん》"),
       pairs({{"下人", "げにん"}})},
      {"after a ｜（） ruby too",
       sj("｜丹塗（にぬり）の丹塗"),
       {"-)", "-W"},
       sj("｜丹塗（にぬり）の｜丹塗《にぬり》"),
       pairs({{"丹塗", "にぬり"}})},
      {"until a ruby of another notation",
       sj("下人《げにん》<!R>漢字（かんじ）下人"),
       {"-)", "-W"},
       sj("下人《げにん》<!R>漢字（かんじ）<!R>下人（げにん）"),
       pairs({{"下人", "げにん"}, {"漢字", "かんじ"}})},
      {"S and E around the markup",
       sj("下人《げにん》下人"),
       {"-)", "-W", "-S[", "-E]"},
       sj("[下人《げにん》][｜下人《げにん》]"),
       pairs({{"下人", "げにん"}})},
      // A base is read as a ruby before annotation can take it, and a match
      // that would reach into the base is turned down for an older one.
      {"the base is read first",
       sj("<!R>漢字（かんじ）漢字仮名《かな》"),
       {"-)", "-D"},
       sj("かんじかな"),
       pairs({{"漢字", "かんじ"}, {"漢字仮名", "かな"}})},
      {"no match reaches into a base",
       sj("<!R>カナ（かな）<!R>カナ漢（かなかん）、カナ漢字《かんじ》"),
       {"-)", "-D"},
       sj("かなかなかん、かなかんじ"),
       pairs({{"カナ", "かな"}, {"カナ漢", "かなかん"}, {"漢字", "かんじ"}})},
      {"the same without )",
       sj("<!R>カナ（かな）<!R>カナ漢（かなかん）、カナ漢字《かんじ》"),
       {"-D"},
       sj("かなかなかん、かなかん字《かんじ》"),
       pairs({{"カナ", "かな"}, {"カナ漢", "かなかん"}})},
      {"nor into a ｜ ruby",
       sj("<!R>カナ｜（x）、カナ｜漢《かん》"),
       {"-)", "-D"},
       sj("x、カナかん"),
       pairs({{"カナ｜", "x"}, {"漢", "かん"}})},
      {"a match may end right before a base",
       sj("<!R>カナ（かな）カナ漢字《かんじ》"),
       {"-)", "-D"},
       sj("かなかなかんじ"),
       pairs({{"カナ", "かな"}, {"漢字", "かんじ"}})},
      {"a run that is no base is annotated",
       sj("<!R>漢字（かんじ）漢字《かんじ"),
       {"-)", "-D"},
       sj("かんじかんじ《かんじ"),
       pairs({{"漢字", "かんじ"}})},
  };
  for (const Case& c : cases) check(c);
}

TEST(AozoraRuby, CurrentMarkupSet) {
  struct MarkupCase {
    const char* text;
    // The notation of the last ruby read, which also decides the markup that annotations get under
    // -W.
    Notation expected;
  };
  // A later ruby replaces the notation of an earlier one, in either order. Emphasis, a plain 《
  // after ｜ and a ruby without its closer do not count as rubies, so those cases end with html,
  // the value that stands when no ruby was read.
  const MarkupCase cases[] = {
      {"下人《げにん》", Notation::aozora},
      {"｜丹塗(にぬり)", Notation::aozora},
      {"下人《げにん》<!R>漢（かん）", Notation::paren},
      {"<!R>漢（かん）下人《げにん》", Notation::aozora},
      {"《《強調》》｜《", Notation::html},
      {"下人《げにん", Notation::html},
  };
  for (const MarkupCase& c : cases) {
    EXPECT_EQ(testing::convert(sj(c.text), {"-)"}).latestNotation, c.expected) << c.text;
  }
}

// Each form cut at every byte: until the whole ruby is there the text is
// written as it stands and nothing is learned.
TEST(AozoraRuby, CutAtEveryOffset) {
  struct Ruby {
    const char* text;
    const char* reading;
    // Null for emphasis, which writes its text but teaches no pair.
    const char* base;
  };
  const Ruby rubies[] = {
      {"｜青空《あおぞら》", "あおぞら", "青空"}, {"下人《げにん》", "げにん", "下人"},
      {"｜丹塗（にぬり）", "にぬり", "丹塗"},     {"｜丹塗(にぬり)", "にぬり", "丹塗"},
      {"《《強調》》", "強調", nullptr},
  };
  // The hiragana の ends the kanji run, so the base before 《 is 下人; with 前 directly in front, the
  // run would be 前下人.
  const std::string before = sj("前の");
  const auto settings = testing::settingsFrom({"-)"});
  for (const Ruby& ruby : rubies) {
    const std::string markup = sj(ruby.text);
    // Runs from the empty cut to the whole markup, both included. 下人《げにん》 is 14 bytes and gives 15
    // texts, and the odd cuts fall between the two bytes of a character.
    for (std::size_t k = 0; k <= markup.size(); ++k) {
      const std::string text = before + markup.substr(0, k);
      const bool whole = k == markup.size();
      const testing::Conversion result = testing::convertExactly(text, settings);
      // Until the last byte of the closer is there, the output must equal the input, a lone lead
      // byte at its end included.
      EXPECT_EQ(utf8(result.output), utf8(whole ? before + sj(ruby.reading) : text)) << utf8(text);
      testing::Pairs expected;
      if (whole && ruby.base) expected.emplace_back(sj(ruby.base), sj(ruby.reading));
      EXPECT_EQ(readable(result.pairs), readable(expected)) << utf8(text);

      // The results of these runs are not compared. They send the same cuts through the other ways
      // of writing a ruby, where a crash or, in a sanitizer build, a bad read would show.
      for (const auto& options : std::vector<std::vector<std::string>>{{"-)", "-R"},
                                                                       {"-)", "-W"},
                                                                       {"-)", "-T"},
                                                                       {"-)", "-#"},
                                                                       {"-)", "-V(%s)"},
                                                                       {"-)", "-("},
                                                                       {"-)", "-D", "-M"},
                                                                       {"-)", "-R", "-W", "-S[", "-E]"}}) {
        const auto other = testing::settingsFrom(options);
        testing::convertExactly(text, other);
        // Here the cut is followed by more text instead of the end. After an odd cut the lone lead
        // byte takes 0x82, the first byte of で, as its second byte, and what follows is read out
        // of step.
        testing::convertExactly(text + sj("です"), other);
      }
    }
  }
}

// The scan copies kanji past the plain-text ruby reader and gives back the
// run of kanji a copy run stops after. With automatic annotation on and
// nothing to annotate from (no learning), every kanji reaches the reader
// instead; both must write the same.
std::string convertedBothWays(const std::string& text, std::vector<std::string> options) {
  // Without -D the scan may copy kanji in runs, so this output shows whether a run gives back the
  // base before an opener.
  const std::string copied = testing::convertExactly(text, testing::settingsFrom(options)).output;
  // -N has to go with -D: otherwise a ruby in the text would teach its pair, later occurrences of
  // the base would be replaced, and the two outputs would differ for a reason that has nothing to
  // do with copying. The options came by value, so the caller's set does not change.
  options.insert(options.end(), {"-D", "-N"});
  const std::string judged = testing::convertExactly(text, testing::settingsFrom(options)).output;
  // Empty when both ways agree; otherwise both outputs in UTF-8, so that a failed comparison
  // prints them.
  return copied == judged ? "" : "copied: " + utf8(copied) + "\n  each kanji judged: " + utf8(judged);
}

// No set here may contain -D or -W. A second -D switches annotation off again, as does -D after
// -W, and both conversions would then take the copying path and agree without testing anything.
const std::vector<std::vector<std::string>> kCopyOptionSets = {
    {"-)"}, {"-)", "-U"}, {"-)", "-M"}, {"-)", "--", "-Y"}, {"-)", "-(", "-J"}, {"-)", "-R", "-Z3"},
};

TEST(AozoraRuby, CopyRunsGiveBackTheirBases) {
  // The single bytes put later characters out of step. 亜 is 88 9F, so a lone 88 followed by a lone
  // 9F forms it, while a lone 88 before 漢 (8A BF) takes the 8A and leaves BF over. The doubled
  // brackets make emphasis, and closers that stand next to each other, more frequent.
  const std::string pieces[] = {sj("漢"), sj("字"), sj("々"), sj("〆"), sj("ヶ"), sj("亜"), sj("國"),   sj("《"),
                                sj("》"), sj("｜"), sj("（"), sj("）"), "(",      ")",      sj("か"),   sj("ー"),
                                sj("ア"), "\r\n",   "a",      "\x88",   "\x81",   "\x9F",   sj("《《"), sj("》》")};
  // With a fixed seed, and the remainder operator instead of a library distribution, the texts are
  // the same on each run, so a failure can be repeated.
  std::mt19937 random(1515);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    // A long run has an even number of 8A bytes, up to 138, and reads as whole two-byte characters
    // 8A 8A. After a lone lead byte the same run is read one byte out of step.
    for (int i = 0; i < count; ++i) {
      // Long runs of kanji now and then, across the stop search's blocks.
      text += random() % 10 == 0 ? std::string(static_cast<std::size_t>(random() % 70) * 2, '\x8A')
                                 : pieces[random() % std::size(pieces)];
    }
    // The sets take turns, so 3000 rounds give each of the six 500 texts.
    const auto& options = kCopyOptionSets[static_cast<std::size_t>(round) % kCopyOptionSets.size()];
    const std::string difference = convertedBothWays(text, options);
    // Stops at the first difference and prints the text and its options, which are enough to run
    // the case alone.
    ASSERT_EQ(difference, "") << "text: " << utf8(text) << " options " << ::testing::PrintToString(options);
  }
}

TEST(AozoraRuby, CopyRunsGiveBackTheirBasesInFixtures) {
  // Counts the files that were compared, since two empty folders would otherwise let the test pass
  // without a single conversion.
  int files = 0;
  for (const char* folder : {KANARO_CORPUS_DIR, KANARO_E2E_FIXTURES_DIR}) {
    // Lists the folder itself and not its subfolders. A folder that does not exist throws here and
    // fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
      ++files;
      // Binary mode keeps CR LF as two bytes on Windows too; line ends matter here because a ruby
      // must close on its own line.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      for (const auto& options : kCopyOptionSets) {
        // A difference is reported with the file's name and the loop goes on, so one run shows
        // each file and option set that fails.
        EXPECT_EQ(convertedBothWays(bytes.str(), options), "") << entry.path().filename();
      }
    }
  }
  // At least six files must have been compared in the two folders together.
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace kanaro::convert
