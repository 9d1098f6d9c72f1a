/*
 * Sets up the completion dialog when it opens and answers the few messages it handles itself.
 * OnInitDialog adds the menu entry whose command onMessage later receives, and the icon loaded by
 * the constructor serves the window, the minimised painting and the drag query.
 */
#include "app/win32/completion_dialog.h"

#include "app/win32/about_dialog.h"

namespace kanaro::app::win32 {

POINT minimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  // C++ division truncates toward zero, as the position needs.
  return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

CompletionDialog::CompletionDialog(HWND parent, int aboutEntryString)
    : Dialog(IDD_KANARO_DIALOG, parent),
      icon_(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      aboutEntryString_(aboutEntryString) {}

BOOL CompletionDialog::OnInitDialog() {
  Dialog::OnInitDialog();

  // FALSE asks for this window's own copy of the system menu, which may be changed.
  if (HMENU systemMenu = GetSystemMenu(window(), FALSE)) {
    wchar_t entry[256];
    // Loaded before anything is appended, so that a missing string leaves no lone separator.
    if (LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(aboutEntryString_), entry, 256) > 0) {
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, entry);
    }
  }

  SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  return TRUE;
}

bool CompletionDialog::onMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  switch (message) {
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so they are masked off; IDM_ABOUTBOX must
      // keep them zero.
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        AboutDialog about;
        about.DoModal();
        result = TRUE;
        return true;
      }
      return false;
    case WM_PAINT:
      if (!IsIconic(window())) return false;
      paintMinimised();
      result = TRUE;
      return true;
    case WM_QUERYDRAGICON:
      // One of the messages whose dialog-procedure result is the answer itself.
      result = reinterpret_cast<INT_PTR>(icon_);
      return true;
    default: return false;
  }
}

void CompletionDialog::paintMinimised() {
  PAINTSTRUCT paint;
  // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
  HDC dc = BeginPaint(window(), &paint);
  SendMessageW(window(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window(), &client);
  const POINT at = minimisedIconPosition(client.right - client.left, client.bottom - client.top,
                                         GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  DrawIcon(dc, at.x, at.y, icon_);
  EndPaint(window(), &paint);
}

}  // namespace kanaro::app::win32
