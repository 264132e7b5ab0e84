#include "engine/PlayPosition.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/AccessLocks.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"

namespace {

// Takes every entry out of the position log.
std::vector<PositionLogEntry> drainLog() {
  std::vector<PositionLogEntry> out;
  CListAccess guard(1, 6);
  if (!SysBase->sb_PeakPositionList.head) return out;  // nothing logged yet
  while (ListNode* n =
             ListRemHeadRaw(&SysBase->sb_PeakPositionList, &SysBase->sb_PeakPositionCount, -2)) {
    out.push_back(*reinterpret_cast<PositionLogEntry*>(n));
    FreePeakPositionListEntry(n, kPositionLogPool);
  }
  return out;
}

class PlayPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    ClearPlayContexts();
    SetPlaySpeed(1.0);
    project.pi_Kind = kProjektKindWave;
    project.pi_Length = 10000;
    unit.project = &project;
    unit.clockMaster = 1;
    unit.playMode = 1;
  }
  void TearDown() override {
    if (SysBase && SysBase->sb_PeakPositionList.head) drainLog();
    ClearPlayContexts();
    SetPlaySpeed(1.0);
    engineServices() = EngineServices{};
    projectNotificationHooks() = ProjectNotificationHooks{};
    PlaybackRunning = 0;
    RecordingRunning = 0;
    PlayWholeProject = 0;
    FreeSystemBase();
  }
  ProjektInfo project{};
  PlayUnit unit{};
};

TEST_F(PlayPosition, TheLogTakesFewerEntriesForShortStretchesAndSlowSpeeds) {
  const struct {
    int frames;
    double speed;
    size_t entries;
    int64_t step, clockStep;
  } rows[] = {
      {4, 1.0, 0, 0, 0},          {99, 1.0, 1, 99, 99},  {1600, 1.0, 16, 100, 100},
      {1600, 0.15, 8, 200, 1333}, {1600, 0.04, 1, 0, 0}, {1600, -1.0, 16, -100, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.frames << " frames at " << row.speed);
    SetPlaySpeed(row.speed);
    SysBase->sb_OutputClock = 5000;
    LogPlayPosition(&unit, 3000, row.frames, 7);
    const std::vector<PositionLogEntry> log = drainLog();
    ASSERT_EQ(log.size(), row.entries);
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].position, 3000 + static_cast<int64_t>(i) * row.step);
      EXPECT_EQ(log[i].clock, 5007 + static_cast<int64_t>(i) * row.clockStep);
    }
    EXPECT_EQ(SysBase->sb_OutputClock, 5000 + static_cast<int64_t>(row.entries) * row.clockStep);
  }
}

TEST_F(PlayPosition, OnlyTheClockMasterWithADeviceLogs) {
  unit.clockMaster = 0;
  LogPlayPosition(&unit, 0, 1600, 0);
  unit.clockMaster = 1;
  unit.deviceIndex = -1;
  LogPlayPosition(&unit, 0, 1600, 0);
  unit.deviceIndex = 0;
  SysBase->sb_PositionLogOff = 1;
  LogPlayPosition(&unit, 0, 1600, 0);
  EXPECT_TRUE(drainLog().empty());
}

TEST_F(PlayPosition, AFullLogDropsItsOldestEntry) {
  for (int i = 0; i < kPositionLogLimit; ++i) ASSERT_EQ(AppendPositionLogEntry(i, 0), 1);
  EXPECT_EQ(AppendPositionLogEntry(kPositionLogLimit, 0), 0);
  const std::vector<PositionLogEntry> log = drainLog();
  ASSERT_EQ(log.size(), static_cast<size_t>(kPositionLogLimit));
  EXPECT_EQ(log.front().position, 1);
  EXPECT_EQ(log.back().position, kPositionLogLimit);
}

TEST_F(PlayPosition, ThePlayRegionFollowsTheRangeDirectionAndLatency) {
  static int latency;
  engineServices().pluginLatency = [](ProjektInfo*) { return latency; };
  const struct {
    const char* name;
    int64_t left, right;
    bool reverse;
    uint32_t playFlags;
    int latency;
    int64_t loopStart, loopEnd;
  } rows[] = {
      {"empty range at the end", 10000, 10000, false, 0, 0, 0, 10000},
      {"empty range inside", 300, 300, false, 0, 0, 300, 10000},
      {"reverse with the cursor at 0", 0, 0, true, 0, 0, 0, 10000},
      {"reverse with the cursor inside", 300, 300, true, 0, 0, 0, 300},
      {"selection", 200, 900, false, 0, 0, 200, 900},
      {"play once with latency", 200, 900, false, 0x100, 64, 200, 964},
      {"region change keeps the end", 200, 900, false, 0x40, 64, 200, 900},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    project.pi_RangeInfo.ri_Left = row.left;
    project.pi_RangeInfo.ri_Right = row.right;
    project.pi_PlayMode = row.reverse ? 0x10 : 0;
    unit.playFlags = row.playFlags;
    latency = row.latency;
    EXPECT_EQ(SyncUnitRegion(&unit, nullptr), 1);
    EXPECT_EQ(unit.loopStart, row.loopStart);
    EXPECT_EQ(unit.loopEnd, row.loopEnd);
  }
  PlayWholeProject = 1;
  EXPECT_EQ(SyncUnitRegion(&unit, nullptr), 1);
  EXPECT_EQ(unit.loopStart, 0);
  EXPECT_EQ(unit.loopEnd, 10000);
  project.pi_Length = 0;
  EXPECT_EQ(SyncUnitRegion(&unit, nullptr), 0);
  EXPECT_EQ(SyncUnitRegion(nullptr, nullptr), 0);
}

TEST_F(PlayPosition, AReadPositionThatDoesNotFollowTheRenderedFramesIsARelocation) {
  project.pi_RangeInfo = {0, 1000, 0, 0, 0, 0};
  unit.unitPosition = 100;
  unit.countdown = 950;  // wraps: expected 100 + 950 - 1000 = 50
  unit.readPosition = 50;
  char changed = 0;
  SyncUnitRegion(&unit, &changed);
  EXPECT_EQ(changed, 0);
  unit.readPosition = 60;
  SyncUnitRegion(&unit, &changed);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(unit.unitPosition, 60);
  EXPECT_EQ(unit.countdown, 0);
  ForceRestartPending = 1;
  changed = 0;
  SyncUnitRegion(&unit, &changed);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(unit.readPosition, 0);
}

TEST_F(PlayPosition, ADirectionChangeMovesTheCursorAndSetsTheReverseFlag) {
  static int events;
  events = 0;
  projectNotificationHooks().transportEvent = [](ProjektInfo*, int event) { events += event == 6; };
  project.pi_RangeInfo = {700, 700, 0, 0, 0, 0};
  unit.framesToRender = 256;
  unit.unitPosition = 650;
  unit.readPosition = 900;
  RegisterPlayContext(&unit);
  AdvancePlayContext(&unit);
  SetPlaySpeed(-1.0);
  AdvancePlayContext(&unit);
  ASSERT_EQ(GetUnitDirectionChanged(&unit), 1);
  unit.stateBits = kUnitStateDirectionApplied;
  char changed = 0;
  EXPECT_EQ(SyncUnitRegion(&unit, &changed), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(project.pi_PlayMode & 0x10, 0x10u);
  EXPECT_EQ(unit.readPosition, 650);
  EXPECT_EQ(unit.unitPosition, 650);
  EXPECT_EQ(GetPlayCursor(&project), 650);
  EXPECT_EQ(unit.stateBits, kUnitStateJump);
  EXPECT_EQ(events, 1);
  UnregisterPlayContext(&unit);
}

struct CallLog {
  static inline int stops, starts, displays, ranges;
  static void reset() { stops = starts = displays = ranges = 0; }
};

TEST_F(PlayPosition, CursorMovesRefuseBeyondTheEndAndRelocateOnlyAtPlayingSpeeds) {
  CallLog::reset();
  EngineServices& s = engineServices();
  s.getPlayOrActiveProject = nullptr;
  SetPlayProject(&project);
  s.stopPlayback = [](unsigned) { ++CallLog::stops; };
  s.startProjectPlayback = [](ProjektInfo*, unsigned flags) {
    CallLog::starts += flags == 0x8000;
    return 1;
  };
  s.movePositionDisplays = [](ProjektInfo*, int64_t, int) {
    ++CallLog::displays;
    return 5;
  };
  s.drawRangeOnTracks = [](ProjektInfo*, RangeInfo*, int) { ++CallLog::ranges; };
  project.pi_RangeInfo = {100, 100, 0, 0, 0, 0};

  EXPECT_EQ(SetPlayCursor(&project, 10001, 1, -1), 0);
  EXPECT_EQ(GetPlayCursor(&project), 100);
  EXPECT_EQ(SetPlayCursor(nullptr, 5, 0, -1), 0);

  PlaybackRunning = 1;
  SetPlaySpeed(0.3);  // scrubbing: stop, no restart
  EXPECT_EQ(SetPlayCursor(&project, 500, 1, -1), 5);
  EXPECT_EQ(GetPlayCursor(&project), 500);
  EXPECT_EQ(CallLog::stops, 1);
  EXPECT_EQ(CallLog::starts, 0);

  SetPlaySpeed(1.0);
  const int rangesBefore = CallLog::ranges;
  EXPECT_EQ(SetPlayCursor(&project, 800, 0x20 | 1, -1), 5);
  EXPECT_EQ(GetPlayCursor(&project), 500);  // 0x20: the range stays
  EXPECT_EQ(CallLog::ranges, rangesBefore);
  EXPECT_EQ(CallLog::starts, 1);
  EXPECT_EQ(CallLog::displays, 2);

  // A wave project's cursor does not move while a recording runs.
  RecordingRunning = 1;
  EXPECT_EQ(SetPlayCursor(&project, 900, 0, -1), 0);
  EXPECT_EQ(GetPlayCursor(&project), 500);

  // Deferred: the restart waits for the button release.
  RecordingRunning = 0;
  RelocatePlayback(&project, 1);
  EXPECT_EQ(CallLog::starts, 1);
  DoPendingRelocation();
  EXPECT_EQ(CallLog::starts, 2);
  EXPECT_EQ(DeferredRestartPending.load(), 0);
  SetPlayProject(nullptr);
}

}  // namespace
