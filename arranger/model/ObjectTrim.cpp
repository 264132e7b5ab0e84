#include "arranger/model/ObjectTrim.h"

#include <algorithm>
#include <cmath>

#include "core/ProjectRecords.h"

namespace {

double factorOf(const PlayListEntry* o) {
  return o->ple_RateFactor > 0 ? static_cast<double>(o->ple_RateFactor) : 1.0;
}

// The saved source range in source samples follows the object's.
void syncSaved(PlayListEntry* o) {
  const double f = factorOf(o);
  o->ple_SavedRanges[2] = static_cast<int64_t>(std::llround(o->ple_SourceStart * f));
  o->ple_SavedRanges[3] = static_cast<int64_t>(std::llround(o->ple_SourceEnd * f));
}

void clampFades(PlayListEntry* o) {
  SetObjectFades(o, o->ple_FadeIn, o->ple_FadeOut);
}

}  // namespace

int RecalcObjectSourceRange(const ObjectLengthChange& change, unsigned) {
  PlayListEntry* o = change.object;
  if (!o || change.delta == 0) return 0;
  const int64_t length = o->ple_EndZeit - o->ple_StartZeit;
  const int64_t delta = std::max<int64_t>(change.delta, 1 - length);
  if (delta == 0) return 0;
  o->ple_EndZeit += delta;
  o->ple_SourceEnd += delta;
  syncSaved(o);
  clampFades(o);
  return 1;
}

int TrimObjectStart(const ObjectStartChange& change) {
  PlayListEntry* o = change.object;
  if (!o) return 0;
  int64_t delta = change.delta;
  delta = std::max({delta, -o->ple_StartZeit, -o->ple_SourceStart});
  delta = std::min(delta, o->ple_EndZeit - o->ple_StartZeit - 1);
  if (delta == 0) return 0;
  o->ple_StartZeit += delta;
  o->ple_SourceStart += delta;
  syncSaved(o);
  clampFades(o);
  return 1;
}

void SetObjectFades(PlayListEntry* o, int64_t fadeIn, int64_t fadeOut) {
  if (!o) return;
  const int64_t length = std::max<int64_t>(0, o->ple_EndZeit - o->ple_StartZeit);
  fadeIn = std::clamp<int64_t>(fadeIn, 0, length);
  fadeOut = std::clamp<int64_t>(fadeOut, 0, length - fadeIn);
  o->ple_FadeIn = static_cast<int32_t>(std::min<int64_t>(fadeIn, INT32_MAX));
  o->ple_FadeOut = static_cast<int32_t>(std::min<int64_t>(fadeOut, INT32_MAX));
}
