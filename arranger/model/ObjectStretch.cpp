#include "arranger/model/ObjectStretch.h"

#include <atomic>
#include <cmath>

#include "core/TrackCurves.h"

namespace {
std::atomic<void (*)(PlayListEntry*)> g_releaseEffects{nullptr};
}  // namespace

void SetObjectEffectsRelease(void (*release)(PlayListEntry*)) { g_releaseEffects = release; }
bool ObjectEffectsReleaseInstalled() { return g_releaseEffects.load() != nullptr; }

void SetObjectStretchFactor(ProjektInfo*, PlayListEntry* object, double factor) {
  if (!object || !(factor > 0)) return;
  object->ple_RateFactor = static_cast<float>(factor);
  const double span = static_cast<double>(object->ple_EndZeit - object->ple_StartZeit);
  object->ple_SourceEnd =
      object->ple_SourceStart + static_cast<int64_t>(std::llround(span * factor));
}

void ResetObjectEffectsAndCurves(ProjektInfo*, PlayListEntry* object) {
  if (!object) return;
  if (auto release = g_releaseEffects.load()) release(object);
  ReleaseObjectCurves(object);
}
