// The library's list box: its setup record, the skinned bars in their
// strips and in step with the items, the four colours of its items, the
// selection change to the parent and the flat bars; driven by messages to
// the real list box.
#include "RIRIDLibraries/ririd/Source/CQV_ListBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/ui/wnd/FlatScrollBar.h"

namespace {

using namespace plat;

class Parent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) ++selChanges;
    return defaultProc(msg, wParam, lParam);
  }
  int selChanges = 0;
};

// Keeps the scroll information set on a bar window.
class SetInfoLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == SBM_SETSCROLLINFO && lParam) last = *reinterpret_cast<const SCROLLINFO*>(lParam);
    return defaultProc(msg, wParam, lParam);
  }
  SCROLLINFO last;
};

// A list box below the wrapper that reports item height 0.
class ZeroItemHeight : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == LB_GETITEMHEIGHT) return 0;
    return defaultProc(msg, wParam, lParam);
  }
};

constexpr ColorRef kText = RGB(10, 20, 30), kBack = RGB(240, 230, 200), kSelText = RGB(250, 250, 0),
                   kSelBack = RGB(120, 40, 140);

class ListBoxWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&parent_, 0, "#32770", "", WS_POPUP | WS_VISIBLE, {0, 0, 300, 300},
                               nullptr, 0);
    bar_.options = QVSB_OPT_CREATE | QVSB_OPT_INIT;
    bar_.style = WS_CHILD | WS_VISIBLE | SBS_VERT;
    record_.options = QVL_OPT_CREATE | QVL_OPT_SCROLLFLAGS | QVL_OPT_SETCOLOR | QVL_OPT_SETFONT |
                      QVL_OPT_QVSCROLLBARS | QVL_OPT_SETITEMHEIGHT;
    record_.style = WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY;
    record_.position = {10, 10, 110, 210};
    record_.flags = QVL_FLG_QV_VSCROLLBAR | QVL_FLG_QV_HSCROLLBAR;
    record_.textColor = kText;
    record_.backgroundColor = kBack;
    record_.selectedTextColor = kSelText;
    record_.backgroundSelectedColor = kSelBack;
    record_.font.lfHeight = -10;
    std::strcpy(record_.font.lfFaceName, kTestFontFace);
    record_.itemHeight = 20;
    record_.vScrollBar = &bar_;
    record_.hScrollBar = &bar_;
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  static Rect placeOf(HWND w) {
    Rect r;
    GetWindowRect(w, &r);
    Point a{r.left, r.top};
    ScreenToClient(GetParent(w), &a);
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
  }
  static SCROLLINFO info(CQV_ScrollBar* bar) {
    SCROLLINFO si;
    EXPECT_TRUE(bar && bar->GetScrollInfo(&si));
    return si;
  }
  static void add(CQV_ListBox& l, int n) {
    for (int i = 0; i < n; ++i) {
      std::string t =
          "Item " + std::to_string(i) + (i == 3 ? " with a text wider than the list" : "");
      SendMessage(l.hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
  }
  ManualClock clock_;
  Parent parent_;
  HWND dialog_ = nullptr;
  tagSQVCFGScrollBar bar_;
  tagsQVListBoxTemplate record_;
};

TEST_F(ListBoxWrapper, BarsTakeTheirStripsAndAnEmptyListAPageOfOne) {
  CQV_ListBox list;
  ASSERT_TRUE(list.Setup(dialog_, 40, &record_));
  EXPECT_EQ(windowStyle(list.hwnd()) & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS), 0x50u);
  CQV_ScrollBar* v = list.GetScrollBar(true);
  CQV_ScrollBar* h = list.GetScrollBar(false);
  ASSERT_TRUE(v && h);
  EXPECT_EQ(placeOf(v->hwnd()), (Rect{110, 10, 120, 210}));
  EXPECT_EQ(placeOf(h->hwnd()), (Rect{10, 210, 110, 225}));
  EXPECT_EQ(windowStyle(h->hwnd()), 0x50000002u);
  // Free ids of the dialog, not the list box's.
  EXPECT_NE(GetDlgCtrlID(v->hwnd()), 40);
  EXPECT_NE(GetDlgCtrlID(v->hwnd()), GetDlgCtrlID(h->hwnd()));
  // What the empty list asks of its bar (the bar keeps the page within the
  // empty range).
  SetInfoLog asked;
  ASSERT_TRUE(attachBehavior(v->hwnd(), &asked));
  list.UpdateScrollBars();
  EXPECT_EQ(asked.last.nMin, 0);
  EXPECT_EQ(asked.last.nMax, -1);
  EXPECT_EQ(asked.last.nPage, 1u);
  detachBehavior(v->hwnd(), &asked);
  // The skinned bars leave the list box without a border.
  Rect c;
  GetClientRect(list.hwnd(), &c);
  EXPECT_EQ(c, (Rect{0, 0, 100, 200}));
  // Moving the list box takes the bars along.
  MoveWindow(list.hwnd(), 30, 20, 100, 150, true);
  EXPECT_EQ(placeOf(v->hwnd()), (Rect{130, 20, 140, 170}));
  EXPECT_EQ(placeOf(h->hwnd()), (Rect{30, 170, 130, 185}));
}

TEST_F(ListBoxWrapper, BarsFollowItemsSelectionAndTheirOwnRequests) {
  CQV_ListBox list;
  ASSERT_TRUE(list.Setup(dialog_, 40, &record_));
  add(list, 30);
  // A click selects: the reflected change brings the bars up to date and
  // reaches the parent.
  EXPECT_EQ(info(list.GetScrollBar(true)).nMax, -1);  // not yet
  SendMessage(list.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 45));
  EXPECT_EQ(SendMessage(list.hwnd(), LB_GETCURSEL, 0, 0), 2);
  SCROLLINFO si = info(list.GetScrollBar(true));
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(si.nPage, 10u);  // 200 / 20
  EXPECT_EQ(parent_.selChanges, 1);
  SCROLLINFO hs = info(list.GetScrollBar(false));
  EXPECT_EQ(hs.nMax, list.GetWidestText());
  EXPECT_GT(hs.nMax, 100);
  EXPECT_EQ(hs.nPage, 100u);
  EXPECT_EQ(SendMessage(list.hwnd(), LB_GETHORIZONTALEXTENT, 0, 0), list.GetWidestText());
  // The bar's requests scroll the list box.
  SendMessage(list.hwnd(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7),
              reinterpret_cast<LPARAM>(list.GetScrollBar(true)->hwnd()));
  EXPECT_EQ(SendMessage(list.hwnd(), LB_GETTOPINDEX, 0, 0), 7);
  EXPECT_EQ(info(list.GetScrollBar(true)).nPos, 7);
  // With flag 0x4 the parent does not hear of it; the bars still follow.
  CQV_ListBox quiet;
  tagsQVListBoxTemplate q = record_;
  q.position = {150, 10, 250, 110};
  q.flags = QVL_FLG_QV_VSCROLLBAR | QVL_FLG_REFLECT_TO_PARENT;
  ASSERT_TRUE(quiet.Setup(dialog_, 41, &q));
  add(quiet, 8);
  SendMessage(quiet.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 25));
  EXPECT_EQ(SendMessage(quiet.hwnd(), LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(parent_.selChanges, 1);
  EXPECT_EQ(info(quiet.GetScrollBar(true)).nMax, 7);
  EXPECT_EQ(quiet.GetScrollBar(false), nullptr);
}

TEST_F(ListBoxWrapper, ItemsDrawInTheFourColours) {
  CQV_ListBox list;
  ASSERT_TRUE(list.Setup(dialog_, 40, &record_));
  add(list, 3);
  SendMessage(list.hwnd(), LB_SETCURSEL, 1, 0);
  pumpMessages();
  auto shot = composeWindow(list.hwnd());
  ASSERT_TRUE(shot);
  auto count = [&](int top, ColorRef c) {
    int n = 0;
    for (int y = top; y < top + 20; ++y)
      for (int x = 0; x < 100; ++x)
        if ((colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF) == c) ++n;
    return n;
  };
  const struct {
    int top;
    ColorRef text, back;
  } rows[] = {{0, kText, kBack}, {20, kSelText, kSelBack}, {40, kText, kBack}};
  for (const auto& row : rows) {
    EXPECT_GT(count(row.top, row.text), 20) << row.top;
    EXPECT_GT(count(row.top, row.back), 1000) << row.top;
    EXPECT_EQ(count(row.top, row.back) + count(row.top, row.text), 2000) << row.top;
  }
  // Below the items: the background colour.
  EXPECT_EQ(count(100, kBack), 2000);
}

TEST_F(ListBoxWrapper, SetupAnswersFalseWhenNothingOrNotAllWasSetUp) {
  CQV_ListBox a, b, c, d;
  EXPECT_FALSE(a.Setup(nullptr, 40, &record_));
  EXPECT_FALSE(a.Setup(dialog_, 40, nullptr));
  EXPECT_EQ(a.hwnd(), nullptr);
  tagsQVListBoxTemplate sub = record_;
  sub.options = QVL_OPT_SUBCLASS;
  EXPECT_FALSE(b.Setup(dialog_, 77, &sub));  // no such item
  tagsQVListBoxTemplate noBar = record_;
  noBar.hScrollBar = nullptr;
  EXPECT_FALSE(c.Setup(dialog_, 42, &noBar));
  EXPECT_NE(c.GetScrollBar(true), nullptr);  // the steps before stay
  // A bar whose flag is off is no failure.
  tagsQVListBoxTemplate vOnly = record_;
  vOnly.flags = QVL_FLG_QV_VSCROLLBAR;
  vOnly.hScrollBar = nullptr;
  EXPECT_TRUE(d.Setup(dialog_, 43, &vOnly));
  EXPECT_TRUE(d.CreateScrollBar(false, nullptr));
  EXPECT_FALSE(d.SetFont(nullptr));
}

TEST_F(ListBoxWrapper, AnItemHeightOfZeroCountsAsOne) {
  ZeroItemHeight below;
  HWND item = createWindowWith(&below, 0, "ListBox", "", WS_CHILD | WS_VISIBLE, {10, 10, 110, 210},
                               dialog_, 44);
  ASSERT_NE(item, nullptr);
  CQV_ListBox list;
  tagsQVListBoxTemplate sub = record_;
  sub.options = QVL_OPT_SUBCLASS | QVL_OPT_SCROLLFLAGS | QVL_OPT_QVSCROLLBARS;
  sub.flags = QVL_FLG_QV_VSCROLLBAR;
  ASSERT_TRUE(list.Setup(dialog_, 44, &sub));
  add(list, 5);
  list.UpdateScrollBars();
  EXPECT_EQ(info(list.GetScrollBar(true)).nPage, 5u);  // kept within the range 0..4
  Rect c;
  GetClientRect(list.hwnd(), &c);
  EXPECT_EQ(c.height(), 200);
}

TEST_F(ListBoxWrapper, FlatBarsAreSwitchedOffForTheSkinnedOnes) {
  CQV_ListBox list;
  tagsQVListBoxTemplate flat = record_;
  flat.options = QVL_OPT_CREATE | QVL_OPT_SCROLLFLAGS | QVL_OPT_FLATSCROLLBARS;
  flat.flags = QVL_FLG_QV_VSCROLLBAR;
  EXPECT_FALSE(list.InitFlatScrollBars());  // no window yet
  ASSERT_TRUE(list.Setup(dialog_, 45, &flat));
  EXPECT_TRUE(flatScrollBarsInitialized(list.hwnd()));
  EXPECT_EQ(flatScrollBarArrows(list.hwnd(), SB_VERT), static_cast<int>(ESB_DISABLE_BOTH));
  EXPECT_EQ(flatScrollBarArrows(list.hwnd(), SB_HORZ), -1);
}

}  // namespace
