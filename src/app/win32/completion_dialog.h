// The completion dialog, shown after every run: "変換が完了しました" and an
// OK button, from dialog template 102. Its system menu opens the About box.
#pragma once

#include "app/win32/resource.h"
#include "platform/win32/framework.h"

namespace kanaro::app::win32 {

// Where the icon of a minimised window is drawn in its client area: each
// coordinate is (client size − icon size + 1) / 2, truncated toward zero.
// Example: a 36 × 20 client area and a 32 × 32 icon give (2, -5).
POINT minimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

class CompletionDialog : public platform::win32::Dialog {
 public:
  // Loads icon 128. `aboutEntryString` is the string resource of the
  // system-menu entry; when it is missing or empty the menu gets no entry.
  explicit CompletionDialog(HWND parent = nullptr, int aboutEntryString = IDS_ABOUTBOX);

  HICON icon() const { return icon_; }

 protected:
  // Adds a separator and the About entry (command IDM_ABOUTBOX) to the
  // system menu when string `aboutEntryString` is not empty, and sets the
  // icon as the window's large and small icon.
  BOOL OnInitDialog() override;
  // WM_SYSCOMMAND: the About entry opens the About box; every other
  // command gets the default handling. WM_PAINT: a minimised dialog draws
  // its icon centred; otherwise the default handling paints. WM_QUERYDRAGICON:
  // the icon.
  bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  void paintMinimised();

  HICON icon_;
  int aboutEntryString_;
};

}  // namespace kanaro::app::win32
