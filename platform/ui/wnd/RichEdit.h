// The "RichEdit20A" class: a QTextEdit, kept off screen at the size of the
// record's client area, edits and lays out the text; the class procedure
// paints its picture into the record's surface, passes typing and clicks on
// to it and keeps the window's own SB_HORZ / SB_VERT scroll information from
// its document (the QTextEdit's own bars are off). WM_HSCROLL / WM_VSCROLL,
// from the window's own non-client bars or from bars it owns, scroll it.
// Text and scroll changes reach the parent as EN_UPDATE (WM_COMMAND) while
// the event mask holds ENM_UPDATE. With EM_AUTOURLDETECT, addresses in the
// text are found by our own scan and underlined.
//
// WM_GETTEXT gives line ends as CR LF, as the rich edit library does; line
// ends of WM_SETTEXT may be CR LF or LF.
//
// User-interface thread only; needs a QApplication (without one the window
// keeps its text and paints nothing).
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr DWORD ES_MULTILINE = 0x4, ES_NOHIDESEL = 0x100, ES_WANTRETURN = 0x1000;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59, EM_SETBKGNDCOLOR = WM_USER + 67,
               EM_SETEVENTMASK = WM_USER + 69, EM_AUTOURLDETECT = WM_USER + 91;
constexpr DWORD ENM_NONE = 0, ENM_CHANGE = 0x1, ENM_UPDATE = 0x2, ENM_SCROLL = 0x4,
                ENM_REQUESTRESIZE = 0x40000;

// The underlined stretches (UTF-16 offsets and lengths in the document's
// plain text) that URL detection marked; empty for other windows.
struct TextRun {
  int start = 0, length = 0;
  bool operator==(const TextRun&) const = default;
};
std::vector<TextRun> richEditLinks(HWND hwnd);
// The background the text is drawn on (EM_SETBKGNDCOLOR), CLR_INVALID for
// another window.
ColorRef richEditBackground(HWND hwnd);

// The rich edit library is built in, so it is always there; tests switch it
// off to reach the callers' failure paths.
bool isRichEditLibraryAvailable();
void setRichEditLibraryAvailableForTesting(bool available);

}  // namespace plat
