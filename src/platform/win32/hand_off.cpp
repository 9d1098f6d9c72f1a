#include "platform/win32/hand_off.h"

#include <windows.h>

#include <vector>

#include "platform/win32/command_line.h"
#include "platform/win32/text_encoding.h"

namespace kanaro::platform::win32 {
namespace {

// Closes a kernel handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Starts `arguments` (the program first) and waits for it to end. With
// `input`, the program gets it as its standard input and this program's
// own output handles as its output.
bool runTool(const std::vector<std::wstring>& arguments, HANDLE input, std::chrono::milliseconds limit) {
  std::wstring commandLine = buildCommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (input != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  // A console tool started from the windowed program gets no console
  // window of its own; from a console it shares that console.
  const DWORD flags = GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, input != nullptr ? TRUE : FALSE, flags, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  Handle processHandle(process.hProcess);
  Handle threadHandle(process.hThread);
  if (WaitForSingleObject(processHandle.get(), static_cast<DWORD>(limit.count())) == WAIT_TIMEOUT) {
    TerminateProcess(processHandle.get(), 1);
    WaitForSingleObject(processHandle.get(), 5000);
    return false;
  }
  return true;
}

}  // namespace

bool handOff(int choice, const std::string& outputPath, bool utf8, std::chrono::milliseconds limit) {
  // The tool inherits this process's environment; the run has one thread
  // and starts nothing else meanwhile.
  SetEnvironmentVariableW(L"KANARO_TEXT_ENCODING", utf8 ? L"UTF-8" : L"CP932");
  switch (choice) {
    case 1: return runTool({L"Txt2Clip.exe", wideFromAnsi(outputPath)}, nullptr, limit);
    case 2: {
      // Inherited by the tool and by nothing else started meanwhile: the
      // run has one thread.
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      Handle file(CreateFileW(wideFromAnsi(outputPath).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.valid()) return false;
      return runTool({L"tclip.exe"}, file.get(), limit);
    }
    default: return true;
  }
}

}  // namespace kanaro::platform::win32
