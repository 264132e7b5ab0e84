// The "msctls_updown32" class: two arrow halves (up over down, or left and
// right with UDS_HORZ) that count a position within a range, optionally in a
// buddy window beside them. A press steps once, captures the mouse and
// repeats while the half stays held (first after 400 ms, then every 100 ms on
// the message clock); every step asks the parent with UDN_DELTAPOS first and
// then reports WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION with
// the new position; the release sends SB_ENDSCROLL. The up half (the right
// half with UDS_HORZ) counts towards the range's upper end, whichever way
// round the range lies.
//
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

// Styles.
constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
// Messages.
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102,
               UDM_SETPOS = WM_USER + 103, UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105,
               UDM_GETBUDDY = WM_USER + 106, UDM_SETRANGE32 = WM_USER + 111,
               UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113,
               UDM_GETPOS32 = WM_USER + 114;
// WM_NOTIFY code before each step; a non-zero answer stops the step.
constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
// The auto-repeat timer of a held half and its delays.
constexpr UINT_PTR kUpDownRepeatTimer = 1;
constexpr UINT kUpDownFirstRepeatMs = 400, kUpDownRepeatMs = 100;
// The default width a created up-down takes beside its buddy.
constexpr int kUpDownWidth = 16;

// The halves of an up-down of the given client size: the first (the up half,
// or the left (down) half with UDS_HORZ) takes size / 2 rows or columns, the
// second the rest.
Rect upDownFirstHalf(const Rect& client, bool horizontal);
Rect upDownSecondHalf(const Rect& client, bool horizontal);

}  // namespace plat
