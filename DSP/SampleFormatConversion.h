// Changing the sample resolution of a wave project and copying samples
// between channels of different storage widths (signed 8-bit, signed 16-bit
// or 32-bit float, full scale 1.0). Nominal bit counts below the container
// are stored right-aligned (12 bits in 2 bytes hold -2048..2047).
//
// With the same container (16 to 12 bits) the channels are shifted in
// place after an undo copy; with another container a new wave project of
// the new width is made next to the old one, which stays as it was. Pages
// are converted in the largest chunks both cursors allow, one loop per
// container pair. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kTextConverting = 21305;

// One conversion, built by the caller.
struct SampleFormatRequest {
  int32_t newBits = 16;  // 1..16, or 32 for float
  int32_t oldBits = 16;
  int32_t newBytes = 2;
  int32_t oldBytes = 2;
  char* fileName = nullptr;  // case 2: the new project's file (may be null)
  char* folder = nullptr;
};

// The element kernels (s: the shift, the difference of the bit counts).
void ShiftRight8(int8_t* data, int64_t count, int s);
void ShiftLeft8(int8_t* data, int64_t count, int s);
void ShiftRight16(int16_t* data, int64_t count, int s);
void ShiftLeft16(int16_t* data, int64_t count, int s);
void CopyShiftRight8(const int8_t* src, int8_t* dst, int64_t count, int s);
void CopyShiftLeft8(const int8_t* src, int8_t* dst, int64_t count, int s);
void CopyShiftRight16(const int16_t* src, int16_t* dst, int64_t count, int s);
void CopyShiftLeft16(const int16_t* src, int16_t* dst, int64_t count, int s);
void Convert8To16(const int8_t* src, int16_t* dst, int64_t count, int s);
void Convert16To8(const int16_t* src, int8_t* dst, int64_t count, int s);
void Convert8ToFloat(const int8_t* src, float* dst, int64_t count, int s = 0);
void Convert16ToFloat(const int16_t* src, float* dst, int64_t count, int s = 0);
void ConvertFloatTo8(const float* src, int8_t* dst, int64_t count, int s = 0);
void ConvertFloatTo16(const float* src, int16_t* dst, int64_t count, int s = 0);

// length samples from the source position into the destination position
// (source and destination may be one channel when the containers agree);
// channelIndex of channelCount feeds the progress only.
void ConvertChannelRange(SampleInfo* source, SampleInfo* destination, int64_t sourcePosition,
                         int64_t destinationPosition, int64_t length,
                         const SampleFormatRequest* request, int channelIndex, int channelCount);
// Every source sample written twice (mono to interleaved stereo), with
// progress every 4096 frames. 1 when every frame was written; 0 when a
// cursor could not be made or the user cancelled (the keep-going flag is
// then 0).
int DuplicateMonoToInterleaved(SampleInfo* source, SampleInfo* destination, int64_t sourcePosition,
                               int64_t destinationPosition, int64_t count);

// The converted project: the same one with the same container, the new one
// otherwise; null when nothing was made or the user aborted (an aborted
// in-place conversion is copied back from the undo copy, so the project
// keeps one resolution).
ProjektInfo* ConvertProjectSampleFormat(ProjektInfo* project, SampleFormatRequest* request,
                                        int showWindow);
// mode 0: 16 bits, 1: float. Null when the project already has them.
ProjektInfo* ConvertProjectBits(ProjektInfo* project, int mode, char* fileName, char* folder,
                                int showWindow);
// The file of the converted project into name and folder (260 bytes each):
// the request's when it has both, else the requester's answer ("_flt" for 16
// bits into float, "_%ldb" otherwise). 0 when the user cancelled.
int ChooseConvertedProjectFile(ProjektInfo* project, const SampleFormatRequest* request, char* name,
                               char* folder);
// The range's, the view records' and the stored ranges' amplitude values
// for a change from oldBits to newBits (32 counts as 24).
void RescaleViewForBitChange(ProjektInfo* project, int oldBits, int newBits);
