// The framework base of the application object: on Windows the project's
// own Win32 application class, whose entry point calls InitInstance; on
// other systems a plain base with the same start-up routine.
#pragma once

#if defined(_WIN32)
#include "platform/win32/framework.h"

namespace kanaro::app {
using AppFrame = platform::win32::WinApp;
}  // namespace kanaro::app
#else
namespace kanaro::app {
class AppFrame {
 public:
  virtual ~AppFrame() = default;
  virtual bool InitInstance() = 0;
};
}  // namespace kanaro::app
#endif
