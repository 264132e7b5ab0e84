// The filter command: up to three simple recursive filters over the marked
// range of a wave project, a two-pole band-pass resonator with unit noise
// gain, a one-pole low-pass and a one-pole high-pass, chosen and tuned in
// the filter dialog and kept in the "Factors" settings.
//
// The low-pass and the high-pass have their pole at p = exp(-2 pi f / fs),
// so the set frequency is their corner: y = (1 - p) x + p y1 and
// y = p (y1 + x - x1). Every filter runs on the 16-bit scale: 8-bit samples
// times 256, floats times 32768 (floats are not clamped, integer results
// saturate). Each channel of a frame has its own state, reset for every
// channel. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

void FilterCommand(ProjektInfo* project);

void BandPassTrack(SampleInfo* channel, int64_t startElement, int64_t endElement, int part,
                   int parts, int sampleRate, double centre, double bandwidth);
void LowPassTrack(SampleInfo* channel, int64_t startElement, int64_t endElement, int part,
                  int parts, int sampleRate, double frequency);
void HighPassTrack(SampleInfo* channel, int64_t startElement, int64_t endElement, int part,
                   int parts, int sampleRate, double frequency);
