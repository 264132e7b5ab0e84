// The mixer's settings of one channel strip, as the audio engine reads
// them: the strip's ChannelSettings with the track's type and routing
// words, its latency offset and aux sends; the master's record is the
// project's MasterSection (AudioEffects/ChannelSettings.h); and the
// process-wide master output levels.
//
// Records are created, changed and freed on the main thread while the
// project is not rendered; the renderer takes the pointers when a render is
// prepared and reads the fields on the rendering thread. The master output
// levels are atomics that the mixer may change at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "AudioEffects/ChannelSettings.h"
#include "VST/VstPluginList.h"

struct ProjektInfo;
struct SampleInfo;

// typeWord
constexpr uint32_t kChannelRoutedToBus = 0x1;
constexpr uint32_t kChannelOutputBus = 0x2;
constexpr uint32_t kChannelAuxBus = 0x4;
constexpr uint32_t kChannelBusKinds = 0x46;
constexpr uint32_t kChannelInstrumentOutput = 0x40;
constexpr uint32_t kChannelInstrumentFed = 0x200;
constexpr uint32_t kChannelFeedsFedBackBus = 0x4000;
// ChannelSettings::flags
constexpr uint32_t kChannelMasterTrack = 0x20000;
constexpr uint32_t kChannelSurround = 0x10000;
constexpr uint32_t kChannelRecordOutput = 0x20000000;
constexpr uint32_t kChannelMonoFold = 0x10000000;
// AuxSend flags
constexpr uint32_t kSendOff = 0x1;
constexpr uint32_t kSendPreFader = 0x2;
constexpr uint32_t kSendToSelfOrPrevious = 0x8;
// the send list's second word (ChannelAuxSendListFlags)
constexpr uint32_t kSendListOff = 0x1;
constexpr uint32_t kSendListSilentSolo = 0x2;

// Module ids of the module order (AudioEffects/ChannelRecords.h).
constexpr uint8_t kModuleEqualizer = kStripModuleEqualizer;
constexpr uint8_t kModulePluginsPost = kStripModulePluginsPost;
constexpr uint8_t kModulePluginsPre = kStripModulePluginsPre;
constexpr uint8_t kModuleVolume = kStripModuleVolume;
constexpr uint8_t kModuleAuxPost = kStripModuleAuxPost;
constexpr uint8_t kModuleAuxPre = kStripModuleAuxPre;
constexpr uint8_t kModulePan = kStripModulePan;
constexpr uint8_t kModuleFxInserts = kStripModuleFxInserts;
constexpr int kModuleOrderBytes = kStripModuleOrderBytes;
constexpr int32_t kNoBusTarget = -2;

// One send of the channel's send list (ChannelSettings::auxSends, read with
// ChannelAuxSends and set with SetAuxSend): the track index of the aux bus,
// the kSend* flags and the linear gain.
using AuxSend = AuxSendEntry;

// A track's channel: its ChannelSettings (flags, volume, pan, gain, the
// module order, the strip modules' records, the plug-in lists and the send
// list) and the track's routing words, which the engine reads beside them.
struct MixerChannel : ChannelSettings {
  MixerChannel() { InitChannelSettings(this); }
  uint32_t typeWord = 0;
  int32_t targetBus = kNoBusTarget;  // routed tracks: the bus track's index
  int32_t outputDevice = 0;          // the unit the track plays through
  int32_t latencyOffset = 0;         // frames, may be negative
};

// The track's channel record (made when create is set), or null. Main thread.
MixerChannel* GetMixerChannel(SampleInfo* track, int create);
void FreeMixerChannel(SampleInfo* track);
// Hands the track records to the effect side (GetTrackChannelSettings) with
// the copy of their routing words (SetTrackRoutingCopy). Start-up; tests
// call it before they use the strip on tracks. Also frees a deleted
// project's track and master records (sampleStoreHooks()
// releaseProjectFromMixer), and gives a new virtual project's records their
// defaults (attachProjectToMixer: ResetProjectMixer).
void InstallMixerModelHooks();

// The mixer's two master output gains, linear (10^(dB/20)).
struct MasterOutputLevelsRecord {
  std::atomic<float> outputLevel{1.0f};
  std::atomic<float> secondLevel{1.0f};
  std::atomic<int> secondOn{0};
};
MasterOutputLevelsRecord& MasterOutputLevels();
// The gain the renderer applies to the mix: the output level, times the
// second level while its switch is on.
float MasterOutputGain();
void SetMasterOutputLevelDb(float dB);
