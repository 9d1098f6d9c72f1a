// Handing the closed output file to the tool that puts it back on the
// clipboard. The tools are started with CreateProcessW, never through the
// command interpreter, so the path reaches them unchanged whatever it holds.
#pragma once

#include <chrono>
#include <string>

namespace kanaro::platform::win32 {

// How long a hand-off tool may take.
inline constexpr std::chrono::milliseconds kHandOffLimit{30000};

// Runs the hand-off `choice` (the handOff setting): 1 starts Txt2Clip.exe
// with `outputPath` as its only argument; 2 starts tclip.exe with no
// argument and the file at `outputPath`, opened for reading, as its
// standard input handle; any other value starts nothing. `outputPath` is
// in the ANSI code page, as the command line gave it. The tool is found
// the way CreateProcessW finds a program (the program's folder, the
// current folder, the system folders, PATH) and waited for, `limit` at
// most; its exit code is ignored. The tool's environment holds
// KANARO_TEXT_ENCODING: "UTF-8" when `utf8` (the file is UTF-8), else
// "CP932". True when nothing was to be started or the tool ran; false when
// it could not be started, the file could not be opened, or it took longer
// than `limit`, and then it was ended.
// Example: handOff(1, "a b&c.txt") runs Txt2Clip.exe with the one argument "a b&c.txt".
bool handOff(int choice, const std::string& outputPath, bool utf8 = false,
             std::chrono::milliseconds limit = kHandOffLimit);

}  // namespace kanaro::platform::win32
