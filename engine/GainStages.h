// The gain stages of the arrangement renderer that work on plain buffers:
// constant gains and linear gain ramps, the parabolic fade, the quadratic
// gain curve, mixing a mono or stereo object into its track buffer with pan
// or balance, channel swaps, mono-to-stereo widening, the pan law, the dual
// pan and the one-sided ramps of pan automation.
//
// Each operation works in the mix format (DSP/Dither.h, MixFormat): float
// buffers in the float mix, 16-bit samples (passed through the same pointer)
// in the 16-bit mix, where sums saturate and count in Mix16ClipCount. The
// 16-bit variants named ...16 always take 16-bit buffers; the ...Float ones
// always take floats. "values" count each channel's sample.
//
// Gains: 65535 is unity for volumes (g multiplies by g * 65537 / 2^32), Q14
// ramps are in 1/16384 and scaled by volume / 65536, ramp gains of the
// one-sided ramps are in 1/32768.
//
// Called on the playback, ASIO and bounce threads. Never blocks, never
// allocates.
#pragma once

// Multiplies values by gain (65535 = unity); exactly 65535.0 does nothing.
void ApplyGain(float* buffer, int first, int values, float gain);
// From startQ14 / 16384 to endQ14 / 16384, times volume / 65536; with two
// channels per frame (an odd last value gets the end gain), else per value.
void ApplyGainRamp(float* buffer, int first, int values, int startQ14, int endQ14, int volume,
                   int channels);
// x *= gain; gain += slope; slope += acceleration, per value (two steps per
// stereo frame, both samples of the frame taking the same gain).
void GainCurve(float* buffer, int values, float gain, float slope, float acceleration,
               int channels);
// The fade from fromLevel to toLevel (65535 units) over fadeLength values,
// offset values into the fade, for values values. curvature -100..100
// (clamped): 0 linear, 100 steep start, -100 steep end.
void ParabolicFade(int curvature, float* buffer, int fromLevel, int toLevel, int fadeLength,
                   int offset, int values, int channels);
void ParabolicFade16(int curvature, short* buffer, int fromLevel, int toLevel, int fadeLength,
                     int offset, int values);

// Mono object values into interleaved track frames; pan 0 both channels,
// 0x7FFF second only, -0x8000 first only, between: the other one scaled.
// headroomShift applies to the 16-bit mix; overwrite replaces instead of adds.
void MixObjectMono(const float* object, int objectFirst, float* track, int trackFirst, int values,
                   int pan, int headroomShift, int overwrite);
// Stereo into stereo; balance 0 is unity, above 0 lowers the first channel,
// below 0 the second. object may be the track buffer (in place).
void MixObjectStereo(const float* object, int objectFirst, float* track, int trackFirst,
                     int values, int balance, int headroomShift, int overwrite, int reserved);

void SwapChannels16(short* buffer, int frames);
void SwapChannelsFloat(float* buffer, int frames);
// The mono values at the start of the area widen in place into frames.
void MonoToStereo16(short* buffer, int frames);
// As MonoToStereo16 for the area starting offset frames into the buffer.
void MonoToStereoFloat(float* buffer, int offset, int frames);

// x = pan / 32768: first channel x (x >= 0 ? (1 - x) 0.6 : 0.6 - 0.4 x),
// second x (x >= 0 ? 0.6 + 0.4 x : (x + 1) 0.6).
void PanLaw16(short* buffer, int frames, float x);
void PanLawFloat(float* buffer, int frames, float x);
// The pan law for each input channel, summed; nothing for a = -1, b = 1.
void DualPan16(short* buffer, int frames, float a, float b);
void DualPanFloat(float* buffer, int frames, float a, float b);

// One channel times a ramp from startGain / 32768 to endGain / 32768, the
// other copied; overwrite 0 adds into the destination.
void RampFirstChannel(const float* source, float* destination, int frames, int startGain,
                      int endGain, int overwrite);
void RampSecondChannel(const float* source, float* destination, int frames, int startGain,
                       int endGain, int overwrite);
void RampStereo(const float* source, float* destination, int frames, int startLeft, int endLeft,
                int startRight, int endRight, int overwrite);
// Adds a mono source with the ramp into one channel and unscaled into the other.
void RampMonoToFirst(const float* source, float* destination, int frames, int startGain,
                     int endGain);
void RampMonoToSecond(const float* source, float* destination, int frames, int startGain,
                      int endGain);
