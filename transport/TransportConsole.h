// The transport console in its least form: a fixed-size tool window with
// the transport's buttons and the position display, opened and closed by
// ToggleTransportConsole and docked in a bar of its own (control id 33158)
// while transport docking is on. The skinned console with its working
// buttons, time code and placement comes with the transport windows; this
// window shows the controls but starts nothing.
//
// Main thread only.
#pragma once

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/wnd/WinDefs.h"

// The console's client size when it opens.
constexpr int kTransportConsoleWidth = 320, kTransportConsoleHeight = 60;

// Opens the console (docked when transport docking is on and there is a
// main frame) or closes the open one. Closing a docked console stores its
// docking entry as closed.
void ToggleTransportConsole();
int IsTransportConsoleOpen();
plat::HWND TransportConsoleWindow();
// The console's client size when it opens next (tests).
void SetTransportConsoleSize(int cx, int cy);

// Puts the console's answers into the docking windows' services and the
// settings' "console open" test.
void InstallTransportConsoleHooks();
