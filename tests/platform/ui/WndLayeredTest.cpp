// Layered windows as the screen composition shows them: constant alpha,
// colour key, per-pixel alpha, click-through and the unsupported switch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

constexpr ColorRef kDesktop = RGB(58, 110, 165);
constexpr ColorRef kKey = RGB(255, 0, 255), kRed = RGB(255, 0, 0);

// c over the desktop at alpha a (straight colour), per channel.
ColorRef over(ColorRef c, int a) {
  auto mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
  return RGB(mix(GetRValue(c), GetRValue(kDesktop)), mix(GetGValue(c), GetGValue(kDesktop)),
             mix(GetBValue(c), GetBValue(kDesktop)));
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

class WndLayered : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "LayeredTest";
    WNDCLASS existing;
    if (!GetClassInfo(wc.lpszClassName, &existing)) RegisterClass(wc);
  }
  // A 2x1 layered popup at (0, 0): the key colour, then red.
  HWND keyedWindow(DWORD ex = WS_EX_LAYERED) {
    HWND h = CreateWindowEx(ex, "LayeredTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 2, 1, nullptr, 0);
    pumpMessages();
    HDC dc = GetDC(h);
    SetPixel(dc, 0, 0, kKey);
    SetPixel(dc, 1, 0, kRed);
    ReleaseDC(h, dc);
    return h;
  }
  static ColorRef screenAt(int x, int y) {
    auto b = composeScreen({0, 0, 4, 4});
    return colorRefFromBgra(b->surface().row32(y)[x]);
  }
};

TEST_F(WndLayered, ConstantAlphaAndColourKeyShowOnTheScreen) {
  struct Case {
    DWORD flags;
    int alpha;
    ColorRef keyPixel, redPixel;
  };
  const Case cases[] = {
      {LWA_COLORKEY, 255, kDesktop, kRed},
      {LWA_ALPHA, 128, over(kKey, 128), over(kRed, 128)},
      {LWA_ALPHA | LWA_COLORKEY, 128, kDesktop, over(kRed, 128)},
      {LWA_ALPHA, 0, kDesktop, kDesktop},
      {0, 0, kKey, kRed},  // the alpha counts only with LWA_ALPHA
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 1000 + c.alpha);
    HWND h = keyedWindow();
    // Nothing shows before the attributes are first set.
    EXPECT_EQ(screenAt(0, 0), kDesktop);
    EXPECT_EQ(screenAt(1, 0), kDesktop);
    EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, nullptr, nullptr));
    ASSERT_TRUE(SetLayeredWindowAttributes(h, kKey, static_cast<std::uint8_t>(c.alpha), c.flags));
    EXPECT_TRUE(near(screenAt(0, 0), c.keyPixel));
    EXPECT_TRUE(near(screenAt(1, 0), c.redPixel));
    EXPECT_EQ(screenAt(2, 0), kDesktop);
    ColorRef key = 0;
    std::uint8_t alpha = 0;
    DWORD flags = 99;
    ASSERT_TRUE(GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(alpha, c.alpha);
    EXPECT_EQ(flags, c.flags);
    DestroyWindow(h);
  }
}

TEST_F(WndLayered, PerPixelAlphaIsPremultipliedAndScaledByTheConstant) {
  // Source pixels: transparent, half-covered blue (premultiplied), opaque green.
  const Bgra src[3] = {0, bgra(0x80, 0, 0, 0x80), bgra(0, 0xFF, 0, 0xFF)};
  struct Case {
    DWORD flags;
    int constant;
    ColorRef want[3];
  };
  const Case cases[] = {
      {ULW_ALPHA, 255, {kDesktop, over(RGB(0, 0, 255), 128), RGB(0, 255, 0)}},
      {ULW_ALPHA, 128, {kDesktop, over(RGB(0, 0, 255), 64), over(RGB(0, 255, 0), 128)}},
      {0, 255, {RGB(0, 0, 0), RGB(0, 0, 128), RGB(0, 255, 0)}},  // alpha ignored: opaque
  };
  auto bitmap = Bitmap::createCompatible(3, 1);
  for (int x = 0; x < 3; ++x) bitmap->surface().row32(0)[x] = src[x];
  DeviceContext dc;
  dc.selectBitmap(bitmap.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 1000 + c.constant);
    HWND h = CreateWindowEx(WS_EX_LAYERED, "LayeredTest", "", WS_POPUP | WS_VISIBLE, 30, 30, 1, 1,
                            nullptr, 0);
    BlendFunction blend;
    blend.SourceConstantAlpha = static_cast<std::uint8_t>(c.constant);
    blend.AlphaFormat = AC_SRC_ALPHA;
    const Point to{0, 0}, from{0, 0};
    const Size size{3, 1};
    ASSERT_TRUE(UpdateLayeredWindow(h, &to, &size, &dc, &from, 0, &blend, c.flags));
    Rect wr;
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr, (Rect{0, 0, 3, 1}));  // moved and sized as asked
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(near(screenAt(x, 0), c.want[x])) << "pixel " << x;
    // A per-pixel window has no attributes to read back.
    EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, nullptr, nullptr));
    DestroyWindow(h);
  }
  dc.selectBitmap(stockBitmap());
}

TEST_F(WndLayered, ClickThroughPassesHitTestingToTheWindowBelow) {
  HWND below =
      CreateWindowEx(0, "LayeredTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, 0);
  for (DWORD ex : {DWORD{WS_EX_LAYERED}, DWORD{WS_EX_LAYERED | WS_EX_TRANSPARENT}}) {
    HWND h = CreateWindowEx(ex, "LayeredTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, 0);
    ASSERT_TRUE(SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA));
    EXPECT_EQ(WindowFromPoint({5, 5}), (ex & WS_EX_TRANSPARENT) ? below : h);
    EXPECT_EQ(WindowFromPoint({15, 15}), below);
    DestroyWindow(h);
  }
}

TEST_F(WndLayered, LayeredCallsFailCleanlyWhereTheyCannotWork) {
  BlendFunction blend;
  HWND plain = keyedWindow(0);
  HWND child = CreateWindowEx(WS_EX_LAYERED, "LayeredTest", "", WS_CHILD, 0, 0, 1, 1, plain, 1);
  for (HWND h : {plain, child}) {
    EXPECT_FALSE(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA));
    EXPECT_FALSE(UpdateLayeredWindow(h, nullptr, nullptr, nullptr, nullptr, 0, &blend, ULW_ALPHA));
    EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, nullptr, nullptr));
  }
  EXPECT_EQ(screenAt(0, 0), kKey);  // the plain window shows as it is
  DestroyWindow(plain);

  EXPECT_TRUE(isLayeringSupported());
  setLayeringSupportedForTesting(false);
  EXPECT_FALSE(isLayeringSupported());
  HWND h = keyedWindow();
  EXPECT_FALSE(SetLayeredWindowAttributes(h, kKey, 255, LWA_COLORKEY));
  EXPECT_FALSE(UpdateLayeredWindow(h, nullptr, nullptr, nullptr, nullptr, 0, &blend, ULW_ALPHA));
  EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, nullptr, nullptr));
  EXPECT_EQ(screenAt(1, 0), kDesktop);
  setLayeringSupportedForTesting(true);
  EXPECT_TRUE(SetLayeredWindowAttributes(h, kKey, 255, LWA_COLORKEY));
  EXPECT_EQ(screenAt(1, 0), kRed);
  EXPECT_FALSE(SetLayeredWindowAttributes(reinterpret_cast<HWND>(0x7FFFFFF0), 0, 0, 0));
}

}  // namespace
}  // namespace plat
