#include "engine/EngineServices.h"

#include <algorithm>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "core/WaveMetadata.h"
#include "engine/PlayUnit.h"

EngineServices& engineServices() {
  static EngineServices services;
  return services;
}

int RenderVipBuffer(PlayUnit* unit, int meterSlot, int reserved, int floatOutput) {
  if (auto f = engineServices().renderVipBuffer) return f(unit, meterSlot, reserved, floatOutput);
  // No arrangement renderer: the buffer cannot be made, and the caller
  // stops playback on the failure.
  (void)unit;
  (void)meterSlot;
  (void)reserved;
  (void)floatOutput;
  shellHook().WriteLogEntry("RenderVipBuffer: no arrangement renderer installed", false, nullptr,
                            nullptr);
  return 0;
}

ProjektInfo* GetPlayOrActiveProject() {
  if (auto f = engineServices().getPlayOrActiveProject) return f();
  ProjektInfo* playing = GetPlayProject();
  if (playing && (PlaybackRunning.load() || PlaybackStartPending.load())) return playing;
  return GetActiveProject();
}

int GetLiveInputMode(ProjektInfo* project, void* reserved, int flags) {
  auto f = engineServices().getLiveInputMode;
  return f ? f(project, reserved, flags) : 0;
}

int IsScrubbing() {
  auto f = engineServices().isScrubbing;
  return f ? f() : 0;
}

int GetScrubTrackIndex() {
  auto f = engineServices().scrubTrackIndex;
  return f ? f() : -1;
}

int64_t GetScrubPosition() {
  auto f = engineServices().scrubPosition;
  return f ? f() : -1;
}

int GetProjectPluginLatency(ProjektInfo* project) {
  auto f = engineServices().pluginLatency;
  return f && project ? f(project) : 0;
}

int IsVipRecording(ProjektInfo* project) {
  auto f = engineServices().isVipRecording;
  return f ? f(project) : 0;
}

RangeInfo* GetEditRange(ProjektInfo* project, int flags) {
  if (!project) return nullptr;
  if (auto f = engineServices().getEditRange) return f(project, flags);
  return &project->pi_RangeInfo;
}

void SetRangeClamped(ProjektInfo* project, int64_t left, int64_t right) {
  if (!project) return;
  if (auto f = engineServices().setRangeClamped) return f(project, left, right);
  const int64_t length = std::max<int64_t>(project->pi_Length, 0);
  const RangeInfo before = project->pi_RangeInfo;
  project->pi_RangeInfo.ri_Left = std::clamp<int64_t>(left, 0, length);
  project->pi_RangeInfo.ri_Right = std::clamp<int64_t>(right, 0, length);
  MarkWaveRangeChanged(project, before);
}
