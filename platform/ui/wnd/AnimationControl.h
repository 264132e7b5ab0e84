// The "SysAnimate32" class: plays a strip of frames. ACM_OPEN takes the
// path of a picture file (PNG; lParam a const char*, null closes) whose
// frames stand side by side, each as wide as the picture is high; it
// answers TRUE when the strip was read and shows its first frame. ACM_PLAY
// (wParam the repeat count, -1 for ever; lParam MAKELPARAM(from, to), to
// 0xFFFF for the last frame) steps one frame per kAnimationFrameMs on the
// message clock (a window timer); ACM_STOP stops at the frame shown. With
// ACS_AUTOPLAY a strip plays as soon as it is opened; ACS_CENTER centres the
// frame. Frames are drawn over the button face with their alpha.
//
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr DWORD ACS_CENTER = 0x1, ACS_TRANSPARENT = 0x2, ACS_AUTOPLAY = 0x4;
constexpr UINT ACM_OPEN = WM_USER + 100, ACM_PLAY = WM_USER + 101, ACM_STOP = WM_USER + 102,
               ACM_ISPLAYING = WM_USER + 104;
// Queries of the layer's own (tests and the program's helpers): the number
// of frames of the open strip and the frame shown.
constexpr UINT ACM_GETFRAMECOUNT = WM_USER + 110, ACM_GETFRAME = WM_USER + 111;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kAnimationFrameMs = 100;

}  // namespace plat
