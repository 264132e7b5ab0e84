// The platform's drawing calls under their own names, as thin functions over
// DeviceContext, Bitmap and Region, so code written against them reads
// naturally. Also: the run-time switch for the blend library functions, the
// fixed system colours and metrics, DIB transfer to and from bitmaps and PNG
// output of any surface.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/gdi/DeviceContext.h"

namespace plat {

using HDC = DeviceContext*;
using HBITMAP = Bitmap*;
using HPEN = Pen*;
using HBRUSH = Brush*;
using HFONT = Font*;
using HRGN = Region*;
using HGDIOBJ = GdiObject*;

constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

// Object creation; free with DeleteObject.
HDC CreateCompatibleDC(HDC reference);
bool DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits);
HBITMAP CreateDIBSection(HDC reference, const BitmapInfo* info, unsigned usage, void** bits,
                         void* section, std::uint32_t offset);
HPEN CreatePen(int style, int width, ColorRef color);
HBRUSH CreateSolidBrush(ColorRef color);
HBRUSH CreateHatchBrush(int style, ColorRef color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HFONT CreateFontIndirect(const LogFont* lf);
// The font of these LOGFONT fields, in their order (the face is cut to
// kLogFontFaceSize - 1 bytes).
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 unsigned italic, unsigned underline, unsigned strikeOut, unsigned charSet,
                 unsigned outPrecision, unsigned clipPrecision, unsigned quality,
                 unsigned pitchAndFamily, const std::string& face);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const Point* points, int count, int mode);
// Corner ellipse of width x height (Region::fromRoundRect).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
bool DeleteObject(HRGN region);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetObject(HBITMAP bitmap, int size, BitmapDescription* out);

long GetBitmapBits(HBITMAP bitmap, long count, void* bits);
long SetBitmapBits(HBITMAP bitmap, long count, const void* bits);
// With bits null only the header is filled in. Bitmaps read out to 24 or 32
// bpp; start and lines count DIB rows. Return the rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, unsigned start, unsigned lines, void* bits, BitmapInfo* info,
              unsigned usage);
int SetDIBits(HDC dc, HBITMAP bitmap, unsigned start, unsigned lines, const void* bits,
              const BitmapInfo* info, unsigned usage);

// Drawing.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, std::uint32_t rop);
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                std::uint32_t rop);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BitmapInfo* info, unsigned usage, std::uint32_t rop);
int SetDIBitsToDevice(HDC dc, int x, int y, unsigned w, unsigned h, int sx, int sy,
                      unsigned startScan, unsigned numScans, const void* bits,
                      const BitmapInfo* info, unsigned usage);
ColorRef SetPixel(HDC dc, int x, int y, ColorRef c);
bool SetPixelV(HDC dc, int x, int y, ColorRef c);
ColorRef GetPixel(HDC dc, int x, int y);
int FillRect(HDC dc, const Rect* r, HBRUSH brush);
// Paints the region's edge with the brush: every pixel of the region that
// lies within width pixels horizontally or height pixels vertically of a
// pixel outside it.
bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
bool Polygon(HDC dc, const Point* points, int count);
bool MoveToEx(HDC dc, int x, int y, Point* previous);
bool LineTo(HDC dc, int x, int y);
bool DrawFocusRect(HDC dc, const Rect* r);
int SelectClipRgn(HDC dc, HRGN region);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
ColorRef SetBkColor(HDC dc, ColorRef c);
ColorRef SetTextColor(HDC dc, ColorRef c);
int SetBkMode(HDC dc, int mode);
unsigned SetTextAlign(HDC dc, unsigned align);
int SetStretchBltMode(HDC dc, int mode);
bool SetBrushOrgEx(HDC dc, int x, int y, Point* previous);
bool TextOut(HDC dc, int x, int y, const std::string& text);
bool ExtTextOut(HDC dc, int x, int y, unsigned options, const Rect* r, const std::string& text);
bool GetTextExtentPoint32(HDC dc, const std::string& text, Size* size);
bool GetTextMetrics(HDC dc, TextMetrics* tm);
int DrawText(HDC dc, const std::string& text, Rect* r, unsigned format);

// The blend library functions, looked up at run time. Built in and present
// unless switched off by the program option (setMsimg32Enabled) or made
// absent by a test (setMsimg32PresentForTesting), so callers' fallbacks run.
using AlphaBlendFunction = bool (*)(HDC, int, int, int, int, HDC, int, int, int, int,
                                    BlendFunction);
using TransparentBltFunction = bool (*)(HDC, int, int, int, int, HDC, int, int, int, int, ColorRef);
struct Msimg32Functions {
  AlphaBlendFunction alphaBlend = nullptr;
  TransparentBltFunction transparentBlt = nullptr;
};
// honourSwitch false ignores the program option (not the test hook).
Msimg32Functions lookupMsimg32(bool honourSwitch = true);
void setMsimg32Enabled(bool enabled);
void setMsimg32PresentForTesting(bool present);
bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BlendFunction blend);
bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    ColorRef key);

// System colours and metrics: a fixed table (the classic grey scheme).
//   COLOR_WINDOW 0xFFFFFF, COLOR_WINDOWTEXT 0, COLOR_HIGHLIGHT RGB(10,36,106),
//   COLOR_HIGHLIGHTTEXT 0xFFFFFF, COLOR_BTNFACE RGB(212,208,200),
//   COLOR_BTNSHADOW RGB(128,128,128), COLOR_BTNHIGHLIGHT 0xFFFFFF,
//   COLOR_3DDKSHADOW RGB(64,64,64), COLOR_3DLIGHT RGB(212,208,200);
//   SM_CXVSCROLL / SM_CYHSCROLL 16, SM_CXEDGE / SM_CYEDGE 2, SM_CXICON / SM_CYICON 32,
//   the virtual screen 0, 0, 1920 x 1080. Unknown indexes answer 0.
//   COLOR_MENU, COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER RGB(212,208,200).
// SetSysColors replaces entries for this program's windows only (the
// desktop's colours are never touched); ResetSysColors goes back to the
// table above.
constexpr int COLOR_MENU = 4, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
              COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
              COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22;
constexpr int SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CXICON = 11, SM_CYICON = 12, SM_CXEDGE = 45,
              SM_CYEDGE = 46, SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77,
              SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79;
ColorRef GetSysColor(int index);
bool SetSysColors(int count, const int* elements, const ColorRef* colors);
void ResetSysColors();
int GetSystemMetrics(int index);

// Writes the surface as a PNG for a person to look at (alpha ignored: opaque).
bool saveSurfacePng(const Surface& surface, const std::string& path);

}  // namespace plat
