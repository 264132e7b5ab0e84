// The program's own system colours: ApplySystemColors(1) gives the
// program's windows its own nine colours (window, menu, faces, 3-D edges,
// borders) and ApplySystemColors(0) puts the stored ones back at shut-down.
// Only our windows change: the colours go into the window layer's colour
// table, never into the desktop's.
//
// The stored colours are kept in "Colors"/"SysClr0".."SysClr8" of the main
// settings file, "SysClrChanged" says that the screen shows ours. Main
// thread only.
#pragma once

#include "platform/ui/gdi/Gdi.h"

// The colours that the program's drawing takes from the system colours.
struct ShellColors {
  plat::ColorRef window = 0;
  plat::ColorRef baseFace = 0;  // initially the button face
  plat::ColorRef menu = 0;
  plat::ColorRef face1 = 0, face2 = 0;
  plat::HBRUSH faceBrush = nullptr, secondBrush = nullptr, windowBrush = nullptr;
};
extern ShellColors ShellColorTable;

// The nine elements in their stored order and the program's own colours.
extern const int kSystemColorElements[9];
extern const plat::ColorRef kOwnSystemColors[9];

void ApplySystemColors(int useOwn);
// Keeps the menu colour as a tenth entry behind the stored colours (once,
// when the program is loaded).
void CopyMenuColorToSystemColors();
// The stored colour of entry i (0 to 9); 0 when not stored yet.
plat::ColorRef StoredSystemColor(int i);
// Forgets the stored colours and frees the brushes (tests, shut-down).
void ResetSystemColors();
