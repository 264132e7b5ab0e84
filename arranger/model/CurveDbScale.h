// The dB display scale of automation curves: a curve whose flag 0x80 is set
// is drawn, and interpolated between its points, on a scale where a 0..1
// position stands for a level in dB. Below -100 dB the position is 0; from
// -100 to -30 dB the position rises by 1/140 per dB to 0.5; above -30 dB by
// 1/72 per dB (so 0 dB sits at 0.9167 and +6 dB at 1).
//
// Curve values are the volume curves' -32768..32767, the gain
// (v + 32768) / 65536. Plain arithmetic: any thread, never allocates.
#pragma once

constexpr unsigned kCurveFlagDbScale = 0x80;

double CurveDbToPosition(double dB);
// The inverse; a position at or below 0 gives -100 dB.
double CurvePositionToDb(double position);
// A curve value and its display position (0 for silence).
double CurveValueToDbPosition(double value);
double CurveDbPositionToValue(double position);
