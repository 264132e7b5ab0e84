#include "engine/EngineStartup.h"

#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DiskCache.h"
#include "engine/MidiDevices.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "engine/VipRender.h"

void InstallPlaybackServices() {
  InstallVipRenderer();
  InstallDiskCacheReader();
  InstallAsioDeviceServices();
  ReadPlaybackSettings();
}

void ReadPlaybackSettings() {
  ReadDiskCacheSettings();
  ReadMidiIoSettings();
  ReadSyncSettings();
  LoadOutputDeviceSettings(0);
}

void ClosePlaybackServices() { CloseAsio(1); }
