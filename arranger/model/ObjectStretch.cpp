#include "arranger/model/ObjectStretch.h"

#include <atomic>
#include <cmath>

#include "core/TrackCurves.h"

namespace {
std::atomic<void (*)(PlayListEntry*)> g_releaseEffects{nullptr};
}  // namespace

void SetObjectEffectsRelease(void (*release)(PlayListEntry*)) { g_releaseEffects = release; }
bool ObjectEffectsReleaseInstalled() { return g_releaseEffects.load() != nullptr; }

int SetObjectStretchFactor(ProjektInfo* vip, PlayListEntry* o, float factor, unsigned) {
  if (!o || !(factor > 0.0f) || !std::isfinite(factor)) return 0;
  o->ple_RateFactor = factor;
  o->ple_State |= kObjectStretchByFactor;
  const int64_t source = o->ple_SourceEnd - o->ple_SourceStart;
  o->ple_EndZeit = o->ple_StartZeit + std::llround(static_cast<double>(source) / factor);
  o->ple_AudibleEnd = 0;
  if (vip && o->ple_EndZeit > vip->pi_Length) vip->pi_Length = o->ple_EndZeit;
  return 1;
}

void ResetObjectEffectsAndCurves(ProjektInfo*, PlayListEntry* object) {
  if (!object) return;
  if (auto release = g_releaseEffects.load()) release(object);
  ReleaseObjectCurves(object);
}
