// The desktop clipboard on POSIX, read through the desktop's own tool
// (wl-paste, xclip, xsel or pbpaste), which gives the text in UTF-8.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kanaro::platform::posix {

// What decides which clipboard tool can work.
struct DesktopEnvironment {
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  bool macOS = false;
};

// The environment of this process. A display that is set but whose server
// cannot be reached counts as none: its value is left empty.
DesktopEnvironment currentDesktopEnvironment();

// Whether an X client could connect to the server of `display` (the
// DISPLAY value): a local socket for ":0" or "unix:0" (the abstract one
// on Linux, then /tmp/.X11-unix/X0), TCP port 6000 + n for "host:n", and
// the socket file itself for a value that begins with '/' (XQuartz). A
// value that cannot be read counts as reachable: the tool then decides.
// A server that is stopped but still listening counts as reachable.
bool xDisplayReachable(const std::string& display);

// Whether a Wayland client could connect to `name` (WAYLAND_DISPLAY): the
// socket at that path when it is absolute, else in `runtimeFolder`
// (XDG_RUNTIME_DIR); never without a runtime folder.
bool waylandDisplayReachable(const std::string& name, const std::string& runtimeFolder);

// How long the clipboard tool may take.
inline constexpr std::chrono::milliseconds kClipboardLimit{10000};

// Finds a program by name; the path to start it by, or nothing.
using ProgramLocator = std::function<std::optional<std::string>(const std::string& name)>;

// The first executable regular file called `name` in the folders of PATH
// (an empty entry is the current folder; without PATH, /bin and /usr/bin).
// Example: findOnPath("xclip") gives "/usr/bin/xclip" on most systems.
std::optional<std::string> findOnPath(const std::string& name);

// The command that prints the clipboard's text: the first of wl-paste
// (with a Wayland display), xclip or xsel (with an X display) and pbpaste
// (on macOS) that `locate` finds. Its first element is the located path.
// Nothing when no tool fits.
std::optional<std::vector<std::string>> chooseClipboardTool(const DesktopEnvironment& environment,
                                                            const ProgramLocator& locate);

// The commands that list the clipboard's formats and print its HTML, with
// the tool of `textCommand` (as chooseClipboardTool gives it): wl-paste
// and xclip can; xsel and pbpaste cannot, and give nothing.
// Example: {"/usr/bin/xclip", "-selection", "clipboard", "-o"} gives
// {"/usr/bin/xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"} and
// {"/usr/bin/xclip", "-selection", "clipboard", "-t", "text/html", "-o"}.
struct HtmlCommands {
  std::vector<std::string> listFormats;
  std::vector<std::string> printHtml;
};
std::optional<HtmlCommands> htmlCommands(const std::vector<std::string>& textCommand);

// Whether a list of formats, one a line as the tools print it, names
// text/html.
bool listsHtml(std::string_view formats);

// Starts `command` (its first element is the program's path) with no
// input, its error output discarded, and returns what it printed on
// standard output. Nothing when it could not be started, did not exit
// with status 0, or had not ended after `limit`; then it is ended, with
// whatever it started.
std::optional<std::string> readCommandOutput(const std::vector<std::string>& command,
                                             std::chrono::milliseconds limit = kClipboardLimit);

// The code page 932 form of a UTF-8 clipboard text, as Windows makes
// CF_TEXT from Unicode text: a character without a code page 932 form
// becomes one '?', and so does each piece of bytes that is not UTF-8 (one
// '?' for each maximal piece that could begin a character).
// Example: "漢字é" gives "\x8A\xBF\x8E\x9A?".
std::string clipboardTextToCp932(std::string_view utf8);

}  // namespace kanaro::platform::posix
