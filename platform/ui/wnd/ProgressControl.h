// The "msctls_progress32" class: a bar that fills from the left (from the
// bottom with PBS_VERTICAL) as its position runs through its range.
// PBM_SETRANGE (lParam low word the lower, high word the upper bound, 16 bits
// each) and PBM_SETRANGE32 (wParam lower, lParam upper) answer the previous
// range as MAKELPARAM(lower, upper); PBM_SETPOS answers the previous position
// and keeps the new one inside the range; PBM_DELTAPOS moves by wParam;
// PBM_SETSTEP sets the step (default 10) and answers the previous one;
// PBM_STEPIT moves by the step and wraps to the lower bound when it passes
// the upper one, as the platform's bar does. A new bar runs from 0 to 100 at
// position 0. A repaint happens only when the position changed.
//
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;
constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
               PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
               PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8, PBM_SETBARCOLOR = WM_USER + 9;

// The part of the client area the bar fills for a position (left-aligned,
// or bottom-aligned when vertical); empty below the lower bound.
Rect progressFillRect(const Rect& client, int lower, int upper, int pos, bool vertical);

}  // namespace plat
