// The platform of kanaro.exe: the Win32 clipboard, message boxes, output
// file and hand-off, and the completion dialog as the program's main window.
#pragma once

#include "platform/win32/win32_platform.h"

namespace kanaro::app::win32 {

class KanaroPlatform final : public platform::win32::Win32Platform {
 public:
  // A CompletionDialog with no parent, made the application's main window
  // for as long as it is shown, run modally; its result is ignored.
  void showCompletionDialog() override;
};

}  // namespace kanaro::app::win32
