// The render cache: lazy surface, presenting, direct mode and the hit mask.
#include <gtest/gtest.h>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using drawkit::Canvas;

namespace {

// Draws into the cache: every pixel of (x, y) the value f(x, y).
template <class F>
void render(CQVControlRC& rc, plat::HDC reference, F f) {
  rc.BeginDraw(reference);
  plat::HDC dc = rc.GetDC();
  ASSERT_NE(dc, nullptr);
  const CQVSize<int> s = rc.GetSize();
  for (int y = 0; y < s.cy; ++y)
    for (int x = 0; x < s.cx; ++x) dc->selectedBitmap()->surface().row32(y)[x] = f(x, y);
  rc.EndDraw();
}

}  // namespace

TEST(CQVControlRCTest, TheSurfaceIsMadeLazilyAtTheSizeSet) {
  CQVControlRC rc;
  EXPECT_EQ(rc.GetDC(), nullptr);
  EXPECT_TRUE(rc.IsCached());
  rc.Size.Set(CQVSize<int>{3, 2});
  EXPECT_EQ(rc.Size.Get(), (CQVSize<int>{3, 2}));
  Canvas screen(3, 2);
  rc.BeginDraw(&screen.dc);
  plat::HDC dc = rc.GetDC();
  ASSERT_NE(dc, nullptr);
  plat::Bitmap* first = dc->selectedBitmap();
  EXPECT_EQ(first->width(), 3);
  EXPECT_TRUE(first->isTopDown());
  rc.EndDraw();
  // Same size: the surface is kept; another size: a new one.
  rc.SetSize(CQVSize<int>{3, 2});
  rc.BeginDraw(&screen.dc);
  EXPECT_EQ(rc.GetDC()->selectedBitmap(), first);
  rc.EndDraw();
  rc.SetSize(CQVSize<int>{5, 4});
  rc.BeginDraw(&screen.dc);
  EXPECT_EQ(rc.GetDC()->selectedBitmap()->width(), 5);
  rc.EndDraw();
  rc.Flags.Set(QVRC_FLAG_ALPHA);
  EXPECT_EQ(rc.GetFlags(), QVRC_FLAG_ALPHA);
  EXPECT_TRUE(rc.IsAlphaMode());
}

TEST(CQVControlRCTest, PresentingCopiesStretchesOrDoesNothing) {
  drawkit::Msimg32Guard guard;
  CQVControlRC rc;
  rc.SetSize({2, 1});
  Canvas screen(4, 1, 0x00101010u);
  render(rc, &screen.dc, [](int x, int) { return x == 0 ? 0xFF0000FFu : 0x00000000u; });
  const plat::Rect wide{0, 0, 4, 1};
  struct Row {
    int mode;
    bool result;
    plat::Bgra at0, at1, at2, at3;
  };
  const Row rows[] = {
      {QVRC_DRAW_COPY, true, 0xFF0000FFu, 0, 0x00101010u, 0x00101010u},
      {0, true, 0xFF0000FFu, 0, 0x00101010u, 0x00101010u},
      {2, true, 0xFF0000FFu, 0, 0x00101010u, 0x00101010u},
      {QVRC_DRAW_NONE, false, 0x00101010u, 0x00101010u, 0x00101010u, 0x00101010u},
      // Stretched over the destination, transparent pixels keep the target.
      {QVRC_DRAW_ALPHABLEND, true, 0xFF0000FFu, 0xFF0000FFu, 0x00101010u, 0x00101010u},
  };
  for (const Row& r : rows) {
    Canvas t(4, 1, 0x00101010u);
    EXPECT_EQ(rc.Draw(&t.dc, &wide, r.mode), r.result) << r.mode;
    EXPECT_EQ(t.at(0, 0), r.at0) << r.mode;
    EXPECT_EQ(t.at(1, 0), r.at1) << r.mode;
    EXPECT_EQ(t.at(2, 0), r.at2) << r.mode;
    EXPECT_EQ(t.at(3, 0), r.at3) << r.mode;
  }
  // A constant opacity scales the per-pixel one.
  Canvas t(2, 1, 0);
  const plat::Rect one{0, 0, 2, 1};
  const QVRCDrawParams p{QVRC_DRAW_ALPHABLEND, 51};
  EXPECT_TRUE(rc.Draw(&t.dc, &one, &p));
  EXPECT_EQ(t.at(0, 0) & 0xFFFFFF, 0x00000033u);
}

TEST(CQVControlRCTest, DirectModeHandsOutTheTargetDC) {
  CQVControlRC rc;
  rc.SetFlags(QVRC_FLAG_DIRECT);
  rc.SetSize({2, 2});
  Canvas screen(2, 2);
  EXPECT_EQ(rc.GetDC(), nullptr);
  rc.BeginDraw(&screen.dc);
  EXPECT_EQ(rc.GetDC(), &screen.dc);
  rc.EndDraw();
  EXPECT_EQ(rc.GetDC(), nullptr);
  const plat::Rect r{0, 0, 2, 2};
  EXPECT_FALSE(rc.Draw(&screen.dc, &r, QVRC_DRAW_COPY));
  EXPECT_FALSE(rc.IsCached());
}

TEST(CQVControlRCTest, TheHitMaskFollowsTheAlphaOncePerSize) {
  CQVControlRC rc;
  rc.SetSize({3, 1});
  Canvas screen(3, 1);
  render(rc, &screen.dc, [](int x, int) { return x == 1 ? 0x80000000u : 0u; });
  // Never drawn in alpha mode: visible everywhere.
  EXPECT_TRUE(rc.IsPointVisible(0, 0));
  EXPECT_TRUE(rc.IsPointVisible(99, 99));
  rc.SetAlphaMode(true);
  render(rc, &screen.dc, [](int x, int) { return x == 1 ? 0x80000000u : 0u; });
  EXPECT_FALSE(rc.IsPointVisible(0, 0));
  EXPECT_TRUE(rc.IsPointVisible(1, 0));
  EXPECT_FALSE(rc.IsPointVisible(2, 0));
  EXPECT_FALSE(rc.IsPointVisible(3, 0));
  EXPECT_FALSE(rc.IsPointVisible(-1, 0));
  // Redrawn at the same size: the old mask stays.
  render(rc, &screen.dc, [](int, int) { return 0xFF000000u; });
  EXPECT_FALSE(rc.IsPointVisible(0, 0));
  rc.SetSize({3, 1});
  EXPECT_FALSE(rc.IsPointVisible(0, 0));
  // A new size empties it; the next drawing builds it again.
  rc.SetSize({2, 1});
  render(rc, &screen.dc, [](int, int) { return 0xFF000000u; });
  EXPECT_TRUE(rc.IsPointVisible(0, 0));
  EXPECT_FALSE(rc.IsPointVisible(2, 0));
  // The mask is shared, not copied.
  SmartPointer<CVisibilityMask> m = rc.VisibilityMask.Get();
  EXPECT_EQ(m.get(), rc.GetVisibilityMask().get());
  rc.SetVisibilityMask(SmartPointer<CVisibilityMask>());
  EXPECT_TRUE(rc.IsPointVisible(5, 5));
}

TEST(CQVControlRCTest, PicturesDrawIntoTheCacheWithTheirAlphaMode) {
  CQV_DIB d;
  drawkit::fill24(d, 2, 1, 0x0000FF);
  d.DrawToRenderCache(nullptr, 0, 0, plat::SRCCOPY);
  CQVControlRC empty;  // size 0: no DC, only the alpha mode is set
  d.DrawToRenderCache(&empty, 0, 0, plat::SRCCOPY);
  EXPECT_FALSE(empty.IsAlphaMode());
  CQVControlRC rc;
  rc.SetAlphaMode(true);
  rc.SetSize({4, 1});
  Canvas screen(4, 1);
  rc.BeginDraw(&screen.dc);
  tagsRIRIDGenericOptions p;
  p.center = QVDIB_IMG_TILEX;
  const plat::Rect rcDst{0, 0, 4, 1};
  d.DrawToRenderCacheWithParams(&rc, &rcDst, p);
  EXPECT_FALSE(rc.IsAlphaMode());
  rc.EndDraw();
  Canvas t(4, 1);
  EXPECT_TRUE(rc.Draw(&t.dc, &rcDst, QVRC_DRAW_COPY));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(drawkit::rgbAt(t, x, 0), 0x0000FFu) << x;
}

TEST(CQVControlRCTest, SharedPointersCountOwners) {
  SmartPointer<plat::DeviceContext> a(new plat::DeviceContext);
  {
    SmartPointer<plat::DeviceContext> b = a;
    EXPECT_EQ(a.useCount(), 2);
  }
  EXPECT_EQ(a.useCount(), 1);
  SmartPointer<plat::DeviceContext> none, copy(none);
  EXPECT_EQ(copy.useCount(), 0);
  EXPECT_EQ(copy.get(), nullptr);
}
