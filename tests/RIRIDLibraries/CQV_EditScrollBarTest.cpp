// The edit's library scroll bars: a bar made from the edit's template
// beside the edit, which scrolls the edit's text (sideways, or the lines of
// a multi-line edit) and follows it, and which SetFlags takes away again.
#include <gtest/gtest.h>

#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "tests/RIRIDLibraries/EditStaticKit.h"

using namespace plat;

namespace {

class EditBars : public editkit::Fixture {};

SCROLLINFO infoOf(HWND w, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(w, bar, &si);
  return si;
}

TEST_F(EditBars, AHorizontalBarScrollsTheTextAndSetFlagsRemovesIt) {
  CQV_Edit edit(nullptr, 0, 0);
  tagsQVEditTemplate t;
  t.options = QVE_OPT_CREATE | QVE_OPT_INITFLAGS | QVE_OPT_QVSCROLLBARH |
              QVE_OPT_CREATEQVSCROLLBARS | QVE_OPT_HIDESCROLLBARS;
  t.style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
  t.position = {10, 150, 220, 190};
  t.extendedFlags = QVE_XFLG_USEQVSCROLLBARH;
  t.scrollBarH.style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(edit.ApplyTemplate(dlg(), 1300, &t));
  CQV_ScrollBar* bar = edit.GetScrollBar(0, false);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(IsWindow(bar->hwnd()));
  EXPECT_EQ(edit.GetScrollBar(1, false), nullptr);
  EXPECT_EQ(edit.GetScrollBar(2, true), nullptr);
  // The bar lies below the edit's text.
  Rect e, b;
  GetWindowRect(edit.hwnd(), &e);
  GetWindowRect(bar->hwnd(), &b);
  EXPECT_GE(b.top, e.top);
  EXPECT_LE(b.bottom, e.bottom + 1);

  SetWindowText(edit.hwnd(), std::string(12, 'W') + " wide text that does not fit the edit");
  SendMessage(edit.hwnd(), EM_SETSEL, 0, 0);
  SendMessage(dlg(), WM_COMMAND, MAKEWPARAM(1300, EN_UPDATE), reinterpret_cast<LPARAM>(edit.hwnd()));
  const SCROLLINFO before = infoOf(edit.hwnd(), SB_HORZ);
  ASSERT_GT(before.nMax, static_cast<int>(before.nPage));  // more text than room
  EXPECT_EQ(before.nPos, 0);

  // A request from the bar scrolls the text, and the bar shows it.
  SendMessage(edit.hwnd(), WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(bar->hwnd()));
  const SCROLLINFO after = infoOf(edit.hwnd(), SB_HORZ);
  EXPECT_GT(after.nPos, 0);
  SCROLLINFO shown;
  shown.fMask = SIF_ALL;
  bar->GetScrollInfo(&shown, SIF_ALL);
  EXPECT_EQ(shown.nPos, after.nPos);
  EXPECT_EQ(shown.nMax, after.nMax);
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(dlg(), "ririd_edit_library_scrollbar.png"));

  // SetFlags takes the bars away.
  HWND barWindow = bar->hwnd();
  edit.SetFlags(0, QVE_XFLG_USEQVSCROLLBARH);
  EXPECT_EQ(edit.GetScrollBar(0, false), nullptr);
  EXPECT_FALSE(IsWindow(barWindow));
  // Without the use flag no bar is made.
  edit.SetFlags(0, 0);
  edit.CreateScrollBar(0, 1301, 0, 0, nullptr);
  EXPECT_EQ(edit.GetScrollBar(0, false), nullptr);
}

TEST_F(EditBars, AVerticalBarScrollsTheLinesOfAMultiLineEdit) {
  constexpr DWORD kMultiLine = 0x4;  // ES_MULTILINE
  for (int item : {editkit::kEditA, editkit::kEditB, editkit::kEditC, editkit::kEditD,
                   editkit::kEditE, editkit::kEditF, editkit::kMarquee})
    ShowWindow(GetDlgItem(dlg(), item), SW_HIDE);
  CQV_Edit edit(nullptr, 0, 0);
  tagsQVEditTemplate t;
  t.options = QVE_OPT_CREATE | QVE_OPT_INITFLAGS | QVE_OPT_QVSCROLLBARV |
              QVE_OPT_CREATEQVSCROLLBARS | QVE_OPT_HIDESCROLLBARS;
  t.style = WS_CHILD | WS_VISIBLE | WS_BORDER | kMultiLine | ES_AUTOVSCROLL;
  t.position = {90, 50, 290, 140};
  t.extendedFlags = QVE_XFLG_USEQVSCROLLBARV;
  t.scrollBarV.style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(edit.ApplyTemplate(dlg(), 1310, &t));
  CQV_ScrollBar* bar = edit.GetScrollBar(1, false);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(IsWindow(bar->hwnd()));
  EXPECT_EQ(edit.GetScrollBar(0, false), nullptr);
  // The bar stands upright at the right of the edit's text.
  Rect e, b;
  GetWindowRect(edit.hwnd(), &e);
  GetWindowRect(bar->hwnd(), &b);
  EXPECT_GT(b.height(), b.width());
  EXPECT_GT(b.left, e.left + e.width() / 2);
  EXPECT_LE(b.right, e.right + 1);
  EXPECT_NEAR(b.top, e.top, 1);

  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Line " + std::to_string(i) + (i < 20 ? "\r\n" : "");
  SetWindowText(edit.hwnd(), text);
  SendMessage(dlg(), WM_COMMAND, MAKEWPARAM(1310, EN_UPDATE), reinterpret_cast<LPARAM>(edit.hwnd()));
  EXPECT_EQ(SendMessage(edit.hwnd(), EM_GETLINECOUNT, 0, 0), 20);
  const SCROLLINFO before = infoOf(edit.hwnd(), SB_VERT);
  EXPECT_EQ(before.nMax, 19);
  ASSERT_GT(before.nPage, 1u);
  ASSERT_LT(before.nPage, 20u);  // more lines than room
  EXPECT_EQ(before.nPos, 0);
  SCROLLINFO shown;
  shown.fMask = SIF_ALL;
  bar->GetScrollInfo(&shown, SIF_ALL);
  EXPECT_EQ(shown.nMax, 19);
  EXPECT_EQ(shown.nPage, before.nPage);

  // Requests from the bar scroll the lines, and the bar shows where they are.
  struct Step {
    unsigned code;
    int top;
  } steps[] = {
      {SB_LINEDOWN, 1},
      {SB_PAGEDOWN, 1 + static_cast<int>(before.nPage)},
      {SB_BOTTOM, 20 - static_cast<int>(before.nPage)},
      {SB_LINEDOWN, 20 - static_cast<int>(before.nPage)},  // the last line shows already
      {SB_TOP, 0},
      {SB_LINEUP, 0},
  };
  for (const Step& s : steps) {
    SendMessage(edit.hwnd(), WM_VSCROLL, s.code, reinterpret_cast<LPARAM>(bar->hwnd()));
    EXPECT_EQ(SendMessage(edit.hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0), s.top) << s.code;
    bar->GetScrollInfo(&shown, SIF_ALL);
    EXPECT_EQ(shown.nPos, s.top) << s.code;
  }
  // Typing at the end brings the last line into view, and the bar follows.
  SetFocus(edit.hwnd());
  SendMessage(edit.hwnd(), EM_SETSEL, -1, -1);
  SendMessage(edit.hwnd(), EM_SETSEL, static_cast<WPARAM>(text.size()), static_cast<LPARAM>(text.size()));
  SendMessage(edit.hwnd(), WM_CHAR, '!', 1);
  EXPECT_EQ(SendMessage(edit.hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0),
            20 - static_cast<int>(before.nPage));
  bar->GetScrollInfo(&shown, SIF_ALL);
  EXPECT_EQ(shown.nPos, 20 - static_cast<int>(before.nPage));
  SendMessage(edit.hwnd(), WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar->hwnd()));
  SendMessage(edit.hwnd(), WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar->hwnd()));
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(dlg(), "ririd_edit_library_vertical_scrollbar.png"));

  HWND barWindow = bar->hwnd();
  edit.SetFlags(0, QVE_XFLG_USEQVSCROLLBARV);
  EXPECT_EQ(edit.GetScrollBar(1, false), nullptr);
  EXPECT_FALSE(IsWindow(barWindow));
}

TEST_F(EditBars, BothBarsTakeTheirEdgesAndSetFlagsRemovesBoth) {
  constexpr DWORD kMultiLine = 0x4;  // ES_MULTILINE
  for (int item : {editkit::kEditA, editkit::kEditB, editkit::kEditC, editkit::kEditD,
                   editkit::kEditE, editkit::kEditF, editkit::kMarquee})
    ShowWindow(GetDlgItem(dlg(), item), SW_HIDE);
  CQV_Edit edit(nullptr, 0, 0);
  tagsQVEditTemplate t;
  t.options = QVE_OPT_CREATE | QVE_OPT_INITFLAGS | QVE_OPT_QVSCROLLBARH | QVE_OPT_QVSCROLLBARV |
              QVE_OPT_CREATEQVSCROLLBARS | QVE_OPT_HIDESCROLLBARS;
  t.style = WS_CHILD | WS_VISIBLE | WS_BORDER | kMultiLine | ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  t.position = {90, 50, 290, 140};
  t.extendedFlags = QVE_XFLG_USEQVSCROLLBARS;
  t.scrollBarH.style = t.scrollBarV.style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(edit.ApplyTemplate(dlg(), 1320, &t));
  CQV_ScrollBar* h = edit.GetScrollBar(0, false);
  CQV_ScrollBar* v = edit.GetScrollBar(1, false);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  // The horizontal bar lies along the bottom, the vertical one along the
  // right, and the edit's text keeps clear of both.
  Rect hr, vr, client;
  GetWindowRect(h->hwnd(), &hr);
  GetWindowRect(v->hwnd(), &vr);
  GetClientRect(edit.hwnd(), &client);
  EXPECT_GT(hr.width(), hr.height());
  EXPECT_GT(vr.height(), vr.width());
  EXPECT_LE(hr.right, vr.left + 1);
  EXPECT_LE(vr.bottom, hr.top + 1);
  Point corner{client.right, client.bottom};
  ClientToScreen(edit.hwnd(), &corner);
  EXPECT_LE(corner.x, vr.left + 1);
  EXPECT_LE(corner.y, hr.top + 1);

  const HWND hw = h->hwnd(), vw = v->hwnd();
  edit.SetFlags(0, 0);
  EXPECT_EQ(edit.GetScrollBar(0, false), nullptr);
  EXPECT_EQ(edit.GetScrollBar(1, false), nullptr);
  EXPECT_FALSE(IsWindow(hw));
  EXPECT_FALSE(IsWindow(vw));
}

}  // namespace
