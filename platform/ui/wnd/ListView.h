// The "SysListView32" class in report mode: rows of sub-item texts under
// columns, with an embedded "SysHeader32" child (id 0, along the top; none
// with LVS_NOCOLUMNHEADER) that holds the columns' captions and widths.
//
// Rows are as high as a line of the font plus 4 pixels (an owner-drawn list
// asks its owner once, WM_MEASUREITEM with CtlType ODT_LISTVIEW) and start
// below the header. The list keeps its own SB_VERT information (range
// 0 .. rows - 1, a page of the rows that fit, the top row) and SB_HORZ
// information (the columns' total width, a page of the client width, the
// first pixel shown); WM_VSCROLL and WM_HSCROLL, the wheel (three rows a
// notch) and LVM_SCROLL move them. LVM_SCROLL's dy is in pixels, rounded to
// the nearest whole number of rows.
//
// A click selects the row under it alone and gives it the focus, then
// NM_CLICK goes to the parent (iItem the row or -1); the arrow, page, Home
// and End keys move the focus and selection and keep the row in view.
//
// Drawing: with LVS_OWNERDRAWFIXED the parent draws every visible row
// (WM_DRAWITEM, ODT_LISTVIEW, itemState ODS_SELECTED / ODS_FOCUS). Else the
// parent hears NM_CUSTOMDRAW: CDDS_PREPAINT, and for CDRF_NOTIFYITEMDRAW an
// CDDS_ITEMPREPAINT per visible row whose clrText / clrTextBk it may change
// (CDRF_SKIPDEFAULT: the parent drew the row); CDRF_NOTIFYPOSTPAINT asks for
// the matching post-paint stages.
//
// The parent hears LVN_INSERTITEM, LVN_DELETEITEM (once per row, also for
// LVM_DELETEALLITEMS after LVN_DELETEALLITEMS unless it answers TRUE).
// Indexes outside the rows or columns answer -1 or FALSE and change nothing.
// User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr DWORD LVS_REPORT = 0x1, LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8,
                LVS_OWNERDRAWFIXED = 0x400, LVS_NOCOLUMNHEADER = 0x4000;
// The owner-draw kind of list views.
constexpr UINT ODT_LISTVIEW = 102;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_GETITEM = LVM_FIRST + 5,
               LVM_INSERTITEM = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8,
               LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_GETITEMRECT = LVM_FIRST + 14, LVM_SCROLL = LVM_FIRST + 20,
               LVM_INSERTCOLUMN = LVM_FIRST + 27, LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
               LVM_SETCOLUMNWIDTH = LVM_FIRST + 30, LVM_GETHEADER = LVM_FIRST + 31,
               LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
               LVM_SETITEMSTATE = LVM_FIRST + 43, LVM_GETITEMSTATE = LVM_FIRST + 44,
               LVM_GETITEMTEXT = LVM_FIRST + 45, LVM_SETITEMTEXT = LVM_FIRST + 46,
               LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVIF_TEXT = 0x1, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4;
constexpr int LVIR_BOUNDS = 0, LVIR_LABEL = 2;
constexpr UINT LVNI_ALL = 0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;

// Notifications (WM_NOTIFY codes, negative as the platform numbers them).
constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_CUSTOMDRAW = static_cast<UINT>(-12);
constexpr UINT LVN_INSERTITEM = static_cast<UINT>(-102), LVN_DELETEITEM = static_cast<UINT>(-103),
               LVN_DELETEALLITEMS = static_cast<UINT>(-104);
// Custom-draw stages and answers.
constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
                CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4,
                  CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20;
constexpr UINT CDIS_SELECTED = 0x1, CDIS_FOCUS = 0x10;

struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};
struct LVCOLUMN {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  Point ptAction;
  LPARAM lParam = 0;
};
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  Point ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  Rect rc;
  UINT_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  ColorRef clrText = 0;
  ColorRef clrTextBk = 0;
  int iSubItem = 0;
};

LRESULT listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
