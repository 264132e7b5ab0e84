// The dynamics set-up: derives the run-time words of a Dynamics record
// (AudioEffects/ChannelRecords.h) from its user words for a sample rate,
// and the table of shared distortion curves that word 27 names by handle.
//
// InitDynamicsState runs on the main thread while the record is not being
// processed, or on an audio thread for a record of its own: it never
// allocates. The curve table is guarded by its own lock; audio threads
// only read a curve they hold a reference to.
#pragma once

#include <cstdint>

struct DynamicsSettings;
struct DistortionTableBlock;

// Words 8, 9, 11 to 16, 21, 24 and 25 from words 0 to 4, 7 and 13 for the
// rate (a rate below 1 counts as 44100), then the run-time words are reset.
// The gain is updated every 32 samples; attack and release become ramp
// lengths in samples (whole update intervals, at least one); thresholds become linear; above the threshold the gain
// curve is level x slope + offset with slope 1 / ratio through the knee
// point (word 13, the threshold when 0).
void InitDynamicsState(DynamicsSettings* rec, int unused, int rate, int unused2);

// A curve block made by BuildDistortionTable (DSP/DistortionTable.h) gets a
// handle (above 0) for word 27; the table takes one reference. 0 when the
// table is full or the block is null.
int32_t RegisterDistortionCurve(DistortionTableBlock* block);
// The block of a handle, or null for 0 or an unknown handle. Any thread.
DistortionTableBlock* DistortionCurveFromHandle(int32_t handle);
void RetainDistortionCurve(int32_t handle);
// Drops one reference; the block is freed with its last.
void ReleaseDistortionCurve(int32_t handle);
