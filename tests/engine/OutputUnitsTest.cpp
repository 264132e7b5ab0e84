// Output unit opens: buffer sizes by project kind and rate, the buffer
// count limit, a unit without a device, and the low-latency driver's output
// pairs in the device order.
#include <gtest/gtest.h>

#include "engine/DeviceLayer.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

class OutputUnitOpen : public PlaybackTest {};

}  // namespace

TEST_F(OutputUnitOpen, BufferSizesFollowTheProjectKindRateAndBufferTest) {
  MainSettings.BufferNumber = 25;
  EXPECT_EQ(ConfiguredBufferCount(), 10);
  MainSettings.BufferNumber = 4;
  struct Case {
    int rate;
    bool realtime;  // first channel lacks bit 0x1 of its flags
    int frames;
  };
  const Case cases[] = {
      {44100, false, 4096}, {44100, true, 1024}, {192000, true, 4096}, {192000, false, 4096}};
  MainSettings.RamBuffer = 4096;
  MainSettings.TestBuffer = 1024;
  for (const Case& c : cases) {
    ProjektInfo* p = StereoProject(1000, c.rate);
    SampleInfo* first = Channel(p, 0);
    first->si_Flags = c.realtime ? first->si_Flags & ~0x1u : first->si_Flags | 0x1u;
    EXPECT_EQ(UnitFramesForProject(p), c.frames) << c.rate << " " << c.realtime;
  }
}

TEST_F(OutputUnitOpen, AUnitWithoutADeviceHasBuffersButNoHeaders) {
  ProjektInfo* p = StereoProject(8192);
  PlayUnit& u = PlayUnits[0];
  ASSERT_EQ(OpenProjectOutUnit(&u, p, -1, nullptr, 0), 1);
  EXPECT_EQ(u.deviceIndex, -1);
  EXPECT_EQ(u.deviceHandle, nullptr);
  EXPECT_EQ(std::atomic_ref<int32_t>(u.state).load(), kUnitOpened);
  for (int i = 0; i < u.bufferCount; ++i) {
    EXPECT_NE(u.ringBuffers[i], nullptr);
    EXPECT_EQ(u.waveHeaders[i], nullptr);
  }
  EXPECT_NE(u.channelBuffers[0], nullptr);
  EXPECT_EQ(PreloadAudioOutUnit(&u, -1, 0), 1);
  EXPECT_EQ(std::atomic_ref<int32_t>(u.queuedBuffers).load(), 0);
  EXPECT_FALSE(AnyOutUnitOpen());
  EXPECT_EQ(CloseAudioOutUnit(&u), 1);
  EXPECT_EQ(u.ringBuffers[0], nullptr);
}

TEST_F(OutputUnitOpen, DriverPairsBeyondTheFourthAreHiddenUntilUnhidden) {
  static int pairs = 8;
  DeviceSettingsServices& s = deviceSettingsServices();
  s.asioDriverName = [] { return "Test Driver"; };
  s.asioOutputPairs = [] { return pairs; };
  MainSettings.Flags4 |= 0x20000;
  ResetOutputDeviceOrder();
  EXPECT_EQ(GetOutputDeviceCount(), 4);
  EXPECT_EQ(OutputDevices.asioPairCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(OutputDevices.asio[i].flags, i < 4 ? 0u : 1u) << i;
  char name[64];
  GetOutputDeviceName(1, name, sizeof name, 0);
  EXPECT_STREQ(name, "Test Driver Out ( 3+ 4)");
  pairs = 200;
  ResetOutputDeviceOrder();
  EXPECT_EQ(OutputDevices.asioPairCount, 128);
  EXPECT_EQ(OutputDevices.asioVisibleCount, 4);
  // No driver running: the unit loops count the wave devices.
  EXPECT_EQ(GetOutputUnitCount(), 2);
  // The device layer does not serve the driver mode: its opens fail.
  const plat::WaveFormat f = plat::WaveFormat::pcm(44100, 2, 16);
  EXPECT_EQ(DLLwaveOutOpen(&PlayUnits[0], nullptr, 0, &f, 0, 0), static_cast<plat::MMRESULT>(-1));
  MainSettings.Flags4 &= ~0x20000;
  deviceSettingsServices() = DeviceSettingsServices{};
}
