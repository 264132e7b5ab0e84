// The "SysHeader32" class: a row of column captions, each with a width, a
// text, an alignment and a place in the display order.
//
// Items are laid out left to right in display order from x = 0, each as
// wide as its width and as high as the window. HDM_INSERTITEM inserts at an
// index (past the end appends) and, with HDI_ORDER, at that display place
// (else at the end of the order); HDM_SETORDERARRAY takes a permutation of
// the indexes and refuses anything else. Default drawing: each item a raised
// face with its text (HDF_LEFT, HDF_CENTER or HDF_RIGHT), ellipsis when it
// does not fit.
//
// Indexes outside the items answer FALSE (or -1 where an index is the
// answer) and change nothing. User-interface thread only.
#pragma once

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_INSERTITEM = HDM_FIRST + 1,
               HDM_DELETEITEM = HDM_FIRST + 2, HDM_GETITEM = HDM_FIRST + 3,
               HDM_SETITEM = HDM_FIRST + 4, HDM_GETITEMRECT = HDM_FIRST + 7,
               HDM_ORDERTOINDEX = HDM_FIRST + 15, HDM_GETORDERARRAY = HDM_FIRST + 17,
               HDM_SETORDERARRAY = HDM_FIRST + 18;
constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8,
               HDI_ORDER = 0x80;
constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_JUSTIFYMASK = 3;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;  // the width
  char* pszText = nullptr;
  int cchTextMax = 0;  // HDM_GETITEM's buffer size
  int fmt = HDF_LEFT;
  LPARAM lParam = 0;
  int iOrder = 0;
};

LRESULT headerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
