// The quick dictionary load against the byte-by-byte one: both must leave
// the same table, pool and marks on generated files, on files at the
// store's limits and on the fixtures' dictionaries and list files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "store/dictionary.h"
#include "support/entries.h"
#include "support/scratch_stream.h"
#include "support/sjis.h"

namespace kanaro::store {
namespace {

namespace fs = std::filesystem;
using testing::sj;

// What a load leaves in the store, down to the pool's bytes.
struct Loaded {
  std::int32_t newest;
  std::optional<std::int32_t> dictionaryLast;
  std::size_t position;
  bool overflowed;
  testing::Pairs pairs;
  std::string pool;
  bool operator==(const Loaded&) const = default;
};

Loaded loaded(const RubyStore& store) {
  const std::size_t stored = std::min(store.pool().position(), StringPool::kStorage);
  std::string pool(stored, '\0');
  for (std::size_t i = 0; i < stored; ++i) pool[i] = static_cast<char>(store.pool().byteAt(i));
  return {store.newest(),     store.dictionaryLast(),  store.pool().position(),
          store.overflowed(), testing::pairsOf(store), std::move(pool)};
}

// The file read from a stream, whose lines are stored in place where they
// were read into the pool.
std::unique_ptr<RubyStore> loadedFromStream(const std::string& file) {
  auto store = std::make_unique<RubyStore>();
  std::FILE* stream = testing::scratchStream();
  EXPECT_NE(stream, nullptr);
  if (!stream) return store;
  EXPECT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
  std::rewind(stream);
  loadDictionary(*store, stream, nullptr);
  std::fclose(stream);
  return store;
}

void expectSameLoad(const std::string& file, const std::string& name) {
  auto reference = std::make_unique<RubyStore>();
  loadDictionaryByteByByte(*reference, file);
  const Loaded b = loaded(*reference);
  auto quick = std::make_unique<RubyStore>();
  loadDictionaryText(*quick, file);
  const Loaded a = loaded(*quick);
  EXPECT_TRUE(a == b) << name << ": newest " << a.newest << " vs " << b.newest << ", pool " << a.position << " vs "
                      << b.position;
  const Loaded inPlace = loaded(*loadedFromStream(file));
  EXPECT_TRUE(inPlace == b) << name << " from a stream: newest " << inPlace.newest << " vs " << b.newest << ", pool "
                            << inPlace.position << " vs " << b.position;
}

TEST(QuickDictionaryLoad, MatchesTheByteByByteLoadOnGeneratedFiles) {
  // Pieces that lines are made of: text, runs of spaces, every kind of
  // line end and the zero byte, which ends a file only at some places.
  const std::string nul(1, '\0');
  const std::string pieces[] = {sj("漢字"), sj("かんじ"), "a", " ", "  ", "\r", "\n", "\r\n", "\n\r", nul, sj("　")};
  std::mt19937 random(15);
  for (int round = 0; round < 2000; ++round) {
    std::string file;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) file += pieces[random() % std::size(pieces)];
    expectSameLoad(file, "generated file " + std::to_string(round));
  }
}

TEST(QuickDictionaryLoad, MatchesTheByteByByteLoadAtTheStoresLimits) {
  std::string manyLines;
  for (int i = 0; i < 100100; ++i) manyLines += "w" + std::to_string(i) + " r" + std::to_string(i) + "\r\n";
  std::string fillingLines;
  const std::string body(65533, 'x');
  for (int i = 0; i < 120; ++i) fillingLines += body + " " + static_cast<char>('A' + i % 26) + "\n";
  const std::size_t limit = StringPool::kLimit;
  const std::string aroundTheLimit =
      std::string(limit - 13, 'a') + " r\nb r\n" + std::string(600, 'c') + " r\n" + std::string(500, 'd') + " r\ne r\n";
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"more lines than the table holds", manyLines},
      {"exactly a full table", manyLines.substr(0, manyLines.find("w100001 "))},
      {"long lines that fill the pool", fillingLines},
      {"lines around the pool's limit", aroundTheLimit},
      {"a line longer than the pool", std::string(StringPool::kStorage + 1000, 'x') + " y\r\n" + sj("漢字 かんじ")},
      {"a line that ends at the storage's end", std::string(StringPool::kStorage - 3, 'x') + " y\nz w"},
      {"a file that fills the storage but its last byte", std::string(StringPool::kStorage - 4, 'x') + " y"},
      {"a file that fills the storage", std::string(StringPool::kStorage - 3, 'x') + " y"},
      {"a file larger than the storage",
       std::string(StringPool::kStorage / 2, 'x') + " y\n" + std::string(StringPool::kStorage / 2, 'z') + " w\nv u\n"},
  };
  for (const auto& c : cases) expectSameLoad(c.file, c.name);
}

TEST(QuickDictionaryLoad, MatchesTheByteByByteLoadOnTheFixtures) {
  int files = 0;
  for (const auto& item : fs::directory_iterator(KANARO_E2E_FIXTURES_DIR)) {
    const std::string name = item.path().filename().string();
    if (!name.ends_with(".dic.txt") && !name.ends_with(".list.txt")) continue;
    std::ifstream in(item.path(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expectSameLoad(file, name);
    ++files;
  }
  EXPECT_GT(files, 0) << "the fixtures' dictionaries were not found";
}

}  // namespace
}  // namespace kanaro::store
