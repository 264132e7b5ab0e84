// Offline time stretching of a range of a wave project in its least form:
// the shared stretch values that the time-stretch dialog sets and the
// destructive effects read, and TimeStretchRange, which here resamples the
// range linearly by the factor (the stretch engines replace it with their
// grain and phase-vocoder work). Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// SharedStretchValues: the stretch or pitch factor the dialog set, the
// stretch mode (2: the dialog's factor applies) and the factor held by the
// shared time-stretch engine.
struct SharedStretchValues {
  double factor = 1.0;
  int mode = 0;
  double engineFactor = 1.0;
};
SharedStretchValues& sharedStretchValues();
// The factor the time-stretch and resample codes (15, 17) stretch by: the
// dialog's factor in mode 2, else the engine's.
double CurrentStretchFactor();

// Writes [start, end) of the source, factor times as long, into the
// destination's channels from destinationPosition (the destination's
// channels must hold it). The source range is read first, so the
// destination may overlap it. Frames written, 0 for bad arguments or a
// cancel (the keep-going flag).
int64_t TimeStretchRange(ProjektInfo* destination, ProjektInfo* source, int64_t start, int64_t end,
                         int64_t destinationPosition, double factor);
// ReleaseTimeStretchBuffers: the least form keeps no buffers.
void ReleaseTimeStretchBuffers();
