#include "record/PlayBounds.h"

#include <gtest/gtest.h>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/EngineServices.h"

namespace {

class PlayBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    project.pi_Length = 100000;
    project.pi_SampleRate = 1000;  // one sample per millisecond
    savedPreRoll = MainSettings.PreRollMillis;
    MainSettings.PreRollMillis = 300;
    // The switches answer once loaded (here: their defaults).
    LoadIniSwitches("/nonexistent/corvadyne-test.ini");
    LoadIniTypedSettings("/nonexistent/corvadyne-test.ini");
    SetIniValue(126, 0);
  }
  void TearDown() override {
    MainSettings.PreRollMillis = savedPreRoll;
    ResetIniSwitches();
    ExplicitRecordStartPosition = -1;
    StorePlayStartState(0, 0);
    engineServices() = EngineServices{};
  }
  std::pair<int64_t, int64_t> bounds(int64_t l, int64_t r, unsigned mode, int count = 1) {
    int64_t s = -7, e = -7;
    ComputePlayBounds(&project, l, r, mode, &s, &e, count);
    return {s, e};
  }
  ProjektInfo project{};
  int savedPreRoll = 0;
};

using Bounds = std::pair<int64_t, int64_t>;

TEST_F(PlayBounds, EachPlayModeGivesItsStartAndEnd) {
  struct Row {
    int64_t l, r;
    unsigned mode;
    Bounds expected;
  } rows[] = {
      {5000, 2000, 8, {2000, 5000}},  // L > R plays from R to L
      {2000, 5000, 1, {0, 100000}},
      {2000, 5000, 128, {2000, 2300}},
      {99900, 99950, 128, {99900, 100000}},  // stops at the project length
      {2000, 5000, 256, {5000, 5300}},
      {2000, 5000, 512, {1700, 2000}},
      {200, 5000, 512, {0, 200}},  // a cut play time longer than L
      {2000, 5000, 2048, {1700, 2000}},
      {2000, 5000, 1024, {4700, 5000}},
      {2000, 5000, 0x2000000, {1700, 5300}},
      {3000, 3000, 0, {3000, 3000}},  // "LoopRangeMode" off
      {2000, 5000, 0x8000000, {2000, 5000}},
  };
  for (const Row& r : rows) EXPECT_EQ(bounds(r.l, r.r, r.mode), r.expected) << r.mode;
}

TEST_F(PlayBounds, LoopPlaybackRunsFromTheStoredStart) {
  StorePlayStartState(1000, 100000);
  EXPECT_EQ(GetStoredPlayStart(), 1000);
  EXPECT_EQ(bounds(2000, 5000, 0x40), Bounds(1000, 2000));
  StorePlayStartState(3000, 100000);
  EXPECT_EQ(bounds(2000, 5000, 0x40), Bounds(3000, 5000));
  // Beyond the range: restart from 0 and end at the range start.
  StorePlayStartState(7000, 100000);
  EXPECT_EQ(bounds(2000, 5000, 0x40), Bounds(0, 2000));
  EXPECT_EQ(bounds(2000, 5000, 0x50), Bounds(5000, 100000));
  // With "LoopRangeMode" the project's range left is the start.
  SetIniValue(126, 1);
  project.pi_RangeInfo.ri_Left = 2500;
  EXPECT_EQ(bounds(2000, 5000, 0x40), Bounds(2500, 5000));
  EXPECT_EQ(bounds(3000, 3000, 0, 1), Bounds(0, 100000));
  EXPECT_EQ(bounds(3000, 3000, 0, 2), Bounds(3000, 3000));
}

TEST_F(PlayBounds, TheExplicitRecordStartReplacesTheRecordStart) {
  ExplicitRecordStartPosition = 1500;
  for (unsigned mode : {0x8000000u, 0x8000008u, 0x8400000u, 0x8400008u})
    EXPECT_EQ(bounds(2000, 5000, mode), Bounds(1500, 5000)) << mode;
  EXPECT_EQ(bounds(2000, 5000, 8), Bounds(2000, 5000));
}

TEST_F(PlayBounds, IsTheEngineRunRegionOnceInstalled) {
  InstallPlayBoundsService();
  ASSERT_NE(engineServices().computeRunRegion, nullptr);
  int64_t s = 0, e = 0;
  engineServices().computeRunRegion(&project, 2000, 5000, 128, &s, &e, 1);
  EXPECT_EQ(Bounds(s, e), Bounds(2000, 2300));
}

}  // namespace
