/*
 * Runs the completion dialog modally, registered as main window when an application object exists.
 */
#include "app/win32/kanaro_platform.h"

#include "app/win32/completion_dialog.h"

namespace kanaro::app::win32 {

void KanaroPlatform::showCompletionDialog() {
  CompletionDialog dialog;
  platform::win32::WinApp* app = platform::win32::WinApp::current();
  if (app != nullptr) app->setMainWindow(&dialog);
  dialog.DoModal();
  // The dialog is a local, so its pointer must not outlive this call.
  if (app != nullptr) app->setMainWindow(nullptr);
}

}  // namespace kanaro::app::win32
