// Peak meters, rotary knobs, coloured frames and the colour table control on
// one dialog of real layer windows, driven by messages on a manual clock.
// The dialog with every control is saved as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_ColorFrame.h"
#include "RIRIDLibraries/ririd/Source/CQV_FarbTafelCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Knob.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

namespace {

using namespace plat;

constexpr ColorRef kOff = RGB(20, 24, 30), kLit = RGB(40, 200, 80);
constexpr ColorRef kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kYellow = RGB(255, 255, 0);

// The dialog: keeps every private message that reaches it.
class DialogLog : public WindowBehavior {
 public:
  struct Entry {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg >= 0x9000 || msg == WM_QVFORWARDED_WHEEL) log.push_back({msg, w, l});
    return defaultProc(msg, w, l);
  }
  std::vector<Entry> of(UINT msg) const {
    std::vector<Entry> out;
    for (const Entry& e : log)
      if (e.msg == msg) out.push_back(e);
    return out;
  }
  std::vector<Entry> log;
};

struct PropertyIds : CQVPropertyChangedListener {
  void OnPropertyChanged(CQV_Sender*, int32_t id) override { ids.push_back(id); }
  int count(int32_t id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }
  std::vector<int32_t> ids;
};

// The colour of a window's own surface at (x, y).
ColorRef pix(HWND h, int x, int y) {
  const Surface s = windowSurface(h);
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFF;
  return colorRefFromBgra(s.row32(y)[x]) & 0xFFFFFF;
}

// True when a pixel of colour c lies within one pixel of (x, y).
bool near(HWND h, int x, int y, ColorRef c) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (pix(h, x + dx, y + dy) == c) return true;
  return false;
}

void paintNow(HWND h) {
  InvalidateRect(h, nullptr, false);
  UpdateWindow(h);
}

class ControlsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&log_, 0, "#32770", "Meters, knobs and frames",
                               WS_POPUP | WS_VISIBLE, {40, 40, 700, 480}, nullptr, 0);
    drawkit::fill24(meterOff_, 64, 120, kOff);
    drawkit::fill24(meterOn_, 64, 120, kLit);
  }
  void TearDown() override {
    SetControlHoverNotify(false);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  // A vertical meter of 10 x 100 at (x, 10) lit from the pictures above.
  void makeMeter(CQV_PeakMeterCtrl& m, int x, uint32_t flags, float range, int w = 10,
                 int h = 100) {
    ASSERT_TRUE(m.Create(WS_CHILD | WS_VISIBLE, {x, 10, x + w, 10 + h}, dialog_, 200 + x));
    ASSERT_TRUE(m.Init(1, range, &meterOff_, &meterOn_, flags, {0, 0, w, h}, {}));
  }
  void makeKnob(CQV_Knob& k, int id, uint32_t flags, long max, long def, long pos,
                Rect r = {20, 150, 60, 190}) {
    ASSERT_TRUE(k.Create(WS_CHILD | WS_VISIBLE, r, dialog_, id));
    k.Init(id, max, def, pos, dialog_, flags);
    k.SetModified();
  }

  ManualClock clock_;
  DialogLog log_;
  HWND dialog_ = nullptr;
  CQV_DIB meterOff_, meterOn_;
};

// ---------------------------------------------------------------------------
// Peak meter

TEST_F(ControlsDialog, MeterScalesLinearDecibelNegativeAndCentre) {
  struct Case {
    uint32_t flags;
    float range, level;
    int lit;
  } cases[] = {
      {0, 1.0f, 0.5f, 50},
      {0, 1.0f, 1.5f, 100},
      {0, 1.0f, -1.0f, 0},
      {QVP_LOGARITHMIC, 1.0f, 0.1f, 60},
      {QVP_LOGARITHMIC, 1.0f, 0.001f, 0},
      {QVP_REDUCTION, 2.0f, 0.0f, 50},
      {QVP_NEGATIVE, 90.0f, -45.0f, 50},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " level " << c.level);
    CQV_PeakMeterCtrl m;
    makeMeter(m, x, c.flags, c.range);
    m.SetLevel(c.level, false, 0, true);
    EXPECT_EQ(m.GetChannel(0).lit, c.lit);
    x += 12;
  }
  // Levels come negative: the stored peak is shown less the range.
  CQV_PeakMeterCtrl neg;
  makeMeter(neg, 200, QVP_NEGATIVE, 90.0f);
  EXPECT_FLOAT_EQ(neg.SetLevel(-90.0f, false, 0, true), -90.0f);
  EXPECT_FLOAT_EQ(neg.SetLevel(-30.0f, false, 0, true), -30.0f);
  EXPECT_FLOAT_EQ(neg.GetChannel(0).peak, 60.0f);
  EXPECT_FLOAT_EQ(neg.GetPeak(5), 0.0f);
  EXPECT_FLOAT_EQ(neg.SetLevel(1.0f, false, -1, true), 0.0f);

  // Centre-zero at level 0: the bar is empty at the centre.
  CQV_PeakMeterCtrl centre;
  makeMeter(centre, 220, QVP_REDUCTION, 2.0f);
  centre.SetLevel(0.0f, false, 0, true);
  paintNow(centre.hwnd());
  for (int y = 0; y < 100; ++y) EXPECT_EQ(pix(centre.hwnd(), 5, y), kOff) << y;
  centre.SetLevel(0.5f, false, 0, true);  // v = 1.5: 75 px, lit from the centre up
  paintNow(centre.hwnd());
  EXPECT_EQ(pix(centre.hwnd(), 5, 40), kLit);
  EXPECT_EQ(pix(centre.hwnd(), 5, 60), kOff);
}

TEST_F(ControlsDialog, MeterKneeScaleAndEmptyDecibelSpanGiveNoNaN) {
  // Range 1.0 puts both knees at -1 dB: both knee divisors are 0.
  CQV_PeakMeterCtrl m;
  makeMeter(m, 10, QVP_CORPEAK, 1.0f);
  for (float a : {0.0f, 0.5f, 1.0f, 2.0f, std::nanf("")}) {
    const int n = m.LevelToLength(a);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 100);
  }
  EXPECT_EQ(m.LevelToLength(0.0f), 0);
  EXPECT_EQ(m.LevelToLength(1.0f), 100);
  // The default knees of a wide range: -70 dB and -10 dB at 10 % and 70 %.
  CQV_PeakMeterCtrl wide;
  makeMeter(wide, 30, QVP_CORPEAK, 100.0f);
  EXPECT_EQ(wide.LevelToLength(30.0f), 10);  // B = -70: the low knee
  EXPECT_EQ(wide.LevelToLength(90.0f), 70);  // B = -10: the high knee
  EXPECT_EQ(wide.LevelToLength(100.0f), 100);
  EXPECT_EQ(wide.LevelToLength(150.0f), 100);  // above the range: limited
  // A margin shortens the scale; a range of 10 puts both knees on -10 dB.
  CQV_PeakMeterCtrl ten;
  makeMeter(ten, 50, QVP_CORPEAK, 10.0f);
  ten.SetScaleKnees(20, 0, 0, -10, -70);
  EXPECT_EQ(ten.LevelToLength(0.0f), 0);
  EXPECT_EQ(ten.LevelToLength(10.0f), 80);
  EXPECT_EQ(ten.LevelToLength(5.0f), 56 + 5 * 24 / 10);
}

TEST_F(ControlsDialog, MeterRiseInvalidatesOnlyItsStripAndRecoilWaitsForTheTick) {
  CQV_PeakMeterCtrl m;
  makeMeter(m, 10, QVP_TIMED_RECOIL, 1.0f, 20, 100);
  m.SetBars(3, 4, 2, 1, 0xFFFFFFFF);
  EXPECT_EQ(m.GetBarOffset(0), 1);
  EXPECT_EQ(m.GetBarOffset(1), 7);
  EXPECT_EQ(m.GetBarOffset(2), 13);
  EXPECT_EQ(m.GetBarOffset(3), 1);
  EXPECT_EQ(m.GetChannel(1).thickness, 4);
  m.SetBars(0, 4, 2, 1, 0xFFFFFFFF);
  m.SetBars(15, 4, 2, 1, 0xFFFFFFFF);
  EXPECT_EQ(m.GetChannelCount(), 3);
  pumpMessages();

  m.SetLevel(0.8f, false, 1, true);
  Rect update{};
  EXPECT_TRUE(GetUpdateRect(m.hwnd(), &update, false));
  EXPECT_EQ(update, (Rect{7, 20, 11, 100}));
  pumpMessages();

  // Falling levels wait for the 80 ms tick, which takes 5 % of 100 pixels.
  m.SetLevel(0.2f, false, 1, true);
  EXPECT_EQ(m.GetChannel(1).lit, 80);
  EXPECT_FALSE(GetUpdateRect(m.hwnd(), &update, false));
  runMessagesFor(79);
  EXPECT_EQ(m.GetChannel(1).lit, 80);
  runMessagesFor(1);
  EXPECT_EQ(m.GetChannel(1).lit, 75);
  runMessagesFor(80);
  EXPECT_EQ(m.GetChannel(1).lit, 70);
  paintNow(m.hwnd());
  EXPECT_EQ(pix(m.hwnd(), 8, 35), kLit);
  EXPECT_EQ(pix(m.hwnd(), 8, 25), kOff);
  EXPECT_EQ(pix(m.hwnd(), 2, 35), kOff);  // bar 0 stays dark
}

TEST_F(ControlsDialog, MeterPeakMarkersTakeTheirColourFromTheTable) {
  CQV_PeakMeterCtrl m;
  makeMeter(m, 10, QVP_DRAWPEAKMAX, 1.0f);
  const tagsQVPeakColor table[] = {{kGreen, 50}, {kYellow, 80}};
  m.SetPeakColor(kRed, 5, 1);
  m.SetPeakColors(table, 2);
  struct Case {
    float level;
    ColorRef colour;
  } cases[] = {{0.4f, kGreen}, {0.6f, kYellow}, {0.9f, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    m.SetLevel(c.level, true, 0, true);
    paintNow(m.hwnd());
    const int p = static_cast<int>(std::lround(c.level * 100));
    EXPECT_EQ(pix(m.hwnd(), 5, 100 - p + 2), c.colour);  // inside the marker box
    EXPECT_EQ(pix(m.hwnd(), 0, 100 - p + 2), kOff);      // its inset column
  }
}

TEST_F(ControlsDialog, NeedleMeterWithoutGeometryDrawsNoNeedle) {
  CQV_DIB face;
  drawkit::fill24(face, 160, 90, RGB(236, 228, 204));
  CQV_PeakMeterCtrl none, good;
  ASSERT_TRUE(none.Create(WS_CHILD | WS_VISIBLE, {10, 200, 170, 260}, dialog_, 301));
  ASSERT_TRUE(none.Init(1, 100.0f, &face, nullptr, QVP_VOLTMETER, {0, 0, 160, 60}, {}));
  ASSERT_TRUE(good.Create(WS_CHILD | WS_VISIBLE, {180, 200, 340, 260}, dialog_, 302));
  ASSERT_TRUE(
      good.Init(1, 100.0f, &face, nullptr, QVP_VOLTMETER, {0, 0, 160, 60}, {0, 60, 20, 40}));
  EXPECT_FALSE(none.HasNeedle());
  EXPECT_TRUE(good.HasNeedle());
  for (CQV_PeakMeterCtrl* m : {&none, &good}) {
    m->SetLevel(100.0f, false, 0, true);
    paintNow(m->hwnd());
  }
  int white = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 160; ++x) white += pix(none.hwnd(), x, y) == 0xFFFFFF;
  EXPECT_EQ(white, 0);
  // Full scale: the needle runs from (159, 59) to (139, 59).
  EXPECT_EQ(good.NeedleIndex(), 255);
  EXPECT_EQ(pix(good.hwnd(), 150, 59), 0xFFFFFFu);
  // The held position decays with the 50 ms tick, never below 0.
  good.SetLevel(0.0f, false, 0, true);
  for (int i = 0; i < 60; ++i) runMessagesFor(50);
  EXPECT_EQ(good.GetNeedlePosition(), 0);
  EXPECT_EQ(good.NeedleIndex(), 0);
  // A level far below a huge range would index before the table: index 0.
  CQV_PeakMeterCtrl deep;
  ASSERT_TRUE(deep.Create(WS_CHILD | WS_VISIBLE, {350, 200, 510, 260}, dialog_, 303));
  ASSERT_TRUE(
      deep.Init(1, 1.0e6f, &face, nullptr, QVP_VOLTMETER, {0, 0, 160, 60}, {0, 60, 20, 40}));
  deep.SetLevel(2.0f, false, 0, true);
  EXPECT_EQ(deep.NeedleIndex(), 0);
  paintNow(deep.hwnd());
  EXPECT_TRUE(near(deep.hwnd(), 10, 59, 0xFFFFFF));  // the needle at its first entry
}

TEST_F(ControlsDialog, MeterSetupRefusesPartsOutsideItsPicture) {
  CQV_PeakMeterCtrl m;
  tagSQVCFGPeakMeter r;
  r.options = QVPM_OPT_CREATE | QVPM_OPT_INIT | QVPM_OPT_SETBARS;
  r.style = WS_CHILD | WS_VISIBLE;
  r.position = {10, 10, 20, 110};
  r.range = 1.0f;
  r.backgroundDib = &meterOff_;
  r.placement = {0, 0, 100, 100};  // wider than the 64-pixel picture
  r.barCount = 2;
  EXPECT_FALSE(m.Setup(nullptr, 5, &r));
  EXPECT_TRUE(m.Setup(dialog_, 5, &r));  // Init's failure is not Setup's
  EXPECT_EQ(m.GetModified(), 0);         // ... but the meter is not ready
  EXPECT_FALSE(m.SetPicture(0, &meterOff_, &r.placement));
  EXPECT_FALSE(m.SetPicture(2, &meterOff_, nullptr));
  const Rect inside{0, 0, 10, 100};
  EXPECT_TRUE(m.SetPicture(0, &meterOff_, &inside));
}

TEST_F(ControlsDialog, NeedleMeterDrawsIntoItsNewSizeAfterAResize) {
  CQV_DIB face;
  drawkit::fill24(face, 160, 90, RGB(236, 228, 204));
  CQV_PeakMeterCtrl m;
  // Smaller than its face at first: the full-scale needle lies outside.
  ASSERT_TRUE(m.Create(WS_CHILD | WS_VISIBLE, {10, 200, 110, 240}, dialog_, 304));
  ASSERT_TRUE(m.Init(1, 100.0f, &face, nullptr, QVP_VOLTMETER, {0, 0, 160, 60}, {0, 60, 20, 40}));
  m.SetLevel(100.0f, false, 0, true);
  paintNow(m.hwnd());
  SetWindowPos(m.hwnd(), nullptr, 0, 0, 160, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  paintNow(m.hwnd());
  EXPECT_EQ(pix(m.hwnd(), 150, 59), 0xFFFFFFu);  // the needle, past the old size
  EXPECT_EQ(pix(m.hwnd(), 130, 20), RGB(236, 228, 204));
}

TEST_F(ControlsDialog, MeterKeepsItsPictureWhenANewOneCannotBeCut) {
  CQV_PeakMeterCtrl m;
  ASSERT_TRUE(m.Create(WS_CHILD | WS_VISIBLE, {10, 10, 20, 110}, dialog_, 305));
  m.SetGenericRect(1, nullptr);
  ASSERT_TRUE(m.Init(1, 1.0f, &meterOff_, &meterOn_, QVP_GENERIC_GRAPHICS, {0, 0, 10, 100}, {}));
  m.SetLevel(1.0f, false, 0, true);
  paintNow(m.hwnd());
  ASSERT_EQ(pix(m.hwnd(), 5, 50), kLit);
  // The meter can only slice horizontally: a vertical slice fails.
  m.SetGenericRect(2, nullptr);
  const Rect part{0, 0, 10, 50};
  EXPECT_FALSE(m.SetPicture(0, &meterOn_, &part));
  // The falling bar uncovers the background it still has.
  m.SetLevel(0.0f, false, 0, true);
  for (int i = 0; i < 60; ++i) runMessagesFor(50);
  paintNow(m.hwnd());
  EXPECT_EQ(pix(m.hwnd(), 5, 50), kOff);
}

// ---------------------------------------------------------------------------
// Knob by messages

TEST_F(ControlsDialog, KnobClicksDoubleClicksAndPositionClamping) {
  CQV_Knob k;
  PropertyIds ids;
  makeKnob(k, 18, 0, 100, 50, 100);
  k.CQV_ControlBase::AddListener(&ids);
  // A right-half click at the maximum stays, posts the old position, raises 18.
  SendMessage(k.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
  SendMessage(k.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
  pumpMessages();
  EXPECT_EQ(k.GetPos(), 100);
  ASSERT_EQ(log_.of(WM_QVKNOB_VALUE).size(), 1u);
  EXPECT_EQ(log_.of(WM_QVKNOB_VALUE)[0].w, 18u);
  EXPECT_EQ(log_.of(WM_QVKNOB_VALUE)[0].l, 100);
  EXPECT_EQ(ids.count(QVPROP_KNOB_POSITION), 1);
  // x = width / 2 is the left half.
  SendMessage(k.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  SendMessage(k.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  EXPECT_EQ(k.GetPos(), 99);

  // Double-clicks in the middle toggle between the default and position 70.
  k.SetPosition(70, false);
  auto doubleClick = [&] {
    SendMessage(k.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessage(k.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    SendMessage(k.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessage(k.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  };
  doubleClick();
  EXPECT_EQ(k.GetPos(), 50);
  doubleClick();
  EXPECT_EQ(k.GetPos(), 70);

  // SetPosition(150) ends at 100 and raises id 18 twice, posting nothing.
  pumpMessages();
  log_.log.clear();
  ids.ids.clear();
  k.SetPosition(150, false);
  pumpMessages();
  EXPECT_EQ(k.GetPos(), 100);
  EXPECT_EQ(ids.count(QVPROP_KNOB_POSITION), 2);
  EXPECT_TRUE(log_.of(WM_QVKNOB_VALUE).empty());
  k.SetPosition(100, false);
  EXPECT_EQ(ids.count(QVPROP_KNOB_POSITION), 2);
  k.CQV_ControlBase::RemoveListener(&ids);
}

TEST_F(ControlsDialog, KnobWheelWrapsOnAFullTurn) {
  CQV_Knob k;
  makeKnob(k, 19, QVK_360DEGREES, 100, 50, 0);
  struct Case {
    long from;
    int delta;
    long to;
  } cases[] = {{95, 120, 5}, {90, 120, 100}, {3, -120, 93}, {50, 0, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    k.SetPosition(c.from, true);
    log_.log.clear();
    EXPECT_EQ(SendMessage(k.hwnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(c.delta & 0xFFFF), 0),
              1);
    EXPECT_EQ(k.GetPos(), c.to);
    // The wheel's value is sent (it arrives before any pump).
    EXPECT_EQ(log_.of(WM_QVKNOB_VALUE).size(), c.delta == 0 ? 0u : 1u);
  }
}

TEST_F(ControlsDialog, KnobRotaryDragWarpsFirstAndIgnoresTheGap) {
  SetKnobMode(1);
  CQV_Knob k;
  makeKnob(k, 20, QVK_MOUSEROTATE, 100, 50, 1);
  SetCursorPos(0, 0);
  SendMessage(k.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));  // left: 1 -> 0
  EXPECT_EQ(k.GetPos(), 0);
  EXPECT_EQ(k.GetDragPhase(), 1);
  SendMessage(k.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(12, 12));
  EXPECT_EQ(k.GetPos(), 0);
  EXPECT_EQ(k.GetDragPhase(), 2);
  // Position 0 of a 300-degree knob: the rim at 240 degrees (lower left).
  Point warp{};
  GetCursorPos(&warp);
  Point expect{20 + static_cast<int>(std::trunc(19 * std::cos(4 * 3.1415927 / 3))),
               20 - static_cast<int>(std::trunc(19 * std::sin(4 * 3.1415927 / 3)))};
  ClientToScreen(k.hwnd(), &expect);
  EXPECT_EQ(warp, expect);
  SendMessage(k.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(expect.x, expect.y));  // the echo
  EXPECT_EQ(k.GetPos(), 0);
  EXPECT_EQ(k.GetDragPhase(), 0);
  // Across the bottom gap to the lower right: ignored.
  SendMessage(k.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 30));
  EXPECT_EQ(k.GetPos(), 0);
  // Near the current position (lower left): taken.
  SendMessage(k.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 30));
  EXPECT_EQ(k.GetPos(), 8);
  SendMessage(k.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 30));
  EXPECT_EQ(k.State.Get() & QVK_STATE_DRAGGING, 0u);
  EXPECT_EQ(GetCapture(), nullptr);

  // With the switch off the drag is linear: right and up step by pixels.
  SetKnobMode(0);
  SendMessage(k.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));  // 8 -> 9
  SendMessage(k.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(33, 18));    // +3 +2
  EXPECT_EQ(k.GetPos(), 14);
  SendMessage(k.hwnd(), WM_LBUTTONUP, 0, 0);
  SetKnobMode(1);
}

TEST_F(ControlsDialog, KnobHoverAndPresetHelper) {
  CQV_Knob k;
  makeKnob(k, 21, 0, 100, 50, 10);
  SetControlHoverNotify(true);
  SendMessage(k.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
  pumpMessages();
  ASSERT_EQ(log_.of(WM_QVCONTROL_HOVER).size(), 1u);
  EXPECT_EQ(log_.of(WM_QVCONTROL_HOVER)[0].l, (10 << 16) | 20);
  EXPECT_EQ(log_.of(WM_QVCONTROL_HOVER)[0].w, 21u);

  EXPECT_TRUE(SetKnobValues(dialog_, 21, 200, 150, 100));
  EXPECT_EQ(k.GetMax(), 200);
  EXPECT_EQ(k.GetPos(), 150);
  EXPECT_EQ(k.GetDefault(), 100);
  EXPECT_FALSE(SetKnobValues(dialog_, 999, 200, 1, 100));
  HWND other = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 5, 5, dialog_, 22);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(SetKnobValues(dialog_, 22, 200, 1, 100));
}

// ---------------------------------------------------------------------------
// Knob pixels

TEST_F(ControlsDialog, KnobNeedleFollowsTheAngle) {
  const ColorRef bg = RGB(100, 100, 100), needle = 0xFFFFFF;
  struct Case {
    uint32_t flags;
    long max, pos;
    float angle;
  } cases[] = {{0, 100, 0, 30.0f},          {0, 100, 50, 180.0f}, {0, 100, 100, 330.0f},
               {0, 100, 150, 330.0f},       {0, 100, -5, 30.0f},  {0, 0, 0, 30.0f},
               {QVK_360DEGREES, 0, 0, 0.0f}};
  int id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.max << " pos " << c.pos);
    CQV_Knob k;
    makeKnob(k, id++, c.flags, c.max, 999, 0);
    k.GetLook()->SetPivotPoint({20, 20});
    k.SetPos(c.pos);  // unclamped, as a dialog may store it
    EXPECT_FLOAT_EQ(CQV_KnobGUIBase::KnobAngle(&k), c.angle);
    paintNow(k.hwnd());
    // Three quarters along the 14-pixel needle, and nothing on the far side.
    const double t = c.angle * 3.1416 / 180.0;
    const int x = 20 + static_cast<int>(std::lround(-10.5 * std::sin(t)));
    const int y = 20 + static_cast<int>(std::lround(10.5 * std::cos(t)));
    EXPECT_TRUE(near(k.hwnd(), x, y, needle));
    EXPECT_EQ(pix(k.hwnd(), 40 - x, 40 - y), bg);
  }
}

TEST_F(ControlsDialog, KnobDefaultColourOnlyAtTheDefaultAndPivotFollowsTheSize) {
  CQV_Knob k;
  makeKnob(k, 40, 0, 100, 50, 50);
  k.GetLook()->SetDefaultNeedleColor({255, 0, 0, 255});
  k.GetLook()->SetPivotPoint({20, 20});
  paintNow(k.hwnd());
  EXPECT_TRUE(near(k.hwnd(), 20, 10, kRed));  // 50 of 100: straight up
  k.SetPosition(51, false);
  paintNow(k.hwnd());
  EXPECT_FALSE(near(k.hwnd(), 20, 10, kRed));
  EXPECT_TRUE(near(k.hwnd(), 20, 10, 0xFFFFFF));

  // 40 x 60: the pivot becomes (20, 30) and the needle is 20 - 6 long.
  k.Size.Set({40, 60});
  EXPECT_EQ(k.GetLook()->GetPivotPoint(), (CQVPoint{20, 30}));
  k.SetPosition(50, false);
  paintNow(k.hwnd());
  EXPECT_TRUE(near(k.hwnd(), 20, 17, kRed));   // end at (20, 16)
  EXPECT_FALSE(near(k.hwnd(), 20, 13, kRed));  // no further
}

TEST_F(ControlsDialog, ExtendedKnobRevealsTheSliceToTheAngle) {
  CQV_DIB sheet;
  drawkit::fill24(sheet, 80, 40, RGB(60, 60, 60));
  for (int y = 0; y < 40; ++y)
    for (int x = 40; x < 80; ++x) {
      uint8_t* p = sheet.GetRow(y) + 3 * x;
      p[0] = 0, p[1] = 0, p[2] = 255;  // the indicator part: red
    }
  CQV_Knob k;
  makeKnob(k, 50, QVK_360DEGREES | QVK_EXTENDEDDESIGN, 360, 0, 40);
  const Rect body{0, 0, 40, 40}, ind{40, 0, 80, 40};
  k.SetImage(0, &sheet, &body);
  k.SetImage(1, &sheet, &ind);
  auto* look = dynamic_cast<CQV_KnobGUIExtended*>(k.GetLook());
  ASSERT_NE(look, nullptr);
  look->SetStartAngle(0.0f);
  EXPECT_EQ(look->GetStartPoint(), (Point{20, 40}));
  paintNow(k.hwnd());
  EXPECT_EQ(pix(k.hwnd(), 17, 34), kRed);             // inside the 0..40 degree wedge
  EXPECT_EQ(pix(k.hwnd(), 30, 32), RGB(60, 60, 60));  // lower right: before the start
  EXPECT_EQ(pix(k.hwnd(), 6, 10), RGB(60, 60, 60));   // upper left: not yet
  k.SetPosition(200, false);
  paintNow(k.hwnd());
  EXPECT_EQ(pix(k.hwnd(), 2, 38), kRed);  // the lower-left corner
  EXPECT_EQ(pix(k.hwnd(), 6, 10), kRed);  // the upper-left corner
  EXPECT_EQ(pix(k.hwnd(), 34, 8), RGB(60, 60, 60));
  EXPECT_EQ(pix(k.hwnd(), 30, 32), RGB(60, 60, 60));

  // Bad parts and indexes change nothing.
  const Rect outside{60, 0, 100, 40}, empty{10, 10, 10, 30};
  EXPECT_FALSE(look->SetImage(1, &sheet, &outside, &k));
  EXPECT_FALSE(look->SetImage(0, &sheet, &empty, &k));
  EXPECT_FALSE(look->SetImage(3, &sheet, &body, &k));
  EXPECT_FALSE(look->SetImage(1, nullptr, &body, &k));
  CQV_KnobGUIBase base;
  EXPECT_FALSE(base.SetImage(1, &sheet, &body, &k));
  EXPECT_FALSE(base.SetImage(0, &sheet, &body, nullptr));
  CQV_Knob bare;
  EXPECT_FALSE(bare.Setup(dialog_, 51, nullptr));
  tagSQVCFGKnob noInit;
  noInit.options = QVK_OPT_CREATE;
  noInit.style = WS_CHILD;
  noInit.position = {0, 0, 10, 10};
  EXPECT_FALSE(bare.Setup(dialog_, 51, &noInit));  // no look without Init
}

TEST_F(ControlsDialog, ReplacedKnobPictureKeepsPixelsOthersShare) {
  CQV_DIB sheet;
  drawkit::fill24(sheet, 40, 40, RGB(1, 2, 3));
  CQV_KnobGUIBase look;
  CQV_Knob k;
  makeKnob(k, 60, 0, 100, 50, 0);
  const Rect part{0, 0, 40, 40};
  ASSERT_TRUE(look.SetImage(0, &sheet, &part, &k));
  SmartPointer<CQV_DIB> held = look.GetKnobPicture();  // a second holder
  ASSERT_TRUE(look.SetImage(0, &sheet, &part, &k));
  ASSERT_NE(held->GetBits(), nullptr);
  EXPECT_EQ(held->GetPixelAt({5, 5}), RGB(1, 2, 3));
  EXPECT_NE(look.GetKnobPicture().get(), held.get());

  // The frame's picture likewise.
  CQV_ColorFrame f;
  ASSERT_TRUE(f.Create(WS_CHILD, {0, 0, 40, 40}, dialog_, 61));
  f.SetFlags(QVCOLF_FLG_EXTENDEDDESIGN, &sheet, part);
  auto* ext = dynamic_cast<CQV_ColorFrameExtended*>(f.GetLook());
  ASSERT_NE(ext, nullptr);
  SmartPointer<CQV_DIB> shared = ext->GetPicture();
  ASSERT_TRUE(ext->SetImage(0, &sheet, &part, &f));
  ASSERT_NE(shared->GetBits(), nullptr);
  EXPECT_EQ(shared->GetPixelAt({5, 5}), RGB(1, 2, 3));
  const Rect outside{20, 20, 60, 60};
  EXPECT_FALSE(ext->SetImage(0, &sheet, &outside, &f));
  EXPECT_FALSE(f.Setup(dialog_, 61, nullptr));
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(ControlsDialog, FrameColoursAndSeparators) {
  CQV_ColorFrame f;
  ASSERT_TRUE(f.Create(WS_CHILD | WS_VISIBLE, {400, 10, 450, 40}, dialog_, 70));
  f.SetFlags(QVCOLF_FLG_SIMPLE, nullptr, {});
  f.SetModified();
  paintNow(f.hwnd());
  EXPECT_EQ(pix(f.hwnd(), 0, 0), 0u);
  EXPECT_EQ(pix(f.hwnd(), 49, 29), 0u);
  f.SetColor(0, kRed, true);
  EXPECT_EQ(pix(f.hwnd(), 0, 15), kRed);
  EXPECT_EQ(pix(f.hwnd(), 49, 15), kRed);
  f.SetColor(14, kGreen, true);  // ignored
  EXPECT_EQ(f.GetLook()->GetColorEntry(0).red, 255);

  for (bool edge : {false, true}) {
    SCOPED_TRACE(edge);
    CQV_ColorFrame line;
    ASSERT_TRUE(line.Create(WS_CHILD | WS_VISIBLE, {460 + 10 * edge, 10, 462 + 10 * edge, 110},
                            dialog_, 71 + edge));
    if (edge) ModifyStyleEx(line.hwnd(), 0, WS_EX_STATICEDGE, SWP_FRAMECHANGED);
    line.SetFlags(QVCOLF_FLG_AS_LINE, nullptr, {});
    line.SetModified();
    Rect wr{}, cr{};
    GetWindowRect(line.hwnd(), &wr);
    GetClientRect(line.hwnd(), &cr);
    EXPECT_EQ(cr.width(), wr.width());  // all client, whatever the edge says
    paintNow(line.hwnd());
    if (!edge) {
      EXPECT_EQ(pix(line.hwnd(), 0, 50), RGB(1, 1, 1));
      EXPECT_EQ(pix(line.hwnd(), 1, 50), 0xFFFFFFu);
    } else {
      EXPECT_EQ(pix(line.hwnd(), 0, 50), 0xFFFFFFu);
      EXPECT_NE(pix(line.hwnd(), 1, 50), 0xFFFFFFu);
    }
  }
}

TEST_F(ControlsDialog, FrameKeepsContainedSiblingsAndTheInsideFree) {
  CQV_ColorFrame f;
  ASSERT_TRUE(f.Create(WS_CHILD | WS_VISIBLE, {400, 120, 600, 220}, dialog_, 80));
  f.SetFlags(QVCOLF_FLG_SOLID | QVCOLF_FLG_CLIPPING, nullptr, {});
  f.SetColor(11, kGreen, false);
  f.SetModified();
  HWND inside =
      CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 420, 140, 40, 20, dialog_, 81);
  HWND across =
      CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 580, 180, 40, 20, dialog_, 82);
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(across, nullptr);
  auto mark = [&] {
    HDC dc = GetWindowDC(f.hwnd());
    dc->fillSolidRect({0, 0, 200, 100}, RGB(255, 0, 255));
    ReleaseDC(f.hwnd(), dc);
  };
  mark();
  paintNow(f.hwnd());
  EXPECT_EQ(pix(f.hwnd(), 30, 30), RGB(255, 0, 255));  // under the contained child
  EXPECT_EQ(pix(f.hwnd(), 190, 70), kGreen);           // under the one sticking out
  EXPECT_EQ(pix(f.hwnd(), 100, 50), kGreen);

  // A registered window keeps its old place free after it moved.
  HWND moved = CreateWindowEx(0, "Static", "", WS_CHILD, 500, 130, 20, 20, dialog_, 83);
  EXPECT_EQ(f.AddClipWindow(moved, nullptr), 1);
  EXPECT_EQ(f.AddClipWindow(nullptr, nullptr), -1);
  SetWindowPos(moved, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  mark();
  paintNow(f.hwnd());
  EXPECT_EQ(pix(f.hwnd(), 105, 15), RGB(255, 0, 255));

  // Margins (10, 20, 10, 10) without a solid fill: only the band repaints.
  CQV_ColorFrame band;
  ASSERT_TRUE(band.Create(WS_CHILD | WS_VISIBLE, {400, 240, 600, 340}, dialog_, 84));
  band.SetFlags(0, nullptr, {});
  band.SetFrameMargins({10, 20, 10, 10});
  band.SetModified();
  HDC dc = GetWindowDC(band.hwnd());
  dc->fillSolidRect({0, 0, 200, 100}, RGB(255, 0, 255));
  ReleaseDC(band.hwnd(), dc);
  paintNow(band.hwnd());
  for (auto [x, y, kept] : std::vector<std::tuple<int, int, bool>>{{10, 20, true},
                                                                   {189, 89, true},
                                                                   {100, 50, true},
                                                                   {9, 20, false},
                                                                   {10, 19, false},
                                                                   {190, 50, false},
                                                                   {100, 90, false},
                                                                   {0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(pix(band.hwnd(), x, y) == RGB(255, 0, 255), kept);
  }
}

TEST_F(ControlsDialog, FrameTextBlockWithNegativeOffsetUsesTheRightEnd) {
  CQV_ColorFrame f;
  ASSERT_TRUE(f.Create(WS_CHILD | WS_VISIBLE, {400, 360, 600, 400}, dialog_, 90));
  f.SetFlags(QVCOLF_FLG_EXTENDEDDESIGN | QVCOLF_FLG_SOLID, nullptr, {});
  LogFont lf;
  lf.lfHeight = -14;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "DejaVu Sans");
  f.SetFont(&lf, 0x000000);
  f.SetTextOffset({-80, 0, 0, 0});
  f.SetDrawTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SetWindowText(f.hwnd(), "Level");
  f.SetModified();
  paintNow(f.hwnd());
  int minX = 1000, dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (pix(f.hwnd(), x, y) != 0xFFFFFFu) {
        ++dark;
        minX = std::min(minX, x);
      }
  EXPECT_GT(dark, 10);
  EXPECT_GE(minX, 120);
  EXPECT_LT(minX, 130);

  // Caption clicks reach listeners only with a caption strip.
  struct Clicks : CQV_ColorFrameListener {
    void OnCaptionClicked(CQV_Sender* s) override { details.push_back(s->m_nDetail); }
    std::vector<int> details;
  } clicks;
  f.CQV_ColorFrameListenerAccu::AddListener(&clicks);
  f.SetOptions(f.GetOptions() | QVCOLF_FLG_NOTIFY_CAPTIONCLICKED);
  SendMessage(f.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(clicks.details.empty());
  f.SetCaptionHeight(10);
  SendMessage(f.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(f.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 15));
  EXPECT_EQ(clicks.details, std::vector<int>{90});
  f.CQV_ColorFrameListenerAccu::RemoveListener(&clicks);
}

// ---------------------------------------------------------------------------
// Colour table

class ColourTable : public ControlsDialog {
 protected:
  void SetUp() override {
    ControlsDialog::SetUp();
    drawkit::fill24(table_, 256, 256, RGB(128, 128, 128));
    tagSQVCFGFarbTafel r;
    r.options = QVFTC_OPTION_CREATE | QVFTC_OPTION_MOVEWINDOW | QVFTC_OPTION_INIT;
    r.position = {220, 150, 476, 406};
    r.parent = dialog_;
    r.id = 110;
    r.style = WS_CHILD | WS_VISIBLE;
    r.backgroundDib = &table_;
    r.placement = {0, 0, 256, 256};
    ASSERT_TRUE(t_.Setup(&r));
    t_.m_nXMax = 255;
    t_.m_nYMax = 255;
    t_.m_nXDefault = 128;
    t_.m_nYDefault = 64;
  }
  size_t posted() {
    pumpMessages();
    return log_.of(WM_QVFARBTAFEL_VALUE).size();
  }
  CQV_DIB table_;
  CQV_FarbTafelCtrl t_;
};

TEST_F(ColourTable, PressDragAndDoubleClickMapToValues) {
  EXPECT_EQ(t_.GetBounds(), (Rect{0, 0, 256, 256}));
  SendMessage(t_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
  EXPECT_EQ(t_.m_nXValue, 0);
  EXPECT_EQ(t_.m_nYValue, 255);
  EXPECT_EQ(posted(), 1u);
  EXPECT_EQ(log_.of(WM_QVFARBTAFEL_VALUE)[0].w, reinterpret_cast<WPARAM>(&t_));
  SendMessage(t_.hwnd(), WM_LBUTTONUP, 0, 0);
  SendMessage(t_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));  // same values
  EXPECT_EQ(posted(), 1u);
  SendMessage(t_.hwnd(), WM_LBUTTONUP, 0, 0);
  SendMessage(t_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(255, 255));
  EXPECT_EQ(t_.m_nXValue, 254);
  EXPECT_EQ(t_.m_nYValue, 0);
  // Dragging outside keeps the cross on the edge; the same point again does
  // nothing.
  SendMessage(t_.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, -20));
  EXPECT_EQ(t_.GetCursor(), (Point{255, 0}));
  const size_t before = posted();
  SendMessage(t_.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, -50));
  EXPECT_EQ(posted(), before);
  SendMessage(t_.hwnd(), WM_LBUTTONUP, 0, 0);
  SendMessage(t_.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));  // not tracking
  EXPECT_EQ(t_.GetCursor(), (Point{255, 0}));
  paintNow(t_.hwnd());
  EXPECT_EQ(pix(t_.hwnd(), 253, 0), 0u);  // the cross's arm on the edge
  EXPECT_EQ(pix(t_.hwnd(), 255, 1), 0u);

  // A double click always posts, also when the values are the defaults.
  for (int i = 0; i < 2; ++i) {
    const size_t n = posted();
    SendMessage(t_.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(posted(), n + 1);
    EXPECT_EQ(t_.m_nXValue, 128);
    EXPECT_EQ(t_.m_nYValue, 64);
  }
  EXPECT_EQ(t_.GetCursor(), (Point{128, 192}));
}

TEST_F(ColourTable, EmptyRangesAndBoundsAnswerTheMinimum) {
  CQV_FarbTafelCtrl z;
  EXPECT_EQ(z.m_nXValue, 0);
  EXPECT_EQ(z.GetCursor(), (Point{0, 0}));
  z.ValueFromCursor();  // no window, bounds 0: no division
  z.CursorFromValue();
  EXPECT_EQ(z.m_nXValue, 0);
  t_.m_nXMin = t_.m_nXMax = 7;
  t_.m_nYMin = t_.m_nYMax = 9;
  SendMessage(t_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_EQ(t_.m_nXValue, 7);
  t_.CursorFromValue();
  EXPECT_EQ(t_.GetCursor(), (Point{0, 256}));
  SendMessage(t_.hwnd(), WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(t_.Setup(nullptr));
}

TEST_F(ColourTable, AnAdoptedDialogItemTakesItsBoundsAtSetup) {
  HWND item = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, dialog_, 120);
  ASSERT_NE(item, nullptr);
  CQV_FarbTafelCtrl adopted;
  tagSQVCFGFarbTafel r;
  r.options = QVFTC_OPTION_SUBCLASS | QVFTC_OPTION_INIT;
  r.parent = dialog_;
  r.id = 120;
  r.backgroundDib = &table_;
  r.placement = {0, 0, 100, 50};
  ASSERT_TRUE(adopted.Setup(&r));
  EXPECT_EQ(adopted.GetBounds(), (Rect{0, 0, 100, 50}));
  adopted.m_nXMax = 100;
  adopted.m_nYMax = 50;
  SendMessage(adopted.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  SendMessage(adopted.hwnd(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(adopted.m_nXValue, 50);
  EXPECT_EQ(adopted.m_nYValue, 40);
  paintNow(adopted.hwnd());
  EXPECT_EQ(pix(adopted.hwnd(), 49, 10), 0u);  // the cross where it was clicked
  EXPECT_EQ(pix(adopted.hwnd(), 50, 9), 0u);
}

TEST_F(ColourTable, BitmapSizeSizesTheWindowInPlace) {
  CQV_FarbTafelCtrl small;
  tagSQVCFGFarbTafel r;
  r.options = QVFTC_OPTION_CREATE | QVFTC_OPTION_INIT;
  r.position = {500, 20, 510, 30};
  r.parent = dialog_;
  r.id = 111;
  r.style = WS_CHILD | WS_VISIBLE;
  r.backgroundDib = &table_;
  r.placement = {0, 0, 100, 20};
  r.flags = QVFTC_FLAG_BITMAPSIZE;
  ASSERT_TRUE(small.Setup(&r));
  Rect wr{};
  GetWindowRect(small.hwnd(), &wr);
  Point tl{wr.left, wr.top};
  ScreenToClient(dialog_, &tl);
  EXPECT_EQ(tl, (Point{500, 20}));
  EXPECT_EQ(wr.width(), 100);
  EXPECT_EQ(wr.height(), 20);
  // An outlying part keeps the picture (and the size).
  const Rect outside{200, 0, 300, 20};
  EXPECT_FALSE(small.LoadPicture(&table_, &outside));
  small.Init(&table_, &outside, QVFTC_FLAG_BITMAPSIZE);
  EXPECT_EQ(small.GetPicture().GetWidth(), 100);
}

// ---------------------------------------------------------------------------
// Every control on one dialog, drawn from the skin, saved for the eye.

std::string skinPath(const char* name) {
  return std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/controls/" + name;
}

TEST_F(ControlsDialog, GalleryOfEveryControlIsSavedForReview) {
  CQV_DIB vOff, vOn, hOff, hOn, face, knobs, panel, table;
  for (auto [dib, name] :
       std::vector<std::pair<CQV_DIB*, const char*>>{{&vOff, "meter_vertical_off.bmp"},
                                                     {&vOn, "meter_vertical_on.bmp"},
                                                     {&hOff, "meter_horizontal_off.bmp"},
                                                     {&hOn, "meter_horizontal_on.bmp"},
                                                     {&face, "meter_needle_face.bmp"},
                                                     {&knobs, "knob.bmp"},
                                                     {&panel, "frame.bmp"},
                                                     {&table, "colortable.bmp"}})
    ASSERT_TRUE(dib->LoadFromFile(skinPath(name).c_str())) << name;
  LogFont font;
  font.lfHeight = -12;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "DejaVu Sans");

  // Meters: 14 vertical bars with peaks, a horizontal pair, a needle.
  CQV_PeakMeterCtrl bars, pair, needle;
  tagSQVCFGPeakMeter m;
  m.options =
      QVPM_OPT_CREATE | QVPM_OPT_INIT | QVPM_OPT_SETBARS | QVPM_OPT_MAXCOLOR | QVPM_OPT_MAXCOLORS;
  m.style = WS_CHILD | WS_VISIBLE;
  m.position = {20, 30, 84, 150};
  m.flags = QVP_DRAWPEAKMAX | QVP_DRAWSEPARATION | QVP_LOGARITHMIC;
  m.range = 1.0f;
  m.backgroundDib = &vOff;
  m.ledDib = &vOn;
  m.placement = {0, 0, 64, 120};
  m.maxColor = RGB(230, 50, 40);
  m.maxThickness = 3;
  m.maxGap = 0;
  const tagsQVPeakColor colours[] = {{RGB(40, 200, 80), 70}, {RGB(240, 200, 40), 100}};
  m.colorTable = colours;
  m.colorCount = 2;
  m.barCount = 14, m.barThickness = 3, m.barDistance = 1, m.barOffset = 4;
  m.barSeparationColor = RGB(16, 18, 22);
  ASSERT_TRUE(bars.Setup(dialog_, 501, &m));
  for (int i = 0; i < 14; ++i) {
    bars.SetLevel(0.9f * std::pow(0.7f, static_cast<float>(i % 7)), false, i, true);
    bars.SetLevel(0.05f + 0.03f * i, false, i, true);
  }
  m.options = QVPM_OPT_CREATE | QVPM_OPT_INIT | QVPM_OPT_SETBARS;
  m.position = {100, 40, 300, 56};
  m.flags = QVP_HORIZONTAL;
  m.backgroundDib = &hOff;
  m.ledDib = &hOn;
  m.placement = {0, 0, 200, 16};
  m.barCount = 2, m.barThickness = 7, m.barDistance = 2, m.barOffset = 0;
  ASSERT_TRUE(pair.Setup(dialog_, 502, &m));
  pair.SetLevel(0.8f, false, 0, true);
  pair.SetLevel(0.55f, false, 1, true);
  ASSERT_TRUE(needle.Create(WS_CHILD | WS_VISIBLE, {100, 70, 260, 130}, dialog_, 503));
  ASSERT_TRUE(
      needle.Init(503, 100.0f, &face, nullptr, QVP_VOLTMETER, {0, 0, 160, 60}, {0, 60, 20, 40}));
  needle.SetLevel(40.0f, false, 0, true);

  // Knobs: a base knob on its picture, an extended one with a slice and cap.
  CQV_Knob plain, extended;
  tagSQVCFGKnob k;
  k.options = QVK_OPT_CREATE | QVK_OPT_INIT | QVK_OPT_KNOBCOLOR;
  k.style = WS_CHILD | WS_VISIBLE;
  k.position = {300, 80, 340, 120};
  k.maximum = 100, k.defaultPosition = 50, k.initialPosition = 30;
  k.backgroundDib = &knobs;
  k.placement = {0, 0, 40, 40};
  k.colorPen = RGB(255, 214, 140);
  k.colorDefault = RGB(240, 160, 48);
  k.flags = QVK_TRANSPARENT;
  ASSERT_TRUE(plain.Setup(dialog_, 504, &k));
  k.options |= QVK_OPT_POSITIONINDICATORDIB | QVK_OPT_KNOBDIB;
  k.position = {360, 80, 400, 120};
  k.flags = QVK_EXTENDEDDESIGN;
  k.initialPosition = 70;
  k.positionIndicatorPlacement = {40, 0, 80, 40};
  k.knobPlacement = {80, 0, 120, 40};
  ASSERT_TRUE(extended.Setup(dialog_, 505, &k));

  // Frames: a simple frame, a separator, a text block.
  CQV_ColorFrame simple, line, text;
  ASSERT_TRUE(simple.Create(WS_CHILD | WS_VISIBLE, {20, 170, 200, 260}, dialog_, 506));
  simple.SetFlags(QVCOLF_FLG_SIMPLE | QVCOLF_FLG_SOLID, nullptr, {});
  simple.SetColor(0, RGB(240, 160, 48), false);
  simple.SetColor(11, RGB(50, 56, 66), false);
  simple.SetModified();
  ASSERT_TRUE(line.Create(WS_CHILD | WS_VISIBLE, {210, 170, 212, 400}, dialog_, 507));
  line.SetFlags(QVCOLF_FLG_AS_LINE, nullptr, {});
  line.SetColor(4, RGB(16, 18, 22), false);
  line.SetColor(3, RGB(104, 114, 130), false);
  line.SetModified();
  ASSERT_TRUE(text.Create(WS_CHILD | WS_VISIBLE, {20, 280, 200, 310}, dialog_, 508));
  text.SetFlags(QVCOLF_FLG_EXTENDEDDESIGN | QVCOLF_FLG_SOLID, nullptr, {});
  text.SetColor(11, RGB(62, 69, 80), false);
  text.SetFont(&font, RGB(226, 230, 236));
  text.SetTextOffset({-100, 0, 0, 0});
  text.SetDrawTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SetWindowText(text.hwnd(), "Right end");
  text.SetModified();

  // The colour table with its cross.
  CQV_FarbTafelCtrl picker;
  tagSQVCFGFarbTafel t;
  t.options = QVFTC_OPTION_CREATE | QVFTC_OPTION_INIT;
  t.position = {230, 150, 240, 160};
  t.parent = dialog_;
  t.id = 509;
  t.style = WS_CHILD | WS_VISIBLE;
  t.backgroundDib = &table;
  t.placement = {0, 0, 256, 256};
  t.flags = QVFTC_FLAG_BITMAPSIZE;
  ASSERT_TRUE(picker.Setup(&t));
  picker.m_nXMax = picker.m_nYMax = 255;
  SendMessage(picker.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(90, 60));
  SendMessage(picker.hwnd(), WM_LBUTTONUP, 0, 0);

  // A background panel behind everything (made last: the bottom of the
  // dialog's z-order), with a caption.
  CQV_ColorFrame back;
  tagSQVCFGColorFrame fr;
  fr.options = QVCOLF_OPT_CREATE | QVCOLF_OPT_SETFLAGS | QVCOLF_OPT_GRAPHICS | QVCOLF_OPT_SETFONT |
               QVCOLF_OPT_CAPTIONHEIGHT | QVCOLF_OPT_SETTEXT;
  fr.style = WS_CHILD | WS_VISIBLE;
  fr.position = {0, 0, 660, 440};
  fr.flags = QVCOLF_FLG_EXTENDEDDESIGN | QVCOLF_FLG_GENERICDRAWING;
  fr.graphicDib = &panel;
  fr.graphicPlacement = {0, 0, 48, 48};
  fr.genericOffset = {8, 16, 8, 8};
  fr.font.lfHeight = -12;
  std::snprintf(fr.font.lfFaceName, sizeof fr.font.lfFaceName, "DejaVu Sans");
  fr.captionColor = RGB(226, 230, 236);
  fr.captionHeight = 14;
  std::snprintf(fr.text, sizeof fr.text, "Meters, knobs, frames and the colour table");
  ASSERT_TRUE(back.Setup(dialog_, 500, &fr));

  pumpMessages();
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (HWND child : childWindows(dialog_)) UpdateWindow(child);
  EXPECT_TRUE(saveWindowPng(dialog_, "ririd_meters_knobs_frames.png"));
  // The drawing is there: lit bars, the knob's needle colour, the table.
  std::unique_ptr<Bitmap> shot = composeWindow(dialog_);
  ASSERT_NE(shot, nullptr);
  // Bar 0 (57 of 120 pixels lit): the lit picture's gradient below, the
  // two colours of the unlit segments above.
  std::set<ColorRef> lit, unlit;
  for (int y = 10; y < 50; ++y) unlit.insert(pix(bars.hwnd(), 5, y));  // below the peak marker
  for (int y = 70; y < 120; ++y) lit.insert(pix(bars.hwnd(), 5, y));
  EXPECT_EQ(unlit.size(), 2u);
  EXPECT_GT(lit.size(), 4u);
  EXPECT_NE(pix(back.hwnd(), 300, 200), 0u);  // the sliced panel
  EXPECT_EQ(pix(picker.hwnd(), 90, 60), 0u);
  EXPECT_EQ(pix(simple.hwnd(), 0, 0), RGB(240, 160, 48));
}

}  // namespace
