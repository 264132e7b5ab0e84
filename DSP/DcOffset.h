// DC offset removal: the mean of each channel of a range is measured and
// subtracted when its level lies above a threshold.
//
// The dialog (installed through rangeCommandHooks().removeDcDialog) shows
// the measured offsets while a worker thread measures the range. The worker
// has its own stop request and its counter and means are atomics: the dialog
// reads them while it runs, and RunRemoveDcDialog stops the worker and joins
// it before it returns, so no measurement outlives the dialog (and none
// reads a project that is being closed).
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>

#include "core/ProjectRecords.h"

class ProgressReporter;

// Threshold in dB relative to 16-bit full scale (32767), and whether the
// channels of an interleaved stereo sample get their own corrections. Kept
// in memory until the program ends; batch processing copies them.
extern float DcThresholdDb;
extern uint8_t DcSeparateChannels;

// What the worker measures and the dialog shows.
struct DcMeasurement {
  ProjektInfo* project = nullptr;
  int64_t start = 0;  // frames
  int64_t end = 0;
  std::atomic<float> leftMean{0.0f};  // 16-bit scale
  std::atomic<float> rightMean{0.0f};
  std::atomic<int64_t> elementsRead{0};
  std::atomic<bool> finished{false};
  // Elements the worker reads in all (the progress bar's total).
  int64_t totalElements() const;
};

// The mean (16-bit scale) of elements start, start + stride, ... below end.
// With a measurement: stops on the stop request and counts each element in
// its counter; without one: stops when the keep-going flag turns 0. 0 when
// no element was read.
double MeasureChannelMean(SampleInfo* channel, int64_t startElement, int64_t endElement, int stride,
                          ProgressReporter* progress, DcMeasurement* measurement = nullptr,
                          std::stop_token stop = {});

// The worker: measures every channel of the measured project (left mean from
// channel 0 or the left elements, right mean from a later channel or the
// right elements).
void DcMeasureThread(std::stop_token stop, DcMeasurement* measurement);

// The dialog with its measurement: 1 on OK (the settings then hold the
// dialog's values), else 0. Without a project it only edits the settings.
int RunRemoveDcDialog(ProjektInfo* project, int64_t start, int64_t end);

// The dialog's text of a measured mean: "%.1f dB" of 20 log10(|mean| /
// 32767) when |mean| > 0.5, else "---".
std::string DcLevelText(double mean);

// Removes the offsets from [start, end) frames of every channel.
void RemoveDcOffset(ProjektInfo* project, int64_t start, int64_t end);
