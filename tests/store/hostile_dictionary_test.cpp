// Dictionary files at the store's limits: no lines at all, more lines than
// the table holds, lines that fill the pool. Every pair that is kept keeps
// its own text, nothing is stored outside the pool (the sanitizer build
// checks that), and the list file reports what did not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "store/dictionary.h"
#include "support/entries.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

using testing::Pairs;
using testing::sj;

void loadBytes(RubyStore& store, const std::string& bytes) {
  std::FILE* file = testing::scratchStream();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  loadDictionary(store, file);
  std::fclose(file);
}

// The list file that `store` gives.
std::string listOf(const RubyStore& store) {
  std::FILE* file = testing::scratchStream();
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  EXPECT_TRUE(writeListFile(store, file).complete);
  std::rewind(file);
  std::string list;
  for (int c; (c = std::fgetc(file)) != EOF;) list += static_cast<char>(c);
  std::fclose(file);
  return list;
}

const std::string kOverflowReport = std::string(kOverflowLine) + "\n";

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(HostileDictionary, WithoutLinesGivesNothing) {
  std::mt19937 random(6);
  std::string lineEnds(100000, '\r');
  for (char& b : lineEnds) b = random() % 2 ? '\r' : '\n';
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty file", ""}, {"one CR", "\r"},  {"one LF", "\n"},
      {"CR LF", "\r\n"},  {"LF CR", "\n\r"}, {"100000 bytes of CR and LF", lineEnds},
  };
  for (const auto& c : cases) {
    auto store = std::make_unique<RubyStore>();
    loadBytes(*store, c.file);
    EXPECT_EQ(store->newest(), -1) << c.name;
    EXPECT_EQ(store->dictionaryLast(), -1) << c.name;
    EXPECT_EQ(store->pool().position(), 0u) << c.name;
    EXPECT_FALSE(store->overflowed()) << c.name;
    EXPECT_EQ(listOf(*store), "") << c.name;
    // The separator reset after such a dictionary empties the table again.
    testing::learn(*store, sj("漢字"), sj("かんじ"));
    store->forgetLearned();
    EXPECT_EQ(store->newest(), -1) << c.name;
    EXPECT_EQ(store->pool().position(), 0u) << c.name;
  }
}

TEST(HostileDictionary, MoreLinesThanTheTableHolds) {
  const struct {
    int lines;
    const char* lastBase;  // what the table's last slot holds
  } cases[] = {
      // Exactly full: nothing is lost, but the table can take no more.
      {100001, "w100000"},
      // The newest of the lines beyond the table survives in its last slot.
      {100002, "w100001"},
      {100100, "w100099"},
  };
  for (const auto& c : cases) {
    std::string file;
    for (int i = 0; i < c.lines; ++i) file += "w" + std::to_string(i) + " r" + std::to_string(i) + "\r\n";
    auto store = std::make_unique<RubyStore>();
    loadBytes(*store, file);
    ASSERT_EQ(store->newest(), RubyStore::kLastSlot) << c.lines;
    EXPECT_EQ(store->dictionaryLast(), RubyStore::kLastSlot) << c.lines;
    EXPECT_TRUE(store->overflowed()) << c.lines;
    EXPECT_EQ(store->base(RubyStore::kLastSlot), c.lastBase) << c.lines;
    EXPECT_EQ(store->reading(RubyStore::kLastSlot), "r" + std::string(c.lastBase + 1)) << c.lines;

    // Every other line keeps its text, in order; the list ends with the report.
    const std::string list = listOf(*store);
    std::string expected;
    for (int i = 0; i < RubyStore::kLastSlot; ++i)
      expected += "w" + std::to_string(i) + " r" + std::to_string(i) + "\r\n";
    expected += std::string(c.lastBase) + " r" + (c.lastBase + 1) + "\r\n" + kOverflowReport;
    EXPECT_TRUE(list == expected) << c.lines << " lines: the list file differs";
  }
}

// Five lines placed around the pool's limit; a stored line takes its bytes
// and a zero byte.
TEST(HostileDictionary, LinesThatFillThePool) {
  const std::size_t limit = StringPool::kLimit;
  const std::size_t storage = StringPool::kStorage;
  // a: fills the pool up to 10 bytes before the limit.
  const std::string a = std::string(limit - 10 - 3, 'a') + " r";
  // b: begins below the limit and is kept.
  const std::string b = "b r";
  // c: begins below the limit but is longer than the margin: its last
  // bytes would pass the end of the storage, so it is not kept.
  const std::string c = std::string(600, 'c') + " r";
  // d: begins where c began and runs into the margin, within the storage.
  const std::string d = std::string(500, 'd') + " r";
  // e: begins beyond the limit and is not kept.
  const std::string e = "e r";
  ASSERT_LT(limit - 6 + c.size() + 1, storage + 100) << "c is meant to pass the storage's end";
  ASSERT_GT(limit - 6 + c.size() + 1, storage);
  ASSERT_LE(limit - 6 + d.size() + 1, storage);

  auto store = std::make_unique<RubyStore>();
  loadBytes(*store, a + "\n" + b + "\n" + c + "\n" + d + "\n" + e + "\n");
  const Pairs expected = {{std::string(limit - 13, 'a'), "r"}, {"b", "r"}, {std::string(500, 'd'), "r"}};
  EXPECT_TRUE(testing::pairsOf(*store) == expected) << "kept: a, b and d, each with its own text";
  EXPECT_EQ(store->dictionaryLast(), 2);
  EXPECT_GE(store->pool().position(), limit);
  EXPECT_TRUE(store->overflowed());

  const std::string list = listOf(*store);
  EXPECT_TRUE(endsWith(list, std::string(500, 'd') + " r\r\n" + kOverflowReport));
  EXPECT_EQ(list.size(), a.size() + 2 + b.size() + 2 + d.size() + 2 + kOverflowReport.size());

  // Rubies learned after such a dictionary serve their ruby but are not
  // kept; the separator reset keeps the dictionary's pairs.
  testing::learn(*store, sj("漢字"), sj("かんじ"));
  EXPECT_EQ(store->newest(), 2);
  store->forgetLearned();
  EXPECT_TRUE(testing::pairsOf(*store) == expected);
}

TEST(HostileDictionary, LineLongerThanThePool) {
  // The long line loses its last bytes and is not kept; the pool's position
  // goes back to where it began, so the short line after it is stored there.
  auto store = std::make_unique<RubyStore>();
  loadBytes(*store, std::string(StringPool::kStorage + 1000, 'x') + " y\r\n" + sj("漢字 かんじ"));
  EXPECT_EQ(testing::readable(testing::pairsOf(*store)), testing::readable(testing::pairs({{"漢字", "かんじ"}})));
  EXPECT_TRUE(store->overflowed()) << "a dropped byte is reported";
  EXPECT_EQ(listOf(*store), sj("漢字 かんじ\r\n") + kOverflowReport);
}

TEST(HostileDictionary, ManyLinesThatFillThePool) {
  // Lines of 64 KiB each: the pool's storage holds 107 of them whole. The
  // 108th begins below the limit but would pass the storage's end, so it is
  // not kept, and each later line begins where it began and fares alike.
  const std::string body(65533, 'x');
  std::string file;
  for (int i = 0; i < 120; ++i) file += body + " " + static_cast<char>('A' + i % 26) + "\n";
  auto store = std::make_unique<RubyStore>();
  loadBytes(*store, file);
  const int kept = static_cast<int>(StringPool::kStorage / 65536);
  ASSERT_EQ(kept, 107);
  ASSERT_EQ(store->newest(), kept - 1);
  for (int i = 0; i < kept; ++i) {
    ASSERT_EQ(store->base(i), body) << i;
    ASSERT_EQ(store->reading(i), std::string(1, static_cast<char>('A' + i % 26))) << i;
  }
  EXPECT_TRUE(store->overflowed());
  EXPECT_TRUE(endsWith(listOf(*store), kOverflowReport));
}

}  // namespace
}  // namespace kanaro::store
