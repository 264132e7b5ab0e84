#include "core/TrackView.h"

#include <climits>
#include <cmath>

#include "core/MusicalTimeHook.h"

namespace {

using Real = long double;

constexpr Real kTwo63 = 9223372036854775808.0L;
constexpr Real kTwo31 = 2147483648.0L;

// Truncates v; NaN gives fallback, values beyond the range saturate.
int64_t toInt64(Real v, int64_t fallback) {
  if (std::isnan(v)) return fallback;
  v = std::trunc(v);
  if (v >= kTwo63) return INT64_MAX;
  if (v < -kTwo63) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int toInt(Real v, int fallback) {
  if (std::isnan(v)) return fallback;
  v = std::trunc(v);
  if (v >= kTwo31) return INT_MAX;
  if (v < -kTwo31) return INT_MIN;
  return static_cast<int>(v);
}

Real roundPixel(Real v) { return std::trunc(v + 0.5L); }

bool horizontallyEmpty(const TrackView* v) { return v->w <= 0 || v->s1 <= v->s0; }
bool verticallyEmpty(const TrackView* v) { return v->h <= 0 || v->topLevel == v->bottomLevel; }

// The tempo-map hook when the view is in bar mode and one is installed.
MusicalTimeHook* barHook(const TrackView* v) {
  if (!(v->flags & kTrackViewBarMode)) return nullptr;
  MusicalTimeHook* hook = musicalTimeHook();
  if (!hook) noteMissingMusicalTimeHook();
  return hook;
}

Real quarters(MusicalTimeHook* hook, const TrackView* v, Real samples) {
  return hook->SamplesToMusicalTime(v->project, static_cast<double>(samples),
                                    kMusicalTimeQuarterNotes);
}

// Pixel offset of pos from x0 (unrounded) over a width of w; NaN when the
// bar mode's quarter-note span is empty (the callers answer x0 then).
Real pixelOffset(const TrackView* v, Real pos, Real w) {
  if (MusicalTimeHook* hook = barHook(v)) {
    const Real q0 = quarters(hook, v, static_cast<Real>(v->s0));
    const Real q1 = quarters(hook, v, static_cast<Real>(v->s1));
    if (!(q1 > q0)) return NAN;
    return (quarters(hook, v, pos) - q0) * w / (q1 - q0);
  }
  return (pos - v->s0) * w / (static_cast<Real>(v->s1) - v->s0);
}

template <class Y>
float levelAt(const TrackView* v, Y y) {
  if (!v) return 0.0f;
  const Real top = v->topLevel;
  const Real bottom = v->bottomLevel;
  if (verticallyEmpty(v)) return v->topLevel;
  Real level = top - (static_cast<Real>(y) - v->y0) * (top - bottom) / v->h;
  const Real lo = std::fmin(top, bottom);
  const Real hi = std::fmax(top, bottom);
  if (std::isnan(level)) return v->topLevel;
  if (level < lo) level = lo;
  if (level > hi) level = hi;
  return static_cast<float>(level);
}

}  // namespace

int64_t PixelToSamplePos(const TrackView* v, int x) {
  if (!v) return 0;
  if (horizontallyEmpty(v)) return v->s0;
  const Real dx = static_cast<Real>(x) - v->x0;
  Real pos;
  if (MusicalTimeHook* hook = barHook(v)) {
    const Real q0 = quarters(hook, v, static_cast<Real>(v->s0));
    const Real q1 = quarters(hook, v, static_cast<Real>(v->s1));
    const Real q = (q1 > q0) ? q0 + dx * (q1 - q0) / v->w : q0;
    pos = std::trunc(static_cast<Real>(
        hook->MusicalTimeToSamples(v->project, static_cast<double>(q), kMusicalTimeQuarterNotes)));
  } else {
    pos = v->s0 + std::trunc(dx * (static_cast<Real>(v->s1) - v->s0) / v->w);
  }
  if (!(pos > v->s0)) return v->s0;  // also NaN from the hook
  if (pos >= v->s1) return v->s1;
  return static_cast<int64_t>(pos);
}

int SamplePosToPixel(const TrackView* v, int64_t pos) {
  if (!v) return 0;
  if (horizontallyEmpty(v) || pos <= v->s0) return v->x0;
  if (pos > v->s1) return toInt(static_cast<Real>(v->x0) + v->w, v->x0);
  const Real offset = pixelOffset(v, static_cast<Real>(pos), v->w);
  return toInt(v->x0 + roundPixel(offset), v->x0);
}

int64_t SamplePosToPixel64(const TrackView* v, int pos) {
  if (!v) return 0;
  if (horizontallyEmpty(v)) return v->x0;
  const Real offset = pixelOffset(v, static_cast<Real>(pos), v->w);
  if (std::isnan(offset)) return v->x0;  // empty quarter-note span
  const Real x = v->x0 + roundPixel(offset);
  if (!(x >= -kTwo63 && x < kTwo63)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

int SamplePosToPixelInner(const TrackView* v, int64_t pos, int inset) {
  if (!v) return 0;
  if (horizontallyEmpty(v) || pos <= v->s0) return v->x0;
  const Real width = static_cast<Real>(v->w) - inset;
  if (pos > v->s1) return toInt(v->x0 + width, v->x0);
  const Real offset = width * (static_cast<Real>(pos) - v->s0) / (static_cast<Real>(v->s1) - v->s0);
  return toInt(v->x0 + roundPixel(offset), v->x0);
}

int64_t PixelsToSampleCount(const TrackView* v, int dx) {
  if (!v || horizontallyEmpty(v)) return 0;
  return toInt64((static_cast<Real>(v->s1) - v->s0) * dx / v->w, 0);
}

int SampleCountToPixels(const TrackView* v, int64_t n) {
  if (!v || horizontallyEmpty(v)) return 0;
  return toInt(static_cast<Real>(v->w) * n / (static_cast<Real>(v->s1) - v->s0), 0);
}

double SampleCountToPixelsF(const TrackView* v, int64_t n) {
  if (!v || horizontallyEmpty(v)) return 0.0;
  return static_cast<double>(static_cast<Real>(v->w) * n / (static_cast<Real>(v->s1) - v->s0));
}

float PixelYToLevel(const TrackView* v, int y) { return levelAt(v, y); }

float PixelYToLevel(const TrackView* v, float y) { return levelAt(v, y); }

int LevelToPixelY(const TrackView* v, int level) {
  if (!v) return 0;
  if (v->h <= 0) return v->y0;
  const Real top = v->topLevel;
  const Real bottom = v->bottomLevel;
  if (level < bottom || !(bottom < top)) return toInt(static_cast<Real>(v->y0) + v->h, v->y0);
  if (level > top) return v->y0;
  return toInt(v->y0 + std::trunc((top - level) * v->h / (top - bottom)), v->y0);
}

int64_t LevelSpanToPixels(const TrackView* v, int dLevel) {
  if (!v || verticallyEmpty(v)) return 0;
  const Real span = static_cast<Real>(v->topLevel) - v->bottomLevel;
  return toInt64(static_cast<Real>(v->h) * dLevel / span, 0);
}
