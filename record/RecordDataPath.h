// The record data path: for each buffer that ProcessRecordBuffer lets
// through, the rate adaptation, the conversion to the take's sample form
// (16-bit, or 32-bit float), the split into two mono takes, the write into
// the take (through the record cache, directly, or into memory), the growth
// of the take samples, the block peaks for the meters and the silence stop.
//
// Main thread (inside ProcessRecordBuffer). Everything works in the unit's
// buffers allocated at open: nothing is allocated per buffer here (the
// record cache's nodes are its own).
#pragma once

#include <cstdint>

struct InputDeviceEntry;
struct RecordBufferRecord;
struct SampleInfo;
struct ProjektInfo;

constexpr int kPeakBlockFrames = 128;
// The overview sample's minimum/maximum kind.
constexpr uint32_t kOverviewMinMax = 0x4000000;

// 1 on success, 0 to stop the recording.
int ProcessOneTargetBuffer(InputDeviceEntry* unit, RecordBufferRecord* record);
int ProcessTwoTargetBuffer(InputDeviceEntry* unit, RecordBufferRecord* record, int write0,
                           int write1);

// Whether RecordRateRatio asks for adaptation (outside 0.99999..1.00001 and
// above 0.49999).
bool RecordRateNeedsAdaptation(double ratio);
// The highest ratio the adaptation follows (two input frames per output).
inline constexpr double kMaxRecordRateRatio = 2.0;
// The adapted data (in ru_RateBuf[0]) and its byte count; the unconsumed
// input frames (at most three) stay in ru_Carry for the next buffer.
uint8_t* AdaptRate16Mono(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);
uint8_t* AdaptRate16Stereo(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);
uint8_t* AdaptRate24Mono(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);
uint8_t* AdaptRate24Stereo(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);
uint8_t* AdaptRate32Mono(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);
uint8_t* AdaptRate32Stereo(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes);

void SplitStereo16(const uint8_t* in, uint8_t* outLeft, uint8_t* outRight, int bytes);

// Block peaks (128 frames a block) of a buffer into out: one peak per block
// and channel, or maximum then minimum with the overview's min/max kind. The
// averages are the sum of block peaks / (blocks + 1) on the 16-bit scale,
// float peaks scaled by 32512. Return the highest peak (per channel).
int MakePeaksMono16(SampleInfo* sample, const int16_t* data, int16_t* out, int samples,
                    int* average);
void MakePeaksStereo16(SampleInfo* sample, const int16_t* data, int16_t* out, int samples,
                       int* peakLeft, int* peakRight, int* average);
int MakePeaksMonoFloat(SampleInfo* sample, const float* data, float* out, int samples,
                       int* average);
void MakePeaksStereoFloat(SampleInfo* sample, const float* data, float* out, int samples,
                          int* peakLeft, int* peakRight, int* average);
// The silence counter of a unit after a buffer of `frames`.
void UpdateSilenceCounter(InputDeviceEntry* unit, int average, int highest, int frames);

// A take held in memory: 2-byte and 4-byte samples; others store nothing.
int WriteRecordToMemory(SampleInfo* sample, const void* data, int bytes, int64_t position);

int IsTargetSizeUpdateDue(InputDeviceEntry* unit);
int IsRecordObjectUpdateDue(ProjektInfo* project);
// "Record Abort - Write Error in File: ..." with both lengths and the free
// space of the take's drive.
void LogRecordWriteError(SampleInfo* sample, int writeLength, int written);
int UsesRecordCache();
// The multitrack record mode (unset: off).
void SetMultitrackRecordModeQuery(int (*query)());
int IsMultitrackRecordMode();
