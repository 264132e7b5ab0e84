// A wave project played in the low-latency driver mode through the real
// output units, the device layer's driver queue and the engine's unit
// table, on a JACK server with the dummy backend that the test starts under
// a name of its own and always stops. Skipped without jackd.
#include <gtest/gtest.h>

#include "DSP/Dither.h"
#include "core/SettingsSwitches.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "record/AsioUnitTable.h"
#include "record/RecordUnit.h"
#include "record/WaveInDevices.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

class AsioPlayback : public PlaybackTest {
 protected:
  bool manualClock() const override { return false; }
  void SetUp() override {
    PlaybackTest::SetUp();
    const std::string ini = (dir / "settings.ini").string();
    LoadIniSwitches(ini.c_str());
    plat::setInstalledDriversSource({});
    savedFlags4 = MainSettings.Flags4;
    MixFormat = kMixFormatFloat;
    InstallAsioDeviceServices();
    InstallAsioUnitTable();
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    CloseAsio(1);
    SetAsioUnitTable(nullptr);
    asioDeviceServices() = AsioDeviceServices{};
    MainSettings.Flags4 = savedFlags4;
    MainSettings.AsioDriverName[0] = 0;
    g_AsioFirstOpenPending = 0;
    ResetIniSwitches();
    PlaybackTest::TearDown();
  }
  int32_t savedFlags4 = 0;
  // Destroyed after TearDown closed the driver, so the server quits cleanly
  // however the test ended.
  std::unique_ptr<asiotest::JackServer> server;
};

TEST_F(AsioPlayback, AWaveProjectPlaysThroughTheDriverAndEndsItsRun) {
  asiotest::startJackDriver(server, {.open = false});
  if (IsSkipped() || HasFatalFailure()) return;
  MainSettings.RamBuffer = MainSettings.TestBuffer = 1024;
  MainSettings.BufferNumber = 4;

  const int frames = 48000 / 2;
  ProjektInfo* p = StereoProject(frames, 48000);
  ASSERT_TRUE(p);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  ASSERT_EQ(g_AsioRunning.load(), 1) << "the open went through the driver";
  PlayUnit& u = PlayUnits[0];
  EXPECT_EQ(u.deviceHandle, kAsioPseudoHandle);
  EXPECT_EQ(u.sampleKind, 16) << "float buffers in the driver mode";
  const int switches = AsioSwitchCount();
  StartPlayback(p, 0);
  EXPECT_EQ(AsioPlaybackRunning.load(), 1);
  // The switch drains the unit's buffers, the playback thread refills them,
  // and the play-once run ends by itself.
  ASSERT_TRUE(RunMainUntil([] { return PlaybackRunning.load() == 0; }, 20000));
  EXPECT_GE(u.outputCounter, frames);
  EXPECT_GE(AsioSwitchCount() - switches, frames / 256);
  EXPECT_EQ(AsioPlaybackRunning.load(), 0) << "the stop cleared the driver's playback flag";
  EXPECT_EQ(std::atomic_ref<int32_t>(u.state).load(), kUnitStopped);
  EXPECT_EQ(CloseAllAudioOutUnits(), 1);
  EXPECT_EQ(CloseAsio(1), 1);
}

}  // namespace

namespace {

// A driver that cannot be opened makes the record format query fail and
// leaves the driver mode, so that the next device calls use the wave devices.
TEST_F(AsioPlayback, ARecordFormatQueryWithoutADriverLeavesTheDriverMode) {
  MainSettings.AsioDriverName[0] = 0;
  MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode);
  const auto format = plat::WaveFormat::pcm(48000, 2, 16);
  EXPECT_EQ(QueryRecordFormat(GetRecordUnit(3), 0, &format), static_cast<plat::MMRESULT>(-1));
  EXPECT_FALSE(IsAsioMode());
  EXPECT_EQ(QueryRecordFormat(GetRecordUnit(3), kStereo, &format), 0u) << "now the wave device";
}

}  // namespace
