// The automation curves of a track: the decoding of a curve's target
// (CurveId), their visibility switches, the lookup that creates a missing
// curve, and SetTrackCurveRange, which makes a curve hold one value over a
// stretch and leaves it unchanged outside.
//
// A CurveId is 0 (volume), 1 (pan), another small positive value (built-in
// parameters), 0x10000000 + (slot code << 16) + parameter for a plug-in
// parameter (slot codes 128..159: instruments 1..32; other codes c: effect
// slot -c), 0x20000000 + (channel << 8) + controller for a MIDI controller,
// or -1 (none).
//
// User thread only.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kCurveActive = 1;
constexpr uint32_t kCurveVisible = 2;

// The plug-in slot of a plug-in curve (instrument number 1..32, or -effect
// slot), else 0; its parameter, else 0.
int CurveIdPluginSlot(const RubberCurve* curve);
int CurveIdParameter(const RubberCurve* curve);
// Controller (-1 when not a MIDI curve) and channel (0 when not).
int CurveIdMidiController(const RubberCurve* curve);
int CurveIdMidiChannel(const RubberCurve* curve);
// 0 when set, -1 for a null curve. Slot 0 sets the id to -1; a negative
// controller or channel leaves the id as it was.
int SetCurvePluginTarget(RubberCurve* curve, int slot, int parameter);
int SetCurveMidiTarget(RubberCurve* curve, int controller, int channel);

// The track's curve with that id; with create, a missing one is made
// (inactive, hidden, no points). Null when missing or out of memory.
RubberCurve* GetTrackRubberCurve(SampleInfo* track, int curveId, int create);
// Frees every curve of a track with its points.
void FreeTrackCurves(SampleInfo* track);
// The curve's value at a position: linear between points, the first or last
// point's value outside them; an empty or missing curve reads 0.
float GetCurveValueAt(const RubberCurve* curve, int64_t position);

// While set, no track curve counts as active (a global display mode).
void SetTrackCurvesHidden(bool hidden);
int IsTrackCurveActive(SampleInfo* track, int curveId, int mode);
int IsTrackCurveVisible(SampleInfo* track, int curveId);
// Mode 0 hides, 1 shows, 2 shows, activates and makes it the current curve;
// modes above 0 create a missing curve. Returns the curve (null if none).
RubberCurve* ShowTrackCurve(SampleInfo* track, int curveId, int mode);
RubberCurve* HideTrackCurve(SampleInfo* track, int curveId);

// Makes the track's curve hold value from start to end, with steps of one
// sample back to the old values at both ends where they differ (none at 0
// or at the project end). 0 when done, -1 for bad arguments or no memory
// (the curve is then unchanged).
int SetTrackCurveRange(ProjektInfo* project, SampleInfo* track, int64_t start, int64_t end,
                       int curveId, int value);
