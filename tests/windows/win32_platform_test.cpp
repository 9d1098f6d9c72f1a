// The clipboard and message boxes of kanaro.exe's platform, on a real
// display: the tests put data on the clipboard from a window of their own.
#include "platform/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/kanaro_platform.h"
#include "platform/win32/text_encoding.h"
#include "support/sjis.h"

namespace kanaro::platform::win32 {
namespace {

using testing::sj;
// kanaro.exe's platform: the Win32 one with the completion dialog.
using Win32Platform = app::win32::KanaroPlatform;

// A hidden window that can own the clipboard.
class ClipboardOwner {
 public:
  // STATIC is a system class, so nothing needs registering, and without WS_VISIBLE the window
  // stays hidden.
  ClipboardOwner()
      : window_(CreateWindowW(L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr)) {}
  ~ClipboardOwner() { DestroyWindow(window_); }

  // Empties the clipboard and, when given, puts `bytes` on it in `format`.
  void place(UINT format, const std::string* bytes) const {
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(OpenClipboard(window_));
    // Emptying also makes window_ the clipboard's owner, which has to happen before
    // SetClipboardData.
    EmptyClipboard();
    if (bytes != nullptr) {
      // The clipboard wants movable memory. Once SetClipboardData succeeds the system owns the
      // block, so it is not freed here.
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
      std::memcpy(GlobalLock(memory), bytes->data(), bytes->size());
      GlobalUnlock(memory);
      EXPECT_NE(SetClipboardData(format, memory), nullptr);
    }
    CloseClipboard();
  }
  void placeText(const std::string& bytes) const {
    // CF_TEXT ends with a zero byte, so even an empty text places one byte.
    const std::string terminated = bytes + '\0';
    place(CF_TEXT, &terminated);
  }

 private:
  HWND window_;
};

std::string bytesOf(std::span<const std::uint8_t> text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

TEST(Win32Clipboard, ReadsCfTextInPlaceUntilClosed) {
  ClipboardOwner owner;
  owner.placeText(sj("<!R>漢字（かんじ）\r\n二行目"));
  Win32Platform platform;
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text);
  EXPECT_EQ(bytesOf(*text), sj("<!R>漢字（かんじ）\r\n二行目"));
  // The text is the clipboard's own memory, locked while it is read.
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<const void*>(text->data()), GlobalLock(data));
  GlobalUnlock(data);
  // The lock and unlock above cancel out; the one lock left is the platform's own, held until
  // closeClipboard.
  EXPECT_EQ(GlobalFlags(data) & GMEM_LOCKCOUNT, 1u);
  platform.closeClipboard();
  EXPECT_EQ(GlobalFlags(data) & GMEM_LOCKCOUNT, 0u);
  // Closed: it can be opened again.
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
}

TEST(Win32Clipboard, TextEndsAtItsFirstZeroByte) {
  ClipboardOwner owner;
  // The length is given because the literal would otherwise stop at its zero; with the terminator,
  // eight bytes are placed.
  owner.placeText(std::string("abc\0def", 7));
  Win32Platform platform;
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  ASSERT_TRUE(text);
  EXPECT_EQ(bytesOf(*text), "abc");
}

TEST(Win32Clipboard, EmptyTextIsAText) {
  ClipboardOwner owner;
  owner.placeText("");
  Win32Platform platform;
  ASSERT_TRUE(platform.openClipboard());
  const auto text = platform.clipboardText({});
  // An empty text must differ from no text: the result holds a value, and that value has no bytes.
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->empty());
}

TEST(Win32Clipboard, NoTextWhenItHoldsOnlyAnImageOrNothing) {
  ClipboardOwner owner;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 1;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 32;
  const std::string image = std::string(reinterpret_cast<const char*>(&header), sizeof header) + "\xff\xff\xff";
  // The second pass gives null, for which place() only empties the clipboard.
  for (const std::string* data : {&image, static_cast<const std::string*>(nullptr)}) {
    owner.place(CF_DIB, data);
    Win32Platform platform;
    ASSERT_TRUE(platform.openClipboard());
    EXPECT_FALSE(platform.clipboardText({}));
    // Closed before the next pass, in which place() opens the clipboard for the owner window.
    platform.closeClipboard();
  }
}

TEST(Win32Clipboard, CannotBeOpenedWhileAnotherWindowHoldsIt) {
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    ClipboardOwner owner;
    // Created inside the thread because a window can be destroyed only by the thread that made it.
    HWND window = CreateWindowW(L"STATIC", L"holder", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    OpenClipboard(window);
    SetEvent(opened);
    WaitForSingleObject(release, INFINITE);
    CloseClipboard();
    DestroyWindow(window);
  });
  // Without this wait the platform could try before the holder has had its turn.
  WaitForSingleObject(opened, INFINITE);
  Win32Platform platform;
  EXPECT_FALSE(platform.openClipboard());
  SetEvent(release);
  // Joining makes sure that the holder has closed the clipboard before the second try, and that it
  // is done with both events before they are closed.
  holder.join();
  EXPECT_TRUE(platform.openClipboard());
  platform.closeClipboard();
  CloseHandle(opened);
  CloseHandle(release);
}

// What the timer found of the message box while it was up.
std::wstring boxTitle;
// Global because a timer procedure receives no pointer of the caller's.
std::vector<std::wstring> boxTexts;

// Runs on the test's own thread, called from the message loop of the box while showMessage waits.
void CALLBACK closeMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = FindWindowW(L"#32770", L"kanaro");
  // The box is not up yet: the timer stays on and looks again at the next tick.
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  wchar_t text[512];
  boxTitle.assign(text, static_cast<std::size_t>(GetWindowTextW(box, text, 512)));
  boxTexts.clear();
  // Children come in Z order, which puts the button before the text; those without a text are left
  // out.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const int length = GetWindowTextW(child, text, 512);
    if (length > 0) boxTexts.emplace_back(text, static_cast<std::size_t>(length));
  }
  // Clicking OK ends the box and lets showMessage return.
  SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

TEST(Win32Messages, PlainBoxTitledKanaroWithTheTextAndOk) {
  Win32Platform platform;
  // Must be set before showMessage, which blocks until the box is closed. With no window the
  // system picks the timer's id and passes it to closeMessageBox.
  SetTimer(nullptr, 0, 10, closeMessageBox);
  platform.showMessage("クリップボードのデータが取得できません");
  EXPECT_EQ(boxTitle, L"kanaro");
  EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"OK", wideFromUtf8("クリップボードのデータが取得できません")}))
      << "the button and the text";
}

}  // namespace
}  // namespace kanaro::platform::win32
