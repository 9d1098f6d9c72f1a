#include "text/tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/sjis.h"
#include "text/sjis.h"

namespace kanaro::text {
namespace {

using testing::sj;
using testing::utf8;

std::string_view bytesOf(CharTable table) { return {reinterpret_cast<const char*>(table.data()), table.size()}; }

// Entry i (counted from 0) as its two bytes.
std::string entryAt(CharTable table, std::size_t i) { return std::string(bytesOf(table).substr(2 * i, 2)); }

std::optional<std::size_t> lookupChar(CharTable table, std::string_view utf8Char) {
  const std::string c = sj(utf8Char);
  return lookup(table, static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]));
}

// The partner in `to` of the first entry of `from` that holds the character,
// in UTF-8; empty when `from` does not hold it.
std::string partner(CharTable from, CharTable to, std::string_view utf8Char) {
  const auto index = lookupChar(from, utf8Char);
  return index ? utf8(entryAt(to, *index)) : std::string();
}

// Each table, the number of entries it holds, and the data file it is made
// from: the column that holds it (counted from 0) and the file's columns.
const struct {
  const char* name;
  const CharTable& table;
  std::size_t entries;
  const char* file;
  std::size_t column;
  std::size_t columns;
} kTables[] = {
    {"unvoicedKana", unvoicedKana, 40, "unvoiced-voiced-kana.tsv", 0, 2},
    {"voicedKana", voicedKana, 40, "unvoiced-voiced-kana.tsv", 1, 2},
    {"smallKana", smallKana, 19, "small-kana.txt", 0, 1},
    {"katakanaTable", katakanaTable, 83, "katakana-hiragana.tsv", 0, 2},
    {"hiraganaTable", hiraganaTable, 83, "katakana-hiragana.tsv", 1, 2},
    {"oldForms", oldForms, 378, "old-new-forms.tsv", 0, 2},
    {"newForms", newForms, 378, "old-new-forms.tsv", 1, 2},
};

// One column of a data file, in code page 932: every line but the blank ones
// and comments (#) holds `columns` characters separated by tabs.
std::vector<std::string> readColumn(const char* file, std::size_t column, std::size_t columns) {
  const std::string path = std::string(KANARO_TABLES_DIR) + "/" + file;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (std::string_view rest = line;;) {
      const std::size_t tab = rest.find('\t');
      fields.push_back(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    if (fields.size() != columns) throw std::runtime_error(path + ":" + std::to_string(number) + ": " + line);
    entries.push_back(sj(fields[column]));
  }
  return entries;
}

TEST(Tables, HoldTheEntriesOfTheirDataFilesInOrder) {
  for (const auto& t : kTables) {
    const std::vector<std::string> entries = readColumn(t.file, t.column, t.columns);
    ASSERT_EQ(t.table.size(), 2 * entries.size()) << t.name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entryAt(t.table, i), entries[i]) << t.name << " entry " << i + 1 << ": " << utf8(entries[i]);
    }
  }
}

TEST(Tables, HoldTwoBytesPerEntry) {
  for (const auto& t : kTables) {
    ASSERT_EQ(t.table.size(), 2 * t.entries) << t.name;
    for (std::size_t i = 0; i < t.entries; ++i) {
      EXPECT_TRUE(isLeadByte(t.table[2 * i])) << t.name << " entry " << i + 1;
    }
  }
}

// The code after a character's code within its row; 0x7F is no trail byte.
std::string nextCode(std::string code) {
  std::uint8_t trail = static_cast<std::uint8_t>(code[1]) + 1;
  if (trail == 0x7F) ++trail;
  code[1] = static_cast<char>(trail);
  return code;
}

TEST(Tables, KatakanaRunFromSmallAToNInCodeOrder) {
  std::string expected = sj("ァ");
  for (std::size_t i = 0; i < katakanaTable.size() / 2; ++i) {
    EXPECT_EQ(entryAt(katakanaTable, i), expected) << "entry " << i + 1;
    expected = nextCode(expected);
  }
  EXPECT_EQ(expected, sj("ヴ"));
}

TEST(Tables, HiraganaRunInCodeOrderExceptTheTwoHistoricalKana) {
  std::string code = sj("ぁ");
  for (std::size_t i = 0; i < hiraganaTable.size() / 2; ++i) {
    std::string expected = code;
    // Entries 80 and 81, the partners of ヰ and ヱ, in place of ゐ and ゑ.
    if (i == 79) expected = sj("い");
    if (i == 80) expected = sj("え");
    EXPECT_EQ(entryAt(hiraganaTable, i), expected) << "entry " << i + 1;
    code = nextCode(code);
  }
  EXPECT_EQ(utf8(entryAt(hiraganaTable, 82)), "ん");
}

TEST(Tables, PairsOfPartners) {
  const struct {
    CharTable from;
    CharTable to;
    const char* character;
    const char* expected;
  } kCases[] = {
      // Each table's first and last entries.
      {unvoicedKana, voicedKana, "か", "が"},
      {unvoicedKana, voicedKana, "ホ", "ボ"},
      {voicedKana, unvoicedKana, "ボ", "ホ"},
      {katakanaTable, hiraganaTable, "ァ", "ぁ"},
      {katakanaTable, hiraganaTable, "ン", "ん"},
      {oldForms, newForms, "ゐ", "い"},
      {oldForms, newForms, "遙", "遥"},
      // ヰ and ヱ find い and え; the way back finds the earlier い and え.
      {katakanaTable, hiraganaTable, "ヰ", "い"},
      {katakanaTable, hiraganaTable, "ヱ", "え"},
      {hiraganaTable, katakanaTable, "い", "イ"},
      {hiraganaTable, katakanaTable, "え", "エ"},
      // 對 and 巖 stand twice: the first entry wins.
      {oldForms, newForms, "對", "対"},
      {oldForms, newForms, "巖", "巌"},
      // 女 is its own new form.
      {oldForms, newForms, "女", "女"},
      // Two old forms that share one new form.
      {oldForms, newForms, "冩", "写"},
      {oldForms, newForms, "寫", "写"},
      {oldForms, newForms, "辨", "弁"},
      {oldForms, newForms, "辯", "弁"},
      {oldForms, newForms, "疊", "畳"},
      {oldForms, newForms, "疉", "畳"},
      {oldForms, newForms, "貳", "弐"},
      {oldForms, newForms, "貮", "弐"},
      // New forms that are old forms of other pairs.
      {oldForms, newForms, "壼", "壺"},
      {oldForms, newForms, "壺", "壷"},
      {oldForms, newForms, "鬮", "籤"},
      {oldForms, newForms, "籤", "籖"},
      // Characters the tables do not hold.
      {oldForms, newForms, "漢", ""},
      {oldForms, newForms, "い", ""},
      {katakanaTable, hiraganaTable, "ヴ", ""},
      {katakanaTable, hiraganaTable, "ヵ", ""},
      {katakanaTable, hiraganaTable, "ヶ", ""},
      {hiraganaTable, katakanaTable, "ゐ", ""},
      {hiraganaTable, katakanaTable, "ゑ", ""},
      {unvoicedKana, voicedKana, "ぱ", ""},
  };
  for (const auto& c : kCases) { EXPECT_EQ(partner(c.from, c.to, c.character), c.expected) << c.character; }
}

TEST(Tables, DuplicatedOldFormsStandSideBySide) {
  const struct {
    const char* old;
    std::size_t first;  // counted from 1
    const char* firstNew;
    const char* secondNew;
  } kCases[] = {
      {"對", 93, "対", "封"},
      {"巖", 99, "巌", "厳"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(lookupChar(oldForms, c.old), c.first - 1) << c.old;
    EXPECT_EQ(utf8(entryAt(oldForms, c.first)), c.old) << c.old;
    EXPECT_EQ(utf8(entryAt(newForms, c.first - 1)), c.firstNew) << c.old;
    EXPECT_EQ(utf8(entryAt(newForms, c.first)), c.secondNew) << c.old;
  }
}

TEST(Lookup, FindsTheFirstMatchingEntry) {
  const struct {
    CharTable table;
    const char* character;
    std::optional<std::size_t> expected;  // counted from 0
  } kCases[] = {
      {hiraganaTable, "ぁ", 0},
      {hiraganaTable, "い", 3},
      {hiraganaTable, "え", 7},
      {hiraganaTable, "ん", 82},
      {oldForms, "對", 92},
      {oldForms, "巖", 98},
      {oldForms, "遙", 377},
      {smallKana, "）", 0},
      {smallKana, "っ", std::nullopt},
      {katakanaTable, "ヴ", std::nullopt},
  };
  for (const auto& c : kCases) { EXPECT_EQ(lookupChar(c.table, c.character), c.expected) << c.character; }
}

TEST(Lookup, ComparesWholeEntriesOnly) {
  // The trail byte of か followed by the lead byte of き spans two entries.
  const std::string ka = sj("か");
  const std::string ki = sj("き");
  EXPECT_EQ(lookup(unvoicedKana, static_cast<std::uint8_t>(ka[1]), static_cast<std::uint8_t>(ki[0])), std::nullopt);
  // A lead byte at the end of a text pairs with the zero byte after it.
  EXPECT_EQ(lookup(unvoicedKana, static_cast<std::uint8_t>(ka[0]), 0), std::nullopt);
  EXPECT_EQ(lookup(CharTable{}, static_cast<std::uint8_t>(ka[0]), static_cast<std::uint8_t>(ka[1])), std::nullopt);
}

// The quick refusal of characters a table does not hold never changes an
// answer: every two-byte value gives what a plain search of the entries
// gives, in each table and in tables of our own.
TEST(Lookup, AgreesWithASearchOfTheEntriesForEveryCharacter) {
  static constexpr std::uint8_t kOwn[] = {0x82, 0xA0, 0x41, 0x42, 0x82, 0xA0};
  // Parts of a table are tables of their own too.
  const CharTable tables[] = {unvoicedKana, voicedKana, smallKana,       katakanaTable,      hiraganaTable,
                              oldForms,     newForms,   CharTable{kOwn}, oldForms.first(20), hiraganaTable.subspan(2)};
  for (const CharTable table : tables) {
    for (int b1 = 0; b1 < 256; ++b1) {
      for (int b2 = 0; b2 < 256; ++b2) {
        std::optional<std::size_t> expected;
        for (std::size_t i = 0; i + 1 < table.size() && !expected; i += 2) {
          if (table[i] == b1 && table[i + 1] == b2) expected = i / 2;
        }
        ASSERT_EQ(lookup(table, static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2)), expected)
            << std::hex << b1 << " " << b2 << " in a table of " << std::dec << table.size() / 2;
      }
    }
  }
}

// The old forms' directory, read where newForm is called, gives what
// lookup gives in oldForms for every two-byte value.
TEST(Lookup, OldFormsDirectoryAgreesWithLookup) {
  for (int b1 = 0; b1 < 256; ++b1) {
    for (int b2 = 0; b2 < 256; ++b2) {
      const auto lead = static_cast<std::uint8_t>(b1);
      const auto trail = static_cast<std::uint8_t>(b2);
      ASSERT_EQ(lookupIn(oldFormsDirectory, lead, trail), lookup(oldForms, lead, trail)) << std::hex << b1 << " " << b2;
    }
  }
}

}  // namespace
}  // namespace kanaro::text
