// Texts drawn into a width: the arranger's labels and the main frame's
// progress bar text are cut from their end until they fit.
//
// Main thread only (it draws into the caller's device context).
#pragma once

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

struct ProjektInfo;

// DrawFittedText flags.
constexpr unsigned kFitRightAligned = 0x20, kFitCentred = 0x100, kFitOpaque = 0x1000;

// Draws text shortened from its end, one character at a time, until it is
// narrower than maxWidth, in colour: at (x, y) (right-aligned at x with
// 0x20), or centred in the one-line rectangle x, y, maxWidth, |height| with
// 0x100; the background is transparent unless 0x1000. The device context's
// colour, font, alignment and background mode are as before afterwards.
// Returns the width of the drawn text (0 when nothing is left of it).
//
// The font: the interface's default font. The arranger's own font table
// (fonts 0 to 6, the skin font with 0x800, the base font with 0x400) comes
// with the arranger's drawing; until then every font index draws in the
// default font. project is for that table and may be null.
int DrawFittedText(ProjektInfo* project, plat::HDC dc, int x, int y, const char* text, int maxWidth,
                   int height, plat::ColorRef colour, unsigned flags, int font);
