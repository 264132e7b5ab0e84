// The view follow rules of the play cursor.
#include "engine/PlayPositionFollow.h"

#include <gtest/gtest.h>

#include "engine/PlayPosition.h"
#include "platform/base/Time.h"
#include "tests/engine/PlaybackFixture.h"

TEST(PlayCursorFollow, PageAndSmoothModesKeepTheCursorInsideTheProject) {
  struct Case {
    const char* name;
    bool page, reverse;
    int64_t cursor, start, width, length, result;
  };
  const Case cases[] = {
      {"page: inside stays", true, false, 500, 0, 1200, 100000, 0},
      {"page: past the right edge", true, false, 1300, 0, 1200, 100000, 1200},
      {"page: reverse near the left edge", true, true, 1050, 1000, 1200, 100000, 0},
      {"page: never past the end", true, false, 99900, 98000, 1200, 100000, 98800},
      {"smooth: middle", false, false, 5000, 0, 1000, 100000, 4500},
      {"smooth: near the start stays at 0", false, false, 300, 0, 1000, 100000, 0},
      {"smooth: near the end", false, false, 99990, 0, 1000, 100000, 99000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FollowViewStart(c.page, c.reverse, c.cursor, c.start, c.width, c.length), c.result)
        << c.name;
}

namespace {

class Heartbeat : public enginetest::PlaybackTest {
 protected:
  // The clock says `heard` frames are heard now (rate 1000 Hz: 1 frame a ms).
  void clockAt(int64_t heard) {
    EngineClock.rate.store(1000);
    EngineClock.ms.store(static_cast<double>(heard));
    EngineClock.stamp.store(plat::tickCountMs());
  }
  void log(int64_t clock, int64_t position) {
    SysBase->sb_OutputClock = clock;
    AppendPositionLogEntry(position, 0);
  }
};

}  // namespace

TEST_F(Heartbeat, TakesTheNewestHeardPositionAndEndsOnlyWhenTheTailWasHeard) {
  PlayUnit& main = PlayUnits[0];
  main.clockMaster = 1;
  main.framesPerBuffer = 4096;
  PlaybackRunning.store(1);
  log(100, 5000);
  log(800, 5700);
  log(100000, 9000);
  clockAt(1000);
  EXPECT_EQ(NewestQueuedStamp(), 100000);
  UpdatePlayPosition(&main);
  EXPECT_EQ(std::atomic_ref<int64_t>(main.heardPosition).load(), 5700);
  EXPECT_EQ(PlaybackRunning.load(), 1);

  // Past the newest entry, but its stretch may still sound while the device
  // holds buffers: the run goes on until one buffer later.
  FlushPositionQueues();
  log(500, 6000);
  std::atomic_ref<int32_t>(main.queuedBuffers).store(2);
  clockAt(2000);
  UpdatePlayPosition(&main);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  clockAt(500 + 4096 + 50);
  UpdatePlayPosition(&main);
  EXPECT_EQ(PlaybackRunning.load(), 0);

  // A device that holds nothing more ends the run at once.
  PlaybackRunning.store(1);
  FlushPositionQueues();
  log(500, 6000);
  std::atomic_ref<int32_t>(main.queuedBuffers).store(0);
  clockAt(600);
  UpdatePlayPosition(&main);
  EXPECT_EQ(PlaybackRunning.load(), 0);
}

TEST_F(Heartbeat, TheSyncTimerTakesOnlyDuePositions) {
  log(100, 1234);
  log(5000, 4321);
  clockAt(200);
  EXPECT_EQ(TakeDuePosition(), 1234);
  EXPECT_EQ(TakeDuePosition(), 0);
  clockAt(6000);
  EXPECT_EQ(TakeDuePosition(), 0);  // the estimate is past everything queued
}
