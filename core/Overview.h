// The waveform overview builder: one entry per 128 audio positions (the
// peak, or the maximum and the minimum when the audio sample's si_State has
// 0x4000000), in the audio sample's own width, written into the linked
// overview sample (si_Overview) as the audio is written.
//
// A cursor opened with access flag 4 summarises each block as it leaves it
// (BuildSubSampleForPage); recording and bouncing summarise written ranges
// (BuildOverviewForRange). Runs on the thread of the writing cursor. An
// overview that cannot be written stays as it was; the audio is unaffected.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct VPointer;

constexpr uint32_t kSiStateMinMaxOverview = 0x4000000;

int BuildSubSampleForPage(VPointer* cursor, int keep);
void BuildOverviewForRange(SampleInfo* sample, int64_t position, int count, const void* values);

void BuildOverview8(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                    const int8_t* values, int keep);
void BuildOverview16(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                     const int16_t* values, int keep);
void BuildOverviewFloat(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                        const float* values, int keep);
void BuildOverview8Stereo(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                          const int8_t* values, int keep);
void BuildOverview16Stereo(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                           const int16_t* values, int keep);
void BuildOverviewFloatStereo(SampleInfo* sample, VPointer* cursor, int64_t position, int count,
                              const float* values, int keep);

// The block rules every overview builder shares (the page summaries here
// and the builders of the audio file formats): a block's extremes start at
// 0, so a block of positive values has the minimum 0; its peak is the larger
// of the maximum and the negated minimum, which for integer formats is
// limited to the format's largest value first (-32768 gives 32767).
template <typename Acc>
struct OverviewBlock {
  Acc max = 0, min = 0;
  void add(Acc v) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
  // A block summarised before (a pair of an overview of pairs).
  void addPair(Acc mx, Acc mn) {
    if (mx > max) max = mx;
    if (mn < min) min = mn;
  }
  // largest <= 0: no limit (floats).
  Acc peak(Acc largest) const {
    Acc neg = -min;
    if (largest > 0 && neg > largest) neg = largest;
    return max > neg ? max : neg;
  }
};

// Peak of a run, with its maximum and minimum (count 0: all 0).
int PeakOfBytes(const int8_t* values, int count, int* maximum, int* minimum);
int PeakOfShorts(const int16_t* values, int count, int* maximum, int* minimum);
float PeakOfFloats(const float* values, int count, float* maximum, float* minimum);
