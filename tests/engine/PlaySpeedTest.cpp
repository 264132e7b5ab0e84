#include "engine/PlaySpeed.h"

#include <gtest/gtest.h>

#include "core/ProjectRecords.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"

namespace {

class PlaySpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPlayContexts();
    SetPlaySpeed(1.0);
    for (PlayUnit& u : units) {
      u = PlayUnit{};
      u.framesToRender = 512;
    }
  }
  void TearDown() override {
    ClearPlayContexts();
    SetPlaySpeed(1.0);
    engineServices() = EngineServices{};
    LiveInputSpeed = 1.0;
  }
  PlayUnit units[2];
};

TEST_F(PlaySpeed, OneUnitTakesANewSpeedAtItsNextBuffer) {
  ASSERT_EQ(RegisterPlayContext(&units[0]), 1);
  EXPECT_EQ(RegisterPlayContext(nullptr), 0);
  EXPECT_EQ(AdvancePlayContext(&units[0]), 1);
  SetPlaySpeed(0.5);
  EXPECT_EQ(GetUnitPlaySpeed(&units[0]), 1.0);
  EXPECT_EQ(AdvancePlayContext(&units[0]), 1);
  EXPECT_EQ(GetUnitPlaySpeed(&units[0]), 0.5);
  EXPECT_EQ(GetUnitSpeedChanged(&units[0]), 1);
  EXPECT_EQ(GetPlaySpeed(0), 0.5);
  EXPECT_EQ(GetPendingSpeedChangeCount(), 0);
  EXPECT_EQ(AdvancePlayContext(&units[1]), 0);  // not registered
  EXPECT_EQ(GetUnitPlaySpeed(nullptr), 1.0);
  EXPECT_EQ(UnregisterPlayContext(&units[0]), 1);
  EXPECT_EQ(UnregisterPlayContext(&units[0]), 0);
}

TEST_F(PlaySpeed, TwoUnitsABufferApartChangeSpeedAtTheSameRenderPosition) {
  PlayUnit& lead = units[0];
  PlayUnit& lag = units[1];
  RegisterPlayContext(&lead);
  RegisterPlayContext(&lag);
  AdvancePlayContext(&lead);  // lead at 512, lag at 0
  SetPlaySpeed(2.0);
  // The change is stamped at 512, where the leading unit stands now.
  int64_t leadPosition = 512, lagPosition = 0;
  int64_t leadChange = -1, lagChange = -1;
  for (int step = 0; step < 4; ++step) {
    AdvancePlayContext(&lead);
    if (leadChange < 0 && GetUnitPlaySpeed(&lead) == 2.0) leadChange = leadPosition;
    leadPosition += 512;
    AdvancePlayContext(&lag);
    if (lagChange < 0 && GetUnitPlaySpeed(&lag) == 2.0) lagChange = lagPosition;
    lagPosition += 512;
  }
  EXPECT_EQ(leadChange, 512);
  EXPECT_EQ(lagChange, 512);
  EXPECT_EQ(GetPendingSpeedChangeCount(), 0);  // folded once both passed it
  EXPECT_EQ(GetBaseSpeed(), 2.0);
}

TEST_F(PlaySpeed, TheEleventhPendingChangeFoldsTheOldestIntoTheBaseSpeed) {
  PlayUnit& lead = units[0];
  PlayUnit& lag = units[1];
  RegisterPlayContext(&lead);
  RegisterPlayContext(&lag);
  for (int i = 1; i <= 11; ++i) {
    SetPlaySpeed(1.0 + i / 10.0);
    AdvancePlayContext(&lead);
  }
  EXPECT_EQ(GetPendingSpeedChangeCount(), 10);
  EXPECT_DOUBLE_EQ(GetBaseSpeed(), 1.1);
  // The lagging unit, below every remaining stamp, plays the base speed.
  AdvancePlayContext(&lag);
  EXPECT_DOUBLE_EQ(GetUnitPlaySpeed(&lag), 1.1);
}

TEST_F(PlaySpeed, LiveInputSpeedIsQuantisedToPowersOfTwo) {
  const struct {
    double speed, quantised;
  } rows[] = {{1.5, 2}, {0.8, 1}, {0.4, 0.5}, {-0.2, -0.25}, {0.02, 0}, {0, 0}, {-3, -2}};
  for (const auto& row : rows) {
    LiveInputSpeed = row.speed;
    EXPECT_EQ(GetPlaySpeed(1), row.quantised) << row.speed;
  }
  // Kind 2 follows the live input only in live-input mode.
  LiveInputSpeed = 0.4;
  EXPECT_EQ(GetPlaySpeed(2), 1.0);
  static ProjektInfo project;
  engineServices().getPlayOrActiveProject = [] { return &project; };
  engineServices().getLiveInputMode = [](ProjektInfo*, void*, int) { return 1; };
  EXPECT_EQ(GetPlaySpeed(2), 0.5);
  // In live-input mode the table only gets the direction.
  SetPlaySpeed(-0.3);
  EXPECT_EQ(GetPlaySpeed(0), -1.0);
  EXPECT_EQ(LiveInputSpeed.load(), -0.3);
  SetPlaySpeed(0.0005);
  EXPECT_EQ(GetPlaySpeed(0), 0.0);
}

TEST_F(PlaySpeed, ReversingMarksAJumpOnEveryUnitAsItReachesTheChange) {
  RegisterPlayContext(&units[0]);
  RegisterPlayContext(&units[1]);
  AdvancePlayContext(&units[0]);
  AdvancePlayContext(&units[1]);
  ReversePlayDirection();
  for (PlayUnit& u : units) {
    u.stateBits = 0;
    AdvancePlayContext(&u);
    EXPECT_EQ(u.stateBits & kUnitStateJump, kUnitStateJump);
    EXPECT_EQ(u.stateBits & kUnitStateResetEffects, 0u);
    EXPECT_EQ(GetUnitDirectionChanged(&u), 1);
    EXPECT_EQ(GetUnitPlaySpeed(&u), -1.0);
  }
  // Starting from a stop resets the effects.
  SetPlaySpeed(0.0);
  for (PlayUnit& u : units) AdvancePlayContext(&u);
  SetPlaySpeed(-1.0);
  for (PlayUnit& u : units) {
    u.stateBits = 0;
    AdvancePlayContext(&u);
    EXPECT_EQ(u.stateBits, kUnitStateResetEffects);
  }
}

TEST_F(PlaySpeed, TheLastUnregistrationCollapsesTheSpeedsToTheTarget) {
  RegisterPlayContext(&units[0]);
  RegisterPlayContext(&units[1]);
  AdvancePlayContext(&units[0]);
  SetPlaySpeed(0.25);
  AdvancePlayContext(&units[0]);
  EXPECT_EQ(GetPendingSpeedChangeCount(), 1);
  UnregisterPlayContext(&units[0]);
  UnregisterPlayContext(&units[1]);
  EXPECT_EQ(GetPendingSpeedChangeCount(), 0);
  EXPECT_EQ(GetBaseSpeed(), 0.25);
  EXPECT_EQ(GetPlaySpeed(0), 0.25);
  EXPECT_EQ(GetUnitPlaySpeed(&units[0]), 0.25);
}

TEST_F(PlaySpeed, PracticeModeIsOnlyForVirtualProjectsThatAreNotChildren) {
  ProjektInfo wave{}, vip{}, child{};
  wave.pi_Kind = kProjektKindWave;
  vip.pi_Kind = child.pi_Kind = kProjektKindVip;
  child.pi_OutputMode = kPiOutputChildProject;
  SetPracticeMode(1, &wave);
  SetPracticeMode(1, &vip);
  SetPracticeMode(1, &child);
  EXPECT_EQ(IsPracticeMode(&wave), 0);
  EXPECT_EQ(IsPracticeMode(&vip), 1);
  EXPECT_EQ(IsPracticeMode(&child), 0);
  SetPracticeMode(0, &vip);
  EXPECT_EQ(IsPracticeMode(&vip), 0);
  SetPracticeMode(1, nullptr);  // no mixer project: nothing happens
  EXPECT_EQ(IsPracticeMode(nullptr), 0);
}

}  // namespace
