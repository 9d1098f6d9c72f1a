// Resource ids of kanaro.exe, shared by kanaro.rc and the dialogs.
#pragma once

#define IDD_ABOUTBOX 100       // the About box
#define IDS_ABOUTBOX 101       // the system-menu entry that opens it
#define IDD_KANARO_DIALOG 102  // the completion dialog
#define IDR_MAINFRAME 128      // the application icon
#define IDM_ABOUTBOX 0x0010    // the system-menu command of that entry

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
