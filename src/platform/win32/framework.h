// A small application framework over plain Win32: an application object
// whose InitInstance the entry point calls, and modal dialogs built from
// dialog templates, with default handling for what they do not handle.
#pragma once

#include <windows.h>

namespace kanaro::platform::win32 {

class Dialog;

// The application object. One exists at a time; the program creates it
// first thing in its entry point and hands it to runWinApp.
class WinApp {
 public:
  WinApp();
  virtual ~WinApp();
  WinApp(const WinApp&) = delete;
  WinApp& operator=(const WinApp&) = delete;

  // The application object that exists now, or null.
  static WinApp* current();

  // Start-up: true goes on to the message loop, false ends the program.
  virtual bool InitInstance() { return true; }
  // The message loop, until WM_QUIT; returns its exit code.
  virtual int Run();

  // The dialog that is the application's main window, or null. A dialog
  // shown without a parent window is owned by it.
  Dialog* mainWindow() const { return mainWindow_; }
  void setMainWindow(Dialog* dialog) { mainWindow_ = dialog; }

  // The module that holds the program's resources.
  HINSTANCE instance() const { return instance_; }

 private:
  HINSTANCE instance_;
  Dialog* mainWindow_ = nullptr;
};

// The framework's entry point: calls InitInstance and, when it returns
// true, runs the message loop. Returns the loop's exit code, or 0 when
// InitInstance ended the program.
int runWinApp(WinApp& app);

// A modal dialog from the dialog template `templateId` of the program's
// resources. Derived dialogs handle what they need and leave the rest to
// the default handling: OK and Esc (and the close box, which sends
// IDCANCEL) end the dialog.
class Dialog {
 public:
  // With no parent the dialog is owned by the application's main window,
  // unless it is that window itself.
  explicit Dialog(int templateId, HWND parent = nullptr);
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog and returns when it has ended: the value given to
  // EndDialog (IDOK, IDCANCEL), or -1 when it could not be created.
  INT_PTR DoModal();

  // The dialog's window while it is shown, else null.
  HWND window() const { return window_; }
  int templateId() const { return templateId_; }

 protected:
  // Called once the window and its controls exist, before it shows.
  // Returns true to give the default control the focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  // Every other message. Returns true when it handled the message, with
  // `result` the dialog procedure's return value; false leaves it to the
  // default handling.
  virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  void EndDialog(INT_PTR result);

 private:
  static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  int templateId_;
  HWND parent_;
  HWND window_ = nullptr;
};

}  // namespace kanaro::platform::win32
