// The device queue of the low-latency driver mode: writes queue a unit's
// buffers, the buffer switch drains them piece by piece, a full buffer is
// handed back done, and a flush returns everything still queued.
#include <gtest/gtest.h>

#include "engine/DeviceLayer.h"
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
