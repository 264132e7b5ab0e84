// Pitch curve time mapping: an object's pitch curve changes its playback
// speed like a varispeed (v semitones play the source 2^(v/12) times as
// fast). These functions give the average source speed over a source range,
// the source position that belongs to an output position (with a cursor
// that caches the current segment from block to block), and the mean value
// of a curve over a range.
//
// Between two points a curve value moves linearly, so output time grows at
// 2^(-v/12) per source sample along a segment; durations and their inverse
// are closed forms. Curve values are in the curve's internal scale and are
// decoded with DecodeCurveValue; values between points come from the curve
// lookup of EffectCurveServices. Without a lookup installed a curve counts
// as missing.
//
// Pure computations on the caller's thread; the lookup takes its own lock.
#pragma once

#include <cstdint>

struct RubberCurve;
struct RubberListEntry;

inline constexpr uint32_t kCursorAfterLastPoint = 0x2;
inline constexpr uint32_t kCursorSegmentValid = 0x4;

// The lookup cursor with its segment cache.
struct CurveCursor {
  const RubberListEntry* current = nullptr;  // end point of the cached segment
  uint32_t flags = 0;
  uint32_t mask = 0;  // the curve's flag word when the segment was cached
  const RubberCurve* curve = nullptr;
  int64_t segmentStart = 0;
  int64_t segmentEnd = 0;
  double startValue = 0.0;  // semitones
  double endValue = 0.0;
  double startTime = 0.0;  // output time at the segment start and end
  double endTime = 0.0;
  double accumulated = 0.0;  // output time up to the segment
};

// Output duration of `length` source samples going from vs to ve semitones.
double PitchSegmentDuration(double length, double vs, double ve);

double GetPitchCurveRate(const RubberCurve* curve, int64_t start, int64_t end, float min, float max,
                         float defaultValue);
double GetPitchCurveSourcePosition(const RubberCurve* curve, int64_t outputPosition, float min,
                                   float max, float defaultValue, double anchor, float factor,
                                   CurveCursor* cursor);
bool FindSourcePositionInSegment(double* out, const RubberCurve* curve, int64_t outputPosition,
                                 float min, float max, float defaultValue, CurveCursor* cursor);
double GetCurveMeanValue(const RubberCurve* curve, int start, int end, float min, float max,
                         float defaultValue);
