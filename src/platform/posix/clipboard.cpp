/*
 * Reads the desktop clipboard by running an external program and capturing what it prints.
 * currentDesktopEnvironment probes the displays, chooseClipboardTool builds a command from the
 * result, readCommandOutput runs it under a deadline, and clipboardTextToCp932 converts the text.
 * For HTML, htmlCommands derives two commands from the text command; listsHtml reads the output of
 * the first to tell whether the second has anything to print. The caller joins these steps, each
 * taking an earlier result as a parameter.
 */
#include "platform/posix/clipboard.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/posix/cp932_iconv.h"
#include "platform/posix/process.h"

namespace kanaro::platform::posix {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool isExecutableFile(const std::string& path) {
  struct stat status;
  // A folder can pass the X_OK test too, so the file type is checked as well. stat follows links,
  // so a link to a program counts.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Setting -1 makes a second call, or the destructor after it, do nothing; otherwise it could
  // close a number the system has given out again.
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The length of the piece at the start of `bytes` that iconv did not
// convert: a whole UTF-8 character (valid, but without a code page 932
// form), or else the longest start of a character that `bytes` holds
// (at least one byte), which is one piece of invalid input.
std::size_t unconvertedPieceLength(std::string_view bytes) {
  // `bytes` must not be empty; clipboardTextToCp932 checks that before it calls.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t trailCount;
  unsigned char low = 0x80;  // range of the first trail byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailCount = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailCount = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailCount = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 1;
  }
  std::size_t length = 1;
  // Example: E3 81 41 has a lead that wants two trail bytes; 81 fits, 41 does not, so the length
  // is 2 and the 'A' is left to be converted. E0 80 gives 1, because 80 lies below the narrowed
  // range.
  for (; length <= trailCount && length < bytes.size(); ++length) {
    const auto trail = static_cast<unsigned char>(bytes[length]);
    if (trail < low || trail > high) break;
    // Only the first trail byte has a narrowed range; later ones may be anything from 80 to BF.
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// How long a display server may take to take a connection.
constexpr int kConnectMilliseconds = 2000;

// Connects a fresh socket to `address` and closes it again; true when the
// connection was made, or when the server's queue is full (it is there).
bool connects(int family, const sockaddr* address, socklen_t length) {
  // The socket is made non-blocking before connect, so a server that does not answer costs at most
  // the poll below and not the system's own, much longer, timeout.
  Descriptor socketFd(socket(family, SOCK_STREAM, 0));
  if (socketFd.get() < 0 || fcntl(socketFd.get(), F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(socketFd.get(), F_SETFL, O_NONBLOCK) != 0) {
    return false;
  }
  if (connect(socketFd.get(), address, length) == 0) return true;
  // For a Unix socket this means the server's queue is full. For other families it tells nothing
  // about the server, so it counts as a failure.
  if (errno == EAGAIN) return family == AF_UNIX;
  if (errno != EINPROGRESS) return false;
  pollfd waiting{socketFd.get(), POLLOUT, 0};
  if (poll(&waiting, 1, kConnectMilliseconds) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  // A writable socket only means that the attempt has ended; SO_ERROR tells whether it succeeded.
  return getsockopt(socketFd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// `abstractName`: a Linux socket name without a file, written with its
// leading zero byte.
bool unixSocketConnects(const std::string& path, bool abstractName = false) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstractName ? 1 : 0;
  // One byte beyond the name must fit: the zero that ends a path or the one that leads an abstract
  // name. Both are already there, since `address` starts out zeroed.
  if (path.size() + offset >= sizeof address.sun_path) return false;
  path.copy(address.sun_path + offset, path.size());
  // A path's length counts its zero byte; an abstract name's does not.
  const std::size_t used = offset + path.size() + (abstractName ? 0 : 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + used);
  return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool tcpConnects(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool reached = false;
  // A name may have several addresses, such as IPv6 and IPv4. They are tried in turn until one
  // connects, and each may use the full connection time.
  for (const addrinfo* at = found; at != nullptr && !reached; at = at->ai_next) {
    reached = connects(at->ai_family, at->ai_addr, at->ai_addrlen);
  }
  freeaddrinfo(found);
  return reached;
}

}  // namespace

bool xDisplayReachable(const std::string& display) {
  if (display.starts_with('/')) return unixSocketConnects(display);
  // The last colon is the one before the display number; a host may contain colons itself.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return true;
  std::string host = display.substr(0, colon);
  // "host::n" is DECnet; the "protocol/host" form names its transport.
  if (host.ends_with(':')) return true;
  std::string protocol;
  if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  const std::string rest = display.substr(colon + 1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  // `digits` is where the number stops. For "0.1" it is 1 and a '.' stands there, so the number is
  // "0"; for "0" it is npos and the whole rest is the number.
  if (digits == 0 || rest.empty() || (digits != std::string::npos && rest[digits] != '.')) return true;
  const std::string number = rest.substr(0, digits);
  // At most five digits keep std::stoi below within range, so it cannot throw. Example:
  // "host:10.0" leads to port 6010.
  if (number.size() > 5) return false;
  const bool local =
      (host.empty() || host == "unix") && (protocol.empty() || protocol == "unix" || protocol == "local");
  if (local) {
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
#if defined(__linux__)
    if (unixSocketConnects(socketPath, true)) return true;
#endif
    return unixSocketConnects(socketPath);
  }
  return tcpConnects(host, 6000 + std::stoi(number));
}

bool waylandDisplayReachable(const std::string& name, const std::string& runtimeFolder) {
  if (name.starts_with('/')) return unixSocketConnects(name);
  if (runtimeFolder.empty()) return false;
  return unixSocketConnects(runtimeFolder + "/" + name);
}

// Emptying a display that does not answer makes chooseClipboardTool pass over the tools that need
// it. With a stale WAYLAND_DISPLAY and a working DISPLAY, xclip is tried instead of a wl-paste
// that could not connect.
DesktopEnvironment currentDesktopEnvironment() {
  DesktopEnvironment environment;
  environment.waylandDisplay = environmentValue("WAYLAND_DISPLAY");
  environment.display = environmentValue("DISPLAY");
  if (!environment.waylandDisplay.empty() &&
      !waylandDisplayReachable(environment.waylandDisplay, environmentValue("XDG_RUNTIME_DIR"))) {
    environment.waylandDisplay.clear();
  }
  if (!environment.display.empty() && !xDisplayReachable(environment.display)) environment.display.clear();
#if defined(__APPLE__)
  environment.macOS = true;
#endif
  return environment;
}

std::optional<std::string> findOnPath(const std::string& name) {
  const char* pathVariable = std::getenv("PATH");
  const std::string_view folders = pathVariable != nullptr ? pathVariable : "/bin:/usr/bin";
  std::size_t start = 0;
  while (true) {
    // For the last entry find gives npos, which min turns into the size; that value ends the loop
    // below. With "/bin:" the second round has start and end both 5, so the trailing colon still
    // gives the current folder.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    // An empty entry names the current folder.
    const std::string_view folder = end > start ? folders.substr(start, end - start) : ".";
    std::string candidate = std::string(folder) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (end == folders.size()) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::vector<std::string>> chooseClipboardTool(const DesktopEnvironment& environment,
                                                            const ProgramLocator& locate) {
  struct Tool {
    const char* name;
    std::vector<std::string> arguments;
    bool usable;
  };
  const Tool tools[] = {
      {"wl-paste", {"--no-newline"}, !environment.waylandDisplay.empty()},
      {"xclip", {"-selection", "clipboard", "-o"}, !environment.display.empty()},
      {"xsel", {"--clipboard", "--output"}, !environment.display.empty()},
      {"pbpaste", {}, environment.macOS},
  };
  // The order of the table is the order of preference. An installed tool whose display is missing
  // is skipped before `locate` is asked.
  for (const Tool& tool : tools) {
    if (!tool.usable) continue;
    if (std::optional<std::string> path = locate(tool.name)) {
      std::vector<std::string> command{*path};
      command.insert(command.end(), tool.arguments.begin(), tool.arguments.end());
      return command;
    }
  }
  return std::nullopt;
}

std::optional<HtmlCommands> htmlCommands(const std::vector<std::string>& textCommand) {
  if (textCommand.empty()) return std::nullopt;
  const std::string& path = textCommand.front();
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is taken
  // whole.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name == "wl-paste") {
    return HtmlCommands{{path, "--list-types"}, {path, "--no-newline", "--type", "text/html"}};
  }
  if (name == "xclip") {
    return HtmlCommands{{path, "-selection", "clipboard", "-t", "TARGETS", "-o"},
                        {path, "-selection", "clipboard", "-t", "text/html", "-o"}};
  }
  return std::nullopt;
}

bool listsHtml(std::string_view formats) {
  while (!formats.empty()) {
    const std::size_t end = std::min(formats.find('\n'), formats.size());
    std::string_view line = formats.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "text/html") return true;
    // The last line may lack its newline; min then keeps the removed length within what is left.
    formats.remove_prefix(std::min(end + 1, formats.size()));
  }
  return false;
}

std::optional<std::string> readCommandOutput(const std::vector<std::string>& command, std::chrono::milliseconds limit) {
  // One deadline, set before the start, covers both reading the output and waiting for the exit,
  // so the two together cannot take twice the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (command.empty()) return std::nullopt;
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  // The child gets the write end as its standard output and nothing else.
  if (fcntl(readEnd.get(), F_SETFD, FD_CLOEXEC) != 0 || fcntl(writeEnd.get(), F_SETFD, FD_CLOEXEC) != 0) {
    return std::nullopt;
  }

  SpawnFileActions actions;
  // The copy that dup2 makes does not inherit the close-on-exec flag, so standard output stays
  // open in the tool while both original pipe ends close.
  if (posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
    return std::nullopt;
  }
  const std::optional<pid_t> started = startProcess(command, actions, false);
  if (!started) return std::nullopt;
  ChildGuard child(*started);
  // Only the child may hold the write end now, so the read ends with it.
  writeEnd.reset();

  std::string output;
  bool readFailed = false;
  char buffer[65536];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{readEnd.get(), POLLIN, 0};
    // The cast drops fractions of a millisecond; the added one rounds up, so that poll does not
    // wake just short of the deadline.
    const int ready = left.count() > 0 ? poll(&waiting, 1, static_cast<int>(left.count()) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // The time ran out (or poll failed): the guard ends the tool.
      return std::nullopt;
    }
    // When the writers have gone, poll also returns 1, perhaps with POLLHUP alone; read then gives
    // 0, which ends the loop.
    const ssize_t count = read(readEnd.get(), buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      readFailed = true;
      break;
    }
  }
  // After a failed read the tool may still be writing. With the read end closed its write fails
  // instead of blocking on a full pipe during the wait.
  readEnd.reset();

  // The end of the output is not the end of the process: a tool can close its standard output and
  // run on, so the wait has a limit too.
  const std::optional<int> status = child.wait(deadline);
  if (!status) return std::nullopt;
  if (readFailed || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return output;
}

// Each round converts as far as iconv gets, then replaces one piece. A piece is at least one byte
// long, so the loop always ends. Example: "aé" converts 'a', adds '?' for the two bytes of 'é',
// and returns "a?" once nothing is left.
std::string clipboardTextToCp932(std::string_view utf8) {
  Utf8ToCp932 converter;
  std::string cp932;
  cp932.reserve(utf8.size());
  while (true) {
    utf8.remove_prefix(converter.convert(utf8, cp932));
    if (utf8.empty()) return cp932;
    cp932 += '?';
    utf8.remove_prefix(unconvertedPieceLength(utf8));
  }
}

}  // namespace kanaro::platform::posix
