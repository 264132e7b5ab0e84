// The main frame's part of recording: MM_WIM_DATA (0x3C0) goes to the
// wave-in handler, a 30 ms timer moves the input units' held levels to the
// meters (TakeHeldLevels), and message 1145 with lParam 1 shows the record
// errors (with lParam 0 it is a posted message box, whose wParam is the box
// type). Attached to the frame window at start-up. Main thread.
#pragma once

#include "platform/ui/wnd/Window.h"

constexpr plat::UINT_PTR kHeldLevelsTimerId = 0x3C0;
constexpr plat::UINT kHeldLevelsIntervalMs = 30;
constexpr plat::UINT kRecordStatusMessage = 1145;

class RecordFrameRoute : public plat::WindowBehavior {
 public:
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
};

// Attaches the route to `frame` and starts the 30 ms timer; false for a bad
// window.
bool InstallRecordFrameRoute(plat::HWND frame, RecordFrameRoute* route);
void RemoveRecordFrameRoute(plat::HWND frame, RecordFrameRoute* route);
