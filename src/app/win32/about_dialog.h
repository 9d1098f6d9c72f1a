// The About box: the product's name, version and notice, from dialog
// template 100. It holds nothing of its own and handles no message itself.
#pragma once

#include "platform/win32/framework.h"

namespace kanaro::app::win32 {

class AboutDialog : public platform::win32::Dialog {
 public:
  // With no parent it is owned by the application's main window.
  explicit AboutDialog(HWND parent = nullptr);
};

}  // namespace kanaro::app::win32
