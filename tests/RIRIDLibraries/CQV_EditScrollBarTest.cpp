// The edit's library scroll bars: a bar made from the edit's template
// beside the edit, which scrolls the edit's text and follows it, and which
// SetFlags takes away again.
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
              QVE_OPT_CREATEQVSCROLLBARS;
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

}  // namespace
