// The fast conversions of Utf8Text (the input cut into chunks converted
// side by side, the loops of toCp932 and toUtf8, the sink's slices) give
// exactly what the reference loops give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/sjis.h"
#include "text/utf8_text.h"

namespace kanaro::text {
namespace {

using testing::hex;

std::string utf8Of(char32_t c) {
  std::string out;
  appendUtf8(c, out);
  return out;
}

// What input() gives, by the reference loop: the text up to its first
// zero byte, without a leading byte-order mark.
std::string referenceInput(Utf8Text& text, std::string_view utf8, bool& mark) {
  utf8 = utf8.substr(0, std::min(utf8.find('\0'), utf8.size()));
  mark = utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (mark) utf8.remove_prefix(kByteOrderMark.size());
  std::string out;
  text.toCp932Reference(utf8, out);
  return out;
}

// Random UTF-8: characters with and without a code, astral ones from a
// pool larger than the one-code forms, ASCII runs, zero bytes, marks,
// stray bytes and characters cut anywhere.
std::string randomUtf8(std::mt19937& random, std::size_t length) {
  static const std::string pieces[] = {"a",
                                       "<ruby>",
                                       "\r\n",
                                       "漢",
                                       "字",
                                       "か",
                                       "ｶ",
                                       "（",
                                       "扭",
                                       "é",
                                       "♡",
                                       "𠮷",
                                       "😀",
                                       "\xEF\xBB\xBF",
                                       "§",
                                       "〜",
                                       "\u2235",
                                       "\uE000",
                                       "abcdefghijklmnop"};
  std::string out;
  if (random() % 4 == 0) out += kByteOrderMark;
  while (out.size() < length) {
    const unsigned kind = random() % 16;
    if (kind == 0) {
      out += static_cast<char>(random() % 256);
    } else if (kind == 1) {
      out += utf8Of(static_cast<char32_t>(0x20000 + random() % 4000));
    } else if (kind == 2 && random() % 8 == 0) {
      out += '\0';
    } else {
      const std::string& piece = pieces[random() % std::size(pieces)];
      out += piece.substr(0, random() % 6 == 0 ? random() % (piece.size() + 1) : piece.size());
    }
  }
  return out;
}

const Utf8Text::Split kSplits[] = {
    {},                               // as a run chooses
    {.chunkBytes = 1, .threads = 1},  // one thread: never cut
    {.chunkBytes = 1, .threads = 3},  // every byte a chunk (then moved to a character's start)
    {.chunkBytes = 5, .threads = 4},
    {.chunkBytes = 64, .threads = 2},
    {.chunkBytes = 1000, .threads = 8},
};

// Cuts for texts of megabytes.
const Utf8Text::Split kLongSplits[] = {
    {},
    {.chunkBytes = 4093, .threads = 4},
    {.chunkBytes = 100000, .threads = 3},
};

// Converts `utf8` after `dictionary` (whose pieces are numbered first, as
// a run's dictionary is) both ways and compares all that comes of it.
void expectInputAsReference(std::string_view dictionary, std::string_view utf8, const std::string& name,
                            const Utf8Text::Split& split, Utf8Text::Loops loops) {
  Utf8Text fast(loops);
  Utf8Text reference;
  ASSERT_EQ(fast.toCp932(dictionary), [&] {
    std::string out;
    reference.toCp932Reference(dictionary, out);
    return out;
  }()) << name;
  const Utf8Text::Input input = fast.input(utf8, split);
  bool mark = false;
  const std::string expected = referenceInput(reference, utf8, mark);
  const bool plain = loops == Utf8Text::Loops::plain;
  ASSERT_EQ(hex(input.cp932()), hex(expected)) << name << ", chunks of " << split.chunkBytes << ", plain " << plain;
  EXPECT_EQ(input.byteOrderMark, mark) << name;
  ASSERT_EQ(fast.carriedCount(), reference.carriedCount()) << name;
  std::string back;
  reference.toUtf8Reference(expected, back, true);
  EXPECT_TRUE(fast.toUtf8(input.cp932()) == back) << name;
}

// The same under every split, with the fastest loops and the plain ones.
template <class Splits>
void expectInputAsReference(std::string_view dictionary, std::string_view utf8, const std::string& name,
                            const Splits& splits) {
  for (const auto& split : splits) {
    for (const Utf8Text::Loops loops : {Utf8Text::Loops::fastest, Utf8Text::Loops::plain}) {
      expectInputAsReference(dictionary, utf8, name, split, loops);
    }
  }
}

TEST(Utf8Paths, InputMatchesTheReferenceHoweverItIsCut) {
  std::mt19937 random(1604);
  for (int round = 0; round < 120; ++round) {
    const std::string dictionary = randomUtf8(random, random() % 40);
    const std::string text = randomUtf8(random, random() % 600);
    expectInputAsReference(dictionary, text, "round " + std::to_string(round), kSplits);
  }
}

// A run of kana and kanji (which the fast loops take several at a time)
// broken at every place by each kind of piece that is not a character
// with a two-byte code.
TEST(Utf8Paths, KanjiRunsBrokenAnywhereMatchTheReference) {
  const std::string run = "漢字かなカナ、。「」（）∵≒仮名遣い旧字體を讀む人々の爲に書かれた本が圖書館にある";
  const std::string breaks[] = {
      "a",
      "\xE0\x82\xA7",  // a form too long for its character (§)
      "\xED\xA0\x80",  // a surrogate
      "\xE6\xBC",      // a character cut short
      "扭",            // no code: carried
      "ｶ",             // a one-byte code
      "é",             // two bytes, no code
      "§",             // two bytes with a two-byte code
      "𠮷",            // four bytes
      "\xFF",
  };
  for (const std::string& piece : breaks) {
    for (std::size_t at = 0; at <= run.size(); at += 3) {
      const std::string text = run.substr(0, at) + piece + run.substr(at) + run;
      expectInputAsReference("", text, "at " + std::to_string(at), kSplits);
    }
  }
}

// Memory that hands out blocks filled with 0x55 (so that a byte input()
// left unwritten shows) and records what it was asked for.
class RecordingMemory : public Utf8Text::InputMemory {
 public:
  explicit RecordingMemory(bool gives) : gives_(gives) {}
  char* allocate(std::size_t size) override {
    asked.push_back(size);
    if (!gives_) return nullptr;
    blocks_.emplace_back(size, '\x55');
    return blocks_.back().data();
  }
  void release(char* block, std::size_t size) noexcept override {
    released.push_back(size);
    EXPECT_TRUE(std::any_of(blocks_.begin(), blocks_.end(),
                            [&](const std::string& b) { return b.data() == block && b.size() == size; }));
  }
  std::vector<std::size_t> asked;
  std::vector<std::size_t> released;

 private:
  bool gives_;
  std::vector<std::string> blocks_;
};

// A text cut into chunks is written into one block of the exact size from
// the memory given, which gets it back when the input goes; a memory that
// gives nothing, or a text of one chunk, leaves the heap to do it.
TEST(Utf8Paths, InputCutIntoChunksIsWrittenIntoTheMemoryGiven) {
  std::mt19937 random(1621);
  const std::string text = randomUtf8(random, 1 << 20);
  const std::string mixed = "\xEF\xBB\xBF" + std::string(300000, 'a') + text + utf8Of(0x2A6D0) + "\xFF";
  struct Case {
    const char* name;
    const std::string& utf8;
    Utf8Text::Split split;
    bool gives;
    bool asked;
  };
  const Case cases[] = {
      {"chunks", text, {.chunkBytes = 4093, .threads = 4}, true, true},
      {"chunks as a run cuts them", mixed, {}, true, std::thread::hardware_concurrency() > 1},
      {"memory that gives nothing", mixed, {.chunkBytes = 100000, .threads = 3}, false, true},
      {"one thread", text, {.chunkBytes = 4093, .threads = 1}, true, false},
      {"one chunk", "漢字𠮷", {.chunkBytes = 4093, .threads = 4}, true, false},
  };
  for (const Case& c : cases) {
    Utf8Text heap;
    Utf8Text given;
    const Utf8Text::Input expected = heap.input(c.utf8, c.split);
    RecordingMemory memory(c.gives);
    {
      const Utf8Text::Input input = given.input(c.utf8, c.split, &memory);
      ASSERT_TRUE(input.cp932() == expected.cp932()) << c.name;
      EXPECT_EQ(input.byteOrderMark, expected.byteOrderMark) << c.name;
      EXPECT_EQ(given.carriedCount(), heap.carriedCount()) << c.name;
      if (c.asked) {
        EXPECT_EQ(memory.asked, std::vector<std::size_t>{input.size + 1}) << c.name;
      } else {
        EXPECT_TRUE(memory.asked.empty()) << c.name;
      }
      EXPECT_TRUE(memory.released.empty()) << c.name;
    }
    const std::vector<std::size_t> released = c.asked && c.gives ? memory.asked : std::vector<std::size_t>{};
    EXPECT_EQ(memory.released, released) << c.name;
  }
}

// Texts long enough for chunks of their own, one of them with more
// distinct carried pieces than the one-code forms hold.
TEST(Utf8Paths, LongInputsMatchTheReference) {
  std::mt19937 random(16);
  std::string many;
  for (char32_t c = 0x20000; c < 0x20000 + 3000; ++c) many += utf8Of(c) + "か" + (c % 7 == 0 ? "a" : "");
  expectInputAsReference("", many, "3,000 astral characters", kSplits);
  expectInputAsReference("", randomUtf8(random, 3 << 20), "3 MB of random UTF-8", kLongSplits);
  std::string zeroLate = randomUtf8(random, 2 << 20);
  zeroLate.erase(std::remove(zeroLate.begin(), zeroLate.end(), '\0'), zeroLate.end());
  zeroLate.insert(zeroLate.size() - 100, 1, '\0');
  zeroLate += utf8Of(0x2A6D0);  // carried only after the end
  expectInputAsReference("", zeroLate, "a zero byte near the end", kLongSplits);
  // Stray bytes, which take more room as codes than as UTF-8.
  std::string stray;
  for (int i = 0; i < 300000; ++i) stray += static_cast<char>(0x80 + random() % 0x80);
  expectInputAsReference("", "漢字" + stray, "stray bytes", kLongSplits);
  expectInputAsReference("", std::string(400000, 'a') + stray, "stray bytes after ASCII", kLongSplits);
}

// Every code page 932 byte sequence, random ones included: the same UTF-8
// and the same count of bytes used, finished or not.
TEST(Utf8Paths, ToUtf8MatchesTheReference) {
  std::mt19937 random(932);
  Utf8Text text;
  // Carried pieces of all three lengths of form.
  std::string carried;
  for (char32_t c = 0x20000; c < 0x20000 + 14000; ++c) carried += utf8Of(c);
  const std::string forms = text.toCp932(carried);
  EXPECT_TRUE(text.toUtf8(forms) == carried);
  for (int round = 0; round < 3000; ++round) {
    std::string cp932;
    const std::size_t length = random() % 50;
    while (cp932.size() < length) {
      const unsigned kind = random() % 4;
      if (kind == 0) {
        cp932 += static_cast<char>(random() % 256);
      } else if (kind == 1) {
        const std::size_t at = random() % (forms.size() / 2) * 2;
        cp932 += forms.substr(at, 2 + random() % 5);
      } else {
        const auto lead = static_cast<char>(0x81 + random() % 124);
        cp932 += lead;
        cp932 += static_cast<char>(0x40 + random() % 0xBD);
      }
    }
    for (const bool final : {true, false}) {
      std::string expected;
      const std::size_t expectedUsed = text.toUtf8Reference(cp932, expected, final);
      std::string got;
      const std::size_t used = text.toUtf8(cp932, got, final);
      ASSERT_EQ(hex(got), hex(expected)) << hex(cp932) << (final ? "" : ", unfinished");
      ASSERT_EQ(used, expectedUsed) << hex(cp932);
    }
  }
}

// The sink, written to in pieces of every size up to more than a slice,
// gives the whole text's conversion, converting as it is written to or
// behind on its thread.
TEST(Utf8Paths, SinkMatchesTheWholeConversion) {
  std::mt19937 random(8);
  Utf8Text text;
  const std::string cp932 = text.toCp932(randomUtf8(random, 150000));
  std::string expected;
  text.toUtf8Reference(cp932, expected, true);
  for (const std::size_t largest : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{200000}}) {
    for (const bool behind : {false, true}) {
      StringSink out;
      Utf8Sink sink(out, text, behind);
      for (std::size_t i = 0; i < cp932.size();) {
        const std::size_t n = std::min(cp932.size() - i, 1 + random() % largest);
        ASSERT_TRUE(sink.write(reinterpret_cast<const std::uint8_t*>(cp932.data() + i), n));
        i += n;
      }
      ASSERT_TRUE(sink.finish());
      EXPECT_TRUE(out.bytes == expected) << "pieces of up to " << largest << (behind ? ", behind" : "");
    }
  }
}

// A sink whose writes fail from the n-th on.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int okWrites) : left_(okWrites) {}
  bool write(const std::uint8_t* data, std::size_t length) override {
    if (left_-- <= 0) return false;
    bytes.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  std::string bytes;

 private:
  int left_;
};

// A failed write is reported by finish() (and by writes after it), in
// either mode; the bytes before it were passed on whole.
TEST(Utf8Paths, SinkReportsAFailedWrite) {
  std::mt19937 random(9);
  Utf8Text text;
  const std::string cp932 = text.toCp932(randomUtf8(random, 400000));
  for (const bool behind : {false, true}) {
    FailingSink out(2);
    bool allWritten = true;
    {
      Utf8Sink sink(out, text, behind);
      for (std::size_t i = 0; i < cp932.size(); i += 4096) {
        const std::size_t n = std::min(cp932.size() - i, std::size_t{4096});
        allWritten = sink.write(reinterpret_cast<const std::uint8_t*>(cp932.data() + i), n) && allWritten;
      }
      EXPECT_FALSE(sink.finish()) << behind;
    }
    EXPECT_FALSE(allWritten && !behind);
    std::string expected;
    text.toUtf8Reference(cp932, expected, true);
    EXPECT_EQ(expected.compare(0, out.bytes.size(), out.bytes), 0) << behind;
    EXPECT_LT(out.bytes.size(), expected.size());
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The real e-texts: the UTF-8 pages as they are, the code page 932 ones as
// bytes that are mostly not UTF-8, and those back from code page 932.
TEST(Utf8Paths, FixturesMatchTheReference) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KANARO_CORPUS_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    ++files;
    const std::string bytes = readFile(entry.path());
    const std::string name = entry.path().filename().string();
    expectInputAsReference("", bytes, name, kLongSplits);
    const Utf8Text text;
    std::string expected;
    text.toUtf8Reference(bytes, expected, true);
    EXPECT_TRUE(text.toUtf8(bytes) == expected) << name;
  }
  EXPECT_GT(files, 3);
}

}  // namespace
}  // namespace kanaro::text
