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

// Peak of a run, with its maximum and minimum (count 0: all 0).
int PeakOfBytes(const int8_t* values, int count, int* maximum, int* minimum);
int PeakOfShorts(const int16_t* values, int count, int* maximum, int* minimum);
float PeakOfFloats(const float* values, int count, float* maximum, float* minimum);
