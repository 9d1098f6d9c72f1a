/*
 * Starts real recording tools in place of the hand-off programs and checks what reached them.
 * Choice 1 runs Txt2Clip with the file's path as argument, choice 2 runs tclip with the file as
 * standard input, and choice 0 runs nothing. The tools write what they received into the record
 * folder named by KANARO_RECORD_DIR, and the tests read it back after handOff returns.
 */
#include "platform/win32/hand_off.h"

#include <gtest/gtest.h>

#include "support/sjis.h"
#include "win32_test_support.h"

namespace kanaro::platform::win32 {
namespace {

using testing::sj;

class HandOff : public ::testing::Test {
 protected:
  testing::ScratchFolder work;
  testing::ScratchFolder record;
  // Initialised after `record`, whose path it needs, so the order of these members matters.
  testing::ScopedEnvironment recordDir{"KANARO_RECORD_DIR", record.path()};
  // The tools are found on PATH.
  testing::ScopedEnvironment path{"PATH", testing::recordingToolsFolder() + ";C:\\windows\\system32;C:\\windows"};
};

// Paths that the command interpreter would have split or expanded.
const std::string kOddNames[] = {
    "out.txt", "my out.txt", "a b&c^d;e%PATH%f.txt", "(x) 'y' !z! =,.txt", sj("出力 ソ表.txt"),
};

TEST_F(HandOff, Txt2ClipGetsThePathAsItsOnlyArgument) {
  for (const std::string& name : kOddNames) {
    const std::string output = work.file(name);
    work.write(name, sj("手渡し"));
    EXPECT_TRUE(handOff(1, output)) << name;
    EXPECT_EQ(record.read("Txt2Clip.argc"), "1") << name;
    EXPECT_EQ(record.read("Txt2Clip.arg1"), output) << name;
    EXPECT_EQ(record.read("Txt2Clip.file"), sj("手渡し")) << name;
  }
}

// The Ctrl-Z and the zero byte are built with an explicit length of 2, because a string made from
// the literal alone would stop at the zero.
TEST_F(HandOff, TclipGetsTheFileOnItsStandardInput) {
  for (const std::string& name : kOddNames) {
    // Line ends, a Ctrl-Z and a zero byte pass unchanged.
    const std::string bytes = sj("一行目\r\n二行目") + std::string("\x1a\0", 2) + sj("終わり");
    work.write(name, bytes);
    EXPECT_TRUE(handOff(2, work.file(name))) << name;
    EXPECT_EQ(record.read("tclip.argc"), "0") << name;
    EXPECT_EQ(record.read("tclip.stdin"), bytes) << name;
  }
}

TEST_F(HandOff, WaitsForTheToolAndIgnoresItsExitCode) {
  testing::ScopedEnvironment exitCode("KANARO_RECORD_EXIT", "5");
  work.write("out.txt", "x");
  EXPECT_TRUE(handOff(1, work.file("out.txt")));
  // The record is complete when handOff returns.
  EXPECT_EQ(record.read("Txt2Clip.file"), "x");
}

// The tool is told the file's encoding: UTF-8 under option 8.
TEST_F(HandOff, TellsTheToolTheEncoding) {
  work.write("out.txt", "x");
  EXPECT_TRUE(handOff(1, work.file("out.txt"), true));
  EXPECT_EQ(record.read("Txt2Clip.encoding"), "UTF-8");
  EXPECT_TRUE(handOff(2, work.file("out.txt"), false));
  EXPECT_EQ(record.read("tclip.encoding"), "CP932");
}

TEST_F(HandOff, ToolThatTakesTooLongIsEndedAndCountsAsFailed) {
  // Ten minutes of sleep against a limit of 500 ms. The tool writes its records before it sleeps,
  // so they are there even though it is ended.
  testing::ScopedEnvironment sleep("KANARO_RECORD_SLEEP", "600000");
  work.write("out.txt", "x");
  EXPECT_FALSE(handOff(1, work.file("out.txt"), false, std::chrono::milliseconds(500)));
  EXPECT_FALSE(handOff(2, work.file("out.txt"), false, std::chrono::milliseconds(500)));
  EXPECT_EQ(record.read("tclip.stdin"), "x") << "the tool was started and given the file";
}

TEST_F(HandOff, ChoiceZeroStartsNothing) {
  EXPECT_TRUE(handOff(0, work.file("out.txt")));
  // No record file was written, so the read gives nothing.
  EXPECT_FALSE(record.read("Txt2Clip.argc"));
  EXPECT_FALSE(record.read("tclip.argc"));
}

TEST_F(HandOff, MissingToolCannotBeStarted) {
  // Hides the fixture's PATH, leaving out the folder with the recording tools.
  testing::ScopedEnvironment noTools("PATH", "C:\\windows\\system32;C:\\windows");
  work.write("out.txt", "x");
  EXPECT_FALSE(handOff(1, work.file("out.txt")));
  EXPECT_FALSE(handOff(2, work.file("out.txt")));
}

TEST_F(HandOff, MissingFileStartsNoTclip) {
  EXPECT_FALSE(handOff(2, work.file("none.txt")));
  EXPECT_FALSE(record.read("tclip.argc"));
}

}  // namespace
}  // namespace kanaro::platform::win32
