// The engine's start-up: the renderer, the disk-cache reader and the driver
// services installed, and the engine's settings taken from the loaded main
// settings.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "engine/DeviceLayer.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/EngineStartup.h"
#include "engine/MidiDevices.h"
#include "engine/MtcSync.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(EngineStartup, InstallsTheServicesAndTakesTheLoadedSettings) {
  testkit::TempDir dir;
  const std::string ini = (dir / "settings.ini").string();
  ResetMainSettings();
  LoadIniSwitches(ini.c_str());  // the switches' defaults
  LoadIniTypedSettings(ini.c_str());
  ASSERT_TRUE(StartupDefaults());
  engineServices() = EngineServices{};
  asioDeviceServices() = AsioDeviceServices{};
  MainSettings.CachingTime = 9;
  MainSettings.PreloadingTime = 20;
  MainSettings.CacheReadPageReserve = 30;
  SetIniValue(46, 0);   // "IndirectMidiThru"
  SetIniValue(86, 1);   // "MidiInDontReopenDevices"
  SetIniValue(145, 1);  // "NoLoopedSyncTimecode"

  InstallPlaybackServices();
  EXPECT_NE(engineServices().renderVipBuffer, nullptr);
  EXPECT_NE(asioDeviceServices().ensureOpen, nullptr);
  EXPECT_NE(asioDeviceServices().samplePosition, nullptr);
  EXPECT_EQ(diskCacheSettings().cachingTime, 9);
  EXPECT_EQ(diskCacheSettings().preloadingTime, 20);
  EXPECT_EQ(diskCacheSettings().readPageReserve, 30);
  EXPECT_EQ(midiIoSettings().indirectMidiThru, 0);
  EXPECT_EQ(midiIoSettings().midiInDontReopenDevices, 1);
  EXPECT_EQ(syncSettings().noLoopedSyncTimecode, 1);

  ResetIniSwitches();
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  ReadPlaybackSettings();
  EXPECT_EQ(midiIoSettings().indirectMidiThru, 1);
  EXPECT_EQ(syncSettings().noLoopedSyncTimecode, 0);
  engineServices() = EngineServices{};
  asioDeviceServices() = AsioDeviceServices{};
  ResetIniSwitches();
  ResetMainSettings();
  FreeSystemBase();
}

}  // namespace
