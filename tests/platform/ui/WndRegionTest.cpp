// Window regions: hit testing, drawing and composition inside the shape,
// replacing and removing it.
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

constexpr ColorRef kDesktop = RGB(58, 110, 165), kRed = RGB(255, 0, 0);

class WndRegion : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "RegionTest";
    WNDCLASS existing;
    if (!GetClassInfo(wc.lpszClassName, &existing)) RegisterClass(wc);
  }
  HWND window(DWORD style, Rect r, HWND parent = nullptr) {
    return CreateWindowEx(0, "RegionTest", "", style | WS_VISIBLE, r.left, r.top, r.width(),
                          r.height(), parent, 0);
  }
};

TEST_F(WndRegion, HitTestingMissesAWindowOutsideItsRegion) {
  // A 40x40 top-level with a 20x20 child at its top left; regions in each
  // window's own coordinates.
  struct Case {
    std::optional<Rect> topRegion, childRegion;
    Point at;
    int want;  // 0 none, 1 top-level, 2 child
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {30, 30}, 1},
      {std::nullopt, std::nullopt, {5, 5}, 2},
      {Rect{0, 0, 20, 40}, std::nullopt, {30, 5}, 0},  // outside the top-level's shape
      {Rect{0, 0, 20, 40}, std::nullopt, {5, 30}, 1},
      {std::nullopt, Rect{10, 10, 20, 20}, {5, 5}, 1},  // outside the child's: the parent
      {std::nullopt, Rect{10, 10, 20, 20}, {15, 15}, 2},
      {Rect{10, 10, 40, 40}, std::nullopt, {5, 5}, 0},  // the child is cut off with its parent
      {Rect{}, std::nullopt, {30, 30}, 0},              // an empty region hides it all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y) + " want " +
                 std::to_string(c.want));
    HWND top = window(WS_POPUP, {0, 0, 40, 40});
    HWND child = window(WS_CHILD, {0, 0, 20, 20}, top);
    if (c.topRegion) {
      Region g = Region::fromRect(*c.topRegion);
      ASSERT_TRUE(SetWindowRgn(top, &g, true));
    }
    if (c.childRegion) {
      Region g = Region::fromRect(*c.childRegion);
      ASSERT_TRUE(SetWindowRgn(child, &g, true));
    }
    HWND want = c.want == 1 ? top : c.want == 2 ? child : nullptr;
    EXPECT_EQ(WindowFromPoint(c.at), want);
    // Removing the regions gives the whole rectangles back.
    SetWindowRgn(top, nullptr, true);
    SetWindowRgn(child, nullptr, true);
    EXPECT_EQ(WindowFromPoint(c.at), PtInRect(Rect{0, 0, 20, 20}, c.at) ? child : top);
    DestroyWindow(top);
  }
}

TEST_F(WndRegion, GetWindowRgnReportsTheCurrentShape) {
  HWND h = window(WS_POPUP, {0, 0, 40, 40});
  Region out = Region::fromRect({1, 1, 2, 2});
  EXPECT_EQ(GetWindowRgn(h, &out), ERROR);  // none yet
  Region first = Region::fromRect({0, 0, 10, 10});
  SetWindowRgn(h, &first, false);
  Region second = Region::combine(first, Region::fromRect({20, 20, 30, 30}), RegionOp::Or);
  SetWindowRgn(h, &second, false);  // replaces the first
  EXPECT_EQ(GetWindowRgn(h, &out), COMPLEXREGION);
  EXPECT_EQ(out, second);
  EXPECT_EQ(WindowFromPoint({25, 25}), h);
  Region empty;
  SetWindowRgn(h, &empty, false);
  EXPECT_EQ(GetWindowRgn(h, &out), NULLREGION);
  SetWindowRgn(h, nullptr, false);
  EXPECT_EQ(GetWindowRgn(h, &out), ERROR);
  EXPECT_EQ(GetWindowRgn(h, nullptr), ERROR);
  EXPECT_FALSE(SetWindowRgn(reinterpret_cast<HWND>(0x7FFFFFF0), &first, false));
}

TEST_F(WndRegion, DrawingAndCompositionStayInsideTheRegion) {
  // A 4x2 top-level with a 4x1 child on its second row. The child's shape
  // keeps its middle two pixels.
  HWND top = window(WS_POPUP, {0, 0, 4, 2});
  HWND child = window(WS_CHILD, {0, 1, 4, 2}, top);
  pumpMessages();
  HBRUSH red = CreateSolidBrush(kRed);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  auto fill = [](HWND h, HBRUSH b) {
    HDC dc = GetDC(h);
    Rect all{0, 0, 4, 2};
    FillRect(dc, &all, b);
    ReleaseDC(h, dc);
  };
  auto picture = [](const Surface& s, ColorRef c) {
    std::string p;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) p += colorRefFromBgra(s.row32(y)[x]) == c ? '#' : '.';
      p += '|';
    }
    return p;
  };
  fill(top, blue);
  Region middle = Region::fromRect({1, 0, 3, 1});
  SetWindowRgn(child, &middle, true);
  fill(child, red);
  EXPECT_EQ(picture(windowSurface(child), kRed), ".##.|");  // the drawing is clipped
  fill(child, blue);
  SetWindowRgn(child, nullptr, true);
  fill(child, red);
  EXPECT_EQ(picture(windowSurface(child), kRed), "####|");
  // A shape set after drawing still clips what the parent and the screen show.
  SetWindowRgn(child, &middle, true);
  EXPECT_EQ(picture(composeWindow(top)->surface(), kRed), "....|.##.|");
  Region corner = Region::fromRect({0, 0, 2, 2});
  SetWindowRgn(top, &corner, true);
  EXPECT_EQ(picture(composeScreen({0, 0, 4, 2})->surface(), kDesktop), "..##|..##|");
  EXPECT_EQ(picture(composeScreen({0, 0, 4, 2})->surface(), kRed), "....|.#..|");
  DeleteObject(red);
  DeleteObject(blue);
}

TEST_F(WndRegion, RedrawingAChildsShapeInvalidatesTheParentBehindIt) {
  HWND top = window(WS_POPUP, {0, 0, 40, 40});
  HWND child = window(WS_CHILD, {10, 10, 30, 30}, top);
  pumpMessages();
  Rect r;
  Region g = Region::fromRect({0, 0, 5, 5});
  SetWindowRgn(child, &g, false);
  EXPECT_FALSE(GetUpdateRect(top, &r, false));
  SetWindowRgn(child, &g, true);
  ASSERT_TRUE(GetUpdateRect(top, &r, false));
  EXPECT_EQ(r, (Rect{10, 10, 30, 30}));
}

}  // namespace
}  // namespace plat
