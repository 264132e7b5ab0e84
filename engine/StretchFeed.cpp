#include "engine/StretchFeed.h"

#include "core/ProjectRecords.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"

float GetObjectStretchRatio(const PlayListEntry* object, float* pitch) {
  if (pitch) *pitch = 1.0f;
  if (!object) return 1.0f;
  if (object->ple_State & kPleStateStretchByFactor) return object->ple_RateFactor;
  return 1.0f;
}

int ObjectNeedsStretch(const PlayListEntry* object) {
  if (!object) return 0;
  if (IsObjectStretched(object)) return 1;
  if (object->ple_EffectChain && object->ple_EffectCount > 0) return 1;
  return object->ple_RateFactor != 0.0f && object->ple_RateFactor != 1.0f ? 1 : 0;
}

int RenderStretchedObject(PlayListEntry*, float* buffer, int frames, int dstFrame) {
  if (frames > 0 && buffer) ClearMixBuffer(buffer, frames, dstFrame, 0);
  objectRenderStatus().stretchSilenced.fetch_add(1, std::memory_order_relaxed);
  return 1;
}
