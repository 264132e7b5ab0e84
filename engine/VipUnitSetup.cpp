#include "engine/VipUnitSetup.h"

#include <algorithm>

#include "core/ProjectRecords.h"
#include "engine/BounceUnit.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PluginLatency.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"

namespace {

constexpr int kBusSlack = 1000;

int busBytes(ProjektInfo* project, int latency) {
  return std::max(UnitFramesForProject(project), 64) * 8 + kBusSlack + latency * 8;
}

}  // namespace

int PrepareVipPlay(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip) return 0;
  VipRenderSet* set = PrepareVipRenderSet(project, busBytes(project, 0));
  if (!set) {
    ReleaseVipRenderSet(project);
    return 0;
  }
  ComputePluginLatency(project);
  if (set->pluginLatency > 0 &&
      !PrepareVipRenderSet(project, busBytes(project, set->pluginLatency))) {
    ReleaseVipRenderSet(project);
    return 0;
  }
  StartVipRenderSetEffects(project, std::max(UnitFramesForProject(project), 64));
  return 1;
}

int OpenVipUnitBuffers(PlayUnit* unit) {
  if (!unit || !unit->project || unit->project->pi_Kind != kProjektKindVip) return 0;
  // A unit opened without PreLoadPlay prepares the project itself.
  if (!FindVipRenderSet(unit->project) && !PrepareVipPlay(unit->project)) return 0;
  const VipRenderSet* set = FindVipRenderSet(unit->project);
  // The open pointed the track buffer at the units' shared block; the
  // renderer's own replaces it (and is freed with it).
  unit->sharedRenderBuffer = nullptr;
  unit->sharedRenderBytes = 0;
  if (!AllocVipUnitBuffers(unit)) return 0;
  unit->endChannel = std::max(unit->endChannel, set->trackCount);
  unit->latencyPreroll = set->pluginLatency;
  if (unit->minLatency < 0 || unit->minLatency > set->pluginLatency)
    unit->minLatency = set->pluginLatency;
  return 1;
}

int PrefillVipDiskCache(ProjektInfo* project, unsigned requestFlags) {
  if (!project || project->pi_Kind != kProjektKindVip) return 0;
  const RangeInfo& r = project->pi_RangeInfo;
  int64_t start = std::min(r.ri_Left, r.ri_Right);
  int64_t end = std::max(r.ri_Left, r.ri_Right);
  if (auto f = engineServices().computeRunRegion)
    f(project, r.ri_Left, r.ri_Right, project->pi_PlayMode & ~0x10u, &start, &end, 1);
  if (requestFlags & 0x8000) start = r.ri_Left;
  PrefillDiskCache(project, start, (requestFlags & 0x10000) ? 1 : 0, 0);
  return GetDiskCacheCounters().active ? 1 : 0;
}

void CloseVipUnitBuffers(PlayUnit* unit) {
  if (!unit || !unit->mixBuffer) return;
  ProjektInfo* project = unit->project;
  FreeVipUnitBuffers(unit);
  if (!project) return;
  for (const PlayUnit& u : PlayUnits)
    if (&u != unit && u.project == project && u.mixBuffer) return;
  ReleaseVipRenderSet(project);
}
