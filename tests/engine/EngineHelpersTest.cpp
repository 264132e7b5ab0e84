// Scroll bars used as inverted faders, the project rate and the surround flag.
#include "engine/EngineHelpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/SystemBase.h"
#include "tests/engine/PlayUnitFixture.h"

namespace {

struct Bar : InvertedScrollBar {
  int min = -1, max = -1, position = -1;
  std::vector<bool> redraws;
  void setRange(int lo, int hi, bool redraw) override {
    min = lo;
    max = hi;
    redraws.push_back(redraw);
  }
  void setPosition(int p, bool redraw) override {
    position = p;
    redraws.push_back(redraw);
  }
};

}  // namespace

TEST(InvertedScrollBars, ScrollCodesMoveTheFaderValueAgainstThePosition) {
  struct Case {
    int code, thumb, value, max, page, result, position;
  };
  const Case cases[] = {
      {kScrollLineUp, 0, 10, 1000, 10, 11, 989},        {kScrollLineUp, 0, 1000, 1000, 10, 1000, 0},
      {kScrollLineDown, 0, 0, 1000, 10, 0, 1000},       {kScrollPageUp, 0, 995, 1000, 10, 995, 5},
      {kScrollPageUp, 0, 990, 1000, 10, 1000, 0},       {kScrollPageDown, 0, 5, 1000, 10, 5, 995},
      {kScrollThumbTrack, 300, 10, 1000, 10, 700, 300}, {kScrollTop, 0, 10, 1000, 10, 1000, 0},
      {kScrollBottom, 0, 10, 1000, 10, 0, 1000},        {kScrollEnd, 0, 10, 1000, 10, 10, -1},
  };
  for (const Case& c : cases) {
    Bar bar;
    EXPECT_EQ(HandleInvertedScroll(c.code, c.thumb, &bar, c.max, c.value, c.page), c.result)
        << "code " << c.code << " value " << c.value;
    EXPECT_EQ(bar.position, c.position) << "code " << c.code << " value " << c.value;
  }
  EXPECT_EQ(HandleInvertedScroll(kScrollTop, 0, nullptr, 100, 5, 1), 0);
  Bar bar;
  SetInvertedScrollRange(&bar, 200, 50);
  EXPECT_EQ(bar.max, 200);
  EXPECT_EQ(bar.position, 150);
  EXPECT_EQ(bar.redraws, (std::vector<bool>{false, true}));
  SetInvertedScrollPos(nullptr, 1, 1);
}

TEST(ProjectRate, IsStoredInTheProjectAndItsTracksAndNoProjectAnswersOne) {
  EXPECT_EQ(GetSampleRateOfProject(nullptr), 1);
  ASSERT_TRUE(StartupDefaults());
  std::vector<int16_t> values(200, 0);
  ProjektInfo* p = enginetest::RamWaveProject("/tmp", "rate", values, 2);
  ASSERT_TRUE(p);
  static int flushed = 0;
  FlushWaveProjectHeaderHook = [](ProjektInfo*) { ++flushed; };
  SetProjectSampleRate(p, 96000);
  EXPECT_EQ(GetSampleRateOfProject(p), 96000);
  EXPECT_EQ(enginetest::Channel(p, 0)->si_SampleRate, 96000);
  EXPECT_EQ(flushed, 1);
  FlushWaveProjectHeaderHook = nullptr;
  SampleInfo* t = enginetest::Channel(p, 0);
  t->si_Flags |= 0x10000;
  EXPECT_EQ(IsTrackSurroundPanned(p, t, 0), 1);
  EXPECT_EQ(IsTrackSurroundPanned(p, nullptr, 0), 0);
  FreeSystemBase();
}
