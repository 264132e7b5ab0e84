// Automation curve records and the curves of a track: the curve lists that
// tracks, objects, the curve clipboard and a project's shared fade shapes
// keep, the making, copying, comparing and disposing of curve records, the
// decoding of a curve's target (CurveId), the visibility switches of track
// curves, the lookup that creates a missing curve, and SetTrackCurveRange,
// which makes a curve hold one value over a stretch and leaves it unchanged
// outside.
//
// Every curve record is made by AllocRubberCurve and goes through
// DisposeRubberCurve (FreeRubberCurve for a record that was never in use),
// so that the user counts of shared points are kept the same way by every
// owner: track and object lists, undo copies, the clipboard and the shared
// fade shapes.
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
constexpr uint32_t kCurveFadeShapeRef = 0x400;  // rc_Name holds a shared fade shape's index
constexpr uint32_t kCurveSharedPoints = 0x800;  // the points belong to rc_SharedSource
constexpr uint32_t kCurveDefaultColour = 0xFFFFFFFF;

// Curve records are allocated with this memory type (MyGlobalAllocMemPtr).
constexpr int kMemRubberCurve = 7;

// A curve list: the list head and its counter (the clipboard of the curve
// commands is one of these, made by NewCurveList and freed with
// DeleteCurveList).
struct CurveList {
  ListHead cl_Curves;
  int32_t cl_Count;
};

// A zeroed curve record that is in no list: empty point list, the id,
// users 1, default colour. Null without memory.
RubberCurve* AllocRubberCurve(int curveId);

// The curve that holds the points `curve` reads and changes: its shared
// source while flag 0x800 is set, else the curve itself. Null stays null.
RubberCurve* RubberCurvePointOwner(RubberCurve* curve);
const RubberCurve* RubberCurvePointOwner(const RubberCurve* curve);

// The curve list operations. Every list argument comes with its counter;
// null lists, negative ids and empty lists give null, 0 or nothing. The
// lists are changed under list lock 0.
//
// A curve with this id (ids >= 0) is reset (shared points given up, flags
// 0, points released) and returned; otherwise a new one (flags 3 when visible, else 0; users 1;
// default colour; the playback words of a track curve) goes at the tail.
// Null when the pool is exhausted.
RubberCurve* CreateRubberCurve(ListHead* curves, int32_t* count, int curveId, int visible);
// The first curve with that id among the first count entries. A missing one
// is made with create 1 (hidden) or 2 (visible).
RubberCurve* FindRubberCurve(ListHead* curves, int32_t* count, int curveId, int create);
// Unlink the curve (every curve) and dispose of it (DisposeRubberCurve).
void DeleteRubberCurve(ListHead* curves, int32_t* count, int curveId);
void FreeRubberCurveList(ListHead* curves, int32_t* count);
CurveList* NewCurveList();
void DeleteCurveList(CurveList* list);  // frees its curves too; null is ignored
// Disposes of a curve taken out of its list: a curve whose points others
// still use (users >= 2) only loses a user; a curve that uses another's
// points (0x800) gives that source up, which goes with its last user;
// any other curve is freed with its points.
void DisposeRubberCurve(RubberCurve* curve);
// Empties the object's curve list, each curve through DisposeRubberCurve
// (points shared with other curves stay with their last user). The object
// release (ReleasePlayListEntryParts) and the curve copies use it.
void ReleaseObjectCurves(PlayListEntry* object);
// A curve that uses another's points (0x800) gives that source up (freed
// with its last user) and is left with its own, empty point list.
void UnshareRubberCurve(RubberCurve* curve);
// Frees the record (the points are the caller's); null is ignored.
void FreeRubberCurve(RubberCurve* curve);
// Appends copies of src's points (through a sharing curve, its source's)
// to the points dst reads and takes src's flags (not the sharing and cached
// playback bits), name and colour. The copied points have second position
// 0. 0 when a point could not be made or an argument is null or dst is src.
int CopyRubberCurve(RubberCurve* dst, const RubberCurve* src);
// 1 when either is null or they differ in points (position, value, flags),
// colour or name; shared points are compared through their source.
int RubberCurvesDiffer(const RubberCurve* a, const RubberCurve* b);
// A record copy of src at the tail of the list: every field but the list
// links (flags without the sharing and cached playback bits), users 1, and
// its own copies of the points src reads, second positions included. A
// curve that shares points thus becomes one that owns equal points. Null
// (the list unchanged) without memory.
RubberCurve* DuplicateRubberCurve(ListHead* curves, int32_t* count, const RubberCurve* src);
// Sets up a curve record that holds no points: empty point list, flags and
// cached values 0, id -1, range -32767..32767, playback words -131072 and
// -65536, 0, -131072, default colour.
void ResetCurveRecord(RubberCurve* curve);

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

// The track's curve with that id (FindRubberCurve on the track's list);
// with create, a missing one is made (inactive, hidden, no points). Null when
// missing, for a negative id, or out of memory.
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
