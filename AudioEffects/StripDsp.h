// The signal routines behind the channel strip's modules and some effects:
// the four-band equalizer with its shelving, peak and biquad filters, the
// Dynamics and Distortion processors, the echo with its reverb, and small
// block helpers (gains, cross-mix, channel clearing, peak meters).
//
// Every routine has a floating-point member (full scale 1.0) and a 16-bit
// member (full scale 32767); blocks are interleaved when channels is 2.
// For one channel, stride 2 means every second sample (one channel of an
// interleaved pair) for the shelves and biquads, while the peak section
// steps by exactly stride samples.
//
// Called on the playback or ASIO thread. Never blocks (the echo tries its
// record's spin lock once, the reverb the echo lock once), never allocates.
// The clip counters are plain process-wide words that the strip resets and
// the render engine reads.
#pragma once

#include <cstdint>

#include "AudioEffects/ChannelRecords.h"

// The three clip counters: the running call, the left and the right channel.
struct StripClipCounters {
  int running;
  int left;
  int right;
};
StripClipCounters& StripClips();

// The SIMD section pair of the float and 16-bit runners (on by default).
bool& StripPairedEqEnabled();

// The flags word of a section.
inline SectionFlagsRef SectionFlags(FilterSection& s) { return SectionFlagsRef(&s.words[14]); }

// True for the bit pattern 0xFFC00000 (the invalid marker) in a word, or in
// any of the state words 6 to 13 of a section.
bool IsInvalidFilterWord(const float* word);
bool FilterSectionsInvalid(const FilterSection* sections, int count);

// NaN and values of magnitude below 2^-47 become 0; true when every sample
// read (count samples, step apart) is 0 afterwards.
bool ScanSilenceFloat(float* samples, int count, int step);

// Equalizer runners: the bands, then the output gain (|dB| > 0.0001).
void RunEqualizerFloat(FilterSection* sections, const EqBandParams* bands, int count,
                       float* samples, int frames, int channels, float outputGainDb, int stride);
void RunEqualizerInt16(FilterSection* sections, const EqBandParams* bands, int count,
                       int16_t* samples, int frames, int channels, float outputGainDb, int stride);

void LowShelfFloat(FilterSection* s, float* samples, int frames, int channels, int stride);
void LowShelfInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride);
void HighShelfFloat(FilterSection* s, float* samples, int frames, int channels, int stride);
void HighShelfInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride);
void PeakSectionFloat(FilterSection* s, float* samples, int frames, int channels, int stride);
void PeakSectionInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride);
void BiquadFloat(FilterSection* s, float* samples, int frames, int channels, int stride);
void BiquadInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride);

// The output-gain factor of the runners: trunc(10^(dB/20) x 65535.1), or 0
// for "no gain" (|dB| <= 0.0001 or not finite).
int32_t EqOutputGainFactor(float outputGainDb);

// Designs the equalizer's sections at `rate` when a change marked them for
// it (and clears the mark); allocation-free.
void RedesignEqIfAsked(ObjectFxState* fx, int rate);
// Equalizer wrappers: metering (when switched on) plus runner.
// With the equalizer editor's metering switch on and bit 0 of the first
// section's flags set, the input block goes to meter handle 0 and the
// output to handle 1 (AudioEffects/StripMeters.h).
void RunObjectEqualizerInt16(ObjectFxState* fx, int16_t* samples, int frames, int channels,
                             int stride);
void RunObjectEqualizerFloat(ObjectFxState* fx, float* samples, int frames, int channels,
                             int stride);
void RunMasterEqualizerInt16(ChannelSettings* cs, int16_t* samples, int frames, int channels,
                             int stride);
void RunMasterEqualizerFloat(ChannelSettings* cs, float* samples, int frames, int channels,
                             int stride);

// The track equalizer with a snapshot of the previous settings: when the
// bands, sections or output gain changed since the last block, the old and
// new outputs are crossfaded over min(frames, 1000) frames. The sections
// are redesigned (DesignEqSections) when flag 0x20 of the first section
// asks or a change was seen. snapshot->outputGainDb == kNoSnapshotGain marks
// an invalid snapshot. 0 when the scratch buffer was missing (the block is
// then run without a crossfade).
int RunTrackEqualizerWithSnapshot(ObjectFxState* eq, ObjectFxState* snapshot, int rate,
                                  float* samples, int frames, int channels);

// Dynamics: gain computer and gain ramp on frames (x 2 for stereo) samples.
void DynamicsStereoFloat(DynamicsSettings* rec, float* samples, int frames);
void DynamicsMonoFloat(DynamicsSettings* rec, float* samples, int frames);
void DynamicsStereoInt16(DynamicsSettings* rec, int16_t* samples, int frames);
void DynamicsMonoInt16(DynamicsSettings* rec, int16_t* samples, int frames);

// Distortion through the record's shared 32768-entry curve (word 27).
bool DistortionActive(const DynamicsSettings* rec);
void DistortionFloat(DynamicsSettings* rec, float* samples, int frames, int channels);
void DistortionInt16(DynamicsSettings* rec, int16_t* samples, int frames, int channels);

// Delay modes 0 to 4 (4: the reverb).
void EchoFloat(EchoSettings* echo, float* samples, int frames, int channels, EchoState* state,
               int mono);
void EchoInt16(EchoSettings* echo, int16_t* samples, int frames, int channels, EchoState* state,
               int mono);
void ReverbFloat(EchoState* state, int wet, float* samples, int count, int channels, int mono,
                 int dry);
void ReverbInt16(EchoState* state, int wet, int16_t* samples, int count, int channels, int mono,
                 int dry);

// Block helpers.
void ScaleFloat(float* samples, int count, float factor, int stride);
void ScaleInt16(int16_t* samples, int count, int32_t gain, int stride);
void CrossMixFloat(float* samples, int frames, float percent, int stride);
void CrossMixInt16(int16_t* samples, int frames, int amount, int stride);
void ZeroChannelInt16(void* buffer, int channel, int count, int strideBytes);
void ZeroChannelFloat(void* buffer, int channel, int count, int strideBytes);
void ZeroChannel(void* buffer, int channel, int count, int strideBytes, bool int16Engine);
void StereoPeakInt16(const int16_t* samples, int frames, int* peakL, int* peakR, int extraBytes);
void StereoPeakFloat(const float* samples, int frames, int* peakL, int* peakR);
void StereoPeak(const void* samples, int frames, int* peakL, int* peakR, bool int16Engine);
