// Normalizing: the peak search of channels, project ranges and objects (fast
// through the overview of a channel for long ranges), the scaling of sample
// data to a percentage of full scale (in place or into another project), the
// normalization of VIP objects by their volume, and the loudness adjustment
// ("RMS Normalization") that matches the average level of objects.
//
// Peaks come in two forms: raw (the channel's own scale, floats of 32-bit
// channels times 8388608) and normalized (8-bit peaks / 128, 16-bit peaks /
// 32768). Object volumes are 32-bit integers, 65535 unity, every write
// capped at kMaxObjectVolume. Main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ProjectRecords.h"

class ProgressReporter;

// Document command of the loudness adjustment.
constexpr int kCmdRmsNormalize = 39691;

// si_State: the channel is left out of peak and loudness measurements.
constexpr uint32_t kSiStateSkipMeasure = 0x200;
// pi_Flags2: the project is not measured (peak 0; channels read in full).
constexpr uint32_t kPiFlags2NoMeasure = 0x40;
// The processing flag bit: normalize objects separately.
constexpr uint32_t kProcNormalizeSeparately = 0x8;
// The program's processing flags (kProcNormalizeSeparately is set from the
// normalize dialog's grouping after OK).
extern uint32_t ProgramProcessingFlags;

constexpr int32_t kMaxObjectVolume = 2147418112;
// Ranges of at least this many frames are searched through the overview.
constexpr int64_t kOverviewSearchFrames = 32001;

// Texts.
constexpr uint32_t kTextSilentRange = 265;
constexpr uint32_t kTextNormalizing = 21326;
constexpr uint32_t kTextObjectNormalize = 506;
constexpr uint32_t kTextAnalysing = 312;

// The level the last measurement found (for a VIP, the object peak x 65535).
extern long double MeasuredPeakLevel;
// Sample elements and overview entries read by the peak search (for the
// benchmark and the tests).
std::atomic<int64_t>& PeakSearchReads();

// channelSelection on an interleaved stereo channel: 1 reads the second
// element of every frame, 2 the first; 0 both.
long double MeasureChannelPeak(ProjektInfo* project, SampleInfo* channel, int64_t start,
                               int64_t end, int channelSelection, int normalized);
long double PeakOfProjectRange(ProjektInfo* project, int64_t start, int64_t end,
                               int channelSelection);
long double PeakOfObject(ProjektInfo* vip, PlayListEntry* object, int withVolume,
                         int channelSelection);
long double PeakOfSelectedObjects(ProjektInfo* vip, int withVolume, int channelSelection);

// Scales every channel over the project's range in place so that the raw
// peak `peak` reaches "NormFaktor" percent, after an undo copy of the range
// (the files reopened for writing when they were opened read-only). 1 when
// done; 0 without a range, for a silent range (text 265) or when the copy or
// the reopen fails, nothing changed; 0 after a cancel, which keeps the
// part already scaled.
int NormalizeRange(ProjektInfo* wave, float peak, int channelSelection);
// The same from [start, end) of the source into the destination from
// destinationPosition. 1 when done, 0 for an empty range.
int NormalizeRangeCopy(ProjektInfo* source, ProjektInfo* destination, int64_t start, int64_t end,
                       int64_t destinationPosition, float peak, int channelSelection);
// Object volumes so that the object peaks (with volume) reach target
// (0..1). 0.
int NormalizeObjectVolumes(ProjektInfo* vip, PlayListEntry* object, int channelSelection,
                           float target, int separately, int allObjects);
// Command 39691.
void RmsNormalizeObjects(ProjektInfo* vip);
// RMS of count frames from start (16-bit scale, 1.0 full scale), each frame
// (the mean of a stereo frame) times gain. progress may be null.
double RmsOfRange(SampleInfo* channel, int64_t start, int64_t count, float gain,
                  ProgressReporter* progress);

// The window(s) the loudness adjustment measures of an object whose source
// range is [sourceStart, sourceEnd): the first one and, for sources longer
// than four windows, the second (second.count 0 when none).
struct RmsWindow {
  int64_t start = 0;
  int64_t count = 0;
};
void RmsMeasureWindows(int64_t sourceStart, int64_t sourceEnd, int rate, RmsWindow* first,
                       RmsWindow* second);
// volume x factor, rounded and capped at kMaxObjectVolume.
int32_t ScaledObjectVolume(int32_t volume, double factor);
