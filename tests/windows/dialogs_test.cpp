// The completion dialog and the About box, shown for real: each test looks
// at the dialog while it is up, from a message posted to it or from a timer
// that fires inside a nested modal loop, and then closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/win32/about_dialog.h"
#include "app/win32/completion_dialog.h"
#include "app/win32/kanaro_platform.h"
#include "platform/win32/text_encoding.h"

namespace kanaro::app::win32 {
namespace {

using platform::win32::wideFromUtf8;
using platform::win32::WinApp;

constexpr UINT kProbe = WM_APP + 1;

// A completion dialog that runs `probe` once it is shown.
class ProbedDialog : public CompletionDialog {
 public:
  using Probe = std::function<void(ProbedDialog&)>;
  // `probe` has to end the dialog itself, or DoModal does not return, and what it captures by
  // reference must outlive DoModal. A test passes an id without a string to get a system menu
  // without the About entry.
  explicit ProbedDialog(Probe probe, int aboutEntryString = IDS_ABOUTBOX)
      : CompletionDialog(nullptr, aboutEntryString), probe_(std::move(probe)) {}
  using CompletionDialog::EndDialog;

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CompletionDialog::OnInitDialog();
    // Posted, not sent: the dialog is not yet visible while it handles WM_INITDIALOG. The message
    // waits in the queue until the modal loop fetches it, after this method has returned.
    PostMessageW(window(), kProbe, 0, 0);
    return result;
  }
  bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override {
    if (message != kProbe) return CompletionDialog::onMessage(message, wParam, lParam, result);
    probe_(*this);
    return true;
  }

 private:
  Probe probe_;
};

// At most 511 characters come back, since the terminating zero takes the last place in the buffer.
// An empty text and a failed call both give length 0 and so an empty string.
std::wstring textOf(HWND window) {
  wchar_t buffer[512];
  const int length = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Walks the direct children from the top of the Z order down. For a dialog that is the order of
// the controls in its template, which lets the tests compare whole lists in sequence.
std::vector<std::wstring> childTexts(HWND window) {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    texts.push_back(textOf(child));
  }
  return texts;
}

struct MenuItem {
  UINT id;
  bool separator;
  std::wstring text;
};

std::vector<MenuItem> menuItems(HMENU menu) {
  std::vector<MenuItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    // GetMenuItemInfoW fails unless cbSize holds the structure's size. The TRUE in the call below
    // makes `i` a position, not a command id.
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    items.push_back({info.wID, (info.fType & MFT_SEPARATOR) != 0, text});
  }
  return items;
}

TEST(CompletionDialog, ShowsTheCompletionTextAndEndsWithOk) {
  std::vector<std::wstring> texts;
  std::wstring title;
  ProbedDialog dialog([&](ProbedDialog& d) {
    title = textOf(d.window());
    texts = childTexts(d.window());
    // BM_CLICK is sent, so the button's command reaches the dialog before the probe returns. Title
    // and texts are read first, while the windows still exist.
    SendMessageW(GetDlgItem(d.window(), IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(title, L"kanaro");
  EXPECT_EQ(texts, (std::vector<std::wstring>{wideFromUtf8("変換が完了しました"), L"OK"}));
  EXPECT_EQ(dialog.window(), nullptr);
}

TEST(CompletionDialog, EscAndTheCloseBoxEndItWithCancel) {
  ProbedDialog byEsc([](ProbedDialog& d) {
    // The key is posted to the focused control so that it passes through the modal loop, where the
    // dialog manager turns Esc into IDCANCEL. Sent straight to the control, it would bypass that
    // step.
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    (void)d;
  });
  EXPECT_EQ(byEsc.DoModal(), IDCANCEL);
  // SC_CLOSE is not the About command: the default handling closes the dialog.
  ProbedDialog byCloseBox([](ProbedDialog& d) { SendMessageW(d.window(), WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(byCloseBox.DoModal(), IDCANCEL);
}

TEST(CompletionDialog, SystemMenuEndsWithASeparatorAndTheAboutEntry) {
  std::vector<MenuItem> withEntry;
  std::vector<MenuItem> withoutEntry;
  ProbedDialog dialog([&](ProbedDialog& d) {
    // FALSE asks for the window's own copy of the system menu; TRUE would reset it to the default
    // and drop the added entry.
    withEntry = menuItems(GetSystemMenu(d.window(), FALSE));
    d.EndDialog(IDOK);
  });
  dialog.DoModal();
  // A string that does not exist loads as empty: no separator, no entry.
  ProbedDialog noString(
      [&](ProbedDialog& d) {
        withoutEntry = menuItems(GetSystemMenu(d.window(), FALSE));
        d.EndDialog(IDOK);
      },
      9999);
  noString.DoModal();

  ASSERT_GE(withEntry.size(), 2u);
  const MenuItem& separator = withEntry[withEntry.size() - 2];
  const MenuItem& about = withEntry.back();
  EXPECT_TRUE(separator.separator);
  EXPECT_FALSE(about.separator);
  EXPECT_EQ(about.id, UINT{IDM_ABOUTBOX});
  EXPECT_EQ(about.text, wideFromUtf8("kanaro のﾊﾞｰｼﾞｮﾝ情報(&A)..."));

  ASSERT_EQ(withoutEntry.size() + 2, withEntry.size());
  for (const MenuItem& item : withoutEntry) EXPECT_NE(item.id, UINT{IDM_ABOUTBOX});
  if (!withoutEntry.empty()) { EXPECT_FALSE(withoutEntry.back().separator); }
}

TEST(CompletionDialog, SetsItsIconAsLargeAndSmallIconAndForDragging) {
  HICON big = nullptr, small = nullptr, drag = nullptr;
  ProbedDialog dialog([&](ProbedDialog& d) {
    big = reinterpret_cast<HICON>(SendMessageW(d.window(), WM_GETICON, ICON_BIG, 0));
    small = reinterpret_cast<HICON>(SendMessageW(d.window(), WM_GETICON, ICON_SMALL, 0));
    drag = reinterpret_cast<HICON>(SendMessageW(d.window(), WM_QUERYDRAGICON, 0, 0));
    d.EndDialog(IDOK);
  });
  // The icon is there before DoModal. Were it null, the three comparisons below could pass with
  // null against null.
  ASSERT_NE(dialog.icon(), nullptr);
  dialog.DoModal();
  EXPECT_EQ(big, dialog.icon());
  EXPECT_EQ(small, dialog.icon());
  EXPECT_EQ(drag, dialog.icon());
}

// What the timer found of the About box while it was up.
struct AboutSeen {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::vector<std::wstring> texts;  // of the controls after the icon
  bool showsIcon = false;
  bool ownerDisabled = false;
};
// A TIMERPROC takes no pointer to the caller's data, so the result goes through this global; the
// tests clear it before they start the timer.
AboutSeen aboutSeen;

// The timer belongs to no window, so whichever message loop runs on this thread dispatches it,
// also the one inside a blocked DoModal. Until the box is found the timer goes on and tries again;
// then it is stopped, the box is recorded and OK is clicked.
void CALLBACK closeAbout(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND about = FindWindowW(L"#32770", wideFromUtf8("kanaroのﾊﾞｰｼﾞｮﾝ情報").c_str());
  if (about == nullptr) return;
  // SetTimer without a window ignores the id 0 it is given and makes a new one, which arrives here
  // as `timer`.
  KillTimer(nullptr, timer);
  aboutSeen.window = about;
  aboutSeen.owner = GetWindow(about, GW_OWNER);
  aboutSeen.texts = childTexts(about);
  if (!aboutSeen.texts.empty()) aboutSeen.texts.erase(aboutSeen.texts.begin());
  aboutSeen.showsIcon = SendMessageW(GetWindow(about, GW_CHILD), STM_GETICON, 0, 0) != 0;
  aboutSeen.ownerDisabled = aboutSeen.owner != nullptr && !IsWindowEnabled(aboutSeen.owner);
  SendMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
}

TEST(CompletionDialog, AboutCommandOpensTheAboutBoxOnTopAndReturns) {
  // The command's lowest four bits do not count.
  for (WPARAM command : {WPARAM{0x10}, WPARAM{0x13}, WPARAM{0x1F}}) {
    aboutSeen = {};
    bool stillShown = false;
    WinApp app;
    ProbedDialog dialog([&](ProbedDialog& d) {
      // Started before the command, because SendMessageW returns only once the About box has
      // closed. With the low four bits masked off, 0x13 and 0x1F both give 0x10.
      SetTimer(nullptr, 0, 10, closeAbout);
      SendMessageW(d.window(), WM_SYSCOMMAND, command, 0);
      stillShown = IsWindow(d.window()) && IsWindowEnabled(d.window());
      d.EndDialog(IDOK);
    });
    app.setMainWindow(&dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK) << command;
    ASSERT_NE(aboutSeen.window, nullptr) << command;
    EXPECT_NE(aboutSeen.owner, nullptr) << command;
    EXPECT_TRUE(aboutSeen.ownerDisabled) << "modal to the completion dialog";
    EXPECT_TRUE(aboutSeen.showsIcon);
    EXPECT_EQ(aboutSeen.texts,
              (std::vector<std::wstring>{L"kanaro Version 1.0", L"Copyright (C) 2026 kanaro project", L"OK"}));
    EXPECT_TRUE(stillShown) << "back to the completion dialog";
  }
}

TEST(AboutDialog, EndsWithOk) {
  HWND seen = nullptr;
  aboutSeen = {};
  AboutDialog about;
  EXPECT_EQ(about.templateId(), IDD_ABOUTBOX);
  SetTimer(nullptr, 0, 10, closeAbout);
  EXPECT_EQ(about.DoModal(), IDOK);
  seen = aboutSeen.window;
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(aboutSeen.owner, nullptr) << "no application, no owner";
}

// KanaroPlatform makes the dialog the main window while it is shown.
platform::win32::Dialog* mainWhileShown = nullptr;
HWND shownWindow = nullptr;
// Works like closeAbout, and reads the main window before the click, while the dialog is still up.
void CALLBACK closeCompletion(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = FindWindowW(L"#32770", L"kanaro");
  if (dialog == nullptr) return;
  KillTimer(nullptr, timer);
  shownWindow = dialog;
  WinApp* app = WinApp::current();
  mainWhileShown = app != nullptr ? app->mainWindow() : nullptr;
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

TEST(KanaroPlatform, ShowsTheCompletionDialogAsTheMainWindow) {
  WinApp app;
  KanaroPlatform platform;
  SetTimer(nullptr, 0, 10, closeCompletion);
  platform.showCompletionDialog();
  ASSERT_NE(mainWhileShown, nullptr);
  EXPECT_EQ(mainWhileShown->templateId(), IDD_KANARO_DIALOG);
  EXPECT_NE(shownWindow, nullptr);
  EXPECT_EQ(app.mainWindow(), nullptr);
}

}  // namespace
}  // namespace kanaro::app::win32
