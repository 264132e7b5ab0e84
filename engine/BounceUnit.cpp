#include "engine/BounceUnit.h"

#include <algorithm>
#include <cstring>

#include "AudioEffects/ChannelStrip.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "VST/HostTimeInfo.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/PlayUnit.h"
#include "engine/PluginLatency.h"
#include "engine/TrackRender.h"
#include "engine/UnitBlockRing.h"
#include "engine/VipRender.h"

namespace {

constexpr int kMemTypeUnitBuffers = 13;
constexpr int kSlack = 1000;
int g_bounceValue = 0;
int g_skipTrackEffects = 0;  // BounceSkipsTrackEffects
uint32_t g_savedOutputMode = 1;
bool g_outputModeSaved = false;

uint8_t* allocBytes(int bytes) {
  auto* p =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kMemTypeUnitBuffers));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}
void freeBytes(void* p, int bytes) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(bytes), kMemTypeUnitBuffers);
}

int trackCount(ProjektInfo* p) {
  int n = 0;
  for (ListNode* node = ListFirst(&p->pi_Samples); node; node = ListNext(node)) ++n;
  return n;
}

}  // namespace

int AllocVipUnitBuffers(PlayUnit* unit) {
  if (!unit || !unit->project || unit->channelBufferBytes[0] <= 0) return 0;
  FreeVipUnitBuffers(unit);
  unit->mixBufferBytes = unit->channelBufferBytes[0];
  unit->mixBuffer = reinterpret_cast<float*>(allocBytes(unit->mixBufferBytes + kSlack));
  unit->sharedRenderBytes = unit->channelBufferBytes[0];
  unit->sharedRenderBuffer = reinterpret_cast<float*>(allocBytes(unit->sharedRenderBytes + kSlack));
  unit->floatWork = VipFloatWork{};
  unit->floatWork.capacity = unit->framesPerBuffer * 8;
  unit->floatWork.data = reinterpret_cast<float*>(allocBytes(unit->floatWork.capacity + kSlack));
  const VipRenderSet* set = FindVipRenderSet(unit->project);
  const int latency = set ? set->pluginLatency : 0;
  bool ok = unit->mixBuffer && unit->sharedRenderBuffer && unit->floatWork.data;
  if (ok && (latency > 0 || unit->project->pi_OutputMode != 1))
    ok = AllocUnitBlockRing(unit, latency, unit->framesPerBuffer) != 0;
  if (!ok) FreeVipUnitBuffers(unit);
  return ok ? 1 : 0;
}

void FreeVipUnitBuffers(PlayUnit* unit) {
  if (!unit) return;
  freeBytes(unit->mixBuffer, unit->mixBufferBytes + kSlack);
  unit->mixBuffer = nullptr;
  unit->mixBufferBytes = 0;
  freeBytes(unit->sharedRenderBuffer, unit->sharedRenderBytes + kSlack);
  unit->sharedRenderBuffer = nullptr;
  unit->sharedRenderBytes = 0;
  freeBytes(unit->floatWork.data, unit->floatWork.capacity + kSlack);
  unit->floatWork = VipFloatWork{};
  FreeUnitBlockRing(unit);
}

int GetBounceValue() { return g_bounceValue; }

void CloseDevicelessUnit(PlayUnit* unit) {
  if (!unit) return;
  const int ringBytes = 2 * unit->bufferBytes + kSlack;
  for (uint8_t*& r : unit->ringBuffers) {
    freeBytes(r, ringBytes);
    r = nullptr;
  }
  for (int k = 0; k < 2; ++k) {
    freeBytes(unit->channelBuffers[k], unit->channelBufferBytes[k] + kSlack);
    unit->channelBuffers[k] = nullptr;
    unit->channelBufferBytes[k] = 0;
  }
  FreeVipUnitBuffers(unit);
  unit->state = 0;
  unit->project = nullptr;
}

int OpenDevicelessUnit(PlayUnit* unit, ProjektInfo* project, unsigned) {
  if (!unit || !project || project->pi_Length <= 0 || project->pi_Kind != kProjektKindVip) return 0;
  CloseDevicelessUnit(unit);
  const int index = unit->unitIndex;
  const int clock = unit->clockMaster;
  const int minLatency = unit->minLatency;
  *unit = PlayUnit{};
  unit->minLatency = minLatency;
  unit->unitIndex = index;
  unit->clockMaster = clock;
  unit->project = project;
  unit->playMode = 1;
  unit->playFlags = project->pi_PlayMode;
  unit->lastRingIndex = -1;
  const int latency = FindVipRenderSet(project) ? FindVipRenderSet(project)->pluginLatency : 0;
  unit->latencyPreroll = latency;
  unit->minLatency =
      (unit->minLatency < 0 || unit->minLatency > latency) ? latency : unit->minLatency;
  unit->firstChannel = 0;
  unit->endChannel = trackCount(project);
  unit->channels = 2;
  unit->deviceIndex = -1;
  MasterSection* master = GetMasterSection(project, 0, 1);
  unit->busIndex = master && master->output >= 0 ? master->output : 0;
  unit->bitsPerSample = 16;
  unit->bytesPerSample = 2;
  unit->sampleKind = 0;
  unit->bufferCount = std::clamp(MainSettings.BufferNumber, 1, kMaxUnitBuffers);
  unit->ringIndex = unit->bufferCount - 1;
  const int frames = std::max(MainSettings.StudioBuffer, 64);
  unit->framesPerBuffer = unit->framesToRender = frames;
  unit->bufferBytes = unit->channels * unit->bytesPerSample * frames;
  unit->state = 256;
  bool ok = true;
  for (int i = 0; i < unit->bufferCount && ok; ++i)
    ok = (unit->ringBuffers[i] = allocBytes(2 * unit->bufferBytes + kSlack)) != nullptr;
  for (int k = 0; k < 2 && ok; ++k) {
    unit->channelBufferBytes[k] = frames * 8;
    ok = (unit->channelBuffers[k] = allocBytes(unit->channelBufferBytes[k] + kSlack)) != nullptr;
  }
  if (ok) ok = AllocVipUnitBuffers(unit) != 0;
  if (!ok) {
    CloseDevicelessUnit(unit);
    return 0;
  }
  return 1;
}

int BounceSkipsTrackEffects() { return g_skipTrackEffects; }

int PrepareBounceUnit(ProjektInfo* project, unsigned bounceFlags, int value) {
  if (!project || !GetMasterSection(project, 0, 1)) return 0;
  g_bounceValue = value;
  // Only a track bounce's flag word carries the keep-track-effects bit.
  g_skipTrackEffects = TrackBounceRunning() && !(bounceFlags & kBounceKeepTrackEffects) ? 1 : 0;
  BounceRenderFlags = 0x80;
  if (bounceFlags & 0x100000) BounceRenderFlags |= 0x40;
  g_savedOutputMode = project->pi_OutputMode;
  g_outputModeSaved = true;
  if (project->pi_OutputMode != 1) project->pi_OutputMode = 1;

  InstallVipRenderer();
  const int frames = std::max(MainSettings.StudioBuffer, 64);
  // The bus buffers hold a block and the whole latency: made once the
  // latency is known.
  VipRenderSet* set = PrepareVipRenderSet(project, frames * 8 + kSlack);
  if (set) {
    ComputePluginLatency(project);
    set = PrepareVipRenderSet(project, frames * 8 + kSlack + set->pluginLatency * 8);
  }
  for (PlayUnit& u : PlayUnits) u.clockMaster = 0;
  PlayUnits[0].clockMaster = 1;
  if (!set || !OpenDevicelessUnit(&PlayUnits[0], project, bounceFlags)) {
    BounceRenderFlags = 0;
    g_skipTrackEffects = 0;
    ReleaseVipRenderSet(project);
    project->pi_OutputMode = g_savedOutputMode;
    g_outputModeSaved = false;
    return 0;
  }
  // Its blocks are rendered off the audio threads: the strip waits for an
  // effect the main thread holds rather than skip it.
  PlayUnits[0].flags |= kUnitBounce;
  StartVipRenderSetEffects(
      project, PlayUnits[0].framesPerBuffer > 0 ? PlayUnits[0].framesPerBuffer : frames);
  PlayUnits[0].minLatency = std::min(PlayUnits[0].minLatency, set->pluginLatency);
  if (PlayUnits[0].minLatency < 0) PlayUnits[0].minLatency = set->pluginLatency;
  ResetPluginPlayState();
  ResetRenderCaches();
  for (int i = 0; i < set->trackCount; ++i)
    if (MixerChannel* ch = set->tracks[i].channel) {
      ResetVstPluginList(&ch->prePlugins);
      ResetVstPluginList(&ch->postPlugins);
    }
  renderJumpHistory() = RenderJumpHistory{};
  BounceRenderFlags = (BounceRenderFlags & ~0x80) | 1 | ((bounceFlags & 0x80000) ? 2 : 0);
  return 1;
}

void ReleaseBounceUnit(ProjektInfo* project) {
  BounceRenderFlags = 0;
  g_skipTrackEffects = 0;
  PlayUnits[0].flags &= ~kUnitBounce;
  CloseDevicelessUnit(&PlayUnits[0]);
  ReleaseVipRenderSet(project);
  if (project && g_outputModeSaved) project->pi_OutputMode = g_savedOutputMode;
  g_outputModeSaved = false;
}
