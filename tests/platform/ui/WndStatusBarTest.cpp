// The built-in status bar: its place along the parent, parts and their
// rectangles, texts with their drawing kinds, owner-drawn parts through
// WM_DRAWITEM and the default drawing of the part borders.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/wnd/StatusBar.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Fills each owner-drawn part with a colour from its value and keeps what
// it was told.
class DrawingParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DRAWITEM) {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      drawn.push_back(*dis);
      dis->hDC->fillSolidRect(dis->rcItem, static_cast<ColorRef>(dis->itemData));
      return 1;
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<DRAWITEMSTRUCT> drawn;
};

class WndStatusBar : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 300, 120},
                            nullptr, 0);
    bar_ = CreateWindowEx(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top_, 9);
  }
  Rect part(int i) {
    Rect r{-1, -1, -1, -1};
    EXPECT_EQ(SendMessage(bar_, SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)),
              1);
    return r;
  }
  void setParts(std::vector<int> edges) {
    EXPECT_EQ(SendMessage(bar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data())),
              1);
  }
  ColorRef shown(int x, int y) {
    pumpMessages();
    auto shot = composeWindow(bar_);
    return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF;
  }
  Rect placed() {
    Rect w;
    GetWindowRect(bar_, &w);
    return w;
  }
  DrawingParent parent_;
  HWND top_ = nullptr, bar_ = nullptr;
};

TEST_F(WndStatusBar, SitsAlongTheParentsBottomAndFollowsItsSize) {
  Rect w = placed();
  int h = w.height();
  EXPECT_GT(h, 12);  // a line of the default font
  EXPECT_EQ(w, (Rect{0, 120 - h, 300, 120}));
  // The parent forwards its WM_SIZE; the bar takes the new bottom edge.
  SetWindowPos(top_, nullptr, 0, 0, 400, 200, SWP_NOZORDER | SWP_NOMOVE);
  SendMessage(bar_, WM_SIZE, 0, MAKELPARAM(400, 200));
  EXPECT_EQ(placed(), (Rect{0, 200 - h, 400, 200}));
  // A taller minimum height takes effect at the next placement.
  SendMessage(bar_, SB_SETMINHEIGHT, 40, 0);
  SendMessage(bar_, WM_SIZE, 0, 0);
  EXPECT_EQ(placed(), (Rect{0, 160, 400, 200}));
  // With CCS_TOP along the top edge; CCS_NORESIZE keeps the given rectangle.
  HWND upper =
      CreateWindowEx(0, "msctls_statusbar32", "", WS_CHILD | CCS_TOP, 0, 50, 10, 10, top_, 3);
  Rect u;
  GetWindowRect(upper, &u);
  EXPECT_EQ(u, (Rect{0, 0, 400, h}));
  HWND fixed =
      CreateWindowEx(0, "msctls_statusbar32", "", WS_CHILD | CCS_NORESIZE, 5, 50, 90, 30, top_, 4);
  SendMessage(fixed, WM_SIZE, 0, 0);
  Rect f;
  GetWindowRect(fixed, &f);
  EXPECT_EQ(f, (Rect{5, 50, 95, 80}));
}

TEST_F(WndStatusBar, PartsRectanglesAndBadRequests) {
  int h = placed().height();
  // One part over the whole bar at first.
  EXPECT_EQ(part(0), (Rect{0, kStatusBarBorderY, 300, h}));
  setParts({100, 220, -1});
  const Rect expected[] = {{0, 2, 100, h}, {102, 2, 220, h}, {222, 2, 300, h}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(part(i), expected[i]) << i;
  int edges[4] = {0, 0, 0, 0};
  EXPECT_EQ(SendMessage(bar_, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
  EXPECT_EQ(edges[1], 220);
  EXPECT_EQ(edges[2], -1);
  EXPECT_EQ(edges[3], 0);  // only the parts are written
  // Outside the parts, without buffers, with no or too many parts: FALSE,
  // and the parts stay as they were.
  Rect r{7, 7, 7, 7};
  EXPECT_EQ(SendMessage(bar_, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(r, (Rect{7, 7, 7, 7}));
  EXPECT_EQ(SendMessage(bar_, SB_GETRECT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&r)),
            0);
  EXPECT_EQ(SendMessage(bar_, SB_GETRECT, 0, 0), 0);
  EXPECT_EQ(SendMessage(bar_, SB_SETPARTS, 2, 0), 0);
  std::vector<int> many(kStatusBarMaxParts + 1, 10);
  EXPECT_EQ(SendMessage(bar_, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(many.data())), 0);
  EXPECT_EQ(SendMessage(bar_, SB_SETPARTS, many.size(), reinterpret_cast<LPARAM>(many.data())), 0);
  EXPECT_EQ(SendMessage(bar_, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXTLENGTH, 5, 0), 0);
  EXPECT_EQ(SendMessage(bar_, SB_GETPARTS, 0, 0), 3);
  int borders[3] = {-1, -1, -1};
  EXPECT_EQ(SendMessage(bar_, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)), 1);
  EXPECT_EQ(borders[1], kStatusBarBorderY);
  EXPECT_EQ(borders[2], kStatusBarGap);
}

TEST_F(WndStatusBar, TextsKeepTheirKindAndSurviveFewerParts) {
  setParts({100, 200, -1});
  EXPECT_EQ(SendMessage(bar_, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Ready")), 1);
  EXPECT_EQ(SendMessage(bar_, SB_SETTEXT, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("44.1 kHz")), 1);
  EXPECT_EQ(SendMessage(bar_, SB_SETTEXT, 2 | SBT_OWNERDRAW, 0x1234), 1);
  char buffer[32] = {};
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)),
            MAKELPARAM(8, SBT_POPOUT));
  EXPECT_STREQ(buffer, "44.1 kHz");
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXTLENGTH, 0, 0), MAKELPARAM(5, 0));
  // An owner-drawn part answers its value.
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 0x1234);
  EXPECT_EQ(windowText(bar_), "Ready");
  // WM_SETTEXT is part 0's text.
  SetWindowText(bar_, "Playing");
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), MAKELPARAM(7, 0));
  EXPECT_STREQ(buffer, "Playing");
  // Fewer parts keep the texts of the parts that remain.
  setParts({150, -1});
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)),
            MAKELPARAM(8, SBT_POPOUT));
  EXPECT_EQ(SendMessage(bar_, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 0);
}

TEST_F(WndStatusBar, OwnerDrawnPartsAreDrawnByTheParentWhole) {
  setParts({100, -1});
  SendMessage(bar_, SB_SETTEXT, 1 | SBT_OWNERDRAW, RGB(200, 30, 40));
  pumpMessages();
  ASSERT_EQ(parent_.drawn.size(), 1u);
  const DRAWITEMSTRUCT& d = parent_.drawn[0];
  EXPECT_EQ(d.itemID, 1u);
  EXPECT_EQ(d.CtlID, 9u);
  EXPECT_EQ(d.hwndItem, bar_);
  EXPECT_EQ(d.itemData, RGB(200, 30, 40));
  EXPECT_EQ(d.rcItem, part(1));
  // The owner's pixels cover the part to its corners: no border over them.
  Rect p = part(1);
  EXPECT_EQ(shown(p.left, p.top), RGB(200, 30, 40));
  EXPECT_EQ(shown(p.right - 1, p.bottom - 1), RGB(200, 30, 40));
}

TEST_F(WndStatusBar, DefaultDrawingGivesEachKindItsBorder) {
  setParts({90, 180, -1});
  SendMessage(bar_, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Ready to record"));
  SendMessage(bar_, SB_SETTEXT, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("48 kHz"));
  SendMessage(bar_, SB_SETTEXT, 2 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("CPU 12 %"));
  const ColorRef face = GetSysColor(COLOR_BTNFACE), dark = GetSysColor(COLOR_BTNSHADOW),
                 light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const struct {
    int index;
    ColorRef topLeft, bottomRight;
  } cases[] = {{0, dark, light}, {1, light, dark}, {2, face, face}};
  for (const auto& k : cases) {
    Rect p = part(k.index);
    EXPECT_EQ(shown(p.left, p.top), k.topLeft) << k.index;
    EXPECT_EQ(shown(p.right - 1, p.bottom - 1), k.bottomRight) << k.index;
  }
  // Between the parts and above them: the face.
  EXPECT_EQ(shown(91, 10), face);
  EXPECT_EQ(shown(50, 0), face);
  // Text pixels (dark, anti-aliased) in each part.
  pumpMessages();
  auto shot = composeWindow(bar_);
  for (int i = 0; i < 3; ++i) {
    Rect p = part(i);
    int dark_pixels = 0;
    for (int y = p.top + 1; y < p.bottom - 1; ++y)
      for (int x = p.left + 1; x < p.right - 1; ++x)
        if (GetGValue(colorRefFromBgra(shot->surface().row32(y)[x])) < 100) ++dark_pixels;
    EXPECT_GT(dark_pixels, 10) << i;
  }
  std::filesystem::path out = std::filesystem::current_path() / "WndStatusBar.png";
  EXPECT_TRUE(saveWindowPng(top_, out.string()));
}

}  // namespace
}  // namespace plat
