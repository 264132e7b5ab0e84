#include "arranger/model/ObjectStretch.h"

#include <cmath>

#include "core/TrackCurves.h"

void SetObjectStretchFactor(ProjektInfo*, PlayListEntry* object, double factor) {
  if (!object || !(factor > 0)) return;
  object->ple_RateFactor = static_cast<float>(factor);
  const double span = static_cast<double>(object->ple_EndZeit - object->ple_StartZeit);
  object->ple_SourceEnd =
      object->ple_SourceStart + static_cast<int64_t>(std::llround(span * factor));
}

void ResetObjectEffectsAndCurves(ProjektInfo*, PlayListEntry* object) {
  if (!object) return;
  ReleaseObjectCurves(object);
}
