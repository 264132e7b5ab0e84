// The device queue of the low-latency driver mode: writes queue a unit's
// buffers, the buffer switch drains them piece by piece, a full buffer is
// handed back done, and a flush returns everything still queued.
#include <gtest/gtest.h>

#include "engine/DeviceLayer.h"
#include "engine/PlaybackThread.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

class AsioPlayQueue : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    u.bufferCount = 3;
    u.bufferBytes = 1024;
    u.playMode = 0;
    for (int i = 0; i < 3; ++i) {
      ring[i].assign(1024, static_cast<uint8_t>(i));
      u.ringBuffers[i] = ring[i].data();
      records[i] = PlayBufferRecord{};
      records[i].size = sizeof(PlayBufferRecord);
      records[i].unit = &u;
      headers[i] = plat::WAVEHDR{};
      headers[i].lpData = reinterpret_cast<char*>(ring[i].data());
      headers[i].dwUser = reinterpret_cast<plat::DWORD_PTR>(&records[i]);
      u.waveHeaders[i] = &headers[i];
    }
    ResetAsioPlayQueue(&u);
    MainSettings.Flags4 |= 0x20000;
    UnitsClosed.store(1);  // the handed-back buffers are not refilled here
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    asioDeviceServices() = AsioDeviceServices{};
    MainSettings.Flags4 &= ~0x20000;
    DispatchFrameMessages();
    UnitsClosed.store(0);
    PlaybackTest::TearDown();
  }
  PlayUnit u{};
  std::vector<uint8_t> ring[3];
  PlayBufferRecord records[3];
  plat::WAVEHDR headers[3];
};

}  // namespace

TEST_F(AsioPlayQueue, TheBufferSwitchDrainsQueuedBuffersAndHandsBackFullOnes) {
  ASSERT_EQ(DLLwaveOutWrite(&u, &u.deviceHandle, &headers[1]), 0u);
  ASSERT_EQ(DLLwaveOutWrite(&u, &u.deviceHandle, &headers[0]), 0u);
  EXPECT_TRUE(headers[1].dwFlags & plat::WHDR_INQUEUE);
  int length = 600;
  uint8_t* p = IO_GetPlayFillBuffer(&u, &length);
  ASSERT_EQ(p, ring[1].data());
  EXPECT_EQ(length, 600);
  EXPECT_EQ(IO_ReturnPlayFillBuffer(&u, p, 600), 0);
  length = 1000;
  p = IO_GetPlayFillBuffer(&u, &length);
  ASSERT_EQ(p, ring[1].data() + 600);
  EXPECT_EQ(length, 424);
  EXPECT_EQ(IO_ReturnPlayFillBuffer(&u, p, 424), 1);
  EXPECT_TRUE(headers[1].dwFlags & plat::WHDR_DONE);
  EXPECT_FALSE(headers[1].dwFlags & plat::WHDR_INQUEUE);
  length = 2000;
  EXPECT_EQ(IO_GetPlayFillBuffer(&u, &length), ring[0].data());
  // A pointer outside the current buffer accounts nothing.
  EXPECT_EQ(IO_ReturnPlayFillBuffer(&u, ring[2].data(), 1024), 0);
  // A header of no ring buffer is refused.
  plat::WAVEHDR foreign{};
  char other[16];
  foreign.lpData = other;
  EXPECT_EQ(DLLwaveOutWrite(&u, &u.deviceHandle, &foreign), static_cast<plat::MMRESULT>(-1));

  ASSERT_EQ(DLLwaveOutWrite(&u, &u.deviceHandle, &headers[2]), 0u);
  EXPECT_EQ(DLLwaveOutReset(&u), 0u);  // flushes
  EXPECT_TRUE(headers[0].dwFlags & plat::WHDR_DONE);
  EXPECT_TRUE(headers[2].dwFlags & plat::WHDR_DONE);
  EXPECT_EQ(IO_GetPlayFillBuffer(&u, &length), nullptr);
}

namespace {
std::atomic<int64_t> gDriverPosition{0};
}

TEST_F(AsioPlayQueue, AProjectPlaysThroughTheDriverQueueAsFloatsAndEnds) {
  UnitsClosed.store(0);
  AsioDeviceServices& a = asioDeviceServices();
  a.ensureOpen = [] { return true; };
  a.sampleRate = [] { return 44100; };
  a.setSampleRate = [](int) { return 44100; };
  a.samplePosition = [] { return gDriverPosition.load(); };
  a.bufferFrames = [] { return 256; };
  EXPECT_EQ(AdaptPlaybackSampleRate(0, 44100, 1), 44100);
  const int frames = 3 * 4096;
  ProjektInfo* p = StereoProject(frames);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  PlayUnit& main = PlayUnits[0];
  EXPECT_EQ(main.deviceHandle, kAsioPseudoHandle);
  EXPECT_EQ(main.sampleKind, 16);
  StartPlayback(p, 0);
  // The buffer switch: 256 frames of interleaved stereo floats at a time.
  std::vector<float> heard;
  for (int sw = 0; sw < 200 && PlaybackRunning.load(); ++sw) {
    int want = 256 * 8;
    while (want > 0) {
      int length = want;
      uint8_t* data = IO_GetPlayFillBuffer(&main, &length);
      if (!data) break;
      const auto* f = reinterpret_cast<const float*>(data);
      heard.insert(heard.end(), f, f + length / 4);
      IO_ReturnPlayFillBuffer(&main, data, length);
      want -= length;
    }
    gDriverPosition += 256;
    WakePlaybackThread();
    RunMainUntil([] { return false; }, 2);
  }
  ASSERT_TRUE(RunMainUntil([] { return !PlaybackRunning.load(); }, 3000));
  ASSERT_GE(heard.size(), size_t{2} * frames);
  for (int i = 200; i < frames; i += 53) {
    ASSERT_FLOAT_EQ(heard[2 * i] * 32768.0f, static_cast<int16_t>(1000 + i)) << i;
    ASSERT_FLOAT_EQ(heard[2 * i + 1] * 32768.0f, static_cast<int16_t>(-2000 - 3 * i)) << i;
  }
}
