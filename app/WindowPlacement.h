// Window placements and the tool bars' dock state in settings files.
//
// A placement is stored under a name in section "Windows" of the main
// settings file: "%sLeftEdge", "%sTopEdge", "%sRightEdge", "%sBottomEdge"
// (the normal rectangle), "%sMaxX", "%sMaxY", "%sMinX", "%sMinY" and
// "%sShowCmd". The layer's placement rectangles are screen coordinates,
// which here are also the work area's (no desktop bar reserves a strip).
//
// A dock state is stored in sections named after the caller's prefix:
// "%s-Summary" ("Bars", "ScreenCX", "ScreenCY") and one "%s-Bar%d" per bar
// written, with the fields of plat::ControlBarInfo and at most 100 bar ids
// of a dock bar ("Bars", "Bar#%d").
//
// A null or empty file name means the main settings file. Main thread only.
#pragma once

#include "platform/ui/frame/ControlBar.h"

namespace plat {
class FrameWindow;
}

// RestoreWindowPlacement flags.
constexpr unsigned kPlaceSize = 1;         // restore the size too
constexpr unsigned kPlaceMaximized = 2;    // the default show command is maximised
constexpr unsigned kPlaceKeepHidden = 4;   // a hidden window stays hidden
constexpr unsigned kPlaceNoMinimized = 8;  // a stored minimised state becomes normal
// At most this many bar ids per dock bar are stored (and read).
constexpr int kMaxDockBarIds = 100;

// Writes the nine keys of the window's placement; nothing without a
// window or when its placement cannot be read.
void SaveWindowPlacement(plat::HWND window, const char* name, const char* file = nullptr);
// Reads the placement stored under name (from the main settings file); every
// key missing keeps the window's current value. Answers the show command
// applied (-1 without a window).
int RestoreWindowPlacement(plat::HWND window, const char* name, unsigned flags);

// 1 when the bar was written, 0 when it had nothing to store (its section
// is removed either way first).
int SaveBarInfoToIni(const plat::ControlBarInfo& info, const char* name, int index,
                     const char* file);
void SaveDockStateToIni(const plat::DockState& state, const char* name, const char* file);
// True when the record read has a non-zero bar id.
bool LoadBarInfoFromIni(plat::ControlBarInfo& info, const char* name, int index,
                        plat::DockState& state, const char* file);
// Appends the stored bars the frame has (unknown ids are dropped); the state
// is left as it was when nothing is stored.
void LoadDockStateFromIni(plat::DockState& state, const char* name, plat::FrameWindow* frame,
                          const char* file);
