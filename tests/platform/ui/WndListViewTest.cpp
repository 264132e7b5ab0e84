// The built-in report list and its header: columns and rows with sub-item
// texts, rectangles, its own scroll information, clicks and keys, the
// parent's notifications, custom and owner drawing; the header's display
// order; the recorded flat scroll bars.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/wnd/FlatScrollBar.h"
#include "platform/ui/wnd/HeaderControl.h"
#include "platform/ui/wnd/ListView.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Logs the list's notifications; paints rows in custom colours or draws
// owner-drawn rows itself.
class ListParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        stages.push_back(cd->nmcd.dwDrawStage);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && rowColour) {
          cd->clrTextBk = rowColour(static_cast<int>(cd->nmcd.dwItemSpec));
          cd->clrText = RGB(255, 255, 255);
        }
        return CDRF_DODEFAULT;
      }
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
      log.push_back(std::to_string(static_cast<int>(hdr->code)) + " " + std::to_string(nm->iItem));
      return quietDeleteAll && hdr->code == LVN_DELETEALLITEMS ? 1 : 0;
    }
    if (msg == WM_DRAWITEM) {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      drawn.push_back(std::to_string(dis->CtlType) + ":" + std::to_string(dis->itemID) +
                      ((dis->itemState & ODS_SELECTED) ? "*" : ""));
      dis->hDC->fillSolidRect(dis->rcItem, RGB(0, 0, 200));
      return 1;
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> log, drawn;
  std::vector<DWORD> stages;
  std::function<ColorRef(int)> rowColour;
  bool quietDeleteAll = false;
};

class WndListView : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 400, 300},
                            nullptr, 0);
    list_ = makeList(0);
    header_ = reinterpret_cast<HWND>(SendMessage(list_, LVM_GETHEADER, 0, 0));
    Rect h;
    GetClientRect(header_, &h);
    headerHeight_ = h.bottom;
    Rect row{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    rowHeight_ = row.height();
  }
  // 160 pixels wide, five rows below the header; three columns; 12 rows.
  HWND makeList(DWORD extra) {
    HWND l = CreateWindowEx(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | extra, 10,
                            10, 160, 100, top_, 7);
    const struct {
      const char* text;
      int width;
    } columns[] = {{"Track", 60}, {"Gain", 80}, {"Pan", 50}};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMN col;
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<char*>(columns[c].text);
      col.cx = columns[c].width;
      SendMessage(l, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    for (int i = 0; i < 12; ++i) {
      std::string name = "Track " + std::to_string(i + 1), gain = std::to_string(-i) + " dB";
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = name.data();
      item.lParam = 100 + i;
      SendMessage(l, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      item.iSubItem = 1;
      item.pszText = gain.data();
      SendMessage(l, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    Rect c;
    GetClientRect(l, &c);
    return l;
  }
  // Resizes the list so that exactly `rows` rows fit below the header.
  // A client area of 160 pixels and `rows` rows below the header, with the
  // strips of the two bars the twelve rows and wide columns need.
  void fitRows(int rows) {
    SetWindowPos(list_, nullptr, 0, 0, 160 + GetSystemMetrics(SM_CXVSCROLL),
                 headerHeight_ + rows * rowHeight_ + GetSystemMetrics(SM_CYHSCROLL),
                 SWP_NOZORDER | SWP_NOMOVE);
  }
  std::string text(int i, int sub) {
    char buffer[64] = {};
    LVITEM item;
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessage(list_, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  SCROLLINFO bar(int which) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(list_, which, &si);
    return si;
  }
  UINT state(int i) {
    return static_cast<UINT>(
        SendMessage(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED | LVIS_FOCUSED));
  }
  void click(int x, int y) { SendMessage(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  ListParent parent_;
  HWND top_ = nullptr, list_ = nullptr, header_ = nullptr;
  int headerHeight_ = 0, rowHeight_ = 0;
};

TEST_F(WndListView, RowsColumnsTextsAndRectangles) {
  EXPECT_GT(headerHeight_, 10);
  EXPECT_GT(rowHeight_, 10);
  EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 12);
  EXPECT_EQ(SendMessage(header_, HDM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(text(4, 0), "Track 5");
  EXPECT_EQ(text(4, 1), "-4 dB");
  EXPECT_EQ(text(4, 2), "");
  const int y2 = headerHeight_ + 2 * rowHeight_;
  const struct {
    UINT msg;
    int row, column, code;
    Rect expected;
  } rects[] = {{LVM_GETITEMRECT, 2, 0, LVIR_BOUNDS, {0, y2, 190, y2 + rowHeight_}},
               {LVM_GETITEMRECT, 2, 0, LVIR_LABEL, {0, y2, 60, y2 + rowHeight_}},
               {LVM_GETSUBITEMRECT, 2, 1, LVIR_LABEL, {60, y2, 140, y2 + rowHeight_}},
               {LVM_GETSUBITEMRECT, 2, 2, LVIR_BOUNDS, {140, y2, 190, y2 + rowHeight_}}};
  for (const auto& k : rects) {
    Rect r{k.code, k.column, 0, 0};
    EXPECT_EQ(SendMessage(list_, k.msg, static_cast<WPARAM>(k.row), reinterpret_cast<LPARAM>(&r)),
              1);
    EXPECT_EQ(r, k.expected) << k.msg << " " << k.column;
  }
  // The header's items are the columns.
  Rect h;
  SendMessage(header_, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&h));
  EXPECT_EQ(h, (Rect{60, 0, 140, headerHeight_}));
  // Outside the rows and columns: FALSE or -1, nothing changes.
  Rect r{LVIR_BOUNDS, 3, 0, 0};
  EXPECT_EQ(SendMessage(list_, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 0);
  LVITEM item;
  item.iSubItem = 3;
  item.pszText = const_cast<char*>("x");
  EXPECT_EQ(SendMessage(list_, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&item)), 0);
  item.iSubItem = 0;
  for (WPARAM bad : {static_cast<WPARAM>(-1), WPARAM{12}, WPARAM{400}}) {
    EXPECT_EQ(SendMessage(list_, LVM_SETITEMTEXT, bad, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMRECT, bad, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(SendMessage(list_, LVM_DELETEITEM, bad, 0), 0);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMSTATE, bad, LVIS_SELECTED), 0);
  }
  EXPECT_EQ(SendMessage(list_, LVM_GETITEMRECT, 0, 0), 0);
  EXPECT_EQ(SendMessage(list_, LVM_INSERTITEM, 0, 0), -1);
  EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 12);
}

TEST_F(WndListView, TheParentHearsInsertionsAndDeletions) {
  // SetUp inserted twelve rows.
  ASSERT_EQ(parent_.log.size(), 12u);
  EXPECT_EQ(parent_.log[11], "-102 11");
  parent_.log.clear();
  SendMessage(list_, LVM_DELETEITEM, 3, 0);
  EXPECT_EQ(text(3, 0), "Track 5");
  SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
  ASSERT_EQ(parent_.log.size(), 2u + 11u);
  EXPECT_EQ(parent_.log[0], "-103 3");
  EXPECT_EQ(parent_.log[1], "-104 -1");
  EXPECT_EQ(parent_.log[12], "-103 10");
  EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 0);
  // A parent that answers TRUE to LVN_DELETEALLITEMS hears no single rows.
  HWND other = makeList(0);
  parent_.log.clear();
  parent_.quietDeleteAll = true;
  SendMessage(other, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(parent_.log, (std::vector<std::string>{"-104 -1"}));
}

TEST_F(WndListView, ItsOwnScrollInformationFollowsTheRows) {
  fitRows(5);
  EXPECT_EQ(SendMessage(list_, LVM_GETCOUNTPERPAGE, 0, 0), 5);
  SCROLLINFO v = bar(SB_VERT);
  EXPECT_EQ(v.nMax, 11);
  EXPECT_EQ(v.nPage, 5u);
  EXPECT_EQ(v.nPos, 0);
  SCROLLINFO h = bar(SB_HORZ);
  EXPECT_EQ(h.nMax, 189);
  EXPECT_EQ(h.nPage, 160u);
  // LVM_SCROLL moves by whole rows; bars and requests move the same top.
  const struct {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int top;
  } steps[] = {{LVM_SCROLL, 0, 2 * 16, -1},  // replaced below with the real row height
               {WM_VSCROLL, SB_LINEDOWN, 0, 3},
               {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 6), 0, 6},
               {WM_VSCROLL, SB_PAGEDOWN, 0, 7},  // the last top that fills the page
               {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, 4},
               {LVM_SCROLL, 0, -100 * 16, 0}};
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    LPARAM l = steps[k].msg == LVM_SCROLL ? steps[k].lParam / 16 * rowHeight_ : steps[k].lParam;
    int want = k == 0 ? 2 : steps[k].top;
    SendMessage(list_, steps[k].msg, steps[k].wParam, l);
    EXPECT_EQ(SendMessage(list_, LVM_GETTOPINDEX, 0, 0), want) << k;
    EXPECT_EQ(bar(SB_VERT).nPos, want) << k;
  }
  // Horizontally by pixels; the header moves with the rows.
  SendMessage(list_, LVM_SCROLL, 20, 0);
  EXPECT_EQ(bar(SB_HORZ).nPos, 20);
  Rect hw, lw;
  GetWindowRect(header_, &hw);
  GetWindowRect(list_, &lw);
  EXPECT_EQ(hw.left - lw.left, -20);
  Rect r{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, -20);
  SendMessage(list_, WM_HSCROLL, SB_RIGHT, 0);
  EXPECT_EQ(bar(SB_HORZ).nPos, 30);  // 190 - 160
}

TEST_F(WndListView, ClicksAndKeysMoveTheFocusAndSelection) {
  fitRows(5);
  click(70, headerHeight_ + 2 * rowHeight_ + 1);
  EXPECT_EQ(state(2), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(GetFocus(), list_);
  ASSERT_FALSE(parent_.log.empty());
  EXPECT_EQ(parent_.log.back(), "-2 2");
  // Outside the rows: NM_CLICK for no row; the selection stays.
  click(70, headerHeight_ - 2);
  EXPECT_EQ(parent_.log.back(), "-2 -1");
  EXPECT_EQ(state(2), LVIS_SELECTED | LVIS_FOCUSED);
  const struct {
    unsigned key;
    int row, top;
  } keys[] = {{VK_DOWN, 3, 0}, {VK_NEXT, 8, 4}, {VK_END, 11, 7}, {VK_HOME, 0, 0}, {VK_UP, 0, 0}};
  for (const auto& k : keys) {
    SendMessage(list_, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(SendMessage(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), k.row)
        << k.key;
    EXPECT_EQ(state(k.row), LVIS_SELECTED | LVIS_FOCUSED) << k.key;
    EXPECT_EQ(SendMessage(list_, LVM_GETTOPINDEX, 0, 0), k.top) << k.key;
  }
  // Giving one row the focus takes it from the others, not their selection.
  LVITEM item;
  item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  item.state = LVIS_FOCUSED;
  SendMessage(list_, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(state(0), LVIS_SELECTED);
  EXPECT_EQ(state(5), LVIS_FOCUSED);
  item.state = LVIS_SELECTED;
  item.stateMask = LVIS_SELECTED;
  SendMessage(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(SendMessage(list_, LVM_GETNEXTITEM, 6, LVNI_SELECTED), 7);
  EXPECT_EQ(state(5), LVIS_FOCUSED | LVIS_SELECTED);
}

TEST_F(WndListView, CustomDrawingColoursTheRows) {
  SetWindowPos(list_, nullptr, 0, 0, 160, headerHeight_ + 5 * rowHeight_, SWP_NOZORDER | SWP_NOMOVE);
  parent_.rowColour = [](int row) { return row % 2 ? RGB(200, 0, 0) : RGB(0, 120, 0); };
  InvalidateRect(list_, nullptr, true);
  pumpMessages();
  ASSERT_FALSE(parent_.stages.empty());
  EXPECT_EQ(parent_.stages[0], CDDS_PREPAINT);
  EXPECT_EQ(std::count(parent_.stages.begin(), parent_.stages.end(), CDDS_ITEMPREPAINT), 5);
  auto shot = composeWindow(list_);
  auto at = [&](int x, int y) { return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF; };
  EXPECT_EQ(at(185, headerHeight_ + rowHeight_ / 2 + 0 * rowHeight_), RGB(0, 120, 0));
  EXPECT_EQ(at(185, headerHeight_ + rowHeight_ / 2 + 1 * rowHeight_), RGB(200, 0, 0));
  // Beyond the columns' width: the window's background.
  SetWindowPos(list_, nullptr, 0, 0, 220, headerHeight_ + 5 * rowHeight_,
               SWP_NOZORDER | SWP_NOMOVE);
  pumpMessages();
  shot = composeWindow(list_);
  EXPECT_EQ(at(200, headerHeight_ + 2), GetSysColor(COLOR_WINDOW));
  SendMessage(list_, LVM_SCROLL, 0, rowHeight_);
  LVITEM item;
  item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(list_, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item));
  parent_.rowColour = nullptr;  // the default colours, selected rows highlighted
  pumpMessages();
  shot = composeWindow(list_);
  EXPECT_EQ(at(185, headerHeight_ + rowHeight_ / 2 + 2 * rowHeight_), GetSysColor(COLOR_HIGHLIGHT));
  std::filesystem::path out = std::filesystem::current_path() / "WndListView.png";
  EXPECT_TRUE(saveWindowPng(top_, out.string()));
}

TEST_F(WndListView, OwnerDrawnRowsAreDrawnByTheParent) {
  HWND drawnList = makeList(LVS_OWNERDRAWFIXED);
  LVITEM item;
  item.state = item.stateMask = LVIS_SELECTED;
  SendMessage(drawnList, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
  parent_.drawn.clear();
  parent_.stages.clear();
  UpdateWindow(drawnList);
  ASSERT_GE(parent_.drawn.size(), 3u);
  EXPECT_EQ(parent_.drawn[0], "102:0");
  EXPECT_EQ(parent_.drawn[1], "102:1*");
  EXPECT_TRUE(parent_.stages.empty());  // no custom drawing
}

TEST_F(WndListView, HeaderItemsInDisplayOrder) {
  HWND h = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, 0, 150, 300, 20, top_, 8);
  const struct {
    const char* text;
    int width, order;
  } items[] = {{"A", 50, 0}, {"B", 60, 0}, {"C", 70, 1}};
  for (int i = 0; i < 3; ++i) {
    HDITEM item;
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_ORDER;
    item.pszText = const_cast<char*>(items[i].text);
    item.cxy = items[i].width;
    item.iOrder = items[i].order;
    EXPECT_EQ(
        SendMessage(h, HDM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
  }
  // Display order: B, C, A.
  int order[3] = {};
  EXPECT_EQ(SendMessage(h, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)), 1);
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(SendMessage(h, HDM_ORDERTOINDEX, 0, 0), 1);
  EXPECT_EQ(SendMessage(h, HDM_ORDERTOINDEX, 2, 0), 0);
  const Rect expected[] = {{130, 0, 180, 20}, {0, 0, 60, 20}, {60, 0, 130, 20}};
  for (int i = 0; i < 3; ++i) {
    Rect r;
    EXPECT_EQ(SendMessage(h, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)),
              1);
    EXPECT_EQ(r, expected[i]) << i;
  }
  // A new order must name every index once; a wrong size or array is refused.
  const int twice[3] = {0, 0, 1}, good[3] = {2, 1, 0};
  EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(twice)), 0);
  EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 2, reinterpret_cast<LPARAM>(good)), 0);
  EXPECT_EQ(SendMessage(h, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)), 1);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(SendMessage(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(good)), 1);
  Rect r;
  SendMessage(h, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, (Rect{0, 0, 70, 20}));
  EXPECT_EQ(SendMessage(h, HDM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)), 0);
  // Default drawing: each item a raised face, highlight at its left edge.
  pumpMessages();
  auto shot = composeWindow(h);
  EXPECT_EQ(colorRefFromBgra(shot->surface().row32(10)[70]) & 0xFFFFFF,
            GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(colorRefFromBgra(shot->surface().row32(10)[69]) & 0xFFFFFF,
            GetSysColor(COLOR_3DDKSHADOW));
  // Deleting keeps the order of the others.
  SendMessage(h, HDM_DELETEITEM, 1, 0);
  EXPECT_EQ(SendMessage(h, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(order)), 1);
  EXPECT_EQ(std::vector<int>(order, order + 2), (std::vector<int>{1, 0}));
}

TEST_F(WndListView, FlatScrollBarsAreRecorded) {
  EXPECT_FALSE(FlatSB_EnableScrollBar(list_, SB_VERT, ESB_DISABLE_BOTH));  // not initialised
  EXPECT_TRUE(InitializeFlatSB(list_));
  EXPECT_TRUE(flatScrollBarsInitialized(list_));
  EXPECT_EQ(flatScrollBarArrows(list_, SB_VERT), -1);
  EXPECT_TRUE(FlatSB_EnableScrollBar(list_, SB_VERT, ESB_DISABLE_BOTH));
  EXPECT_EQ(flatScrollBarArrows(list_, SB_VERT), static_cast<int>(ESB_DISABLE_BOTH));
  EXPECT_EQ(flatScrollBarArrows(list_, SB_HORZ), -1);
  EXPECT_FALSE(FlatSB_EnableScrollBar(list_, SB_CTL, ESB_DISABLE_BOTH));
  EXPECT_FALSE(InitializeFlatSB(nullptr));
  DestroyWindow(list_);
  EXPECT_FALSE(flatScrollBarsInitialized(list_));
}

}  // namespace
}  // namespace plat
