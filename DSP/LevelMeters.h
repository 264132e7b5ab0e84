// The level measurement of the effect dialogs' small meters: the peak of a
// block of 16-bit or float samples, or of several channels, in dB with the
// meters' clipping rules; the output level of a spectral effect measured
// from its processed spectrum; and two counters that decide how often a
// meter or display is refreshed.
//
// The drawing itself is the window layer's: a measured level goes to the
// meter entries of DSP/DspServices.h (DrawLevelMeter, DrawCentreMeter), which
// the dialogs install; without them the level is measured and stored only.
//
// Called by the effect dialogs (main thread) and by the effect chains on the
// audio threads; the measuring routines never block. The spectral levels
// allocate a work buffer (memory type 26) unless the caller gives one.
#pragma once

#include "core/ShellHooks.h"

// One meter of a dialog.
struct LevelMeterRecord {
  int x = 0;           // right edge in window coordinates; 0: not shown
  int y = 0;           // bottom edge
  float level = -100;  // peak hold in dB, or the centre meter's value
  int width = 0;       // pixels, 10 when 0
  int height = 0;      // pixels, 100 when 0
};

struct RefreshCounter {
  int limit = 0;
  int accumulated = 0;
  float factor = 8.0f;  // RefreshByLoad's factor from the playback load
};

// Level flags.
constexpr unsigned kLevelClipAt0dB = 0x01;        // else clip at +2 dB
constexpr unsigned kLevelStoreOnly = 0x10;        // measure and store, no drawing
constexpr unsigned kLevelFirstRemembered = 0x20;  // which remembered level
constexpr unsigned kLevelDrawRemembered = 0x80;   // centre meter: the remembered value

// The level of the last measurement without an output place: the first
// (flag 0x20) or the second.
float RememberedLevel(int first);

// 20 log10(min(peak, 32767) x 3.0518509e-5): 0 dB at full scale, minus
// infinity for silence. Written to out (or a remembered level), then drawn
// (clip threshold 0), or stored in the record with flag 0x10 or no window.
float PeakLevelDb16(WindowHandle window, LevelMeterRecord* record, const short* samples, int count,
                    unsigned flags, float* out);
// Float samples with full scale 1.0: limited to 0 dB with flag 1 (clip
// threshold 0), else to +2 dB (threshold 0.01 dB).
float ComputeLevelDb(WindowHandle window, LevelMeterRecord* record, const float* samples, int count,
                     unsigned flags, float* out);
// A ready peak on the 16-bit scale, as ComputeLevelDb; nothing when the
// record is inactive and flag 0x10 is clear.
void ShowLevelDb(WindowHandle window, LevelMeterRecord* record, float linearPeak, unsigned flags);
// With channel buffers, each of the first 12 channels: 20 log10(peak x gain
// x 3.0518509e-5), limited to -140 dB and to 0 (flag 1) or +2 dB, written to
// perChannelOut[1 + i]; the loudest also to perChannelOut[13] and returned.
// Without them the single block; with neither, -100 dB.
float MultiChannelLevelDb(const float* samples, int count, unsigned flags, float gain, int channels,
                          const float* const* channelSamples, float* perChannelOut);
void MultiChannelMeter(WindowHandle window, LevelMeterRecord* record, const float* samples,
                       int count, unsigned flags, float gain, int channels,
                       const float* const* channelSamples);
// Stores the level in the record, or -100 when the record is inactive.
void MultiChannelLevelToRecord(LevelMeterRecord* record, const float* samples, int count,
                               unsigned flags, float gain, int channels,
                               const float* const* channelSamples);

// The vertical meter: raises the record's peak hold to the level, then hands
// both to the drawing entry (clip threshold 0.01 dB for clipMode 1).
void DrawLevelMeter(WindowHandle window, LevelMeterRecord* record, float dB, unsigned flags,
                    int clipMode);
// The centre meter: flag 0x10 only remembers 2 x value (also in the record);
// flag 0x80 draws half the remembered value instead of value.
void DrawCentreMeter(WindowHandle window, LevelMeterRecord* record, float value, unsigned flags);

// The output level of a spectral effect from its processed spectrum of bins
// complex values (2 x bins must be a power of two): each bin weighted by
// floor + depth x max(0, 1 - threshold / sqrt(noise power)), transformed
// back, and |most negative sample| x 517.7551 shown (ShowLevelDb); the peak
// state is reset to 0. SpectrumOutputLevel does the same without a gain
// with the largest |sample|, in the caller's work buffer (4 x bins floats)
// when given.
void ProcessedSpectrumLevel(WindowHandle window, LevelMeterRecord* record, const float* spectrum,
                            int bins, float* peakState, const float* noisePower, float threshold,
                            float floor, float depth, unsigned flags);
void SpectrumOutputLevel(WindowHandle window, LevelMeterRecord* record, const float* spectrum,
                         int bins, float* peakState, unsigned flags, float* work);

// Both add 1024 once per cycle (when *counted is clear, which they set).
// RefreshByCount fires (*fired = 1, accumulated 0) when the count exceeds
// the limit; RefreshByLoad when it exceeds limit x factor, the factor
// following PlaybackLoad (8 below 85 %, 16 up to 95 %, 30000 above, 8 / x at
// exactly 95). Both return 1 only when a fired flag is given and set.
int RefreshByLoad(RefreshCounter* counter, int* fired, int* counted, float x);
int RefreshByCount(RefreshCounter* counter, int* fired, int* counted);
