// The frame kit's values: window ids of bars and panes, command ids the kit
// itself handles, bar styles, layout modes and the frame messages, written
// from the application framework's public documentation.
//
// Plain values; callable from any thread.
#pragma once

#include "platform/ui/wnd/WinDefs.h"

namespace plat {

// Command notification codes of the routing (nCode of onCmdMsg).
constexpr int CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1;

// Window ids of the frame's children.
constexpr int AFX_IDW_CONTROLBAR_FIRST = 0xE800, AFX_IDW_CONTROLBAR_LAST = 0xE8FF,
              AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_DOCKBAR_TOP = 0xE81B,
              AFX_IDW_DOCKBAR_LEFT = 0xE81C, AFX_IDW_DOCKBAR_RIGHT = 0xE81D,
              AFX_IDW_DOCKBAR_BOTTOM = 0xE81E, AFX_IDW_DOCKBAR_FLOAT = 0xE81F,
              AFX_IDW_PANE_FIRST = 0xE900;
static_assert(AFX_IDW_DOCKBAR_TOP == 59419 && AFX_IDW_DOCKBAR_FLOAT == 59423);

// Commands the kit's classes handle.
constexpr UINT ID_SEPARATOR = 0, ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101,
               ID_FILE_CLOSE = 0xE102, ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_LAST = 0xE11F,
               ID_APP_EXIT = 0xE141, ID_WINDOW_NEW = 0xE130, ID_WINDOW_ARRANGE = 0xE131,
               ID_WINDOW_CASCADE = 0xE132, ID_WINDOW_TILE_HORZ = 0xE133,
               ID_WINDOW_TILE_VERT = 0xE134;
static_assert(ID_FILE_NEW == 57600 && ID_FILE_MRU_FILE1 == 57616 && ID_FILE_MRU_LAST == 57631 &&
              ID_APP_EXIT == 57665);

// Frame styles.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000, FWS_PREFIXTITLE = 0x00004000;
// Extended style: the window takes files dropped on it (WM_DROPFILES).
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;

// Control bar styles.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_BORDER_LEFT = 0x0100,
                CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                CBRS_BORDER_ANY = 0x0F00, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020,
                CBRS_FLOAT_MULTI = 0x0040, CBRS_BORDER_3D = 0x0080, CBRS_HIDE_INPLACE = 0x0008,
                CBRS_SIZE_DYNAMIC = 0x0004, CBRS_SIZE_FIXED = 0x0002, CBRS_FLOATING = 0x0001,
                CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM,
                CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT,
                CBRS_ORIENT_ANY = CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT,
                CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
                CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP,
                CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT,
                CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT, CBRS_ALL = 0x0040FFFF;

// Dynamic layout modes (calcDynamicLayout).
constexpr DWORD LM_STRETCH = 0x01, LM_HORZ = 0x02, LM_MRUWIDTH = 0x04, LM_HORZDOCK = 0x08,
                LM_VERTDOCK = 0x10, LM_LENGTHY = 0x20, LM_COMMIT = 0x40;

// Frame messages.
constexpr UINT WM_SIZEPARENT = 0x0361, WM_SETMESSAGESTRING = 0x0362, WM_IDLEUPDATECMDUI = 0x0363,
               WM_INITIALUPDATE = 0x0364, WM_RECALCPARENT = 0x0368, WM_DROPFILES = 0x0233,
               WM_INITMENU = 0x0116;
// The frame's idle message string (the status bar's "Ready" text).
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

// MDI messages.
constexpr UINT WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222,
               WM_MDIRESTORE = 0x0223, WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225,
               WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227, WM_MDIICONARRANGE = 0x0228,
               WM_MDIGETACTIVE = 0x0229, WM_MDISETMENU = 0x0230, WM_MDIREFRESHMENU = 0x0234;
constexpr WPARAM MDITILE_VERTICAL = 0x0, MDITILE_HORIZONTAL = 0x1, MDITILE_SKIPDISABLED = 0x2;
// The MDI client's class and its children's extended style.
constexpr const char* kMdiClientClass = "MDICLIENT";
constexpr DWORD WS_EX_MDICHILD = 0x00000040;

// System commands beyond WinDefs.h, and the menu bar's hit-test code.
constexpr WPARAM SC_KEYMENU = 0xF100, SC_MOUSEMENU = 0xF090, SC_NEXTWINDOW = 0xF040,
                 SC_PREVWINDOW = 0xF050;
constexpr int HTMENU = 5;
constexpr unsigned VK_F10 = 0x79;

// The class the kit gives frames and views.
constexpr const char* kFrameOrViewClass = "AfxFrameOrView42s";

}  // namespace plat
