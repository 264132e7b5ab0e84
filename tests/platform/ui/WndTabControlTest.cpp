// The built-in tab control: tabs and their rectangles, the selection by
// messages and clicks with the parent's TCN_SELCHANGING / TCN_SELCHANGE,
// the page area and the default drawing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/wnd/TabControl.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class TabParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      codes.push_back(static_cast<int>(hdr->code));
      from = hdr->hwndFrom;
      id = hdr->idFrom;
      return hdr->code == TCN_SELCHANGING && refuse ? 1 : 0;
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<int> codes;
  HWND from = nullptr;
  UINT_PTR id = 0;
  bool refuse = false;
};

class WndTabControl : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 320, 200},
                            nullptr, 0);
    tabs_ =
        CreateWindowEx(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 180, top_, 12);
    for (const char* name : {"Mixer", "Effects and sends", "I/O"}) {
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(name);
      SendMessage(tabs_, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&item));
    }
  }
  Rect tab(int i) {
    Rect r;
    EXPECT_EQ(
        SendMessage(tabs_, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)),
        1);
    return r;
  }
  void click(const Rect& r) {
    SendMessage(tabs_, WM_LBUTTONDOWN, MK_LBUTTON,
                MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  TabParent parent_;
  HWND top_ = nullptr, tabs_ = nullptr;
};

TEST_F(WndTabControl, TabsSitInARowWithTheFirstSelected) {
  EXPECT_EQ(SendMessage(tabs_, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), 0);
  Rect a = tab(0), b = tab(1), c = tab(2);
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(b.left, a.right);
  EXPECT_EQ(c.left, b.right);
  EXPECT_GT(b.width(), a.width());  // a longer text
  EXPECT_EQ(c.width(), 40);         // the narrowest tab
  EXPECT_EQ(a.top, b.top);
  // The page area lies below the row, and back again.
  Rect page{0, 0, 300, 180};
  SendMessage(tabs_, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&page));
  EXPECT_GT(page.top, a.bottom);
  SendMessage(tabs_, TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&page));
  EXPECT_EQ(page, (Rect{0, 0, 300, 180}));
  // Outside the tabs: -1 or FALSE, nothing changes.
  Rect r{5, 5, 5, 5};
  for (WPARAM bad : {static_cast<WPARAM>(-1), WPARAM{3}}) {
    EXPECT_EQ(SendMessage(tabs_, TCM_GETITEMRECT, bad, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(SendMessage(tabs_, TCM_SETCURSEL, bad, 0), -1);
    EXPECT_EQ(SendMessage(tabs_, TCM_DELETEITEM, bad, 0), 0);
  }
  EXPECT_EQ(r, (Rect{5, 5, 5, 5}));
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), 0);
  char text[8] = {};
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  EXPECT_EQ(SendMessage(tabs_, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_STREQ(text, "Effects");  // cut to the buffer
}

TEST_F(WndTabControl, AClickSelectsAndTellsTheParent) {
  // TCM_SETCURSEL tells no one and answers the previous selection.
  EXPECT_EQ(SendMessage(tabs_, TCM_SETCURSEL, 2, 0), 0);
  EXPECT_TRUE(parent_.codes.empty());
  click(tab(1));
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(parent_.codes, (std::vector<int>{-552, -551}));
  EXPECT_EQ(parent_.from, tabs_);
  EXPECT_EQ(parent_.id, 12u);
  // The selected tab and the page are quiet; a refusing parent keeps it.
  parent_.codes.clear();
  click(tab(1));
  SendMessage(tabs_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 120));
  EXPECT_TRUE(parent_.codes.empty());
  parent_.refuse = true;
  click(tab(0));
  EXPECT_EQ(parent_.codes, (std::vector<int>{-552}));
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), 1);
  // Deleting before the selection moves it; deleting it clears it.
  SendMessage(tabs_, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), 0);
  SendMessage(tabs_, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessage(tabs_, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(WndTabControl, DefaultDrawingRaisesTheTabsAndThePage) {
  SendMessage(tabs_, TCM_SETCURSEL, 1, 0);
  pumpMessages();
  auto shot = composeWindow(tabs_);
  auto at = [&](int x, int y) { return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF; };
  Rect a = tab(0), b = tab(1), c = tab(2);
  EXPECT_EQ(at(a.left, a.top + 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(c.right - 1, c.top + 5), GetSysColor(COLOR_3DDKSHADOW));
  // The selected tab covers its neighbours' edges.
  EXPECT_EQ(at(b.right + 1, b.top + 5), GetSysColor(COLOR_3DDKSHADOW));
  // The selected tab stands two pixels higher than the others.
  EXPECT_EQ(at(b.left + 5, b.top - 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(a.left + 5, a.top - 2), GetSysColor(COLOR_BTNFACE));
  std::filesystem::path out = std::filesystem::current_path() / "WndTabControl.png";
  EXPECT_TRUE(saveWindowPng(top_, out.string()));
}

}  // namespace
}  // namespace plat
