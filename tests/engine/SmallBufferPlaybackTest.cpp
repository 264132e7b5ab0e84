// Units of small buffers on the null device with the manual clock: the
// stream's periods follow the unit's buffers, so four buffers of 64 frames
// play one after another without a late buffer, and large buffers keep the
// device's own period.
#include <gtest/gtest.h>

#include "platform/audio/WaveDevice.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

int64_t Played() { return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load(); }

}  // namespace

TEST_F(PlaybackTest, AUnitOfFourSixtyFourFrameBuffersPlaysWithoutALateBuffer) {
  MainSettings.RamBuffer = 64;
  MainSettings.BufferNumber = 4;
  constexpr int kBuffers = 48;
  ProjektInfo* p = StereoProject(2 * kBuffers * 64, 44100, false);
  ASSERT_TRUE(p);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  ASSERT_EQ(PlayUnits[0].framesPerBuffer, 64);
  StartPlayback(p, 0);
  ASSERT_EQ(PlaybackRunning.load(), 1);
  {
    std::lock_guard lock(capture.mutex);
    capture.samples.clear();
  }
  for (int b = 0; b < kBuffers; ++b) {
    const int64_t before = Played();
    plat::NullDeviceClock::step(1);
    ASSERT_TRUE(RunMainUntil([&] { return Played() > before; }, 3000)) << "buffer " << b;
  }
  // One period is one buffer.
  EXPECT_EQ(capture.snapshot().size(), size_t{2} * 64 * kBuffers);
  EXPECT_EQ(PlayUnits[0].underrunCount, 0);
  StopPlayback(0x3);
  EXPECT_EQ(CloseAllAudioOutUnits(), 1);
}

TEST(WaveOutPeriod, FollowsBuffersSmallerThanTheDefaultOnly) {
  struct Case {
    uint32_t bufferFrames, period;
  };
  for (const Case c : {Case{64, 64}, Case{128, 128}, Case{511, 511}, Case{512, 512},
                       Case{4096, 512}, Case{8, 512}, Case{0, 512}}) {
    plat::setWaveOutBufferFrames(c.bufferFrames);
    EXPECT_EQ(plat::waveOutPeriodFrames(), c.period) << c.bufferFrames;
  }
  plat::setWaveOutBufferFrames(0);
}
