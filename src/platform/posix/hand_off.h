// Handing the closed output file to the tool that puts it back on the
// clipboard. The tools are started directly, never through a shell, so the
// path reaches them unchanged whatever it holds.
#pragma once

#include <chrono>
#include <string>

namespace kanaro::platform::posix {

// The environment variable that tells the hand-off tools the encoding of
// the file they are given: "UTF-8" under option 8, else "CP932".
inline constexpr const char* kTextEncodingVariable = "KANARO_TEXT_ENCODING";
// How long a hand-off tool may take.
inline constexpr std::chrono::milliseconds kHandOffLimit{30000};

// Runs the hand-off `choice` (the handOff setting): 1 starts Txt2Clip.exe
// with `outputPath` as its only argument; 2 starts tclip.exe with no
// argument and the file at `outputPath` as its standard input; any other
// value starts nothing. The tool gets KANARO_TEXT_ENCODING, "UTF-8" when
// `utf8`, else "CP932". The tool is found on PATH and waited for, `limit`
// at most; its exit status is ignored. True when nothing was to be started
// or the tool ran; false when it could not be started (not found, not
// executable, or the file could not be opened) or took longer than
// `limit`, and then it was ended with what it had started.
// Example: handOff(1, "my out.txt") runs Txt2Clip.exe with the one argument "my out.txt".
bool handOff(int choice, const std::string& outputPath, bool utf8 = false,
             std::chrono::milliseconds limit = kHandOffLimit);

}  // namespace kanaro::platform::posix
