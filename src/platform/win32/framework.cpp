/*
 * Runs the message loop and routes a dialog's window messages to the C++ object behind it. DoModal
 * passes the object's address as the creation parameter; dialogProcedure stores it in the window
 * at WM_INITDIALOG, finds it there for later messages and hands them to dispatch, which calls the
 * virtual handlers. The application object registers itself in currentApp, where DoModal finds the
 * module and a default owner.
 */
#include "platform/win32/framework.h"

namespace kanaro::platform::win32 {
namespace {

WinApp* currentApp = nullptr;

}  // namespace

WinApp::WinApp() : instance_(GetModuleHandleW(nullptr)) { currentApp = this; }

WinApp::~WinApp() {
  if (currentApp == this) currentApp = nullptr;
}

WinApp* WinApp::current() { return currentApp; }

int WinApp::Run() {
  MSG message;
  BOOL got;
  // GetMessageW returns 0 for WM_QUIT but -1 on failure, so a plain truth test would loop on
  // errors.
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : -1;
}

int runWinApp(WinApp& app) {
  if (!app.InitInstance()) return 0;
  return app.Run();
}

Dialog::Dialog(int templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR Dialog::DoModal() {
  HWND owner = parent_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (WinApp* app = WinApp::current()) {
    instance = app->instance();
    Dialog* main = app->mainWindow();
    if (owner == nullptr && main != nullptr && main != this) owner = main->window();
  }
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId_), owner, dialogProcedure,
                         reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(INT_PTR result) {
  if (window_ != nullptr) ::EndDialog(window_, result);
}

bool Dialog::onMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

INT_PTR CALLBACK Dialog::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* dialog;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<Dialog*>(lParam);
    dialog->window_ = window;
    SetWindowLongPtrW(window, DWLP_USER, lParam);
  } else {
    dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  // Messages sent before WM_INITDIALOG (WM_SETFONT) get the default handling.
  if (dialog == nullptr) return FALSE;
  const INT_PTR result = dialog->dispatch(message, wParam, lParam);
  // The last message a window gets; the links are cut only after dispatch, so handlers can still
  // use window().
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, DWLP_USER, 0);
    dialog->window_ = nullptr;
  }
  return result;
}

INT_PTR Dialog::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
      // A zero lParam means no control sent the command; from controls only clicks count, and
      // other notifications go on to onMessage.
      if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
        if (LOWORD(wParam) == IDOK) {
          OnOK();
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          OnCancel();
          return TRUE;
        }
      }
      break;
    default: break;
  }
  INT_PTR result = FALSE;
  return onMessage(message, wParam, lParam, result) ? result : FALSE;
}

}  // namespace kanaro::platform::win32
