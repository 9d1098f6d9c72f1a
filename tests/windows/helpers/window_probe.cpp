// Looks at and drives the windows of a running program for the
// end-to-end tests. TITLE is matched exactly; the waits end when the
// window is there (or gone), and fail after a minute.
//   window_probe.exe texts TITLE    waits for the window; prints "window HWND",
//                                   "owner TITLE" of its owner window, then the
//                                   text of each child window, a line each, UTF-8
//   window_probe.exe about TITLE    waits for the window and sends it the
//                                   system-menu command 0x10 (posted: it opens a modal box)
//   window_probe.exe gone HWND      waits until that window no longer exists
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::wstring textOf(HWND window) {
  wchar_t buffer[512];
  const int length = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK matchTopLevel(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (IsWindowVisible(window) && textOf(window) == search->title) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND waitForWindow(const std::wstring& title) {
  for (int i = 0; i < 600; ++i) {
    Search search{title};
    EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

BOOL CALLBACK printChild(HWND child, LPARAM) {
  std::printf("%s\n", utf8(textOf(child)).c_str());
  return TRUE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fprintf(stderr, "usage: window_probe.exe texts TITLE | about TITLE | gone HWND\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  if (mode == L"gone") {
    const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 16)));
    for (int i = 0; i < 600; ++i) {
      if (!IsWindow(window)) return 0;
      Sleep(100);
    }
    return 1;
  }
  HWND window = waitForWindow(argv[2]);
  if (window == nullptr) {
    std::fprintf(stderr, "no window \"%s\"\n", utf8(argv[2]).c_str());
    return 1;
  }
  if (mode == L"about") return PostMessageW(window, WM_SYSCOMMAND, 0x10, 0) ? 0 : 1;
  if (mode != L"texts") return 2;
  std::printf("window %llx\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  HWND owner = GetWindow(window, GW_OWNER);
  std::printf("owner %s\n", owner != nullptr ? utf8(textOf(owner)).c_str() : "");
  EnumChildWindows(window, printChild, 0);
  return 0;
}
