// The window timer, the animated icon strip, text formats and the value
// buffer.
#include <gtest/gtest.h>

#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"
#include "RIRIDLibraries/ririd/Source/CQVMultipleTextFormat.h"
#include "RIRIDLibraries/ririd/Source/CQVTextFormat.h"
#include "RIRIDLibraries/ririd/Source/CQVValueBuffer.h"
#include "RIRIDLibraries/ririd/Source/MessageWindow.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

namespace {

using namespace plat;

class WithClock : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(100000);
    setMessageClock(&clock_);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  ManualClock clock_;
};

struct TickLog : qvlibs::timing::ITimerListener {
  void OnTimer(const QVTimerTick* t) override { ticks.push_back(*t); }
  std::vector<QVTimerTick> ticks;
};

TEST_F(WithClock, TheFirstTickReportsTheTimeSinceStart) {
  qvlibs::timing::WindowsTimer timer;
  ASSERT_TRUE(IsWindow(timer.GetSafeHwnd()));
  TickLog log;
  timer.Add(&log);
  timer.Start();
  runMessagesFor(39);
  EXPECT_TRUE(log.ticks.empty());
  runMessagesFor(1);
  ASSERT_EQ(log.ticks.size(), 1u);
  EXPECT_EQ(log.ticks[0].elapsed, 40u);
  EXPECT_EQ(log.ticks[0].previous, 100000u);
  EXPECT_EQ(log.ticks[0].interval, 40u);
  // A new interval is reported at once but runs only from the next Start.
  timer.SetInterval(30);
  runMessagesFor(40);
  ASSERT_EQ(log.ticks.size(), 2u);
  EXPECT_EQ(log.ticks[1].elapsed, 40u);
  EXPECT_EQ(log.ticks[1].interval, 30u);
  // A restart resets the elapsed-time base.
  clock_.advance(7);
  timer.Start();
  runMessagesFor(30);
  ASSERT_EQ(log.ticks.size(), 3u);
  EXPECT_EQ(log.ticks[2].elapsed, 30u);
  timer.Stop();
  runMessagesFor(100);
  EXPECT_EQ(log.ticks.size(), 3u);
}

// A control with an icon strip: a window object with the mixin.
class IconControl : public WindowBehavior, public CQVAnimatedIconControl {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_TIMER) {
      OnIconTimer(static_cast<unsigned>(w));
      shown.push_back(GetIconFrame());
      return 0;
    }
    return defaultProc(msg, w, l);
  }
  std::vector<unsigned> shown;
};

TEST_F(WithClock, AnIconStripWithLoopLimitTwoStopsOnItsLastFrame) {
  IconControl c;
  ASSERT_TRUE(createWindowWith(&c, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 40, 20},
                               nullptr, 0));
  EXPECT_EQ(c.GetIconFrameCount(), 0u);
  EXPECT_EQ(c.GetIcon(), nullptr);  // not made by a query
  // Four frames of 10 px; frame i is a grey of level 60 * i, magenta outside a dot.
  CQV_DIB strip;
  ASSERT_TRUE(strip.Create(40, 10, 24, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = strip.GetRow(y) + 3 * x;
      const bool dot = (x % 10) >= 3 && (x % 10) < 7 && y >= 3 && y < 7;
      const int g = 60 * (x / 10) + 20;
      p[0] = dot ? g : 0xFF;
      p[1] = dot ? g : 0x00;
      p[2] = dot ? g : 0xFF;
    }
  const Rect all{0, 0, 40, 10};
  ASSERT_TRUE(c.LoadIcon(&strip, &all, 4));
  QVIconAnimation bad{0, 4, 2, 0, 50};
  EXPECT_FALSE(c.SetIconAnimation(&bad));
  QVIconAnimation a{0, 3, 2, 0, 50};
  ASSERT_TRUE(c.SetIconAnimation(&a));
  const unsigned id = c.StartIconAnimation();
  EXPECT_EQ(id, kIconTimerId);
  EXPECT_EQ(c.StartIconAnimation(), id);  // playing: same id, no restart
  runMessagesFor(50 * 12);
  EXPECT_EQ(c.shown, (std::vector<unsigned>{1, 2, 3, 0, 1, 2, 3, 3}));
  EXPECT_EQ(c.GetIconFrame(), 3u);
  EXPECT_EQ(c.GetIcon()->GetTimerId(), 0u);

  // Frame 3 drawn inside margins of 5: the key stays transparent.
  c.SetIconMargins({5, 5, 0, 0});
  drawkit::Canvas canvas(40, 20, 0x00FFFFFF);
  c.DrawIcon(&canvas.dc);
  EXPECT_EQ(drawkit::rgbAt(canvas, 5 + 4, 5 + 4), RGB(200, 200, 200));
  EXPECT_EQ(drawkit::rgbAt(canvas, 5 + 1, 5 + 1), RGB(255, 255, 255));
  c.StopIconAnimation(true);
  EXPECT_EQ(c.GetIconFrame(), 0u);
}

TEST(TextFormats, MarginsAndKeyOrder) {
  drawkit::Canvas canvas(100, 20);
  HDC dc = &canvas.dc;
  CQVTextFormat f;
  EXPECT_EQ(f.GetFormat(), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  const Rect margins{5, 2, 5, 2};
  f.SetMargins(&margins);
  Rect r{0, 0, 100, 20};
  EXPECT_GT(f.Draw(dc, "Gain", &r), 0);
  EXPECT_EQ(r, (Rect{5, 2, 95, 18}));
  EXPECT_EQ(f.Draw(nullptr, "x", &r), 0);

  // Entries draw in key order, each from its own copy of the rectangle;
  // state 2 falls back to state 0; an entry without either is skipped.
  struct Recording : IQVTextFormat {
    Recording(std::vector<std::string>* log, const char* tag) : log_(log), tag_(tag) {}
    int Draw(HDC, const std::string& text, Rect* rect) override {
      log_->push_back(tag_ + text + "@" + std::to_string(rect->left));
      rect->left += 50;
      return 1;
    }
    IQVTextFormat* Clone() const override { return new Recording(log_, tag_.c_str()); }
    std::vector<std::string>* log_;
    std::string tag_;
  };
  std::vector<std::string> log;
  CQVMultipleTextFormat m;
  EXPECT_TRUE(m.SetText(2, "value"));
  EXPECT_TRUE(m.SetText(1, "label"));
  EXPECT_TRUE(m.SetText(3, "hidden"));
  EXPECT_TRUE(m.SetFormat(2, 0, new Recording(&log, "s0:")));
  EXPECT_TRUE(m.SetFormat(1, 0, new Recording(&log, "old:")));
  EXPECT_TRUE(m.SetFormat(1, 0, new Recording(&log, "s0:")));  // the first is deleted
  EXPECT_TRUE(m.SetFormat(1, 2, new Recording(&log, "s2:")));
  EXPECT_TRUE(m.SetFormat(3, 1, new Recording(&log, "s1:")));
  Recording rejected(&log, "x");
  EXPECT_FALSE(m.SetFormat(1, 4, &rejected));
  Rect area{0, 0, 100, 20};
  EXPECT_TRUE(m.Draw(dc, &area, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"s2:label@0", "s0:value@0"}));
  EXPECT_EQ(area.left, 0);
  // A clone draws the same and outlives its source.
  std::unique_ptr<IQVMultipleTextFormat> copy(m.Clone());
  log.clear();
  EXPECT_TRUE(copy->Draw(dc, &area, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"s0:label@0", "s0:value@0"}));
}

TEST(ValueBuffer, DenseListByLinearInterpolation) {
  CQVValueBuffer b;
  b.Add(0, 0.0f);
  b.Add(4, 1.0f);
  ASSERT_TRUE(b.Interpolate());
  ASSERT_EQ(b.count, 4u);
  const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.points[i].key, i);
    EXPECT_FLOAT_EQ(b.points[i].value, expected[i]);
  }
  CQVValueBuffer unsorted;
  unsorted.Add(5, 5);
  unsorted.Add(2, 2);
  unsorted.Add(9, 9);
  EXPECT_FALSE(unsorted.sorted);
  ASSERT_TRUE(unsorted.Interpolate());
  EXPECT_EQ(unsorted.points.front().key, 2u);
  EXPECT_EQ(unsorted.points.back().key, 8u);
  EXPECT_FLOAT_EQ(unsorted.points[3].value, 5.0f);
  CQVValueBuffer one;
  one.Add(3, 1);
  EXPECT_FALSE(one.Interpolate());
  EXPECT_EQ(one.count, 1u);
  CQVValueBuffer same;
  same.Add(3, 1);
  same.Add(3, 2);
  EXPECT_TRUE(same.Interpolate());
  EXPECT_EQ(same.count, 1u);
  CQVValueBuffer clamped;
  clamped.clamp = true;
  clamped.keyMin = 10;
  clamped.keyMax = 20;
  clamped.valueMin = 0;
  clamped.valueMax = 1;
  clamped.Add(3, 7);
  EXPECT_EQ(clamped.points[0].key, 10u);
  EXPECT_FLOAT_EQ(clamped.points[0].value, 1.0f);
}

}  // namespace
