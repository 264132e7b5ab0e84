// The option and flag words of the universal button and its look: button
// flags (QVB_*), extended flags (QVB_XFLG_*), state-picture indexes
// (QVB_DIB_*), marker placement (QVB_MST_*), focus-frame styles (QVB_BST_*),
// generic modes and the key mask (QVB_HANDLE_*). The same names and values
// stand in the library's constant table, so template files can name them.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"

// Button flags.
constexpr uint32_t QVB_FLG_NONE = 0, QVB_STATUS = 0x1, QVB_GETTEXT = 0x2, QVB_3DTEXT = 0x4,
                   QVB_BITMAP_SIZE = 0x8, QVB_RADIO = 0x10, QVB_COLORBUTTON = 0x20,
                   QVB_MULTILINE = 0x40, QVB_ORIGIN_BOTTOM = 0x1000, QVB_ORIGIN_RIGHT = 0x2000,
                   QVB_PRESS_BUTTON = 0x4000, QVB_TRANSPARENT = 0x8000,
                   QVB_NO_LBUTTONDOWN = 0x10000, QVB_MASKED_BUTTON = 0x20000,
                   QVB_ANIMATION_CTRL = 0x40000, QVB_POSTMESSAGE_CTRL = 0x80000,
                   QVB_TEXT_LEFT = 0x100000, QVB_TEXT_RIGHT = 0x200000, QVB_TEXT_TOP = 0x400000,
                   QVB_TEXT_BOTTOM = 0x800000, QVB_HILITE_PRESSED_TXT = 0x1000000,
                   QVB_INTERPRET_AMPERSAND = 0x2000000, QVB_GENERIC_GRAPHICS = 0x4000000,
                   QVB_MULTIPLE_FONTS = 0x8000000, QVB_NO_FOCUSFRAME = 0x10000000,
                   QVB_FOCUSONLBUTTON = 0x20000000, QVB_HANDLE_KEYPRESSED = 0x40000000,
                   QVB_HANDLE_SHORTCUTS = 0x80000000, QVB_HANDLE_KEYS = 0xC0000000;
constexpr uint32_t QVB_TEXT_PLACEMENT = 0xF00000;

// Extended flags.
constexpr uint32_t QVB_XFLG_NONE = 0, QVB_XFLG_OWNERDRAWSTYLE = 0x1, QVB_XFLG_UPDATEWINDOW = 0x4,
                   QVB_XFLG_MINEXTENDSIZE = 0x10, QVB_XFLG_NOTABSTOP = 0x20,
                   QVB_XFLG_GENERICDRAWING = 0x40, QVB_XFLG_NOERASEBKGND = 0x80,
                   QVB_XFLG_DYNAMICHRESIZE = 0x100, QVB_XFLG_DYNAMICVRESIZE = 0x200,
                   QVB_XFLG_CLOSEBUTTON = 0x400, QVB_XFLG_USESTATEDIBS = 0x800,
                   QVB_XFLG_HANDLEKEYDOWN = 0, QVB_XFLG_MARKUPTEXTFORMAT = 0x2000,
                   QVB_XFLG_MOUSEOVERFOCUS = 0x4000, QVB_XFLG_NOTABSTOPREMOVE = 0x8000;

// State-word bits the button and its look use.
constexpr uint32_t QVB_STATE_ENABLED = 0x1, QVB_STATE_PRESSED = 0x2, QVB_STATE_HOVER = 0x4,
                   QVB_STATE_LCAPTURE = 0x8, QVB_STATE_RCAPTURE = 0x10, QVB_STATE_FOCUS = 0x20,
                   QVB_STATE_CHECKED = 0x40, QVB_STATE_HASTEXT = 0x80, QVB_STATE_INPUTOFF = 0x400;

// State pictures.
constexpr int QVB_DIB_INVALID = -1, QVB_DIB_STANDARD = 0, QVB_DIB_SECOND = 1, QVB_DIB_THIRD = 2,
              QVB_DIB_FOURTH = 3, QVB_DIB_FIFTH = 4, QVB_DIB_PRESSED = 5, QVB_DIB_DISABLED = 6,
              QVB_DIB_MOUSEOVER = 7, QVB_DIB_MARKER = 8, QVB_COUNT_DIBS = 9;

// Marker placement.
constexpr uint32_t QVB_MST_NONE = 0, QVB_MST_MARGINS = 1, QVB_MST_CENTERED = 2, QVB_MST_BORDER = 4;

// Focus-frame styles. QVB_BST_LINES is drawn by the look although the
// constant table has no entry for it.
constexpr int16_t QVB_BST_COMPLETE = 1, QVB_BST_RELATIVE = 2, QVB_BST_ABSOLUTE = 4,
                  QVB_BST_FILLSOLID = 8, QVB_BST_DOTTED = 0x10, QVB_BST_LINES = 0x20,
                  QVB_BST_DEFAULT = 0xA;

// Generic modes.
// (QVB_GENERIC_NONE, _HORIZONTAL and _GENERATE stand in CQVGenericBlt.h.)

// Keys that press the button.
constexpr uint32_t QVB_HANDLE_NONE = 0, QVB_HANDLE_COMPATIBLE = 0, QVB_HANDLE_RETURN = 1,
                   QVB_HANDLE_PRIOR = 2, QVB_HANDLE_NEXT = 4, QVB_HANDLE_SPACE = 8,
                   QVB_HANDLE_DEFAULT = 7;

// Messages and command codes the button sends to its parent.
constexpr unsigned WM_QVBUTTON_PREPRESS = 0x9029, QVB_CMD_PRESSED = 0x9002,
                   QVB_CMD_CLICKED = 0x9003, QVB_CMD_RIGHTCLICK = 2, WM_QVBUTTON_QUERYDROP = 0x9000,
                   WM_QVBUTTON_DODROP = 0x9001;
// The registered drop messages a button relays to its parent as 0x9000 and
// 0x9001 (the library registers them when it starts).
constexpr const char* kQVQueryDropMessage = "MyListBox.QueryDrop";
constexpr const char* kQVDoDropMessage = "MyListBox.DoDrop";
// The button's window timers.
constexpr unsigned QVB_TIMER_HOVER = 48, QVB_TIMER_REPEAT = 64;
