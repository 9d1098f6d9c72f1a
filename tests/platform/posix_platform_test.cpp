/*
 * Exercises the two platform classes through their public calls: PosixPlatform, which reads the
 * desktop clipboard through an outside tool, and PipePlatform, which takes standard input as the
 * clipboard text. The fixture swaps the standard streams for temporary files, so a test can supply
 * input beforehand and inspect output afterwards. DesktopClipboard adds a scripted xclip and
 * listening sockets that act as display servers. Clipboard tests open, ask for the text and then
 * close; output tests pair openOutput with closeOutput, whose result tells whether the bytes could
 * be written out.
 */
#include "platform/posix/posix_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "scratch.h"
#include "support/sjis.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::ListeningSocket;
using kanaro::testing::ScopedEnvironment;
using kanaro::testing::ScratchFolder;
using kanaro::testing::sj;
using kanaro::testing::writeRecordingTool;

// The text the desktop program's platform is given to print when a run is complete.
constexpr std::string_view kCompletionText = "完了";

// The length comes from the span, so zero bytes inside the text are kept and compared.
std::string asString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Everything written to a stream so far.
std::string contentsOf(std::FILE* stream) {
  // Flushing first brings bytes still in the stream's buffer into the file. Reading then stops at
  // the end of the file, so the stream can be written again afterwards.
  std::fflush(stream);
  std::rewind(stream);
  std::string bytes;
  // An int, so that a 0xFF byte stays distinct from EOF.
  int c;
  while ((c = std::fgetc(stream)) != EOF) bytes += static_cast<char>(c);
  return bytes;
}

// Standard streams replaced by scratch files.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmpfile opens for both reading and writing and removes the file when it is closed, so
    // TearDown has nothing else to delete.
    streams_.input = std::tmpfile();
    streams_.output = std::tmpfile();
    streams_.error = std::tmpfile();
    ASSERT_TRUE(streams_.input && streams_.output && streams_.error);
  }
  void TearDown() override {
    std::fclose(streams_.input);
    std::fclose(streams_.output);
    std::fclose(streams_.error);
  }
  void giveInput(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), streams_.input);
    // Flushes the bytes to the file and moves back to its start; without this the platform would
    // begin reading at the end and find no text.
    std::rewind(streams_.input);
  }

  StandardStreams streams_;
  ScratchFolder folder_;
};

// --- What both programs share.

using SharedPlatform = Streams;

TEST_F(SharedPlatform, MessageGoesToTheErrorStreamWithALineEnd) {
  PosixPlatform platform(kCompletionText, streams_);
  platform.showMessage("出力ファイルをオープンすることができません");
  platform.showMessage("second");
  // The message comes out as the same UTF-8 bytes that went in, without conversion to code page
  // 932.
  EXPECT_EQ(contentsOf(streams_.error), "出力ファイルをオープンすることができません\nsecond\n");
  EXPECT_EQ(contentsOf(streams_.output), "");
}

TEST_F(SharedPlatform, OutputFileIsWrittenInBinaryAndEmptiedFirst) {
  PosixPlatform platform(kCompletionText, streams_);
  // These 28 bytes are longer than the 9 written below, so a file that was not emptied would keep
  // 19 old bytes at its end.
  folder_.write("out.txt", "old contents that are longer");
  std::FILE* file = platform.openOutput(folder_.file("out.txt"));
  ASSERT_NE(file, nullptr);
  const std::string bytes = sj("漢字\r\n") + std::string("\n\r\0", 3);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  EXPECT_TRUE(platform.closeOutput(file));
  EXPECT_EQ(folder_.read("out.txt"), bytes);
}

TEST_F(SharedPlatform, OutputThatCannotBeOpened) {
  PosixPlatform platform(kCompletionText, streams_);
  // Three different causes, a missing folder, a folder in place of a file and an empty name, are
  // all reported as nullptr.
  EXPECT_EQ(platform.openOutput(folder_.file("missing/out.txt")), nullptr);
  EXPECT_EQ(platform.openOutput(folder_.path()), nullptr);  // a folder
  EXPECT_EQ(platform.openOutput(""), nullptr);
}

TEST_F(SharedPlatform, CloseReportsAFailedWrite) {
  PosixPlatform platform(kCompletionText, streams_);
  // /dev/full opens normally but refuses data with a "no space" error. The short text waits in the
  // stream's buffer, so the error first appears when closing flushes it.
  std::FILE* file = platform.openOutput("/dev/full");
  ASSERT_NE(file, nullptr);
  std::fputs("text", file);
  EXPECT_FALSE(platform.closeOutput(file));
}

// The dictionary's cache is held whole, zero bytes and all, for as long as
// its holder lives, even when the file is replaced meanwhile.
TEST_F(SharedPlatform, DictionaryCacheIsHeldWhole) {
  PosixPlatform platform(kCompletionText, streams_);
  const std::string dictionary = folder_.file("dic.txt");
  folder_.write("dic.txt", sj("漢字 かんじ\r\n"));
  EXPECT_EQ(platform.holdDictionaryCache(dictionary), nullptr) << "no cache yet";
  // The literal has 13 characters, and the length 14 takes in its terminating zero as well, so the
  // cache holds three zero bytes among 20014. Its name is made from the dictionary's: dic.txt has
  // .dic.txt.kanaro-index beside it.
  const std::string bytes = std::string("kanaro\0\0index", 14) + std::string(20000, '\xFF');
  folder_.write(".dic.txt.kanaro-index", bytes);
  const std::unique_ptr<HeldFile> held = platform.holdDictionaryCache(dictionary);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->bytes() == bytes) << held->bytes().size() << " bytes";
  std::unique_ptr<FileReplacement> file = platform.replaceDictionaryCache(dictionary);
  ASSERT_NE(file, nullptr);
  // The && keeps commit from running after a failed write. The holder taken earlier must still
  // show the old 20014 bytes, not "new".
  ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>("new"), 3) && file->commit());
  EXPECT_TRUE(held->bytes() == bytes) << "the file held is the one replaced";
  // An empty cache file gives a holder with no bytes, unlike a missing one, which gives nullptr.
  folder_.write(".dic.txt.kanaro-index", "");
  const std::unique_ptr<HeldFile> empty = platform.holdDictionaryCache(dictionary);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->bytes().empty());
}

TEST_F(SharedPlatform, HandOffStartsTheTool) {
  ScratchFolder record;
  writeRecordingTool(folder_, "Txt2Clip.exe", record, false);
  ScopedEnvironment path("PATH", folder_.path());
  PosixPlatform platform(kCompletionText, streams_);
  EXPECT_TRUE(platform.runHandOff(1, "a b&c.txt", false));
  EXPECT_EQ(record.read("Txt2Clip.exe.arg1"), "a b&c.txt");
  // The path names a file that exists, so the failure comes from the missing tool and not from an
  // input that cannot be opened.
  EXPECT_FALSE(platform.runHandOff(2, folder_.file("Txt2Clip.exe"), false));  // no tclip.exe
}

// --- kanaro: the desktop clipboard through its tool.

// A stand-in xclip on the search path, with an X display and no Wayland.
class DesktopClipboard : public Streams {
 protected:
  // The script saves its arguments one per line in "args", prints the text and ends with the given
  // status. The text is kept in a file of its own and printed with cat, so quotes or other special
  // characters in it need no escaping in the script.
  void writeXclip(const std::string& utf8Text, int exitStatus = 0) {
    folder_.write("text", utf8Text);
    folder_.write("xclip",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder_.file("args") + "'\ncat '" + folder_.file("text") +
                      "'\nexit " + std::to_string(exitStatus) + "\n",
                  true);
  }

  ScopedEnvironment path_{"PATH", folder_.path() + ":/usr/bin:/bin"};
  // The displays are sockets that listen: a server is there.
  ListeningSocket xServer_{folder_.file("x:0")};
  // Listens in every test of this fixture but is not used until a test points WAYLAND_DISPLAY at
  // it.
  ListeningSocket waylandServer_{folder_.file("wayland-0")};
  ScopedEnvironment display_{"DISPLAY", folder_.file("x:0")};
  // Unset, because a Wayland display is preferred to X and one from the session running the tests
  // would bypass the scripted xclip.
  ScopedEnvironment wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(DesktopClipboard, TextIsReadThroughXclipAndConverted) {
  writeXclip("漢字かな é ①\n");
  PosixPlatform platform(kCompletionText, streams_);
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text.has_value());
  // Code page 932 has no é, which becomes "?", but it does have ①. The final line end from the
  // tool is kept.
  EXPECT_EQ(asString(*text), sj("漢字かな ? ①\n"));
  EXPECT_EQ(folder_.read("args"), "-selection\nclipboard\n-o\n");
  platform.closeClipboard();
}

TEST_F(DesktopClipboard, EmptyTextIsAText) {
  writeXclip("");
  PosixPlatform platform(kCompletionText, streams_);
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->empty());
  platform.closeClipboard();
}

TEST_F(DesktopClipboard, FailingToolMeansNoText) {
  // The script prints this message as output and then fails, so the status has to decide: printed
  // bytes must not be taken for the text. Opening still succeeds, and the failure shows when the
  // text is asked for.
  writeXclip("Error: target STRING not available", 1);
  PosixPlatform platform(kCompletionText, streams_);
  ASSERT_TRUE(platform.openClipboard());
  EXPECT_FALSE(platform.clipboardText({}).has_value());
  platform.closeClipboard();
}

TEST_F(DesktopClipboard, NoDisplayMeansNoClipboard) {
  writeXclip("text");
  ScopedEnvironment display("DISPLAY", std::nullopt);
  PosixPlatform platform(kCompletionText, streams_);
  EXPECT_FALSE(platform.openClipboard());
  EXPECT_FALSE(platform.clipboardText({}).has_value());
}

TEST_F(DesktopClipboard, DisplayThatCannotBeReachedIsNoDisplay) {
  writeXclip("text");
  // No socket listens at this name. xclip is in place, so the unreachable display alone makes
  // opening fail.
  ScopedEnvironment display("DISPLAY", folder_.file("nobody:0"));
  PosixPlatform platform(kCompletionText, streams_);
  EXPECT_FALSE(platform.openClipboard());
}

TEST_F(DesktopClipboard, NoToolMeansNoClipboard) {
  ScopedEnvironment path("PATH", folder_.path());  // holds no tool
  PosixPlatform platform(kCompletionText, streams_);
  EXPECT_FALSE(platform.openClipboard());
}

TEST_F(DesktopClipboard, WaylandComesFirst) {
  writeXclip("from X");
  // Prints the text if --no-newline is the sole argument; otherwise the test in brackets fails,
  // and the script ends with a nonzero status and no text. DISPLAY is still set, so both
  // clipboards can be reached and "from X" would show a wrong choice.
  folder_.write("wl-paste", "#!/bin/sh\n[ \"$*\" = --no-newline ] && printf 'ウェイランド'\n", true);
  ScopedEnvironment wayland("WAYLAND_DISPLAY", folder_.file("wayland-0"));
  PosixPlatform platform(kCompletionText, streams_);
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(asString(*text), sj("ウェイランド"));
  platform.closeClipboard();
}

TEST_F(DesktopClipboard, CompletionTextOnStandardOutput) {
  PosixPlatform platform(kCompletionText, streams_);
  platform.showCompletionDialog();
  EXPECT_EQ(contentsOf(streams_.output), "完了\n");
  EXPECT_EQ(contentsOf(streams_.error), "");
}

// --- kanaro-pipe: standard input in, the file or standard output out.

using PipeInput = Streams;

// Standard input that is a file is its text whole, zero bytes and all:
// the run ends the text at its first zero byte (a pipe's reading stops
// there, see InputText).
TEST_F(PipeInput, TextIsTheWholeFileOnStandardInput) {
  const std::string text = sj("漢字（かんじ）\r\n") + "\x1A\xFF";
  const std::string inputs[] = {
      text + std::string(300000, 'a'),
      text + std::string(1, '\0') + std::string(1 << 20, 'b'),
      std::string(1, '\0') + text,
  };
  for (const std::string& input : inputs) {
    std::rewind(streams_.input);
    // The stream is reused for each input. Without the cut, the short third input would be
    // followed by what is left of the second, which is over a million bytes long. The rewind comes
    // first so that the new bytes start at position 0.
    ASSERT_EQ(ftruncate(fileno(streams_.input), 0), 0);
    giveInput(input);
    PipePlatform platform(true, streams_);
    EXPECT_TRUE(platform.openClipboard());
    const auto got = platform.clipboardText({});
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(asString(*got) == input) << got->size() << " bytes of " << input.size();
    // Asking again gives the same text; standard input is read only once.
    EXPECT_TRUE(asString(*platform.clipboardText({.utf8 = true})) == input);
    platform.closeClipboard();
  }
}

TEST_F(PipeInput, EmptyInputIsAText) {
  // Nothing was written to the input, and its end is reached at once: that is an empty text, not a
  // failed read.
  PipePlatform platform(true, streams_);
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->empty());
}

// Once the run has its own copy, the text is given back: later asks give
// an empty text, and standard input is not read again.
TEST_F(PipeInput, ReleasedTextIsEmptyAfter) {
  giveInput(sj("漢字（かんじ）") + std::string(100000, 'a'));
  PipePlatform platform(true, streams_);
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text.has_value());
  // Seven characters of two bytes each, plus 100000, make 100014 bytes.
  ASSERT_EQ(text->size(), sj("漢字（かんじ）").size() + 100000);
  // A part may be given back ahead of the whole. The span is not read after this, since its memory
  // no longer has to hold the text.
  platform.releaseClipboardTextPart(text->subspan(0, 50000));
  platform.releaseClipboardText();
  const auto after = platform.clipboardText({});
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->empty());
  platform.closeClipboard();
}

TEST_F(PipeInput, ReadErrorMeansNoText) {
  std::FILE* writeOnly = std::fopen(folder_.file("input").c_str(), "wb");
  ASSERT_NE(writeOnly, nullptr);
  // A copy, so that streams_ keeps its own input for TearDown to close; the write-only stream is
  // closed here. Reading from it sets an error, which must not pass for an empty text.
  StandardStreams streams = streams_;
  streams.input = writeOnly;
  PipePlatform platform(true, streams);
  EXPECT_TRUE(platform.openClipboard());
  EXPECT_FALSE(platform.clipboardText({}).has_value());
  std::fclose(writeOnly);
}

TEST_F(PipeInput, NoCompletionText) {
  PipePlatform platform(true, streams_);
  platform.showCompletionDialog();
  EXPECT_EQ(contentsOf(streams_.output), "");
  EXPECT_EQ(contentsOf(streams_.error), "");
}

TEST_F(PipeInput, ToStandardOutputWhateverThePath) {
  PipePlatform platform(true, streams_);
  std::FILE* output = platform.openOutput(folder_.file("missing/out.txt"));
  // The very stream is handed back, and the path, whose folder does not exist, plays no part.
  EXPECT_EQ(output, streams_.output);
  std::fputs("converted", output);
  EXPECT_TRUE(platform.closeOutput(output));
  // Flushed, not closed: the stream still works.
  EXPECT_EQ(contentsOf(streams_.output), "converted");
  EXPECT_EQ(folder_.read("missing/out.txt"), std::nullopt);
}

TEST_F(PipeInput, FailedFlushOfStandardOutputIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  StandardStreams streams = streams_;
  streams.output = full;
  PipePlatform platform(true, streams);
  std::FILE* output = platform.openOutput("out.txt");
  ASSERT_EQ(output, full);
  std::fputs("converted", output);
  EXPECT_FALSE(platform.closeOutput(output));
  // closeOutput flushes standard output without closing it, so the test closes the stream itself.
  std::fclose(full);
}

TEST_F(PipeInput, ToTheNamedFile) {
  PipePlatform platform(false, streams_);
  std::FILE* output = platform.openOutput(folder_.file("out.txt"));
  ASSERT_NE(output, nullptr);
  ASSERT_NE(output, streams_.output);
  std::fputs("converted", output);
  EXPECT_TRUE(platform.closeOutput(output));
  EXPECT_EQ(folder_.read("out.txt"), "converted");
  EXPECT_EQ(contentsOf(streams_.output), "");
  // A file that cannot be opened is reported, with no falling back to standard output.
  EXPECT_EQ(platform.openOutput(folder_.path()), nullptr);
}

TEST_F(PipeInput, HandOffOnlyWhenTheOutputWentToAFile) {
  ScratchFolder record;
  writeRecordingTool(folder_, "Txt2Clip.exe", record, false);
  ScopedEnvironment path("PATH", folder_.path());

  PipePlatform toStandardOutput(true, streams_);
  EXPECT_TRUE(toStandardOutput.runHandOff(1, "out.txt", false));
  EXPECT_TRUE(toStandardOutput.runHandOff(2, "out.txt", false));  // no tclip.exe, but nothing is started
  // Checked before the second platform runs, because that one does start the tool and leaves a
  // record.
  EXPECT_EQ(record.read("Txt2Clip.exe.argc"), std::nullopt);

  PipePlatform toFile(false, streams_);
  EXPECT_TRUE(toFile.runHandOff(1, "out.txt", false));
  EXPECT_EQ(record.read("Txt2Clip.exe.arg1"), "out.txt");
  EXPECT_FALSE(toFile.runHandOff(2, "out.txt", false));
}

}  // namespace
}  // namespace kanaro::platform::posix
