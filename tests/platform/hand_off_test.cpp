/*
 * Runs handOff against shell scripts that stand in for the two tools it can start. Choice 1 starts
 * Txt2Clip.exe with the path as its argument, choice 2 starts tclip.exe with the file on its
 * standard input, and 0 and 3 start nothing yet succeed. The scripts leave what they were given in
 * a second folder, and the tests read it back as soon as the call returns, so they rely on handOff
 * waiting for the tool. The later tests cover the time limit and the ways a start can fail.
 */
#include "platform/posix/hand_off.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "scratch.h"
#include "support/sjis.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::ScopedEnvironment;
using kanaro::testing::ScratchFolder;
using kanaro::testing::sj;
using kanaro::testing::writeRecordingTool;

// Stand-in tools first on the search path, recording what they were given.
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    writeRecordingTool(tools_, "Txt2Clip.exe", record_, false);
    writeRecordingTool(tools_, "tclip.exe", record_, true);
  }

  ScratchFolder tools_;
  ScratchFolder record_;
  ScratchFolder files_;
  // Declared after tools_ because its initializer calls tools_.path(), and members are initialized
  // in the order they are declared. The system folders stay on the path so that scripts can find
  // commands such as sleep.
  ScopedEnvironment path_{"PATH", tools_.path() + ":/usr/bin:/bin"};
};

// File names that a command interpreter would split or act on.
const char* const kNames[] = {
    "out.txt",           "my out.txt",
    "a&b|c;d.txt",       "it's \"quoted\".txt",
    "100%^x%PATH%.txt",  "$(echo hi) `echo ho` $HOME.txt",
    "a\\b*?[c]>d<e.txt", "  leading and trailing  ",
    "line\nbreak.txt",   "-dash.txt",
};

TEST_F(HandOff, Txt2ClipGetsThePathAsItsOnlyArgument) {
  for (const char* name : kNames) {
    const std::string path = files_.file(name);
    files_.write(name, "text");
    EXPECT_TRUE(handOff(1, path)) << name;
    // A count of 1 rules out splitting: "my out.txt" cut at its space would arrive as two
    // arguments.
    EXPECT_EQ(record_.read("Txt2Clip.exe.argc"), "1") << name;
    EXPECT_EQ(record_.read("Txt2Clip.exe.arg1"), path) << name;
  }
}

TEST_F(HandOff, CodePage932PathReachesTheToolUnchanged) {
  const std::string name = sj("出力 ファイル.txt");
  files_.write(name, "text");
  EXPECT_TRUE(handOff(1, files_.file(name)));
  EXPECT_EQ(record_.read("Txt2Clip.exe.arg1"), files_.file(name));
}

TEST_F(HandOff, TclipGetsTheFileOnItsInputAndNoArgument) {
  // The length 4 keeps the leading zero byte; without it the literal would end there and add
  // nothing. The 100000 bytes that follow exceed the 65536 a Linux pipe holds by default.
  const std::string bytes = sj("漢字かな\r\n") + std::string("\0\x1A\r\xFF", 4) + std::string(100000, 'x');
  for (const char* name : kNames) {
    files_.write(name, bytes);
    EXPECT_TRUE(handOff(2, files_.file(name))) << name;
    EXPECT_EQ(record_.read("tclip.exe.argc"), "0") << name;
    EXPECT_EQ(record_.read("tclip.exe.stdin"), bytes) << name;
  }
}

TEST_F(HandOff, RelativePathIsTakenFromTheCurrentFolder) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The current folder belongs to the whole process, so it is put back below. The calls in between
  // use EXPECT, which does not leave the test early and skip that.
  ASSERT_EQ(chdir(files_.path().c_str()), 0);
  files_.write("out.txt", "relative");
  EXPECT_TRUE(handOff(1, "out.txt"));
  EXPECT_TRUE(handOff(2, "out.txt"));
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(record_.read("Txt2Clip.exe.arg1"), "out.txt");
  EXPECT_EQ(record_.read("tclip.exe.stdin"), "relative");
}

TEST_F(HandOff, NothingToStart) {
  files_.write("out.txt", "text");
  EXPECT_TRUE(handOff(0, files_.file("out.txt")));
  EXPECT_TRUE(handOff(3, files_.file("out.txt")));
  EXPECT_EQ(record_.read("Txt2Clip.exe.argc"), std::nullopt);
  EXPECT_EQ(record_.read("tclip.exe.argc"), std::nullopt);
}

TEST_F(HandOff, ExitStatusIsIgnored) {
  writeRecordingTool(tools_, "Txt2Clip.exe", record_, false, 3);
  writeRecordingTool(tools_, "tclip.exe", record_, true, 4);
  files_.write("out.txt", "text");
  EXPECT_TRUE(handOff(1, files_.file("out.txt")));
  EXPECT_TRUE(handOff(2, files_.file("out.txt")));
  EXPECT_EQ(record_.read("tclip.exe.stdin"), "text");
}

TEST_F(HandOff, WaitsForTheTool) {
  tools_.write("Txt2Clip.exe", "#!/bin/sh\nsleep 0.3\nprintf done > '" + record_.file("done") + "'\n", true);
  files_.write("out.txt", "text");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(handOff(1, files_.file("out.txt")));
  // The bound is 50 ms under the script's sleep of 0.3 s, to leave some slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(record_.read("done"), "done");
}

// A tool that never ends is ended after the limit, with what it started,
// and the hand-off counts as failed; one that ends in time may leave a
// process behind (as xclip leaves the one that serves the selection).
TEST_F(HandOff, ToolThatTakesTooLongIsEnded) {
  files_.write("out.txt", "text");
  // $! is the process id of the background sleep, recorded so that the test can look for it after
  // the tool itself is gone.
  const std::string startsSleeper = "#!/bin/sh\nsleep 1000 &\necho $! > '" + record_.file("pid") + "'\n";
  for (int choice : {1, 2}) {
    const char* tool = choice == 1 ? "Txt2Clip.exe" : "tclip.exe";
    // The shell's wait lasts as long as the sleep, 1000 s, far beyond the 300 ms limit.
    tools_.write(tool, startsSleeper + "wait\n", true);
    EXPECT_FALSE(handOff(choice, files_.file("out.txt"), false, std::chrono::milliseconds(300))) << tool;
    const std::optional<std::string> pid = record_.read("pid");
    ASSERT_TRUE(pid.has_value()) << tool;
    EXPECT_TRUE(kanaro::testing::processEnds(std::stoi(*pid))) << tool << ": what the tool started still runs";

    tools_.write(tool, startsSleeper + "exit 0\n", true);
    EXPECT_TRUE(handOff(choice, files_.file("out.txt"), false, std::chrono::seconds(20))) << tool;
    const std::optional<std::string> served = record_.read("pid");
    ASSERT_TRUE(served.has_value()) << tool;
    // Signal 0 sends nothing and just tells whether the process exists.
    EXPECT_EQ(kill(std::stoi(*served), 0), 0) << tool << ": a tool that ended keeps what it left running";
    kill(std::stoi(*served), SIGKILL);
  }
}

TEST_F(HandOff, FailsWhenTheToolIsMissing) {
  ScopedEnvironment path("PATH", files_.path());
  // The file exists, so the failures below come from the missing tools.
  files_.write("out.txt", "text");
  EXPECT_FALSE(handOff(1, files_.file("out.txt")));
  EXPECT_FALSE(handOff(2, files_.file("out.txt")));
}

TEST_F(HandOff, FailsWhenTheToolIsNotExecutable) {
  ASSERT_EQ(chmod(tools_.file("Txt2Clip.exe").c_str(), 0644), 0);
  ASSERT_EQ(chmod(tools_.file("tclip.exe").c_str(), 0644), 0);
  files_.write("out.txt", "text");
  EXPECT_FALSE(handOff(1, files_.file("out.txt")));
  EXPECT_FALSE(handOff(2, files_.file("out.txt")));
  EXPECT_EQ(record_.read("Txt2Clip.exe.argc"), std::nullopt);
  EXPECT_EQ(record_.read("tclip.exe.argc"), std::nullopt);
}

TEST_F(HandOff, TclipIsNotStartedWhenTheFileCannotBeOpened) {
  // Choice 1 has no such case: it passes the path on without needing the file.
  EXPECT_FALSE(handOff(2, files_.file("missing.txt")));
  EXPECT_FALSE(handOff(2, files_.path() + "/no folder/out.txt"));
  EXPECT_EQ(record_.read("tclip.exe.argc"), std::nullopt);
}

}  // namespace
}  // namespace kanaro::platform::posix
