#include "engine/EngineStartup.h"

#include "MIDI/MidiPortTables.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/DiskCache.h"
#include "engine/MidiDevices.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "engine/VipRender.h"
#include "platform/midi/MidiIn.h"

namespace {

// The virtual input pairs are counted by the record side's multichannel
// detection; the engine knows only its lookup.
int (*g_virtualWaveInCount)() = nullptr;

int waveInCount() {
  return static_cast<int>(DLLwaveInGetNumDevs()) + (g_virtualWaveInCount ? g_virtualWaveInCount() : 0);
}
int waveOutCount() { return GetWaveOutDeviceTotal(); }
int midiInCount() { return static_cast<int>(plat::midiInGetNumDevs()); }
int midiOutCount() { return static_cast<int>(plat::midiOutGetNumDevs()); }
void rebuildDeviceLists(int) {
  LoadOutputDeviceSettings(0);
  LoadMidiOutputPortOrder();
  LoadMidiInputPortOrder();
}
void saveDeviceLists() {
  SaveOutputDeviceSettings(0);
  SaveMidiOutputPortOrder();
  SaveMidiInputPortOrder();
}
// At loading only these bits of "SyncFlags" carry over into the running
// flags; the rest is set while synchronisation is in use.
constexpr uint32_t kSyncFlagsTakenAtLoad = 0x1000 | 0x4000 | 0x2000000;
void syncSettingsLoaded(const ProgramSettings& s) {
  const uint32_t stored = static_cast<uint32_t>(s.SyncFlags) & kSyncFlagsTakenAtLoad;
  SyncRunFlags.store((SyncRunFlags.load() & ~kSyncFlagsTakenAtLoad) | stored);
}

}  // namespace

void SetVirtualWaveInCountSource(int (*count)()) { g_virtualWaveInCount = count; }

void InstallDeviceSettingsHooks() {
  SettingsHooks& h = settingsHooks();
  h.waveInCount = &waveInCount;
  h.waveOutCount = &waveOutCount;
  h.midiInCount = &midiInCount;
  h.midiOutCount = &midiOutCount;
  h.rebuildDeviceLists = &rebuildDeviceLists;
  h.saveDeviceLists = &saveDeviceLists;
  h.syncSettingsLoaded = &syncSettingsLoaded;
  SampleStoreHooks& store = sampleStoreHooks();
  store.waveInCount = &waveInCount;
  store.waveOutCount = &waveOutCount;
}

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
