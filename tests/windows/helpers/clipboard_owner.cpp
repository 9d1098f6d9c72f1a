// Puts a text on the Windows clipboard for the end-to-end tests and keeps
// it there: clipboard data lives only while the program that placed it
// runs, so this one stays, pumping messages, until it is told to stop.
//   clipboard_owner.exe text FILE READY   CF_TEXT: the bytes of FILE (code page 932)
//   clipboard_owner.exe html PAGE TEXT READY
//                                         "HTML Format": the bytes of PAGE (its
//                                         header and the page, UTF-8), and
//                                         CF_UNICODETEXT: the UTF-8 file TEXT
//                                         as UTF-16, as a browser copies a page
//   clipboard_owner.exe image READY       no text, only a small CF_DIB image
//   clipboard_owner.exe hold READY        keeps the clipboard open, so that no
//                                         other program can open it
//   clipboard_owner.exe stop              ends the running owner and waits for it
// READY is created once the clipboard holds the data.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const wchar_t kClass[] = L"kanaroTestClipboardOwner";

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool readFile(const char* path, std::string& bytes) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, count);
  std::fclose(in);
  return true;
}

HGLOBAL globalCopy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  return memory;
}

// A 1 × 1 white device-independent bitmap.
HGLOBAL smallImage() {
  struct {
    BITMAPINFOHEADER header;
    DWORD pixel;
  } image{};
  image.header.biSize = sizeof(BITMAPINFOHEADER);
  image.header.biWidth = 1;
  image.header.biHeight = 1;
  image.header.biPlanes = 1;
  image.header.biBitCount = 32;
  image.header.biCompression = BI_RGB;
  image.pixel = 0x00FFFFFF;
  return globalCopy(&image, sizeof image);
}

int stop() {
  HWND owner = FindWindowW(kClass, nullptr);
  if (owner == nullptr) return 0;
  DWORD process = 0;
  GetWindowThreadProcessId(owner, &process);
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  PostMessageW(owner, WM_CLOSE, 0, 0);
  if (handle != nullptr) {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "stop") return stop();
  const bool text = mode == "text" && argc == 4;
  const bool hold = mode == "hold" && argc == 3;
  const bool html = mode == "html" && argc == 5;
  if (!text && !hold && !html && !(mode == "image" && argc == 3)) {
    std::fprintf(
        stderr,
        "usage: clipboard_owner.exe text FILE READY | html PAGE TEXT READY | image READY | hold READY | stop\n");
    return 2;
  }
  const char* ready = argv[argc - 1];

  HGLOBAL data;
  HGLOBAL page = nullptr;
  if (html) {
    std::string bytes;
    std::string utf8;
    if (!readFile(argv[2], bytes) || !readFile(argv[3], utf8)) return 2;
    bytes += '\0';
    page = globalCopy(bytes.data(), bytes.size());
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    data = globalCopy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  } else if (text) {
    std::string bytes;
    if (!readFile(argv[2], bytes)) return 2;
    bytes += '\0';
    data = globalCopy(bytes.data(), bytes.size());
  } else {
    data = smallImage();
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ownerProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClass;
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(kClass, L"clipboard owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  if (window == nullptr || data == nullptr || !OpenClipboard(window)) return 1;
  EmptyClipboard();
  bool placed = SetClipboardData(html ? CF_UNICODETEXT : text ? CF_TEXT : CF_DIB, data) != nullptr;
  if (html) placed = placed && SetClipboardData(RegisterClipboardFormatW(L"HTML Format"), page) != nullptr;
  if (!hold) CloseClipboard();
  if (!placed) return 1;

  if (std::FILE* signal = std::fopen(ready, "wb")) std::fclose(signal);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
