/*
 * Drives the pipe variant of the platform, in which standard input takes the clipboard's place and
 * messages go to the error stream. Three files opened for update stand in for the streams: a test
 * fills them or lets the platform fill them, and contents() reads back what was written. The
 * constructor's first argument chooses the output, true for standard output and false for the file
 * named to openOutput.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/win32_platform.h"
#include "support/sjis.h"
#include "win32_test_support.h"

namespace kanaro::platform::win32 {
namespace {

using testing::sj;

std::string contents(std::FILE* file) {
  // A stream opened for update needs a flush or a repositioning between writing and reading. The
  // rewind also lets the whole file be read, wherever the writer stopped.
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  return bytes;
}

// Files stand in for the three standard streams.
class PipePlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    input = std::fopen(work.file("in").c_str(), "w+b");
    output = std::fopen(work.file("out").c_str(), "w+b");
    error = std::fopen(work.file("err").c_str(), "w+b");
    // A failure here skips the test body but not TearDown, hence the null check there.
    ASSERT_TRUE(input && output && error);
  }
  void TearDown() override {
    for (std::FILE* f : {input, output, error}) {
      if (f) std::fclose(f);
    }
  }
  StandardStreams streams() const { return {input, output, error}; }

  testing::ScratchFolder work;
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
  std::FILE* error = nullptr;
};

TEST_F(PipePlatform, ReadsStandardInputAsRawBytesUpToItsFirstZeroByte) {
  const std::string text = sj("一\r\n二\n") + "\x1a" + sj("三\r");
  // 1 << 20 puts 1,048,576 bytes behind the zero, far more than one buffered read takes, so the
  // position checked at the end shows whether reading stopped early.
  const std::string bytes = text + std::string(1, '\0') + std::string(1 << 20, 'x');
  std::fwrite(bytes.data(), 1, bytes.size(), input);
  std::rewind(input);
  Win32PipePlatform platform(true, streams());
  EXPECT_TRUE(platform.openClipboard());
  const auto got = platform.clipboardText({});
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->data()), got->size()), text);
  EXPECT_LT(std::ftell(input), static_cast<long>(bytes.size())) << "read on past the zero byte";
}

// The dictionary's index cache is a hidden-style file beside it, also in
// a folder whose name has a kanji with a trail byte of '\\' (表).
TEST_F(PipePlatform, KeepsTheDictionaryCacheBesideTheDictionary) {
  Win32PipePlatform platform(true, streams());
  // work.path() exists already, so CreateDirectoryA fails for it; only the second folder is
  // created.
  for (const std::string& folder : {work.path(), work.file(sj("表"))}) {
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string dictionary = folder + "\\dic.txt";
    EXPECT_EQ(platform.openDictionaryCache(dictionary), nullptr) << "no cache yet";
    std::unique_ptr<FileReplacement> cache = platform.replaceDictionaryCache(dictionary);
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->write(reinterpret_cast<const std::uint8_t*>("index"), 5) && cache->commit());
    cache.reset();
    std::FILE* file = std::fopen((folder + "\\.dic.txt.kanaro-index").c_str(), "rb");
    ASSERT_NE(file, nullptr) << folder;
    EXPECT_EQ(contents(file), "index");
    std::fclose(file);
    std::FILE* read = platform.openDictionaryCache(dictionary);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(contents(read), "index");
    platform.closeFile(read);
  }
  EXPECT_EQ(platform.replaceDictionaryCache(work.file("missing\\dic.txt")), nullptr);
}

TEST_F(PipePlatform, WritesStandardOutputInBinaryMode) {
  Win32PipePlatform platform(true, streams());
  std::FILE* out = platform.openOutput("ignored.txt");
  EXPECT_EQ(out, output);
  std::fputs("a\nb\r\n", out);
  // closeOutput must leave the caller's stream open, since it is read again in the next line. In
  // text mode each \n would have become \r\n.
  EXPECT_TRUE(platform.closeOutput(out));
  EXPECT_EQ(contents(output), "a\nb\r\n");
  EXPECT_FALSE(work.read("ignored.txt"));
}

TEST_F(PipePlatform, WritesTheNamedFileInBinaryMode) {
  Win32PipePlatform platform(false, streams());
  std::FILE* out = platform.openOutput(work.file(sj("出力.txt")));
  ASSERT_NE(out, nullptr);
  std::fputs("a\nb", out);
  EXPECT_TRUE(platform.closeOutput(out));
  EXPECT_EQ(work.read(sj("出力.txt")), "a\nb");
  EXPECT_EQ(platform.openOutput(work.file("no-such-folder\\out.txt")), nullptr);
  EXPECT_EQ(platform.openOutput(work.path()), nullptr);  // a folder
}

TEST_F(PipePlatform, MessagesGoToTheErrorStreamInTheAnsiCodePage) {
  Win32PipePlatform platform(true, streams());
  // The UTF-8 text comes out in code page 932 with \r\n added; the completion dialog adds nothing
  // to either stream.
  platform.showMessage("出力ファイルをオープンすることができません");
  platform.showCompletionDialog();
  EXPECT_EQ(contents(error), sj("出力ファイルをオープンすることができません\r\n"));
  EXPECT_EQ(contents(output), "");
}

TEST_F(PipePlatform, HandsOnOnlyAFile) {
  // With the tools out of reach, true can only mean that no tool was started.
  testing::ScopedEnvironment noTools("PATH", "C:\\windows\\system32");
  // Writing to standard output there is nothing to hand on: nothing is started.
  EXPECT_TRUE(Win32PipePlatform(true, streams()).runHandOff(1, "out.txt", false));
  // A file is handed on; here the tool is missing.
  EXPECT_FALSE(Win32PipePlatform(false, streams()).runHandOff(1, work.file("out.txt"), false));
}

}  // namespace
}  // namespace kanaro::platform::win32
