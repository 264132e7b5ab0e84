#include "engine/AsioPlayback.h"

#include <mutex>

#include "core/SettingsSwitches.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/DeviceLayer.h"
#include "engine/EngineServices.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

std::atomic<int> AsioPlaybackRunning{0};
std::atomic<int> AsioRecordingActive{0};

namespace {

constexpr int kStopWaitMs = 500;
constexpr int kStartWaitMs = 500;

int asioRate() {
  const int rate = GetAsioDriverSampleRate();
  return rate > 0 ? rate : GetAsioSampleRate();
}

int asioSetRate(int rate) {
  if (SetAsioDriverSampleRate(static_cast<double>(rate)) != ASE_OK) return asioRate();
  return asioRate();
}

bool ensureOpen() { return EnsureAsioOpen(1) != 0; }
int64_t samplePosition() { return GetAsioSamplePosition64(); }
int bufferFrames() { return g_AsioHost.bufferSize; }

}  // namespace

void InstallAsioDeviceServices() {
  AsioDeviceServices& s = asioDeviceServices();
  s.ensureOpen = &ensureOpen;
  s.sampleRate = &asioRate;
  s.setSampleRate = &asioSetRate;
  s.samplePosition = &samplePosition;
  s.bufferFrames = &bufferFrames;
}

void StartAsioPlayback(ProjektInfo* project, unsigned flags) {
  if (!IsAsioMode()) return;
  const int64_t start = GetAsioSamplePosition64() + g_AsioHost.bufferSize;
  SetAsioPositionCounter(kAsioCounterReset);
  {
    std::unique_lock lock(DeviceLock(), std::defer_lock);
    if (!(flags & 0x200000)) lock.lock();
    g_AsioLostBuffers = 0;
    AsioPlaybackRunning.store(1);
    if (flags & 0x100) AsioRecordingActive.store(1);
  }
  if (!project) return;
  const uint32_t began = plat::tickCountMs();
  while (g_AsioRunning.load() && GetAsioSamplePosition64() < start &&
         plat::tickCountMs() - began < kStartWaitMs)
    plat::sleepMs(1);
  if (PlayUnit* main = GetMainAudioOutUnit(project)) StartSyncOutput(main);
}

void AsioStopHandshake(PlayUnit* unit) {
  if (AsioPlaybackRunning.load() && g_AsioRunning.load() && GetIniValue(8) == 0) {
    {
      std::lock_guard lock(DeviceLock());
      ProjektInfo* project = unit ? unit->project : nullptr;
      g_AsioStopCountdown = project && GetLiveInputMode(project, nullptr, 0) ? 1000 : 1;
      g_AsioStopEventSignaled = 0;
    }
    const uint32_t began = plat::tickCountMs();
    while (!g_AsioStopEventSignaled.load() && g_AsioRunning.load() &&
           plat::tickCountMs() - began < kStopWaitMs)
      plat::sleepMs(1);
  }
  AsioPlaybackRunning.store(0);
  if (g_AsioStopCountdown.load() == 1000) g_AsioStopCountdown = 0;
}
