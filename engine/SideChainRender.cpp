#include "engine/SideChainRender.h"

#include "AudioEffects/SideChainTrack.h"
#include "engine/TrackRender.h"

namespace {

int RenderForSideChain(const SideChainRenderContext* context, ProjektInfo* project, int source,
                       int ownerTrack, float* work, float* output, const SideChainBlock& block) {
  if (!context || !context->unit || !project) return 0;
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set) return 0;
  TrackRenderState* owner =
      ownerTrack >= 0 && ownerTrack < set->trackCount ? &set->tracks[ownerTrack] : nullptr;
  return RenderSideChainTrack(static_cast<PlayUnit*>(context->unit), project, owner, source,
                              output, work, block.position, block.frames, block.offset);
}

}  // namespace

void InstallSideChainRenderer() { SetSideChainRenderHook(&RenderForSideChain); }

bool SideChainRendererInstalled() { return GetSideChainRenderHook() == &RenderForSideChain; }
