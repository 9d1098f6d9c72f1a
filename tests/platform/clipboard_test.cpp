/*
 * Checks the path from a desktop's clipboard tool to code page 932 text: finding the display,
 * choosing a tool, finding it on PATH, running it and converting what it printed. The conversion
 * and the choice are tables over plain values, with a made-up lookup in place of PATH. The other
 * tests use real things: sockets that listen in a scratch folder, environment variables and small
 * shell scripts. Environment variables and the current folder belong to the whole process, so the
 * tests change them for a limited scope.
 */
#include "platform/posix/clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "scratch.h"
#include "support/sjis.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::ListeningSocket;
using kanaro::testing::ScopedEnvironment;
using kanaro::testing::ScratchFolder;
using kanaro::testing::sj;
using kanaro::testing::utf8;

// --- UTF-8 to code page 932, with '?' for what has no form there.

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string expected;
};

// The second byte decides how much is one piece. E6 BC could still become a character, so both
// bytes give one '?'. ED A0, E0 80 and F4 90 cannot begin one, so each byte counts alone and ED A0
// 80 gives three. The code page 932 bytes of 漢字, 8A BF 8E 9A, are continuation bytes in UTF-8 and
// give four.
const ConversionCase kConversionCases[] = {
    // Texts that convert as they are.
    {"empty", "", ""},
    {"ASCII with line ends", "abc\r\ndef\n", "abc\r\ndef\n"},
    {"kanji, kana and marks", "漢字（かんじ）カナ※", sj("漢字（かんじ）カナ※")},
    {"ruby markup", "<!R>漢字（かんじ）", sj("<!R>漢字（かんじ）")},
    {"NEC special characters", "①㈱", sj("①㈱")},
    {"half-width katakana", "ｶﾅ", sj("ｶﾅ")},
    {"zero byte inside", std::string("a\0b", 3), std::string("a\0b", 3)},

    // A character without a code page 932 form is one '?', whatever its length.
    {"two-byte character", "é", "?"},
    {"three-byte character", "€", "?"},
    {"four-byte character", "😀", "?"},
    {"two in a row", "éé", "??"},
    {"between kanji", "漢é字", sj("漢") + "?" + sj("字")},
    {"replacement character", "\xEF\xBF\xBD", "?"},

    // Bytes that are not UTF-8: one '?' for each piece that could start a character.
    {"lone continuation bytes", "\x80\xBF", "??"},
    {"byte never in UTF-8",
     "a\xFF"
     "b",
     "a?b"},
    {"cut off at the end", "a\xE6\xBC", "a?"},
    {"cut off before ASCII",
     "\xE6\xBC"
     "A",
     "?A"},
    {"cut off before kanji",
     "\xE6\xBC"
     "字",
     "?" + sj("字")},
    {"overlong form", "\xC0\xAF", "??"},
    {"overlong three-byte form", "\xE0\x80\xAF", "???"},
    {"surrogate", "\xED\xA0\x80", "???"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"four-byte start cut off",
     "\xF0\x9F\x98"
     "!",
     "?!"},
    {"code page 932 bytes", sj("漢字"), "????"},
};

TEST(ClipboardTextToCp932, ConvertsAsWindowsMakesCfText) {
  for (const ConversionCase& c : kConversionCases) {
    const std::string got = clipboardTextToCp932(c.utf8);
    // The result is code page 932, so it is turned back into UTF-8 to be readable in the failure
    // message.
    EXPECT_EQ(got, c.expected) << c.name << ": got " << utf8(got);
  }
}

TEST(ClipboardTextToCp932, LongText) {
  std::string text;
  // Each round is 4 × 3 + 2 = 14 bytes of UTF-8 and becomes 4 × 2 + 1 = 9 bytes, so 280000 bytes
  // shrink to 180000. A conversion in blocks would have to carry characters over the block
  // borders.
  for (int i = 0; i < 20000; ++i) text += "漢字かなé";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += sj("漢字かな") + "?";
  EXPECT_EQ(clipboardTextToCp932(text), expected);
}

// --- Choosing the tool.

struct ChoiceCase {
  const char* name;
  // Written in the tables as the Wayland display, the X display and whether this is macOS; an
  // empty string means no such display.
  DesktopEnvironment environment;
  std::set<std::string> present;      // tools that are on the search path
  std::vector<std::string> expected;  // empty: no tool
};

const std::set<std::string> kAllTools = {"wl-paste", "xclip", "xsel", "pbpaste"};
// The program's path comes first, as the lookup returned it, and its arguments follow. The
// "/found/" in front shows that the choice uses the path found and not the bare name.
const std::vector<std::string> kWlPaste = {"/found/wl-paste", "--no-newline"};
const std::vector<std::string> kXclip = {"/found/xclip", "-selection", "clipboard", "-o"};
const std::vector<std::string> kXsel = {"/found/xsel", "--clipboard", "--output"};
const std::vector<std::string> kPbpaste = {"/found/pbpaste"};

// A display without its tool falls through to the next display: with both displays set and no
// wl-paste, xclip is chosen. A tool without its display is passed over even when it is present, so
// wl-paste alone does not help under X. On macOS an X display with an X tool still comes before
// pbpaste.
const ChoiceCase kChoiceCases[] = {
    // Wayland first, then X, each only with its display.
    {"Wayland", {"wayland-0", ":0", false}, kAllTools, kWlPaste},
    {"Wayland without wl-paste", {"wayland-0", ":0", false}, {"xclip", "xsel"}, kXclip},
    {"Wayland display only, no wl-paste", {"wayland-0", "", false}, {"xclip", "xsel"}, {}},
    {"X", {"", ":0", false}, kAllTools, kXclip},
    {"X without xclip", {"", ":0", false}, {"xsel", "wl-paste"}, kXsel},
    {"X without any X tool", {"", ":0", false}, {"wl-paste"}, {}},
    {"empty display values", {"", "", false}, kAllTools, {}},
    {"no tool at all", {"wayland-0", ":0", false}, {}, {}},

    // pbpaste needs no display, but only on macOS.
    {"macOS", {"", "", true}, kAllTools, kPbpaste},
    {"macOS with X", {"", ":0", true}, kAllTools, kXclip},
    {"macOS with X, no X tool", {"", ":0", true}, {"pbpaste"}, kPbpaste},
    {"macOS without pbpaste", {"", "", true}, {"xclip", "wl-paste"}, {}},
};

TEST(ChooseClipboardTool, FirstPresentToolWhoseDisplayIsThere) {
  for (const ChoiceCase& c : kChoiceCases) {
    // Stands in for the search on PATH, so the outcome does not depend on what the machine has
    // installed.
    const auto got = chooseClipboardTool(c.environment, [&](const std::string& name) {
      return c.present.count(name) ? std::optional<std::string>("/found/" + name) : std::nullopt;
    });
    if (c.expected.empty()) {
      EXPECT_FALSE(got.has_value()) << c.name << ": chose " << (got ? (*got)[0] : "");
    } else {
      // Compares the optional as a whole, so a missing choice is reported as a failure and not
      // dereferenced.
      EXPECT_EQ(got, std::optional<std::vector<std::string>>(c.expected)) << c.name;
    }
  }
}

TEST(CurrentDesktopEnvironment, ReadsTheDisplayVariables) {
  ScratchFolder servers;
  // The environment reports a display only when something answers there, so real sockets must
  // listen. They are declared after the folder that holds them and so are closed before it goes.
  ListeningSocket x(servers.file("x:7"));
  ListeningSocket wayland7(servers.file("wayland-7"));
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", servers.path());
  ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-7");
  ScopedEnvironment display("DISPLAY", servers.file("x:7"));
  DesktopEnvironment environment = currentDesktopEnvironment();
  EXPECT_EQ(environment.waylandDisplay, "wayland-7");
  EXPECT_EQ(environment.display, servers.file("x:7"));
  {
    // Set, but no server answers there: no display.
    ScopedEnvironment noServer("DISPLAY", servers.file("x:8"));
    // WAYLAND_DISPLAY is still "wayland-7" here, but without the runtime folder that name leads to
    // no socket.
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    environment = currentDesktopEnvironment();
    EXPECT_EQ(environment.waylandDisplay, "");
    EXPECT_EQ(environment.display, "");
  }
  {
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnvironment noDisplay("DISPLAY", std::nullopt);
    environment = currentDesktopEnvironment();
    EXPECT_EQ(environment.waylandDisplay, "");
    EXPECT_EQ(environment.display, "");
  }
#if defined(__APPLE__)
  EXPECT_TRUE(environment.macOS);
#else
  EXPECT_FALSE(environment.macOS);
#endif
}

// --- Finding programs on PATH.

TEST(FindOnPath, FirstExecutableFileInPathOrder) {
  ScratchFolder first;
  ScratchFolder second;
  // The search must go on past a file of the right name that cannot be executed, and so reach the
  // one in the second folder.
  first.write("tool", "#!/bin/sh\n", false);  // not executable
  first.write("other", "#!/bin/sh\n", true);
  second.write("tool", "#!/bin/sh\n", true);
  // Mode 0755 gives the folder its execute bits, so a check of permissions alone would take it for
  // a program.
  ASSERT_EQ(mkdir(second.file("folder").c_str(), 0755), 0);
  ScopedEnvironment path("PATH", first.path() + ":" + second.path());

  EXPECT_EQ(findOnPath("tool"), second.file("tool"));
  EXPECT_EQ(findOnPath("other"), first.file("other"));
  EXPECT_EQ(findOnPath("folder"), std::nullopt);
  EXPECT_EQ(findOnPath("missing"), std::nullopt);
}

TEST(FindOnPath, EmptyEntryIsTheCurrentFolder) {
  ScratchFolder folder;
  folder.write("tool", "#!/bin/sh\n", true);
  char previous[4096];
  // The current folder is shared by the whole process. The checks up to the chdir back are
  // EXPECTs, which do not leave the test, so a failed one cannot strand later tests in the scratch
  // folder.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  {
    // The colon at the end makes a second, empty entry, which stands for the current folder.
    // Without the colon, in the next block, the tool there is not found.
    ScopedEnvironment path("PATH", "/nonexistent:");
    EXPECT_EQ(findOnPath("tool"), std::optional<std::string>("./tool"));
  }
  {
    ScopedEnvironment path("PATH", "/nonexistent");
    EXPECT_EQ(findOnPath("tool"), std::nullopt);
  }
  ASSERT_EQ(chdir(previous), 0);
}

TEST(FindOnPath, WithoutPathLooksInBinFolders) {
  ScopedEnvironment path("PATH", std::nullopt);
  const std::optional<std::string> found = findOnPath("sh");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(*found == "/bin/sh" || *found == "/usr/bin/sh") << *found;
}

// --- Running the tool.

TEST(ReadCommandOutput, GivesWhatTheToolPrinted) {
  ScratchFolder folder;
  // The count of 10 keeps the zero byte: six bytes of kanji, then 0, CR, LF and FF. The 200000
  // bytes after them are more than a pipe usually holds, so the output must be read while the tool
  // still runs.
  const std::string bytes = std::string("漢字\0\r\n\xFF", 10) + std::string(200000, 'x');
  folder.write("text", bytes);
  // What goes to standard error must not get into the text.
  folder.write("tool", "#!/bin/sh\necho noise >&2\nexec cat '" + folder.file("text") + "'\n", true);
  EXPECT_EQ(readCommandOutput({folder.file("tool")}), bytes);
}

TEST(ReadCommandOutput, PassesTheArgumentsAndNoInput) {
  ScratchFolder folder;
  ScratchFolder record;
  kanaro::testing::writeRecordingTool(folder, "tool", record, true);
  // "a b" must arrive as one argument, which would fail if the command line were split again by a
  // shell. The count of 2 leaves out the program's own name.
  EXPECT_EQ(readCommandOutput({folder.file("tool"), "-selection", "a b"}), std::string());
  EXPECT_EQ(record.read("tool.argc"), "2");
  EXPECT_EQ(record.read("tool.arg1"), "-selection");
  EXPECT_EQ(record.read("tool.arg2"), "a b");
  EXPECT_EQ(record.read("tool.stdin"), "");
}

TEST(ReadCommandOutput, NothingWhenTheToolFails) {
  ScratchFolder folder;
  // Text printed before a failure is thrown away, since it may be incomplete; the exit status
  // decides, not whether bytes arrived.
  folder.write("fails", "#!/bin/sh\nprintf text\nexit 1\n", true);
  folder.write("killed", "#!/bin/sh\nprintf text\nkill -9 $$\n", true);
  folder.write("plain", "#!/bin/sh\nprintf text\n", false);
  EXPECT_EQ(readCommandOutput({folder.file("fails")}), std::nullopt);
  EXPECT_EQ(readCommandOutput({folder.file("killed")}), std::nullopt);
  EXPECT_EQ(readCommandOutput({folder.file("plain")}), std::nullopt);
  EXPECT_EQ(readCommandOutput({folder.file("missing")}), std::nullopt);
  EXPECT_EQ(readCommandOutput({}), std::nullopt);
}

TEST(ReadCommandOutput, EmptyOutputIsAText) {
  ScratchFolder folder;
  folder.write("quiet", "#!/bin/sh\nexit 0\n", true);
  // An empty string, not nullopt: the tool succeeded and had nothing to say, which callers can
  // tell apart from a failure.
  EXPECT_EQ(readCommandOutput({folder.file("quiet")}), std::string());
}

// A tool whose selection owner or X server has stopped never ends; the
// read gives up after its limit and ends the tool with what it started.
TEST(ReadCommandOutput, ToolThatDoesNotEndIsEndedAfterTheLimit) {
  struct Case {
    const char* name;
    const char* script;  // writes the pid of what it started to $1
  };
  // Both scripts start a sleep, note its pid and wait for it, so neither ends by itself within the
  // limit. The first also prints "part", which must not be returned when the limit is reached.
  const Case cases[] = {
      {"keeps its output open", "sleep 1000 &\necho $! > \"$1\"\nprintf part\nwait\n"},
      {"closes its output and waits", "sleep 1000 &\necho $! > \"$1\"\nexec >&-\nwait\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("tool", std::string("#!/bin/sh\n") + c.script, true);
    EXPECT_EQ(readCommandOutput({folder.file("tool"), folder.file("pid")}, std::chrono::milliseconds(300)),
              std::nullopt)
        << c.name;
    // The pid is that of the sleep, not of the script. Ending the script alone would leave the
    // sleep running, so this checks that the tool's children go too.
    const std::optional<std::string> pid = folder.read("pid");
    ASSERT_TRUE(pid.has_value()) << c.name;
    EXPECT_TRUE(kanaro::testing::processEnds(std::stoi(*pid))) << c.name << ": what the tool started still runs";
  }
}

// --- Whether a display server is there.

TEST(DisplayReachable, XDisplays) {
  ScratchFolder folder;
  ListeningSocket server(folder.file("x:0"));
  struct Case {
    std::string display;
    bool reachable;
  };
  // Names that are understood are tested by connecting; one that cannot be read as a display
  // counts as reachable, so that a doubtful name does not rule out a tool that may know it.
  const Case cases[] = {
      {folder.file("x:0"), true},      // a socket file, as XQuartz names it
      {folder.file("none:0"), false},  // no socket there
      {":59999", false},               // no local server with that number
      {"unix:59999.0", false},
      {"127.0.0.1:59", false},  // TCP port 6059, where nothing listens
      {"no-colon", true},       // not a display name: the tool decides
      {":x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(xDisplayReachable(c.display), c.reachable) << c.display;
}

TEST(DisplayReachable, WaylandDisplays) {
  ScratchFolder folder;
  ListeningSocket server(folder.file("wayland-1"));
  EXPECT_TRUE(waylandDisplayReachable("wayland-1", folder.path()));
  // An absolute path is used as it is and needs no runtime folder; a bare name is looked up in
  // that folder and fails without one.
  EXPECT_TRUE(waylandDisplayReachable(folder.file("wayland-1"), ""));
  EXPECT_FALSE(waylandDisplayReachable("wayland-2", folder.path()));
  EXPECT_FALSE(waylandDisplayReachable("wayland-1", "")) << "no runtime folder";
}

}  // namespace
}  // namespace kanaro::platform::posix
