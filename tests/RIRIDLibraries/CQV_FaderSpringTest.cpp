// The fader's spring mode on a dialog of the window layer: grabbing a cap
// against dragging the middle, the creeping and the running value on the
// layer's message clock, the popup's layered image, the fallback without
// layering, a listener's own spring, and the cases the speed law cannot
// serve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
using faderkit::FaderDialog;

constexpr ColorRef kCapL = RGB(240, 160, 48), kCapR = RGB(200, 90, 30), kBody = RGB(104, 114, 130);
constexpr ColorRef kGreen = RGB(0, 180, 0);

// Reads the popup's finished layer, after the fader has drawn it.
struct LayerProbe : IQV_PerPixelAlphaWindowListener {
  void OnDraw(HDC, const Rect*, bool*) override {}
  void OnDrawn(HDC dc, const Rect* client) override {
    ++count;
    width = client->right;
    height = client->bottom;
    surface = dc->selectedBitmap()->surface();
    pixels.assign(static_cast<size_t>(width * height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y * width + x)] = surface.row32(y)[x];
  }
  Bgra at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  unsigned alpha(int x, int y) const { return at(x, y) >> 24; }
  ColorRef colour(int x, int y) const { return colorRefFromBgra(at(x, y)) & 0xFFFFFF; }
  int count = 0, width = 0, height = 0;
  Surface surface;
  std::vector<Bgra> pixels;
};

struct OwnSpring : CQV_FaderListener {
  bool OnFaderDrawSpring(CQV_Sender*, HDC dc, const Rect* area) override {
    dc->fillSolidRect(*area, kGreen);
    return true;
  }
};

class Spring : public FaderDialog {
 protected:
  void TearDown() override {
    SetQVMainWindow(nullptr);
    FaderDialog::TearDown();
  }
  void SetUp() override {
    FaderDialog::SetUp();
    SetQVMainWindow(dialog_);  // the popups' owner, as the program's main window
    std::vector<std::vector<ColorRef>> rows(20, std::vector<ColorRef>(20, kBody));
    for (auto& r : rows)
      for (int x = 0; x < 5; ++x) r[x] = kCapL, r[19 - x] = kCapR;
    drawkit::make24(springThumb_, rows);
  }
  // 200 x 20 at (10, 10) of the dialog, range 0..1000 at 500: the thumb is
  // (90, 0, 110, 20), its caps 90..95 and 105..110.
  void makeSpring(CQV_Fader& f) {
    make(f, {10, 10, 210, 30}, QVF_HORIZONTAL | QVF_TERN_FADER, 1000, 0, 0, 101, &springThumb_);
    f.SetPosEx(500, false, true);  // the first report makes the spring state
    ASSERT_TRUE(f.GetSpringState());
  }
  void cursorAt(CQV_Fader& f, int x, int y) {
    Point p{x, y};
    ClientToScreen(f.hwnd(), &p);
    SetCursorPos(p.x, p.y);
  }
  CQV_DIB springThumb_;
};

}  // namespace

TEST_F(Spring, TheCapsStartTheSpringAndTheMiddleAnOrdinaryDrag) {
  CQV_Fader f;
  makeSpring(f);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  ASSERT_NE(s->popup, nullptr);
  EXPECT_FALSE(IsWindowVisible(s->popup->hwnd()));
  EXPECT_TRUE(s->leftCap.GetBits() && s->middle.GetBits() && s->rightCap.GetBits());
  EXPECT_EQ(s->leftCap.GetPixelAt({1, 1}), kCapL);
  EXPECT_EQ(s->middle.GetWidth(), 10);
  mouse(f, WM_LBUTTONDOWN, 100, 10);
  EXPECT_FALSE(s->active);
  EXPECT_TRUE(f.IsTracking());
  mouse(f, WM_MOUSEMOVE, 110, 10);
  EXPECT_EQ(f.GetValue(), 555);
  mouse(f, WM_LBUTTONUP, 110, 10, 0);

  struct Case {
    int x;
    bool spring;
  };
  f.SetPosEx(500, false, true);
  for (const Case c : {Case{90, true}, Case{94, true}, Case{95, false}, Case{104, false},
                       Case{105, true}, Case{109, true}}) {
    SCOPED_TRACE(c.x);
    mouse(f, WM_LBUTTONDOWN, c.x, 10);
    EXPECT_EQ(s->active, c.spring);
    mouse(f, WM_LBUTTONUP, c.x, 10, 0);
    EXPECT_FALSE(s->active);
  }
}

TEST_F(Spring, AHeldCapCreepsUpAndAPullRunsToTheMaximum) {
  CQV_Fader f;
  makeSpring(f);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  LayerProbe probe;
  s->popup->Add(&probe);
  cursorAt(f, 92, 10);
  mouse(f, WM_LBUTTONDOWN, 92, 10);
  ASSERT_TRUE(s->active);
  runMessagesFor(1000);
  // Unpulled: e = 0, below one unit per second, upwards.
  EXPECT_GT(s->speed, 0.0);
  EXPECT_LT(s->speed, 1.0);
  EXPECT_GT(s->value, 500.5);
  EXPECT_LT(s->value, 501.0);
  EXPECT_EQ(f.GetValue(), 500);

  // Pulled far to the right: the value runs and stays at the maximum.
  cursorAt(f, 400, 10);
  mouse(f, WM_MOUSEMOVE, 400, 10);
  EXPECT_TRUE(IsWindowVisible(s->popup->hwnd()));
  EXPECT_FALSE(s->side);
  runMessagesFor(200);
  EXPECT_EQ(f.GetValue(), 1000);
  EXPECT_EQ(s->value, 1000.0);
  EXPECT_GT(s->speed, 1000.0);
  const auto reports = takeScrolls();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, 5);
  EXPECT_EQ(reports.back().position, 1000);

  // The popup's layer: the key transparent, bars, spring and cap opaque.
  mouse(f, WM_MOUSEMOVE, 401, 10);
  ASSERT_GT(probe.count, 0);
  const int w = probe.width, h = probe.height, d = w - 5;
  ASSERT_GT(w, 40);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(probe.alpha(d / 2, 0), 0u);
  EXPECT_EQ(probe.alpha(1, 10), 255u);  // the bar at the thumb
  EXPECT_EQ(probe.colour(1, 10), 0u);
  EXPECT_EQ(probe.alpha(w - 2, 10), 255u);  // the pulled cap
  EXPECT_EQ(probe.colour(w - 2, 10), kCapR);
  int springPixels = 0;
  for (int x = 4; x < d - 4; ++x)
    for (int y = 3; y < h - 2; ++y) springPixels += probe.alpha(x, y) == 255u;
  EXPECT_GT(springPixels, d);
  for (int x = 0; x < w; ++x) {
    const unsigned a = probe.alpha(x, 1);
    EXPECT_TRUE(a == 0u || a == 255u) << x;
  }
  EXPECT_TRUE(saveScreenPng({0, 0, 520, 400}, "ririd_fader_spring_screen.png"));

  // Letting go stops the value where it is and hides the popup.
  mouse(f, WM_LBUTTONUP, 401, 10, 0);
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(IsWindowVisible(s->popup->hwnd()));
  f.SetPosEx(700, false, false);
  runMessagesFor(400);
  EXPECT_EQ(f.GetValue(), 700);
  s->popup->Remove(&probe);
}

TEST_F(Spring, WithoutLayeringOnlyTheCapIsDrawn) {
  setLayeringSupportedForTesting(false);
  CQV_Fader f;
  makeSpring(f);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  EXPECT_FALSE(s->popup->IsLayeringSupported());
  LayerProbe probe;
  s->popup->Add(&probe);
  cursorAt(f, 92, 10);
  mouse(f, WM_LBUTTONDOWN, 92, 10);
  cursorAt(f, 40, 10);
  mouse(f, WM_MOUSEMOVE, 40, 10);  // pulled to the left
  EXPECT_TRUE(s->side);
  ASSERT_GT(probe.count, 0);
  EXPECT_EQ(probe.colour(1, 10), kCapL);
  EXPECT_EQ(probe.alpha(1, 10), 255u);
  for (int x = 5; x < probe.width; ++x)
    for (int y = 0; y < probe.height; ++y) ASSERT_EQ(probe.alpha(x, y), 0u) << x << "," << y;
  // The popup shows as a plain window cut to the cap.
  Rect popup;
  ASSERT_TRUE(GetWindowRect(s->popup->hwnd(), &popup));
  auto screen = composeScreen({0, 0, 520, 400});
  auto onScreen = [&](int x, int y) {
    return colorRefFromBgra(screen->surface().row32(y)[x]) & 0xFFFFFF;
  };
  EXPECT_EQ(onScreen(popup.left + 1, popup.top + 10), kCapL);
  ASSERT_GT(popup.width(), 6);
  EXPECT_NE(onScreen(popup.left + 6, popup.top + 10), 0xFF00FFu);  // cut away: the dialog shows
  EXPECT_NE(onScreen(popup.left + 6, popup.top + 10), kCapL);
  mouse(f, WM_LBUTTONUP, 40, 10, 0);
  s->popup->Remove(&probe);
}

TEST_F(Spring, AListenerMayDrawTheSpringItself) {
  CQV_Fader f;
  makeSpring(f);
  OwnSpring own;
  f.AddFaderListener(&own, CQV_FaderListenerAccu::kDrawSpring);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  LayerProbe probe;
  s->popup->Add(&probe);
  cursorAt(f, 107, 10);
  mouse(f, WM_LBUTTONDOWN, 107, 10);
  cursorAt(f, 180, 10);
  mouse(f, WM_MOUSEMOVE, 180, 10);
  ASSERT_GT(probe.count, 0);
  const int d = probe.width - 5;
  for (int x = 0; x < d; ++x) ASSERT_EQ(probe.colour(x, 10), kGreen) << x;
  mouse(f, WM_LBUTTONUP, 180, 10, 0);
  s->popup->Remove(&probe);
  f.RemoveFaderListener(&own);
}

TEST_F(Spring, NoSpringStartsWhereTheSpeedLawHasNoValue) {
  CQV_Fader f;
  makeSpring(f);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  f.SetRange(500, 500, 500);  // an empty range
  mouse(f, WM_LBUTTONDOWN, 92, 10);
  EXPECT_FALSE(s->active);
  f.TrackSpring(300, 10);
  EXPECT_EQ(s->speed, 0.0);
  EXPECT_TRUE(std::isfinite(s->value));
  mouse(f, WM_LBUTTONUP, 92, 10, 0);

  CQV_Fader narrow;
  CQV_DIB thumb;
  drawkit::fill24(thumb, 3, 20, kBody);
  make(narrow, {10, 50, 13, 70}, QVF_HORIZONTAL | QVF_TERN_FADER, 1000, 0, 0, 102, &thumb);
  narrow.SetPosEx(10, false, true);
  ASSERT_TRUE(narrow.GetSpringState());
  mouse(narrow, WM_LBUTTONDOWN, 1, 10);
  EXPECT_FALSE(narrow.GetSpringState()->active);
  runMessagesFor(200);
  EXPECT_EQ(narrow.GetValue(), 10);
  mouse(narrow, WM_LBUTTONUP, 1, 10, 0);
}

TEST_F(Spring, TheSpringIsAZigZagBetweenThreePixelsInside) {
  CQV_Fader f;
  makeSpring(f);
  drawkit::Canvas canvas(60, 20, 0xFFFFFFFFu);
  HDC dc = &canvas.dc;
  EXPECT_FALSE(f.DrawSpring(nullptr, 0, 50, 20, 50));
  EXPECT_FALSE(f.DrawSpring(dc, 30, 30, 20, 50));
  EXPECT_TRUE(f.DrawSpring(dc, 0, 50, 20, 50));
  int top = 0, bottom = 0, outside = 0;
  for (int x = 0; x < 60; ++x) {
    top += (GetPixel(dc, x, 3) & 0xFFFFFF) == 0;
    bottom += (GetPixel(dc, x, 17) & 0xFFFFFF) == 0;
    for (int y : {0, 1, 2, 18, 19}) outside += (GetPixel(dc, x, y) & 0xFFFFFF) == 0;
    if (x >= 51) {
      EXPECT_NE(GetPixel(dc, x, 10) & 0xFFFFFF, 0u) << x;
    }
  }
  EXPECT_GT(top, 5);
  EXPECT_GT(bottom, 5);
  EXPECT_EQ(outside, 0);
}

// On a real X server (the ctest entry runs this under xvfb-run with the
// toolkit's X platform): the pulled popup as the screen shows it, grabbed
// from the X root window into ririd_fader_spring_xvfb.png.
TEST_F(Spring, PulledPopupOnTheXScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  SetWindowPos(dialog_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CQV_Fader f;
  makeSpring(f);
  cursorAt(f, 107, 10);
  mouse(f, WM_LBUTTONDOWN, 107, 10);
  cursorAt(f, 300, 10);
  mouse(f, WM_MOUSEMOVE, 300, 10);
  runMessagesFor(120);
  SmartPointer<ternFaderState> s = f.GetSpringState();
  ASSERT_TRUE(IsWindowVisible(s->popup->hwnd()));
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pumpMessages();
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QPixmap grab = screen->grabWindow(0, 0, 0, 520, 120);
  ASSERT_FALSE(grab.isNull());
  EXPECT_TRUE(grab.save("ririd_fader_spring_xvfb.png"));
  // The pulled cap reaches the screen where the popup stands (without a
  // compositor the transparent part shows dark).
  Rect popup;
  ASSERT_TRUE(GetWindowRect(s->popup->hwnd(), &popup));
  const QImage image = grab.toImage();
  int capPixels = 0;
  for (int x = popup.left; x < popup.right && x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, popup.top + 10);
    capPixels += std::abs(c.red() - 200) < 12 && std::abs(c.green() - 90) < 12 &&
                 std::abs(c.blue() - 30) < 12;
  }
  EXPECT_GT(capPixels, 0);
  mouse(f, WM_LBUTTONUP, 300, 10, 0);
}
