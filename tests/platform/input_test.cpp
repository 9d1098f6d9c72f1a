// Standard input brought in whole: mapped when it is a regular file, read
// otherwise, the same bytes either way.
#include "platform/posix/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "support/sjis.h"
#include "text/text_view.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::ScratchFolder;
using kanaro::testing::sj;

std::string asString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Case {
  const char* name;
  std::string input;
  long skipped;          // bytes read from the stream before the text is
  std::string expected;  // from a pipe; a file gives all it holds
};

std::vector<Case> cases() {
  const std::string text = sj("漢字（かんじ）\r\n") + "\x1A\xFF";
  return {
      {"empty", "", 0, ""},
      {"no zero byte", text + std::string(300000, 'a'), 0, text + std::string(300000, 'a')},
      {"a zero byte early", text + std::string(1, '\0') + std::string(1 << 20, 'b'), 0, text},
      {"a zero byte in a later page", std::string(70000, 'a') + std::string(1, '\0') + "b", 0, std::string(70000, 'a')},
      {"a zero byte first", std::string(1, '\0') + text, 0, ""},
      {"from a position inside a page", std::string(5000, 'x') + text, 5000, text},
      {"from the end", text, static_cast<long>(text.size()), ""},
  };
}

// Takes `count` bytes through the stream first, as a script may have done.
void skipThrough(std::FILE* stream, long count) {
  std::string skipped(static_cast<std::size_t>(count), '\0');
  ASSERT_EQ(std::fread(skipped.data(), 1, skipped.size(), stream), skipped.size());
}

// A mapped file runs to its end, zero bytes and all.
TEST(InputText, RegularFileIsMappedFromItsPosition) {
  ScratchFolder folder;
  for (const Case& c : cases()) {
    folder.write("input", c.input);
    std::FILE* file = std::fopen(folder.file("input").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    skipThrough(file, c.skipped);
    InputText input;
    const auto got = input.read(file);
    ASSERT_TRUE(got.has_value()) << c.name;
    const std::string expected = c.input.substr(static_cast<std::size_t>(c.skipped));
    EXPECT_TRUE(asString(*got) == expected) << c.name << ": " << got->size() << " bytes";
    EXPECT_EQ(input.mapped(), c.input.size() > static_cast<std::size_t>(c.skipped)) << c.name;
    std::fclose(file);
  }
}

TEST(InputText, PipeIsReadToItsFirstZeroByte) {
  // The writer meets a closed pipe where the reader stopped at a zero byte.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases()) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < c.input.size()) {
        const ssize_t n = ::write(ends[1], c.input.data() + done, c.input.size() - done);
        if (n <= 0) break;  // the reader stopped at a zero byte and closed its end
        done += static_cast<std::size_t>(n);
      }
      close(ends[1]);
    });
    std::FILE* stream = fdopen(ends[0], "rb");
    ASSERT_NE(stream, nullptr);
    skipThrough(stream, c.skipped);
    {
      InputText input;
      const auto got = input.read(stream);
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_TRUE(asString(*got) == c.expected) << c.name << ": " << got->size() << " bytes";
      EXPECT_FALSE(input.mapped());
      std::fclose(stream);  // before the writer is waited for: it may be blocked on a full pipe
    }
    writer.join();
  }
  std::signal(SIGPIPE, previous);
}

// Mapped as it is read, no page of the file has been read when it is cut;
// one page read before the cut keeps its bytes. A long file is searched for
// its zero byte on several threads, which meet the pages it lost.
TEST(InputText, FileCutShorterWhileMappedReadsAsZeros) {
  ScratchFolder folder;
  const std::string text(5 * 4096 + 100, 'k');
  const struct {
    std::size_t length;
    bool firstPageRead;
  } cutCases[] = {
      {text.size(), false},
      {text.size(), true},
      {2 * kanaro::text::kZeroSearchSlice + 4096, false},
  };
  for (const auto& c : cutCases) {
    const std::string bytes(c.length, 'k');
    const std::string label = std::to_string(c.length) + (c.firstPageRead ? " bytes, first page read" : " bytes");
    folder.write("cut", bytes);
    std::FILE* cut = std::fopen(folder.file("cut").c_str(), "rb");
    ASSERT_NE(cut, nullptr);
    InputText input;
    const auto got = input.read(cut);
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(input.mapped());
    ASSERT_EQ(got->size(), bytes.size());
    if (c.firstPageRead) { EXPECT_EQ(got->front(), 'k'); }
    ASSERT_EQ(truncate(folder.file("cut").c_str(), 100), 0);
    // Every byte can still be read; what the file lost reads as zeros.
    EXPECT_EQ(kanaro::text::TextView(got->data(), got->size()).size(), 100) << label;
    std::size_t kept = 0;
    for (const std::uint8_t b : *got) kept += b == 'k';
    EXPECT_EQ(got->front(), 'k') << label;
    EXPECT_LT(kept, 4096u) << label;
    EXPECT_EQ(got->back(), 0) << label;
    std::fclose(cut);
  }
  // Several files mapped at once are each guarded: a cut one reads as
  // zeros however many others are mapped. A file beyond the mappings there
  // can be is read, and is whole; once they are let go, one is mapped again.
  constexpr int kMapped = 4;
  std::vector<std::FILE*> files;
  std::vector<std::unique_ptr<InputText>> inputs;
  std::vector<std::span<const std::uint8_t>> texts;
  for (int k = 0; k < kMapped; ++k) {
    const std::string name = "input" + std::to_string(k);
    folder.write(name, text);
    files.push_back(std::fopen(folder.file(name).c_str(), "rb"));
    ASSERT_NE(files.back(), nullptr);
    inputs.push_back(std::make_unique<InputText>());
    const auto got = inputs.back()->read(files.back());
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(inputs.back()->mapped()) << k;
    texts.push_back(*got);
    ASSERT_EQ(truncate(folder.file(name).c_str(), 100), 0);
  }
  for (int k = 0; k < kMapped; ++k) {
    const auto got = texts[static_cast<std::size_t>(k)];
    EXPECT_EQ(got.front(), 'k') << k;
    EXPECT_EQ(got.back(), 0) << k;
  }
  std::FILE* again = std::fopen(folder.file("input0").c_str(), "rb");
  ASSERT_NE(again, nullptr);
  InputText beyond;
  const auto beyondText = beyond.read(again);
  ASSERT_TRUE(beyondText.has_value());
  EXPECT_FALSE(beyond.mapped());
  EXPECT_EQ(asString(*beyondText), std::string(100, 'k'));
  std::fclose(again);
  inputs.clear();
  for (std::FILE* file : files) std::fclose(file);
  folder.write("input", text);
  std::FILE* file = std::fopen(folder.file("input").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  InputText input;
  ASSERT_TRUE(input.read(file).has_value());
  EXPECT_TRUE(input.mapped());
  std::fclose(file);
}

// Read to its end, a pipe gives its zero bytes too.
TEST(InputText, PipeReadToItsEndKeepsZeroBytes) {
  const std::string bytes = std::string("ab\0cd", 5) + std::string(100000, '\0') + "e";
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  std::FILE* stream = fdopen(ends[0], "rb");
  ASSERT_NE(stream, nullptr);
  InputText input;
  const auto got = input.read(stream, InputText::Ends::atEnd);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(asString(*got) == bytes) << got->size() << " bytes";
  std::fclose(stream);
  writer.join();
}

// A part given back loses only its whole pages: a mapped one reads from
// the file again, a read one as zeros; the pages it shares with the rest,
// and any part outside the text, stay as they were.
TEST(InputText, PartGivenBackLosesOnlyItsWholePages) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::string text;
  for (std::size_t i = 0; i < 10 * page + 100; ++i) text += static_cast<char>('a' + i % 26);
  ScratchFolder folder;
  folder.write("input", text);
  for (const bool mapped : {true, false}) {
    std::FILE* file = std::fopen(folder.file("input").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    int ends[2];
    std::thread writer;
    std::FILE* stream = file;
    if (!mapped) {
      ASSERT_EQ(pipe(ends), 0);
      writer = std::thread([&] {
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
      });
      stream = fdopen(ends[0], "rb");
      ASSERT_NE(stream, nullptr);
    }
    InputText input;
    const auto got = input.read(stream);
    if (!mapped) writer.join();
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(input.mapped(), mapped);
    ASSERT_EQ(asString(*got), text);
    const std::string elsewhere = text;
    input.releasePart({reinterpret_cast<const std::uint8_t*>(elsewhere.data()), elsewhere.size()});
    const std::size_t from = 1000;
    const std::size_t to = from + 5 * page + 500;
    input.releasePart(got->subspan(from, to - from));
    const auto address = [&](std::size_t i) { return reinterpret_cast<std::uintptr_t>(got->data() + i); };
    for (std::size_t i = 0; i < got->size(); ++i) {
      const bool whole = address(i) / page * page >= address(from) && (address(i) / page + 1) * page <= address(to);
      const char expected = whole && !mapped ? '\0' : text[i];
      if (static_cast<char>((*got)[i]) != expected) {
        ADD_FAILURE() << (mapped ? "mapped" : "read") << ": byte " << i;
        break;
      }
    }
    input.release();
    EXPECT_FALSE(input.mapped());
    input.release();  // twice is harmless
    std::fclose(stream);
    if (!mapped) std::fclose(file);
  }
}

}  // namespace
}  // namespace kanaro::platform::posix
