#include "engine/EngineStartup.h"

#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DiskCache.h"
#include "engine/VipRender.h"

void InstallPlaybackServices() {
  InstallVipRenderer();
  InstallDiskCacheReader();
  InstallAsioDeviceServices();
}

void ClosePlaybackServices() { CloseAsio(1); }
