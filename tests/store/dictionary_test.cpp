/*
 * Checks how dictionary text becomes pairs in a RubyStore and how such a store is written out as a
 * list file. Byte strings are loaded into a fresh store, and the kept pairs, the dictionary mark
 * and the overflow flag are then read from it. The write side goes to a sink in memory, a sink
 * that runs short or a real stream. The last two tests join both halves by loading a written list
 * into a second store.
 */
#include "store/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "support/entries.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

namespace fs = std::filesystem;
using testing::loadDictionaryBytes;
using testing::Pairs;
using testing::sj;

Pairs load(const std::string& bytes) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, bytes);
  return testing::pairsOf(*store);
}

// Only makes up a name and creates nothing, which the missing-file test relies on. The random
// number keeps a file left by another run from being met.
fs::path scratchFile(const char* name) {
  return fs::temp_directory_path() / ("kanaro-dic-" + std::to_string(std::random_device{}()) + "-" + name);
}

// A line splits at its last run of spaces, and the whole run is dropped: a reading after two
// spaces has none in front, and a final space leaves the reading empty.
TEST(LoadDictionary, Lines) {
  // Built by count, since a string made from the literal "\0" would stop at that zero and be
  // empty.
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
      {"CR LF, LF and CR ends with blank lines",
       "a 1\r\n\r\nb 2\n\n\nc 3\r\rd 4\n\r",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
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
  // -1 means a dictionary was loaded and gave no pairs; a store that never loaded one has no value
  // here at all.
  EXPECT_EQ(store->dictionaryLast(), -1);

  store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, "abc\nx y\nzzz");
  EXPECT_EQ(store->dictionaryLast(), 0);
  // "x y" takes four bytes: x, a zero, y, a zero. Any byte kept from "abc" or "zzz" would raise
  // the position.
  EXPECT_EQ(store->pool().position(), 4u) << "skipped lines give their bytes back";
}

TEST(LoadDictionary, MissingFileOrFolderIsNotOpened) {
  auto store = std::make_unique<RubyStore>();
  EXPECT_FALSE(loadDictionary(*store, scratchFile("missing").string()));
  // On Linux fopen can open a folder for reading, so a null check on the stream alone would not
  // turn this away.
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
  // Stored, a line takes 1048576 + 1 + 1 + 1 = 1048579 bytes with its two zeros. Six end at
  // 6291474; a seventh would end at 7340053, past the pool's storage.
  const std::string line = std::string(1 << 20, 'x') + " r\n";
  std::string file;
  for (int i = 0; i < 8; ++i) file += line;
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, file);
  EXPECT_EQ(store->newest(), 5) << "six lines of a MiB fit in the pool";
  EXPECT_EQ(store->reading(5), "r");
  EXPECT_TRUE(store->overflowed());
}

// Takes the first `room` bytes and fails every write after them.
class ShortSink : public text::ByteSink {
 public:
  explicit ShortSink(std::size_t room) : room_(room) {}
  // A write that does not fit still stores its first part before it fails, as a disk that fills up
  // may do.
  bool write(const std::uint8_t* data, std::size_t length) override {
    const std::size_t taken = std::min(length, room_);
    bytes.append(reinterpret_cast<const char*>(data), taken);
    room_ -= taken;
    return taken == length;
  }
  std::string bytes;

 private:
  std::size_t room_;
};

TEST(WriteListFile, WritesEveryPairAndTheOverflowLine) {
  auto store = std::make_unique<RubyStore>();
  text::StringSink empty;
  auto result = writeListFile(*store, empty);
  EXPECT_TRUE(result.complete);
  EXPECT_FALSE(result.overflowReported);
  EXPECT_EQ(empty.bytes, "") << "an empty table gives an empty file";

  loadDictionaryBytes(*store, sj("漢字 かんじ\n本  ほん"));
  text::StringSink pairs;
  result = writeListFile(*store, pairs);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(pairs.bytes, sj("漢字 かんじ\r\n本 ほん\r\n"));

  // Moving the position to the limit makes the store count as overflowed without filling it; the
  // two pairs stay as they were.
  store->pool().setPosition(StringPool::kLimit);
  text::StringSink overflow;
  result = writeListFile(*store, overflow);
  EXPECT_TRUE(result.overflowReported);
  EXPECT_EQ(overflow.bytes, sj("漢字 かんじ\r\n本 ほん\r\n※ルビが多すぎたため、 最後まで出力できませんでした\n"));
}

TEST(WriteListFile, WritesToAnOpenStreamAndLeavesItOpen) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, sj("漢字 かんじ\n本 ほん"));
  std::FILE* file = testing::scratchStream();
  ASSERT_NE(file, nullptr);
  const auto result = writeListFile(*store, file);
  EXPECT_TRUE(result.complete);
  EXPECT_FALSE(result.overflowReported);
  // The stream is still open: more can be written after the list.
  EXPECT_GE(std::fputs("end", file), 0);
  // C requires a reposition or flush between writing to a stream and reading from it; this also
  // goes back to the first byte.
  std::rewind(file);
  std::string written;
  // The int keeps EOF apart from a byte 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) written += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ(written, sj("漢字 かんじ\r\n本 ほん\r\nend"));
}

TEST(WriteListFile, WriteErrorIsNotComplete) {
  auto store = std::make_unique<RubyStore>();
  std::string dictionary;
  // The list comes to 188890 bytes: 100000 for the w, space, r, CR and LF of each line and 88890
  // for the digits. Even the largest room below is therefore too small, and it fails after much
  // has been taken.
  for (int i = 0; i < 20000; ++i) dictionary += "w" + std::to_string(i) + " r\n";
  loadDictionaryBytes(*store, dictionary);
  for (std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{1} << 16, std::size_t{100000}}) {
    ShortSink sink(room);
    EXPECT_FALSE(writeListFile(*store, sink).complete) << room << " bytes of room";
  }
#if !defined(_WIN32)
  // This device opens normally but refuses the bytes once stdio passes them on. Systems without it
  // skip the check.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    EXPECT_FALSE(writeListFile(*store, full).complete) << "the full device";
    std::fclose(full);
  }
#endif
}

TEST(WriteListFile, IsReadBackAsTheSameDictionary) {
  auto store = std::make_unique<RubyStore>();
  loadDictionaryBytes(*store, sj("漢字 かんじ\r\n日本  にほん\r\n一 二 三 さん\n"));
  text::StringSink list;
  ASSERT_TRUE(writeListFile(*store, list).complete);
  auto again = std::make_unique<RubyStore>();
  loadDictionaryBytes(*again, list.bytes);
  EXPECT_EQ(testing::pairsOf(*again), testing::pairsOf(*store));
}

// A list line has no way to mark a space inside a reading: "漢字 か ん" splits at its last space, so
// part of the reading moves to the base. Such a pair has to be learned here, as a loaded line
// never gives a reading with a space.
TEST(WriteListFile, ReadingWithASpaceSplitsWhenReadBack) {
  auto store = std::make_unique<RubyStore>();
  testing::learn(*store, sj("漢字"), sj("か ん"));
  text::StringSink list;
  ASSERT_TRUE(writeListFile(*store, list).complete);
  auto again = std::make_unique<RubyStore>();
  loadDictionaryBytes(*again, list.bytes);
  EXPECT_EQ(testing::pairsOf(*again), (Pairs{{sj("漢字 か"), sj("ん")}}));
}

}  // namespace
}  // namespace kanaro::store
