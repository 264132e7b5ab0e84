// Display coordinate mapping of a channel or track.
//
// Every channel or track keeps, per display, a TrackView that says which part
// of the sample is visible where on the screen. Drawing, hit-testing and
// mouse editing convert between pixels and 64-bit sample positions, and
// between pixel rows and levels, through the routines below. Horizontally the
// mapping is linear in samples or, in the bar display mode, linear in quarter
// notes through the project's tempo map (core/MusicalTimeHook.h; without a
// hook the bar mode maps linearly and logs that once).
//
// All products are formed in long double before dividing, so 64-bit
// positions do not overflow. Rounding to the nearest pixel adds 0.5 and drops
// the fraction. Results beyond the range of the result type saturate.
//
// Empty views: a view with w <= 0 or s1 <= s0 (horizontal routines), or with
// h <= 0 or top level == bottom level (vertical routines), divides by
// nothing; the routines then answer with the start value: x0 for pixels, s0
// for positions, y0 for rows, 0 for counts and spans, the top level for
// levels. A null view answers 0.
//
// Pure functions of the view (plus the installed hook); callable from any
// thread that owns the view.
#pragma once

#include <cstdint>

struct ProjektInfo;

// TrackView::flags: map in quarter notes through the project's tempo map.
constexpr uint32_t kTrackViewBarMode = 2;

struct TrackView {
  int32_t x0 = 0;            // left pixel
  int32_t y0 = 0;            // top pixel
  int32_t w = 0;             // width in pixels
  int32_t h = 0;             // height in pixels
  float topLevel = 0.0f;     // level shown at y0
  float bottomLevel = 0.0f;  // level shown at y0 + h
  int64_t s0 = 0;            // first visible sample position
  int64_t s1 = 0;            // last visible sample position
  uint32_t flags = 0;
  ProjektInfo* project = nullptr;  // whose tempo map the bar mode uses
};

// s0 + (x - x0)(s1 - s0) / w, fraction dropped, clamped to [s0, s1]. In bar
// mode the interpolation runs between the quarter-note positions of s0 and s1
// and returns through the tempo map, truncated; when the end's quarter-note
// position is not above the start's, the start's is taken.
int64_t PixelToSamplePos(const TrackView* view, int x);

// x0 for pos <= s0, x0 + w for pos > s1, else x0 + (pos - s0) w / (s1 - s0)
// rounded; in bar mode the same on quarter-note positions (x0 when the end's
// quarter-note position is not above the start's).
int SamplePosToPixel(const TrackView* view, int64_t pos);

// As SamplePosToPixel without clamping to the view; INT64_MIN when the
// result does not fit 64 bits.
int64_t SamplePosToPixel64(const TrackView* view, int pos);

// Over a width reduced by inset: x0 for pos <= s0, x0 + w - inset for
// pos > s1, else x0 + (w - inset)(pos - s0) / (s1 - s0) rounded.
int SamplePosToPixelInner(const TrackView* view, int64_t pos, int inset);

// (s1 - s0) dx / w, truncated.
int64_t PixelsToSampleCount(const TrackView* view, int dx);

// w n / (s1 - s0): truncated, and unrounded as a floating-point value.
int SampleCountToPixels(const TrackView* view, int64_t n);
double SampleCountToPixelsF(const TrackView* view, int64_t n);

// top - (y - y0)(top - bottom) / h, clamped to the range between bottom and
// top.
float PixelYToLevel(const TrackView* view, int y);
float PixelYToLevel(const TrackView* view, float y);

// y0 + h for level < bottom or when bottom is not below top; y0 for
// level > top; else y0 + (top - level) h / (top - bottom), truncated.
int LevelToPixelY(const TrackView* view, int level);

// h dLevel / (top - bottom), truncated.
int64_t LevelSpanToPixels(const TrackView* view, int dLevel);
