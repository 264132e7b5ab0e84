// The mixer's settings of one channel strip and of the master, as the audio
// engine reads them: the strip's type and routing, its latency offset,
// volume and pan, its aux sends, its module order and its plug-in lists;
// and the process-wide master output levels.
//
// Records are created, changed and freed on the main thread while the
// project is not rendered; the renderer takes the pointers when a render is
// prepared and reads the fields on the rendering thread. The master output
// levels are atomics that the mixer may change at any time.
#pragma once

#include <atomic>
#include <cstdint>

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
constexpr uint32_t kChannelPluginInserts = 0x800;
constexpr uint32_t kChannelFeedsFedBackBus = 0x4000;
// channelFlags
constexpr uint32_t kChannelMasterTrack = 0x20000;
constexpr uint32_t kChannelSurround = 0x10000;
constexpr uint32_t kChannelRecordOutput = 0x20000000;
constexpr uint32_t kChannelMonoFold = 0x10000000;
// AuxSend flags
constexpr uint32_t kSendOff = 0x1;
constexpr uint32_t kSendPreFader = 0x2;
constexpr uint32_t kSendToSelfOrPrevious = 0x8;
// sendListFlags
constexpr uint32_t kSendListOff = 0x1;
constexpr uint32_t kSendListSilentSolo = 0x2;

// Module ids of the module order.
constexpr uint8_t kModuleEqualizer = 2;
constexpr uint8_t kModulePluginsPost = 38;
constexpr uint8_t kModulePluginsPre = 70;
constexpr uint8_t kModuleVolume = 71;
constexpr uint8_t kModuleAuxPost = 73;
constexpr uint8_t kModuleAuxPre = 74;
constexpr uint8_t kModulePan = 75;
constexpr uint8_t kModuleFxInserts = 200;
constexpr int kModuleOrderBytes = 16;
constexpr int kMaxAuxSends = 8;
constexpr int32_t kNoBusTarget = -2;

struct AuxSend {
  int32_t targetId = kNoBusTarget;  // track index of the aux bus
  uint32_t flags = 0;
  float gain = 1.0f;  // linear
};

struct MixerChannel {
  uint32_t typeWord = 0;
  uint32_t channelFlags = 0;
  int32_t targetBus = kNoBusTarget;  // routed tracks: the bus track's index
  int32_t outputDevice = 0;          // the unit the track plays through
  int32_t latencyOffset = 0;         // frames, may be negative
  int32_t volume = 32767;            // curve units: v + 32768 is the gain in 65535 units
  int32_t pan = 0;                   // balance -32768..32767
  uint32_t sendListFlags = 0;
  int32_t sendCount = 0;
  AuxSend sends[kMaxAuxSends];
  uint8_t moduleOrder[kModuleOrderBytes] = {
      kModulePluginsPre, kModuleEqualizer, kModuleAuxPre,      kModuleVolume,
      kModulePan,        kModuleAuxPost,   kModulePluginsPost, 0};
  VstPluginList prePlugins;
  VstPluginList postPlugins;
};

struct MasterSection {
  int32_t outputBus = 0;  // -2: no target
  uint32_t flags = 0;  // 0x20 disabled, 0x800 has plug-ins, kChannelRecordOutput, kChannelMonoFold
  VstPluginList prePlugins;
  VstPluginList postPlugins;
};

// The track's channel record (made when create is set), or null. Main thread.
MixerChannel* GetMixerChannel(SampleInfo* track, int create);
void FreeMixerChannel(SampleInfo* track);
// The project's master section (made when create is set), or null. Main thread.
MasterSection* GetMasterSection(ProjektInfo* project, int create);
void FreeMasterSection(ProjektInfo* project);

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
