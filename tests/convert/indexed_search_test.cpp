// The indexed search against the reference, case by case: each row sets up a
// store, names what the reference finds at one position, and then both
// searches must agree there and at every other position of the text.
#include "convert/indexed_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using store::RubyStore;
using testing::learn;
using testing::settingsFrom;
using testing::sj;
using testing::utf8;

using Setup = std::function<void(RubyStore&)>;

// Learns each base (UTF-8) with a reading of its own, in order.
Setup learned(std::vector<std::string> bases) {
  return [bases](RubyStore& s) {
    for (const std::string& base : bases) learn(s, sj(base), "r" + std::to_string(s.newest() + 1));
  };
}
// Learns raw bytes as bases.
Setup learnedBytes(std::vector<std::string> bases) {
  return [bases](RubyStore& s) {
    for (const std::string& base : bases) learn(s, base, "r");
  };
}
Setup then(Setup first, Setup second) {
  return [first, second](RubyStore& s) {
    first(s);
    second(s);
  };
}
// An entry built and given up, as a ruby that is not learned.
Setup dropped(const std::string& base) {
  return [base](RubyStore& s) {
    testing::buildEntry(s, sj(base), sj("よみ"));
    s.dropLastEntry();
  };
}
void forget(RubyStore& s) { s.forgetLearned(); }
void endDictionary(RubyStore& s) { s.endDictionary(); }
// Fills the table to its last slot with bases the texts do not hold, some of
// them sharing the texts' first bytes.
void fillTable(RubyStore& s) {
  const std::string kanji = sj("漢");
  while (s.newest() < RubyStore::kLastSlot) {
    const std::string n = std::to_string(s.newest());
    learn(s, (s.newest() % 2 ? kanji : "") + "#" + n, "f");
  }
}

struct Tricky {
  const char* name;
  Setup setup;
  std::string text;  // code page 932
  Pos p;
  std::optional<Match> expected;  // what the reference gives at p
  std::vector<std::string> options = {};
};

void check(const Tricky& c, RubyStore& s) {
  const text::TextView text(c.text);
  const ConverterSettings settings = settingsFrom(c.options);
  ASSERT_EQ(findAnnotation(text, c.p, s, settings), c.expected) << c.name << ": the reference";
  EXPECT_EQ(findAnnotationIndexed(text, c.p, s, settings), c.expected) << c.name;
  for (Pos p = 0; p <= text.size(); ++p) {
    EXPECT_EQ(findAnnotationIndexed(text, p, s, settings), findAnnotation(text, p, s, settings))
        << c.name << " at " << p;
  }
}

TEST(IndexedSearch, AgreesWithTheReference) {
  const std::string span = sj("<span>注</span>");  // 15 bytes
  const Tricky cases[] = {
      // Newest first, whatever the length.
      {"empty table", learned({}), sj("漢字"), 0, std::nullopt},
      {"newer shorter base wins", learned({"東京都", "東京"}), sj("東京都"), 0, Match{1, 4, 0}},
      {"newer longer base wins", learned({"東京", "東京都"}), sj("東京都"), 0, Match{1, 6, 0}},
      {"same base: the newer", learned({"漢字", "東京", "漢字"}), sj("漢字"), 0, Match{2, 4, 0}},
      {"newest of three depths", learned({"東京都庁", "東京", "東京都"}), sj("東京都庁"), 0, Match{2, 6, 0}},
      {"older longer one after the walk passed a newer", learned({"東京都", "東京", "東"}), sj("東京都"), 0,
       Match{1, 4, 0}},

      // Acceptance: a newer match turned down lets an older one in.
      {"too short under H3", learned({"東京都", "東京"}), sj("東京都"), 0, Match{0, 6, 0}, {"-H3"}},
      {"nothing long enough under H3", learned({"東京"}), sj("東京都"), 0, std::nullopt, {"-H3"}},
      {"one character before a kanji", learned({"日本", "日"}), sj("日本へ"), 0, Match{0, 4, 0}, {"-H1"}},
      {"one character, A off", learned({"日本", "日"}), sj("日本へ"), 0, Match{1, 2, 0}, {"-H1", "-A"}},
      {"one character standing alone", learned({"日本", "日"}), sj("は日が"), 2, Match{1, 2, 0}, {"-H1"}},
      {"one character next to a kanji", learned({"日本", "日"}), sj("は日語"), 2, std::nullopt, {"-H1"}},
      {"one character, kanji class moved by B",
       learned({"日本", "日"}),
       sj("は日語"),
       2,
       Match{1, 2, 0},
       {"-H1", "-BFF"}},
      {"one character at the end of the text", learned({"日"}), sj("は日"), 2, std::nullopt, {"-H1"}},
      {"three bytes are not one character", learnedBytes({sj("漢") + "a"}), sj("漢ab"), 0, Match{0, 3, 0}, {"-H1"}},
      {"three bytes under H2", learnedBytes({sj("漢") + "a"}), sj("漢ab"), 0, std::nullopt},

      // Empty and short bases: never accepted from H1 on, always at H0.
      {"empty base, newest", then(learned({"漢字"}), learnedBytes({""})), sj("漢字"), 0, Match{0, 4, 0}},
      {"empty base at H0", then(learned({"漢字"}), learnedBytes({""})), sj("漢字"), 0, Match{1, 0, 0}, {"-H0"}},
      {"empty base at H0 takes a span", learnedBytes({""}), span + sj("漢"), 0, Match{0, 0, 15}, {"-H0"}},
      {"one byte", learnedBytes({"\x8A"}), sj("漢字"), 0, Match{0, 1, 0}, {"-H0"}},

      // Bytes compared as bytes.
      {"across characters", learnedBytes({"\xA0\x8A\xBF"}), sj("あ漢"), 1, Match{0, 3, 0}, {"-H1"}},
      {"image tag", learnedBytes({"<img src=a>"}), "<img src=a>x", 0, Match{0, 11, 0}},
      {"image tag and a word", learnedBytes({"<img src=a>" + sj("漢")}), "<img src=a>" + sj("漢字"), 0,
       Match{0, 13, 0}},
      {"line ends and spaces", learnedBytes({sj("漢") + "\r\n " + sj("字")}), sj("漢\r\n 字"), 0, Match{0, 7, 0}},
      {"base longer than the text", learned({"漢字語"}), sj("漢字"), 0, std::nullopt},
      {"base ends with the text", learned({"漢字"}), sj("の漢字"), 2, Match{0, 4, 0}},

      // Span elements inside and after a match.
      {"span inside", learned({"漢字"}), sj("漢") + span + sj("字"), 0, Match{0, 4, 15}},
      {"span right after", learned({"漢字"}), sj("漢字") + span + sj("です"), 0, Match{0, 4, 15}},
      {"span after, the longer base goes on behind it", learned({"漢字", "漢字語"}), sj("漢字") + span + sj("語"), 0,
       Match{1, 6, 15}},
      {"span at the position", learned({"漢字"}), span + sj("漢字"), 0, Match{0, 4, 15}},
      {"span after the shorter base only", learned({"漢字語", "漢字"}), sj("漢字") + span + sj("語"), 0,
       Match{1, 4, 15}},
      {"unclosed span fails the bases that reach it", learned({"漢字", "漢字語"}), sj("漢字語<span>注"), 0,
       Match{0, 4, 0}},
      {"unclosed span right after the base", learned({"漢字"}), sj("漢字<span>注"), 0, std::nullopt},
      {"unclosed span inside", learned({"漢字"}), sj("漢<span>字"), 0, std::nullopt},
      {"an opener without '>' is a span",
       learnedBytes({sj("漢") + "<spanx"}),
       sj("漢<spanx字</span>"),
       0,
       std::nullopt,
       {"-H1"}},
      {"an opener cut short is text", learnedBytes({sj("漢") + "<spa"}), sj("漢<spa"), 0, Match{0, 6, 0}},
      {"a span in a base meets a span skipped",
       learnedBytes({sj("漢<span>x</span>字")}),
       sj("漢<span>x</span>字"),
       0,
       std::nullopt,
       {"-H1"}},
      {"a second span is compared like text", learnedBytes({sj("漢<span>b</span>字")}),
       sj("漢<span>a</span><span>b</span>字"), 0, Match{0, 18, 14}},
      {"spans do not nest", learned({"漢字"}), sj("漢<span>x<span>y</span>z</span>字"), 0, std::nullopt},

      // The search floor, and entries given back.
      {"below the floor", then(learned({"漢字語"}), forget), sj("漢字語"), 0, std::nullopt},
      {"above the floor only", then(then(learned({"漢字語"}), forget), learned({"漢字"})), sj("漢字語"), 0,
       Match{1, 4, 0}},
      {"floor raised twice", then(then(learned({"漢字"}), forget), then(learned({"東京"}), forget)), sj("東京漢字"), 0,
       std::nullopt},
      {"dropped entry's bytes taken by the next", then(then(learned({"漢字"}), dropped("漢字語")), learned({"東京"})),
       sj("漢字語東京"), 0, Match{0, 4, 0}},
      {"the next entry at the dropped one's place", then(then(learned({"漢字"}), dropped("漢字語")), learned({"東京"})),
       sj("漢字語東京"), 6, Match{1, 4, 0}},
      {"forgotten after a dictionary", then(then(learned({"漢字"}), endDictionary), then(learned({"漢字語"}), forget)),
       sj("漢字語"), 0, Match{0, 4, 0}},
      {"learned again after the reset",
       then(then(then(learned({"漢字"}), endDictionary), then(learned({"漢字語"}), forget)), learned({"漢字"})),
       sj("漢字語"), 0, Match{1, 4, 0}},
      {"empty dictionary, then a reset", then(then(endDictionary, learned({"漢字"})), forget), sj("漢字"), 0,
       std::nullopt},

      // Both parts, the dictionary's entries older than every learned one.
      {"the dictionary alone", then(learned({"漢字", "漢字語"}), endDictionary), sj("漢字語"), 0, Match{1, 6, 0}},
      {"the dictionary alone, odd length",
       then(learnedBytes({sj("漢") + "a"}), endDictionary),
       sj("漢ab"),
       0,
       Match{0, 3, 0},
       {"-H1"}},
      {"learned over the dictionary's same base", then(then(learned({"漢字"}), endDictionary), learned({"漢字"})),
       sj("漢字"), 0, Match{1, 4, 0}},
      {"learned shorter over the dictionary's longer",
       then(then(learned({"漢字語"}), endDictionary), learned({"漢字"})), sj("漢字語"), 0, Match{1, 4, 0}},
      {"the dictionary's where the learned goes on", then(then(learned({"漢字"}), endDictionary), learned({"漢字語"})),
       sj("漢字です"), 0, Match{0, 4, 0}},
      {"learned of odd length over the dictionary's",
       then(then(learnedBytes({sj("漢") + "a"}), endDictionary), learnedBytes({sj("漢") + "a"})),
       sj("漢ab"),
       0,
       Match{1, 3, 0},
       {"-H1"}},
      {"the dictionary's of odd length under a learned longer",
       then(then(learnedBytes({sj("漢") + "a"}), endDictionary), learned({"漢字"})),
       sj("漢ab"),
       0,
       Match{0, 3, 0},
       {"-H1"}},

      // The full table: slot 100000 replaced by each kept entry.
      {"full table", then(fillTable, learned({"漢字"})), sj("漢字"), 0, Match{RubyStore::kLastSlot, 4, 0}},
      {"slot 100000 replaced", then(fillTable, learned({"漢字", "東京"})), sj("漢字東京"), 4,
       Match{RubyStore::kLastSlot, 4, 0}},
      {"the replaced entry is gone", then(fillTable, learned({"漢字", "東京"})), sj("漢字東京"), 0, std::nullopt},
      {"a dropped entry keeps the last slot", then(then(fillTable, learned({"東京"})), dropped("漢字")), sj("漢字東京"),
       4, Match{RubyStore::kLastSlot, 4, 0}},
      {"full dictionary replaced, then a reset", then(then(then(fillTable, endDictionary), learned({"漢字"})), forget),
       sj("漢字"), 0, std::nullopt},
  };
  // The index is built at the first search, or before the setup and then
  // kept in step with every change it makes.
  for (const Tricky& c : cases) {
    for (const bool builtFirst : {false, true}) {
      auto s = std::make_unique<RubyStore>();
      if (builtFirst) s->baseIndex();
      c.setup(*s);
      check(c, *s);
    }
  }
}

// Whole runs: rubies learned and dropped, resets at separators, the full
// table; the output and the pairs must be the same with either search.
TEST(IndexedSearch, WholeRunsAgreeWithTheReference) {
  const struct {
    const char* name;
    std::string dictionary;  // code page 932; none when empty
    std::string text;        // UTF-8
    std::vector<std::string> options;
    bool fill = false;  // dictionary lines up to the last slot first
  } cases[] = {
      {"learned, then annotated", "", "<!R>漢字（かんじ）の漢字と漢字語", {"-D"}},
      {"newer ruby of the same base", "", "<!R>漢字（かんじ）<!R>漢字（おとこじ）漢字", {"-D"}},
      {"not learned in quotes", "", "「<!R>漢字（かんじ）」漢字", {"-D", "-}"}},
      {"learning off", "", "<!R>漢字（かんじ）漢字", {"-D", "-N"}},
      {"reset at the separator", "", "<!R>漢字（かんじ）漢字=====漢字", {"-D", "-G"}},
      {"reset after a dictionary",
       sj("漢字 かんじ\r\n東京 とうきょう\r\n"),
       "<!R>漢字（おとこじ）漢字=====漢字東京",
       {"-D", "-G", "-I"}},
      {"html ruby written around", sj("漢字 かんじ\n"), "<!R>東京（とうきょう）漢字東京", {"-W", "-I"}},
      {"image tag", "<img src=a> \x8A\xBF", "<img src=a>と<img src=b>", {"-D", "-I", "-H1"}},
      {"span inside", sj("漢字 かんじ\n"), "漢<span>注</span>字です", {"-D", "-I"}},
      {"table full: the text's entries replace the last slot",
       sj("漢字 かんじ\n"),
       "<!R>東京（とうきょう）<!R>大阪（おおさか）東京大阪漢字",
       {"-D", "-I"},
       true},
      {"table full, reset", sj("漢字 かんじ\n"), "<!R>東京（とうきょう）東京=====東京漢字", {"-D", "-I", "-G"}, true},
      // A reading that fills the pool nearly to its limit: the first ruby
      // begins below it and is kept, the next begins beyond it and is not.
      {"pool full",
       sj("漢字 ") + std::string(7'047'980, 'x') + "\n",
       "<!R>東京（とうきょう）<!R>大阪（おおさか）東京大阪",
       {"-D", "-I"}},
  };
  for (const auto& c : cases) {
    std::string dictionary = c.dictionary;
    if (c.fill) {
      std::string lines;
      for (int i = 0; i < RubyStore::kLastSlot; ++i) lines += "f" + std::to_string(i) + " x\n";
      dictionary = lines + dictionary;
    }
    const ConverterSettings settings = settingsFrom(c.options);
    testing::Conversion results[2];
    const AnnotationSearch searches[2] = {findAnnotation, findAnnotationIndexed};
    for (int i = 0; i < 2; ++i) {
      auto s = std::make_unique<RubyStore>();
      if (settings.readDictionary) testing::loadDictionaryBytes(*s, dictionary);
      results[i] = testing::convert(sj(c.text), settings, *s, searches[i]);
    }
    EXPECT_EQ(utf8(results[1].output), utf8(results[0].output)) << c.name;
    EXPECT_TRUE(results[1].pairs == results[0].pairs) << c.name;
  }
}

}  // namespace
}  // namespace kanaro::convert
