// The library's layered popups as the screen composition shows them: the
// recorded position and size, constant alpha with its colour key, the veil,
// region copies, and the per-pixel-alpha window with its colour-key rebuild.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DecorationWindow.h"
#include "RIRIDLibraries/ririd/Source/CQV_PerPixelAlphaWindow.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Region.h"

namespace {

using namespace plat;

constexpr ColorRef kDesktop = RGB(58, 110, 165);
constexpr ColorRef kMagenta = RGB(255, 0, 255), kRed = RGB(200, 30, 20);

ColorRef screenAt(int x, int y) {
  auto b = composeScreen({0, 0, 400, 300});
  return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
}

::testing::AssertionResult near(ColorRef got, ColorRef want) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  if (close(GetRValue(got), GetRValue(want)) && close(GetGValue(got), GetGValue(want)) &&
      close(GetBValue(got), GetBValue(want)))
    return ::testing::AssertionSuccess();
  char b[64];
  std::snprintf(b, sizeof b, "got %06X, want %06X", got, want);
  return ::testing::AssertionFailure() << b;
}

class LayeredWindows : public ::testing::Test {
 protected:
  void SetUp() override { setMessageClock(&clock_); }
  void TearDown() override {
    setLayeringSupportedForTesting(true);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  ManualClock clock_;
};

// Paints its left half magenta and its right half red with plain fills
// (alpha bytes 0), asking for the colour-key rebuild.
struct HalfAndHalf : IQV_PerPixelAlphaWindowListener {
  void OnDraw(HDC dc, const Rect* client, bool* rebuild) override {
    ++draws;
    const int mid = client->right / 2;
    dc->fillSolidRect({0, 0, mid, client->bottom}, colourLeft);
    dc->fillSolidRect({mid, 0, client->right, client->bottom}, kRed);
    *rebuild = true;
  }
  void OnDrawn(HDC dc, const Rect*) override {
    ++drawn;
    alphaLeft = dc->selectedBitmap()->surface().row32(0)[0] >> 24;
    alphaRight = dc->selectedBitmap()->surface().row32(0)[dc->selectedBitmap()->width() - 1] >> 24;
  }
  ColorRef colourLeft = kMagenta;
  int draws = 0, drawn = 0;
  unsigned alphaLeft = 1, alphaRight = 0;
};

}  // namespace

TEST_F(LayeredWindows, PositionAndSizeAreRecordedAndMoveTheWindow) {
  CQV_LayeredWindow w;
  ASSERT_TRUE(IsWindow(w.hwnd()));
  EXPECT_EQ(windowText(w.hwnd()), "QVLayeredWindow");
  EXPECT_EQ(windowExStyle(w.hwnd()) & (WS_EX_LAYERED | WS_EX_TOOLWINDOW),
            WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  EXPECT_EQ(w.GetPosition(), (CQVPoint{0, 0}));
  EXPECT_EQ(w.GetSize(), (CQVSize<int>{0, 0}));
  w.Position.Set({10, 20});
  w.Size.Set({200, 30});
  EXPECT_EQ(w.GetPosition(), (CQVPoint{10, 20}));
  EXPECT_EQ(w.GetSize(), (CQVSize<int>{200, 30}));
  Rect r;
  ASSERT_TRUE(GetWindowRect(w.hwnd(), &r));
  EXPECT_EQ(r, (Rect{10, 20, 210, 50}));
  // A plain layered window has no opacity or key of its own.
  w.Opacity.Set(100);
  w.ColorKey.Set(0xFFFFFF);
  EXPECT_EQ(w.GetAlpha(), 255);
  EXPECT_EQ(w.GetColorKey(), 0u);
  EXPECT_FALSE(GetLayeredWindowAttributes(w.hwnd(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(w.LayeringSupported.Get());
  // The program's main frame is a message-only window; it can own popups.
  HWND frame = CreateWindowEx(0, "Static", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0);
  CQV_PerPixelAlphaWindow owned(frame);
  EXPECT_TRUE(IsWindow(owned.hwnd()));
}

TEST_F(LayeredWindows, ConstantAlphaStoresTheLowByteAndTheKeyActsFromTheNextAlpha) {
  CQV_ConstantAlphaWindow w;
  w.SetAlpha(300);
  EXPECT_EQ(w.GetAlpha(), 44);
  ColorRef key = 1;
  std::uint8_t alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w.hwnd(), &key, &alpha, &flags));
  EXPECT_EQ(alpha, 44);
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(flags, LWA_COLORKEY | LWA_ALPHA);
  w.SetColorKey(0xFFFFFF);
  ASSERT_TRUE(GetLayeredWindowAttributes(w.hwnd(), &key, nullptr, nullptr));
  EXPECT_EQ(key, 0u);  // not yet on the screen
  w.SetAlpha(255);
  ASSERT_TRUE(GetLayeredWindowAttributes(w.hwnd(), &key, nullptr, nullptr));
  EXPECT_EQ(key, 0xFFFFFFu);
}

TEST_F(LayeredWindows, TheVeilShowsItsColourUnlessItIsTheKey) {
  CQV_DecorationWindow veil;
  EXPECT_NE(windowExStyle(veil.hwnd()) & WS_EX_TRANSPARENT, 0u);  // click-through
  veil.Position.Set({20, 20});
  veil.Size.Set({50, 40});
  pumpMessages();
  // Nothing before the attributes are set.
  EXPECT_EQ(screenAt(30, 30), kDesktop);
  veil.SetAlpha(255);
  pumpMessages();
  EXPECT_EQ(screenAt(30, 30), RGB(20, 20, 20));
  veil.Color.Set({0, 0, 0, 255});
  pumpMessages();
  EXPECT_EQ(veil.GetColor().red, 0);
  EXPECT_EQ(screenAt(30, 30), kDesktop);  // black is the default key
  veil.SetColor({10, 20, 30, 40});
  const RGBAColor<short> c = veil.GetColor();
  EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue, c.alpha}),
            (std::vector<int>{10, 20, 30, 40}));
}

TEST_F(LayeredWindows, WithoutLayeringNothingIsAppliedAndTheVeilTakesInput) {
  setLayeringSupportedForTesting(false);
  CQV_DecorationWindow veil;
  EXPECT_FALSE(veil.IsLayeringSupported());
  EXPECT_EQ(windowExStyle(veil.hwnd()) & WS_EX_TRANSPARENT, 0u);
  EXPECT_FALSE(veil.ApplyAlphaAndKey(100, 0));
  veil.SetAlpha(100);
  EXPECT_EQ(veil.GetAlpha(), 255);
  CQV_PerPixelAlphaWindow popup;
  HDC dc = CreateCompatibleDC(nullptr);
  Point p{0, 0};
  Size s{1, 1};
  EXPECT_FALSE(popup.UpdateLayered(dc, &p, &s, dc, &p, nullptr));
  DeleteDC(dc);
}

TEST_F(LayeredWindows, ARegionIsCopiedOnlyFromASourceThatHasOne) {
  CQV_LayeredWindow w;
  HWND plain = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 50, 50, nullptr, 0);
  const Region own = Region::fromRect({0, 0, 4, 4});
  ASSERT_TRUE(SetWindowRgn(w.hwnd(), &own, false));
  w.CopyRegionFrom(plain);
  w.CopyRegionFrom(nullptr);
  Region got;
  ASSERT_NE(GetWindowRgn(w.hwnd(), &got), ERROR);
  EXPECT_EQ(got.bounds(), (Rect{0, 0, 4, 4}));
  const Region shaped = Region::fromRect({2, 3, 12, 9});
  ASSERT_TRUE(SetWindowRgn(plain, &shaped, false));
  w.CopyRegionFrom(plain);
  ASSERT_NE(GetWindowRgn(w.hwnd(), &got), ERROR);
  EXPECT_EQ(got.bounds(), (Rect{2, 3, 12, 9}));
}

TEST_F(LayeredWindows, PerPixelWindowTurnsTheKeyTransparentAndRedrawsOnMoves) {
  CQV_PerPixelAlphaWindow w;
  HalfAndHalf painter;
  w.Add(&painter);
  w.SetColorKey(kMagenta);
  SetWindowPos(w.hwnd(), nullptr, 40, 40, 20, 10, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(painter.draws, 1);
  EXPECT_EQ(painter.alphaLeft, 0u);
  EXPECT_EQ(painter.alphaRight, 255u);
  EXPECT_EQ(screenAt(42, 45), kDesktop);
  EXPECT_EQ(screenAt(55, 45), kRed);

  // The opacity shows after the next move, not before.
  w.Opacity.Set(128);
  EXPECT_EQ(screenAt(55, 45), kRed);
  w.SetPosition(41, 40);
  auto half = [](int s, int d) { return (s * 128 + d * 127 + 127) / 255; };
  EXPECT_TRUE(near(screenAt(56, 45), RGB(half(200, 58), half(30, 110), half(20, 165))));

  // Hiding does not paint; showing does.
  const int before = painter.draws;
  ShowWindow(w.hwnd(), SW_HIDE);
  EXPECT_EQ(painter.draws, before);
  ShowWindow(w.hwnd(), SW_SHOWNA);
  EXPECT_EQ(painter.draws, before + 1);

  // With the default key 0 black is what disappears.
  CQV_PerPixelAlphaWindow black;
  HalfAndHalf dark;
  dark.colourLeft = 0;
  black.Add(&dark);
  SetWindowPos(black.hwnd(), nullptr, 100, 100, 20, 10, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(screenAt(102, 105), kDesktop);
  EXPECT_EQ(screenAt(115, 105), kRed);
  w.Remove(&painter);
  black.Remove(&dark);
}

TEST_F(LayeredWindows, PaintListenersDrawThePlainWindowButNotThePerPixelOne) {
  struct Painter : IQV_LayeredWindowListener {
    void OnPaint(HDC dc, const Rect* client) override {
      ++calls;
      dc->fillSolidRect(*client, kRed);
    }
    int calls = 0;
  };
  CQV_ConstantAlphaWindow plain;
  Painter p;
  plain.Add(&p);
  plain.Position.Set({200, 100});
  plain.Size.Set({30, 20});
  plain.SetAlpha(255);
  InvalidateRect(plain.hwnd(), nullptr, true);
  UpdateWindow(plain.hwnd());
  EXPECT_GE(p.calls, 1);
  EXPECT_EQ(screenAt(210, 110), kRed);
  plain.Remove(&p);

  CQV_PerPixelAlphaWindow perPixel;
  Painter q;
  perPixel.Add(static_cast<IQV_LayeredWindowListener*>(&q));
  InvalidateRect(perPixel.hwnd(), nullptr, true);
  UpdateWindow(perPixel.hwnd());
  pumpMessages();
  EXPECT_EQ(q.calls, 0);
  perPixel.Remove(static_cast<IQV_LayeredWindowListener*>(&q));
}
