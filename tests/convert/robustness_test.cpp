// Hostile and cut-off texts: every conversion must end, and read nothing
// outside the text. Texts are copied into buffers of their exact size with
// no terminating zero, so that a sanitizer build catches any read past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <tuple>

#include "convert/converter.h"
#include "convert/scan.h"
#include "store/dictionary.h"
#include "support/conversion.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

std::string readFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Option sets that reach different paths of the scan.
const std::vector<std::vector<std::string>> kOptionSets = {
    {},
    {"-T"},
    {"-Z3", "-F"},
    {"-G", "-P=="},
    {"-W"},
    {"-D", "-T"},
    {"-R", "-#", "-@", "-{", "-U", "-V(%s)"},
    {"-(", "-Y", "-J", "--", "-M", "-O", "-3"},
    {"-)", "-(", "-D", "-M", "-#", "-V(%s)"},
    {"-)", "-W"},
};

// Converts `bytes` as a text of exactly that size; the output is checked
// and discarded.
void convertPiece(std::string_view bytes, const ConverterSettings& settings, store::RubyStore& store) {
  const testing::Conversion result = testing::convertExactly(bytes, settings, store);
  // Input bytes are written as they are or converted, and the zero byte
  // that ends a text is never written.
  EXPECT_EQ(result.output.find('\0'), std::string::npos);
  // The store holds an empty dictionary, so this gives back every pair the
  // run learned: automatic annotation searches the whole table at each
  // position, and a table grown over thousands of runs would make them slow.
  store.forgetLearned();
}

class Robustness : public ::testing::Test {
 protected:
  // One store for every run: what it learns does not matter here, and
  // building a new one for each cut would cost more than the cut.
  std::unique_ptr<store::RubyStore> store = std::make_unique<store::RubyStore>();
  void SetUp() override { store->endDictionary(); }
};

// Every file under the two fixture folders, in name order: the e-texts, the
// pages and dictionaries of the end-to-end tests and their expected outputs.
std::vector<std::filesystem::path> allFixtures() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {KANARO_CORPUS_DIR, KANARO_E2E_FIXTURES_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The cuts of every option set are shared among a few tests (cut ends
// counted modulo kCutShares), so that they run side by side.
constexpr int kCutShares = 3;
class FixtureCuts : public Robustness,
                    public ::testing::WithParamInterface<std::tuple<std::vector<std::string>, int>> {};

TEST_P(FixtureCuts, FixturesCutAtEveryOffset) {
  const auto fixtures = allFixtures();
  ASSERT_GE(fixtures.size(), 24u) << "both fixture folders are read";
  const auto& [options, share] = GetParam();
  const auto settings = testing::settingsFrom(options);
  for (const auto& name : fixtures) {
    const std::string fixture = readFixture(name.string());
    ASSERT_FALSE(fixture.empty()) << name;
    if (share == 0) convertPiece(fixture, settings, *store);
    // Each cut keeps the 300 bytes before it: enough for every construct
    // that a cut can end inside.
    for (std::size_t end = static_cast<std::size_t>(share); end <= fixture.size(); end += kCutShares) {
      const std::size_t start = end > 300 ? end - 300 : 0;
      convertPiece(std::string_view(fixture).substr(start, end - start), settings, *store);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, FixtureCuts,
                         ::testing::Combine(::testing::ValuesIn(kOptionSets), ::testing::Range(0, kCutShares)));

TEST_F(Robustness, HostileTexts) {
  const std::string patterns[] = {
      "\x81",
      "\xFD\xFE\xFF",
      "<",
      "<ruby",
      "<!R>",
      testing::sj("／＼"),
      testing::sj("ゝ"),
      "<!--",
      "-->",
      "<img ",
      "\r",
      "<ruby>",
      "<ruby><rt>",
      "<ruby>a<rt>",
      "</ruby>",
      "<rt>",
      "<rtc>",
      "<ruby>\x81<rt>",
      "<ruby><rt></ruby>",
      testing::sj("｜"),
      testing::sj("《"),
      testing::sj("《《"),
      testing::sj("》》"),
      testing::sj("漢《"),
      testing::sj("漢《か》》"),
      testing::sj("｜漢（"),
      "(",
      testing::sj("亜"),
  };
  for (const auto& options : kOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (const std::string& pattern : patterns) {
      std::string text;
      while (text.size() < 4096) text += pattern;
      for (std::size_t cut = 0; cut < 8; ++cut) convertPiece(text.substr(cut), settings, *store);
    }
  }
}

// HTML ruby elements of every form, and markup that is none, cut at every
// byte from either end.
TEST_F(Robustness, ElementFormsCutAtEveryOffset) {
  const std::string page = testing::sj(
      "前<ruby>漢字<rt>かんじ</rt></ruby>の<ruby><rb>晩御飯</rb><rp>(</rp><rt>ばんごはん</rt><rp>)</rp></ruby>"
      "<ruby>脆<rt>ぜい</rt>弱<rt>じゃく</rt></ruby>性<ruby>本須　麗乃<rp>（</rp><rt>もとすうらの</rt><rp>）</rp></"
      "ruby>"
      "<ruby><span class=\"under\">約</span><rt>やく</rt></ruby><ruby>漢字<rtc><rt>かんじ</rt></rtc></ruby>"
      "<ruby class=\"r\">\n<RB>青空</RB><Rt lang=ja >あお／＼</rT ></Ruby><ruby>東<rt>とう<rb>京<rt>きょう</RUBY>"
      "<ruby><img src=\"g.png\"><rt>がいじ</rt></ruby>々<ruby>本<rt>ママ</rt></ruby><ruby>式<rt>1<2</rt></ruby>"
      "<ruby>漢<rt>かん<ruby>字<rt>じ</rt></ruby></rt></ruby><ruby>無<rt></rt></ruby><ruby>無</ruby>"
      "<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>／＼<rubyx>a<!-- b > c 3<5 x<y");
  for (const auto& options : kOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (std::size_t cut = 0; cut <= page.size(); ++cut) {
      convertPiece(std::string_view(page).substr(0, cut), settings, *store);
      convertPiece(std::string_view(page).substr(cut), settings, *store);
    }
  }
}

// Loads `bytes` as a dictionary file into `store`.
void loadBytes(store::RubyStore& store, std::string_view bytes) {
  std::FILE* file = testing::scratchStream();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  store::loadDictionary(store, file);
  std::fclose(file);
}

// The list file that `store` gives.
std::string listOf(const store::RubyStore& store) {
  std::FILE* file = testing::scratchStream();
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  EXPECT_TRUE(store::writeListFile(store, file).complete);
  std::rewind(file);
  std::string list;
  for (int c; (c = std::fgetc(file)) != EOF;) list += static_cast<char>(c);
  std::fclose(file);
  return list;
}

// The pairs of a dictionary file without zero bytes, by the format's rules:
// a line ends at CR or LF; its reading is what follows its last space, its
// base what precedes the run of spaces that ends there; a line without a
// space gives no pair.
testing::Pairs pairsByFormat(std::string_view file) {
  testing::Pairs pairs;
  while (!file.empty()) {
    const std::size_t end = std::min(file.find_first_of("\r\n"), file.size());
    const std::string_view line = file.substr(0, end);
    file.remove_prefix(std::min(end + 1, file.size()));
    const std::size_t lastSpace = line.rfind(' ');
    if (lastSpace == std::string_view::npos) continue;
    const std::size_t baseEnd = line.find_last_not_of(' ', lastSpace);
    pairs.emplace_back(line.substr(0, baseEnd == std::string_view::npos ? 0 : baseEnd + 1), line.substr(lastSpace + 1));
  }
  return pairs;
}

TEST(DictionaryCuts, DictionaryFixturesCutAtEveryOffset) {
  const std::string page = readFixture(std::string(KANARO_E2E_FIXTURES_DIR) + "/annotated-novel.html");
  ASSERT_FALSE(page.empty());
  const auto annotate = testing::settingsFrom({"-D"});
  int dictionaries = 0;
  for (const auto& name : allFixtures()) {
    const std::string file = name.filename().string();
    if (!file.ends_with(".dic.txt") && !file.ends_with(".list.txt")) continue;
    ++dictionaries;
    const std::string fixture = readFixture(name.string());
    ASSERT_FALSE(fixture.empty()) << name;
    ASSERT_EQ(fixture.find('\0'), std::string::npos) << name;
    for (std::size_t end = 0; end <= fixture.size(); ++end) {
      const std::string_view cut = std::string_view(fixture).substr(0, end);
      auto store = std::make_unique<store::RubyStore>();
      loadBytes(*store, cut);
      const testing::Pairs pairs = testing::pairsOf(*store);
      ASSERT_EQ(testing::readable(pairs), testing::readable(pairsByFormat(cut))) << name << " cut at " << end;

      // The list file reads back as the same dictionary.
      auto again = std::make_unique<store::RubyStore>();
      loadBytes(*again, listOf(*store));
      EXPECT_EQ(testing::pairsOf(*again), pairs) << name << " cut at " << end;

      // A page annotated with it leaves the dictionary's pairs as they were.
      convertPiece(page, annotate, *store);
      EXPECT_EQ(testing::pairsOf(*store), pairs) << name << " cut at " << end;
    }
  }
  EXPECT_GE(dictionaries, 4) << "the dictionary and the three list files of the end-to-end tests";
}

// Texts made of one pattern, converted under options that reach automatic
// annotation, the iteration marks and the notation rules, with a
// dictionary whose bases and readings are made of the same hostile bytes.
TEST(HostileTextsWithADictionary, NeverTouchTheDictionary) {
  std::string leadBytes;
  for (int b = 0x81; b <= 0xFF; ++b) {
    if (b <= 0x9F || b >= 0xE0) leadBytes += static_cast<char>(b);
  }
  const std::string dictionary = testing::sj(
                                     "／＼／＼ くりかえし\r\n"
                                     "ゝゝ ゝ\r\n"
                                     "漢字 <!R>かん（じ\r\n"
                                     " からのもと\r\n"
                                     "よみなし \r\n"
                                     "<img src=\"a.png\"> がいじ\r\n"
                                     "漢<span>字 かんじ\r\n") +
                                 "\x81\x81\x81\x81 \x81\x81\r\n"
                                 "\xFD\xFE\xFF\xFD \xFF\xFF\r\n"
                                 "\x81 \x81\r\n"
                                 "\x9F\xFC\xE0 <ruby><rb>\r\n";
  const std::string patterns[] = {
      leadBytes,
      "\x81",
      "\x9F\xE0",
      "\xFD\xFE\xFF",
      "<",
      "<ruby",
      "<ruby><rb>",
      "<!R>",
      "<!R>\x81",
      testing::sj("<!R>漢字（"),
      testing::sj("（）"),
      testing::sj("／＼"),
      testing::sj("／″＼"),
      testing::sj("ゝ"),
      testing::sj("ゞ々"),
      "<img ",
      "<img src=\"a.png\">",
      "<span>",
      "</span>",
      testing::sj("漢<span>字"),
      testing::sj("［＃"),
      testing::sj("｜《"),
      "=====",
      testing::sj("漢字《か》"),
      testing::sj("｜漢《"),
      testing::sj("《《漢》》"),
  };
  const std::vector<std::vector<std::string>> optionSets = {
      {"-D"},
      {"-W"},
      {"-D", "-H0", "-A"},
      {"-D", "-H1", "-@", "-X0xFF", "-B0x81"},
      {"-W", "-3", "-M", "-O", "-K"},
      {"-D", "-2", "-1", "-M", "-J", "-Y", "-U"},
      {"-D", "-G", "-P\x81", "-(", "-C"},
      {"-D", "-V%s", "-S<", "-E>", "-T", "-Z1"},
      {"-W", "-G", "-P<", "-H-5", "-X80000000"},
      {"-)", "-D", "-H1", "-X81", "-("},
      {"-)", "-W", "-M", "-2"},
  };
  auto store = std::make_unique<store::RubyStore>();
  loadBytes(*store, dictionary);
  const testing::Pairs pairs = testing::pairsOf(*store);
  ASSERT_EQ(pairs.size(), 11u);
  for (const auto& options : optionSets) {
    const auto settings = testing::settingsFrom(options);
    for (const std::string& pattern : patterns) {
      std::string text;
      while (text.size() < 2048) text += pattern;
      for (std::size_t cut = 0; cut < 6; ++cut) {
        convertPiece(text.substr(cut), settings, *store);
        ASSERT_EQ(testing::pairsOf(*store), pairs) << testing::utf8(pattern) << " cut " << cut;
      }
    }
  }
}

// The same dictionary does reach such texts: hand-checked rows.
TEST(HostileTextsWithADictionary, AreAnnotatedFromIt) {
  auto store = std::make_unique<store::RubyStore>();
  loadBytes(*store, testing::sj("／＼／＼ くりかえし\r\n") + "\xFD\xFE\xFF\xFD \xFF\xFF\r\n\x81 \x81\r\n");
  const struct {
    std::vector<std::string> options;
    std::string text;
    std::string expected;
  } cases[] = {
      // The four-byte base, then a last character that only the one-byte
      // base could match, which is too short.
      {{"-D"}, "\xFD\xFE\xFF\xFD\xFE\xFF", "\xFF\xFF\xFE\xFF"},
      {{"-D", "-2", "-X81"}, testing::sj("／＼／＼／＼"), testing::sj("くりかえし／＼")},
      // Without -2 the iteration mark comes first.
      {{"-D", "-X81"}, testing::sj("あ／＼"), testing::sj("ああ")},
  };
  for (const auto& c : cases) {
    const auto settings = testing::settingsFrom(c.options);
    auto buffer = std::make_unique<std::uint8_t[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), buffer.get());
    text::StringSink sink;
    {
      text::Output out(sink);
      Converter cv(settings, *store, text::TextView(buffer.get(), c.text.size()), out);
      scanText(cv);
    }
    EXPECT_EQ(testing::utf8(sink.bytes), testing::utf8(c.expected)) << testing::utf8(c.text);
  }
}

TEST_F(Robustness, RandomBytes) {
  std::mt19937 random(20261218);
  // Bytes that matter to the rules, and some of anything.
  const std::string alphabet =
      std::string("<>!-Rrubyimg =/\r\n\x81\x82\x83\x5E\x5F\x58\x52\x54\x69\x6A\xFD\xFF") + testing::sj("漢字かな");
  for (const auto& options : kOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (int round = 0; round < 300; ++round) {
      std::string text(random() % 600, '\0');
      for (char& b : text) {
        b = (random() % 4 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
      }
      convertPiece(text, settings, *store);
    }
  }
}

// Random texts of rubies, both notations, with readings long enough to pass
// the pool's margin, among loose pieces of their markup, plain characters,
// marks and stray bytes.
std::string randomRubies(std::mt19937& random) {
  const std::string pieces[] = {
      "<!R>",
      testing::sj("（"),
      testing::sj("）"),
      "<ruby><rb>",
      testing::sj("</rb><rp>（</rp><rt>"),
      testing::sj("</rt><rp>）</rp></ruby>"),
      testing::sj("漢字"),
      testing::sj("東"),
      testing::sj("かな"),
      testing::sj("カナ"),
      testing::sj("「"),
      testing::sj("」"),
      testing::sj("ー"),
      testing::sj("／＼"),
      testing::sj("々"),
      testing::sj("ゝ"),
      testing::sj("・・"),
      "\x81",
      "\xFD",
      "<",
      "\r\n",
      "=====",
  };
  const std::string bases[] = {testing::sj("漢字"), testing::sj("東"), testing::sj("電視"), testing::sj("日々")};
  std::string text;
  const int count = static_cast<int>(random() % 40);
  for (int i = 0; i < count; ++i) {
    if (random() % 3 != 0) {
      text += pieces[random() % std::size(pieces)];
      continue;
    }
    // A whole ruby with a reading of up to 700 bytes.
    std::string reading;
    const int repeats = static_cast<int>(random() % 175);
    for (int r = 0; r < repeats; ++r) reading += testing::sj(random() % 2 ? "よみ" : "テレ");
    const std::string& base = bases[random() % std::size(bases)];
    text += random() % 2 ? "<!R>" + base + testing::sj("（") + reading + testing::sj("）")
                         : "<ruby><rb>" + base + testing::sj("</rb><rp>（</rp><rt>") + reading +
                               testing::sj("</rt><rp>）</rp></ruby>");
  }
  return text;
}

// Option sets for the rubies: learning, the katakana format that lengthens
// readings, both notations written back, the separator reset.
const std::vector<std::vector<std::string>> kRubyOptionSets = {
    {}, {"-V%s%s%s%s"}, {"-v%s"}, {"-W", "-V%s%s"}, {"-R", "-G"}, {"-N"}, {"-[", "-{", "-#", "-_"},
};

TEST(StoreLimits, RubiesAtTheEndOfThePool) {
  std::mt19937 random(13);
  const std::string filler(store::StringPool::kLimit, 'a');
  // Bytes left below the pool's limit after the dictionary's first line:
  // none, fewer than a ruby needs, about a margin, more than one.
  for (std::size_t room : {0u, 1u, 7u, 12u, 100u, 511u, 513u, 1000u}) {
    const std::string_view a = std::string_view(filler).substr(0, store::StringPool::kLimit - room - 3);
    auto store = std::make_unique<store::RubyStore>();
    loadBytes(*store, std::string(a) + " b\n" + testing::sj("漢字 かんじ\n"));
    const std::int32_t newest = room == 0 ? 0 : 1;
    ASSERT_EQ(store->newest(), newest) << room;
    for (const auto& options : kRubyOptionSets) {
      const auto settings = testing::settingsFrom(options);
      for (int round = 0; round < 12; ++round) {
        convertPiece(randomRubies(random), settings, *store);
        // Nothing learned near the end of the pool overwrote the dictionary.
        ASSERT_EQ(store->newest(), newest) << "room " << room;
        ASSERT_TRUE(store->base(0) == a) << "room " << room;
        ASSERT_EQ(store->reading(0), "b") << "room " << room;
        if (room == 0) continue;
        ASSERT_EQ(testing::utf8(std::string(store->base(1))), "漢字") << "room " << room;
        ASSERT_EQ(testing::utf8(std::string(store->reading(1))), "かんじ") << "room " << room;
        // The dictionary's second line reaches the limit when the room is
        // no more than its 12 bytes.
        if (room <= 12) { ASSERT_TRUE(store->overflowed()) << "room " << room; }
      }
    }
  }
}

TEST(StoreLimits, RubiesInAFullTable) {
  std::mt19937 random(14);
  std::string file;
  for (int i = 0; i <= store::RubyStore::kLastSlot; ++i) file += "w" + std::to_string(i) + " r\n";
  auto store = std::make_unique<store::RubyStore>();
  loadBytes(*store, file);
  ASSERT_EQ(store->newest(), store::RubyStore::kLastSlot);
  const std::string lastButOne(store->base(store::RubyStore::kLastSlot - 1));
  for (const auto& options : kRubyOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (int round = 0; round < 8; ++round) {
      convertPiece(randomRubies(random), settings, *store);
      // The separator reset leaves the dictionary, less its last slot when a
      // ruby took that slot; the entries below it keep their text.
      ASSERT_GE(store->newest(), store::RubyStore::kLastSlot - 1);
      ASSERT_EQ(store->base(0), "w0");
      ASSERT_EQ(store->base(store::RubyStore::kLastSlot - 1), lastButOne);
    }
  }
}

}  // namespace
}  // namespace kanaro::convert
