/*
 * Only passes the template id and the parent to Dialog.
 */
#include "app/win32/about_dialog.h"

#include "app/win32/resource.h"

namespace kanaro::app::win32 {

AboutDialog::AboutDialog(HWND parent) : Dialog(IDD_ABOUTBOX, parent) {}

}  // namespace kanaro::app::win32
