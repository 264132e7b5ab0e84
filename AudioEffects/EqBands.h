// The four-band equalizer services that the four-band effect (type 102)
// calls: the band design, the band runners over the channel strip's
// equalizer routines (AudioEffects/StripDsp.h), the clearing of band state
// and the response curve for the rack's display.
//
// A band set is the strip's 15-word FilterSection (coefficients, the state
// of two channels, flags). Function codes are the strip's: 1 low shelf, 2
// high shelf, 4 low-pass, 5 high-pass, any other a peak.
//
// The runners are called on the audio threads: never block, never
// allocate. The design never allocates; the response computation does (UI
// thread).
#pragma once

#include <cstdint>

#include "AudioEffects/ChannelRecords.h"

// A band as the four-band effect keeps it.
struct ParamEqBand {
  float gainDb;
  float frequency;  // Hz
  float quality;
  int32_t function;
};

// Designs count band sets at `rate` from the band records. The bandwidth is
// (gain > 0 ? frequency : 2 x frequency) / quality, given to the strip's
// design as a width in octaves; low- and high-pass bands take the quality as
// their Q. The state and flag words of the sets are kept.
void DesignEqBands(const ParamEqBand* bands, FilterSection* sets, int count, int rate);

// Runs `samples` samples (frames x channels, interleaved when channels is 2)
// through the bands (functions 4 and 5 always, others only with a gain
// other than 0 dB), then the volume. stride as for the strip's runners.
void ProcessEqBandsFloat(FilterSection* sets, const ParamEqBand* bands, int count, float* samples,
                         int frames, int channels, float volumeDb, int stride);
void ProcessEqBands16(FilterSection* sets, const ParamEqBand* bands, int count, int16_t* samples,
                      int frames, int channels, float volumeDb, int stride);

// Clears the filter history of count sets: flags 1 and 2 the left and right
// halves; without them only values that have become tiny.
void ResetEqBandState(FilterSection* sets, int count, int flags);

// One band for the response computation.
struct EqBandDescriptor {
  float frequency;
  float bandwidth;
  float gainDb;
  int32_t function;
  const FilterSection* set;  // the designed set of the band
};

// The response curve for the display: the combined gain of the bands and
// the volume at kPoints frequencies spaced logarithmically from 20 Hz to
// 20 kHz (capped below half the rate).
struct EqResponseRecord {
  static constexpr int kPoints = 256;
  float frequency[kPoints];
  float gainDb[kPoints];
};

// Fills the record by running an impulse through copies of the sets (the
// same routines as the processing); false for a missing record or rate.
bool ComputeEqResponse(const EqBandDescriptor* bands, int count, int rate, float volumeDb,
                       EqResponseRecord* out);
