#include "store/dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "support/entries.h"
#include "support/sjis.h"
#include "support/scratch_stream.h"

namespace kanaro::store {
namespace {

namespace fs = std::filesystem;
using testing::Pairs;
using testing::sj;
using testing::loadDictionaryBytes;

Pairs load(const std::string& bytes) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, bytes);
  return testing::pairsOf(*store);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratchFile(const char* name) {
  return fs::temp_directory_path() / ("kanaro-dic-" + std::to_string(std::random_device{}()) + "-" + name);
}

TEST(LoadDictionary, Lines) {
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::string file;
    Pairs expected;
  } cases[] = {
      {"one pair", sj("漢字 かんじ"), {{sj("漢字"), sj("かんじ")}}},
      {"base with a space, reading after two", sj("漢 字  かんじ"), {{sj("漢 字"), sj("かんじ")}}},
      {"final space gives an empty reading", sj("漢字 かんじ "), {{sj("漢字 かんじ"), ""}}},
      {"spaces only", "   ", {{"", ""}}},
      {"leading space only", sj(" かんじ"), {{"", sj("かんじ")}}},
      {"full-width space is a character", sj("漢　字 かん"), {{sj("漢　字"), sj("かん")}}},
      {"empty file", "", {}},
      {"zero first byte", nul + "a b", {}},
      {"CR LF, LF and CR ends with blank lines", "a 1\r\n\r\nb 2\n\n\nc 3\r\rd 4\n\r", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
      {"no final line break", "a 1\nb 2", {{"a", "1"}, {"b", "2"}}},
      {"leading blank lines", "\r\n\na 1", {{"a", "1"}}},
      {"zero after CR LF is stored", "a 1\r\n" + nul + "x y", {{"a", "1"}, {"", "y"}}},
      {"zero after LF ends the file", "a 1\n" + nul + "x y", {{"a", "1"}}},
      {"zero inside the base", "a" + nul + "b c", {{"a", "c"}}},
      {"zero inside the reading", "a b" + nul + "c", {{"a", "b"}}},
      {"line without a space is skipped", "abc\nx y\ndef", {{"x", "y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.file), c.expected) << c.name;
}

TEST(LoadDictionary, MarksItsEnd) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, "");
  EXPECT_EQ(store->dictionaryLast(), -1);

  store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, "abc\nx y\nzzz");
  EXPECT_EQ(store->dictionaryLast(), 0);
  EXPECT_EQ(store->pool().position(), 4u) << "skipped lines give their bytes back";
}

TEST(LoadDictionary, MissingFileOrFolderIsNotOpened) {
  auto store = std::make_unique<RubyStore>();
  EXPECT_FALSE(loadDictionary(*store, scratchFile("missing").string()));
  EXPECT_FALSE(loadDictionary(*store, fs::temp_directory_path().string()));
  EXPECT_FALSE(store->dictionaryLast().has_value());
}

TEST(LoadDictionary, LinesBeyondTheTableReplaceItsLastSlot) {
  std::string file;
  for (int i = 0; i < 100003; ++i) file += std::to_string(i) + " r\n";
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, file);
  EXPECT_EQ(store->newest(), RubyStore::kLastSlot);
  EXPECT_EQ(store->base(RubyStore::kLastSlot), "100002");
  EXPECT_EQ(store->base(RubyStore::kLastSlot - 1), "99999");
  EXPECT_TRUE(store->overflowed());
}

TEST(LoadDictionary, LinesThatFillThePoolAreNotKept) {
  const std::string line = std::string(1 << 20, 'x') + " r\n";
  std::string file;
  for (int i = 0; i < 8; ++i) file += line;
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, file);
  EXPECT_EQ(store->newest(), 5) << "six lines of a MiB fit in the pool";
  EXPECT_EQ(store->reading(5), "r");
  EXPECT_TRUE(store->overflowed());
}

TEST(WriteListFile, WritesEveryPairAndTheOverflowLine) {
  const auto path = scratchFile("list.txt");
  auto store = std::make_unique<RubyStore>();
  auto result = writeListFile(*store, path.string());
  EXPECT_TRUE(result.opened && result.complete);
  EXPECT_FALSE(result.overflowReported);
  EXPECT_EQ(readFile(path), "") << "an empty table gives an empty file";

  loadDictionaryBytes(*store, sj("漢字 かんじ\n本  ほん"));
  result = writeListFile(*store, path.string());
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(readFile(path), sj("漢字 かんじ\r\n本 ほん\r\n"));

  store->pool().setPosition(StringPool::kLimit);
  result = writeListFile(*store, path.string());
  EXPECT_TRUE(result.overflowReported);
  EXPECT_EQ(readFile(path), sj("漢字 かんじ\r\n本 ほん\r\n※ルビが多すぎたため、 最後まで出力できませんでした\n"));
  fs::remove(path);
}

TEST(WriteListFile, WritesToAnOpenStreamAndLeavesItOpen) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, sj("漢字 かんじ\n本 ほん"));
  std::FILE* file = testing::scratchStream();
  ASSERT_NE(file, nullptr);
  const auto result = writeListFile(*store, file);
  EXPECT_TRUE(result.opened && result.complete);
  EXPECT_FALSE(result.overflowReported);
  // The stream is still open: more can be written after the list.
  EXPECT_GE(std::fputs("end", file), 0);
  std::rewind(file);
  std::string written;
  for (int c; (c = std::fgetc(file)) != EOF;) written += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ(written, sj("漢字 かんじ\r\n本 ほん\r\nend"));
}

TEST(WriteListFile, FolderOrMissingFolderIsNotOpened) {
  auto store = std::make_unique<RubyStore>();
  EXPECT_FALSE(writeListFile(*store, fs::temp_directory_path().string()).opened);
  EXPECT_FALSE(writeListFile(*store, (scratchFile("none") / "list.txt").string()).opened);
}

TEST(WriteListFile, WriteErrorIsNotComplete) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, "a b");
  const auto result = writeListFile(*store, "/dev/full");
  EXPECT_TRUE(result.opened);
  EXPECT_FALSE(result.complete);
}

TEST(WriteListFile, IsReadBackAsTheSameDictionary) {
  const auto path = scratchFile("round.txt");
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, sj("漢字 かんじ\r\n日本  にほん\r\n一 二 三 さん\n"));
  ASSERT_TRUE(writeListFile(*store, path.string()).complete);
  auto again = std::make_unique<RubyStore>();
  ASSERT_TRUE(loadDictionary(*again, path.string()));
  EXPECT_EQ(testing::pairsOf(*again), testing::pairsOf(*store));
  fs::remove(path);
}

TEST(WriteListFile, ReadingWithASpaceSplitsWhenReadBack) {
  const auto path = scratchFile("space.txt");
  auto store = std::make_unique<RubyStore>();
  testing::learn(*store, sj("漢字"), sj("か ん"));
  ASSERT_TRUE(writeListFile(*store, path.string()).complete);
  auto again = std::make_unique<RubyStore>();
  ASSERT_TRUE(loadDictionary(*again, path.string()));
  EXPECT_EQ(testing::pairsOf(*again), (Pairs{{sj("漢字 か"), sj("ん")}}));
  fs::remove(path);
}

}  // namespace
}  // namespace kanaro::store
