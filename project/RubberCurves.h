// Automation curves of objects and single curves: the object's curve list
// (creation, lookup, visibility and copy), point insertion with step
// semantics, value lookup before and after a position, the project's shared
// fade shapes and the curve generator behind the object-curve command
// "Erzeugen ...".
//
// The curve records themselves (making, copying, comparing, disposing, the
// curve list operations and ReleaseObjectCurves) are in core/TrackCurves.h,
// the point insert, shift and trim in arranger/model/CurvePoints.h.
//
// Object curve positions are relative to the object. An object's change bits
// are the low byte of ple_UndoTarget; kObjectCurvesChanged there means its
// curves changed. An object's current curve id is ple_CurveWord (-1 none).
//
// Main thread. The renderer reads the curves while they are edited; list
// changes run under list lock 0. Null objects and curves, negative ids and
// an exhausted pool are tolerated everywhere and give null, 0 or nothing.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"

constexpr unsigned kObjectCurvesChanged = 2;

// What the curve code needs of the effect framework and the arranger. An
// unset hook answers as a program without that subsystem: tempo factor 1.0,
// no plug-in parameter (-32768), the positions stored in the object, no
// loop, no view to refresh.
struct RubberCurveHooks {
  // The object's stretch factor (flags 256: the source scan, 512: curves).
  double (*objectTempoFactor)(PlayListEntry* object, unsigned flags) = nullptr;
  // The current value of the plug-in parameter a curve with this slot code
  // and parameter drives for the object (value -131072 asks for it).
  float (*pluginParameterValue)(int slotCode, int parameter, float value,
                                PlayListEntry* object) = nullptr;
  // Selector 1 start, 2 end (with bit 15: the extended end); mode 0 the
  // arrangement, 0x20000 the source in source samples, 0x40000 the source
  // at the project rate.
  int64_t (*objectPosition)(PlayListEntry* object, unsigned selector, int mode) = nullptr;
  // The loop of a looped object in source samples; false when not looped.
  bool (*objectLoop)(PlayListEntry* object, int64_t* loopStart, int64_t* loopEnd) = nullptr;
  // Re-render the object's track and refresh its display after its curves
  // changed.
  void (*refreshObjectAfterCurveEdit)(ProjektInfo* project, PlayListEntry* object) = nullptr;
};
RubberCurveHooks& rubberCurveHooks();

// --- Curve kinds --------------------------------------------------------------

// The value range of a curve kind: false without writing for ids 4096..8191;
// otherwise -32767..32767, then the kind table's range when the id is in it
// (the result says whether it is).
bool GetCurveKindRange(int curveId, float* minimum, float* maximum);
// The starting value of a missing or empty curve.
int GetCurveDefaultValue(PlayListEntry* object, int curveId);
// The default colour of a curve id (a COLORREF).
uint32_t GetDefaultCurveColour(int curveId);
uint32_t GetCurveColour(PlayListEntry* object, int curveId, RubberCurve* curve);
// +1 for 2, 3 and 10..13, 255 (-1) for 17, 18 and 6..9, else 0 with partner
// -1. partner may be null.
uint8_t GetFadeCurvePartner(int curveId, int* partner);
// The curves that "Alle Kurven löschen" leaves on an object (fades, pitch).
bool IsKeptObjectCurve(int curveId);

// --- Object curves ------------------------------------------------------------

// Mode 0 finds; 1 also makes a missing curve; 2 also shows and activates it.
RubberCurve* FindObjectCurve(PlayListEntry* object, int curveId, int mode);
RubberCurve* CreateObjectCurve(PlayListEntry* object, int curveId);
void DeleteObjectCurve(PlayListEntry* object, int curveId);
// Replaces dst's curves by copies of src's (with visibleOnly: the hidden
// ones only as hidden ids). 1 when every copy succeeded.
int CopyObjectCurves(PlayListEntry* dst, PlayListEntry* src, int visibleOnly);
RubberCurve* ShowObjectCurve(PlayListEntry* object, int curveId);
void HideObjectCurve(PlayListEntry* object, int curveId);
int IsObjectCurveVisible(PlayListEntry* object, int curveId);
int IsObjectCurveEditable(PlayListEntry* object, int curveId, RubberCurve* curve);
// With the low byte of scaleByTempo set, pos is scaled by the object's
// tempo factor first. The point, or null.
RubberListEntry* AddObjectCurvePoint(PlayListEntry* object, int curveId, int64_t pos, int value,
                                     int flags, double second, int, int, int scaleByTempo);
// 0, or -1 for a null object or id -1.
int InvertObjectCurve(PlayListEntry* object, int curveId);
// Step lookups: the value that holds up to pos (Before) and from pos on
// (After); the default value without the curve or points.
float ObjectCurveValueBefore(PlayListEntry* object, int curveId, int64_t pos);
float ObjectCurveValueAfter(PlayListEntry* object, int curveId, int64_t pos);
// Shifts and trims every curve that is not one of a fade pair (split, trim).
void ShiftAndTrimObjectCurves(PlayListEntry* object, int64_t shift, int64_t from, int64_t to);
void NotifyObjectCurvesEdited(PlayListEntry* object, ProjektInfo* project);
int64_t ScaleByObjectTempo(PlayListEntry* object, int64_t pos);
// -1 for a null point.
int64_t PointPositionUnscaled(const RubberListEntry* point, float factor);
void MarkObjectCurvesChanged(PlayListEntry* object);
bool ObjectCurvesChanged(const PlayListEntry* object);

// --- Single curves ------------------------------------------------------------

// At most two points share a position (a step): a third overwrites the
// second. The point, or null when the pool is exhausted.
RubberListEntry* InsertCurvePoint(RubberCurve* curve, int64_t pos, float value, int flags,
                                  double second);

constexpr unsigned kFadeShapeRestore = 0x2000;
struct FadeShapeShare {
  ProjektInfo* project;
  RubberCurve* dst;
  RubberCurve* src;
  unsigned flags;  // kFadeShapeRestore: fill dst from src's shape reference
};
// Store: dst becomes a reference to the project's shared shape equal to src
// (stored first when new). Restore: dst receives the shape src refers to.
// 1 when done through the shared shapes, 0 when src was copied as it is
// (no extension, or no points to store) or the reference is bad.
int ShareFadeCurveShape(const FadeShapeShare& share);

// --- Curve generator -----------------------------------------------------------

// The fields of the generator dialog (CCreateRubberDialog) after OK.
struct CreateRubberFields {
  int mode = 0;         // 0 "Beat-basiert", 1 "Scan Hüllkurve"
  int normalise = 0;    // "Erst normalisieren"
  int shape = 0;        // 0 saw down, 1 saw up, 2 square, 3 triangle
  int noteValue = 0;    // 0 "Achtel", 1 "Viertel", 2 "Halbe", 3 "Ganze Note"
  int minimum = 0;      // percent, 0..100
  int maximum = 100;    // percent, 0..100
  int holdMinimum = 0;  // "Bei Minimum", percent 0..100
  int holdMaximum = 0;  // "Bei Maximum", percent 0..100
  int shift = 0;        // "Verschiebung", percent -50..50
};
// The format bits the dialog is made with: the source sample's flags masked
// with 0x802B (not 0: the envelope scan can be chosen).
unsigned CreateRubberFormatBits(const PlayListEntry* object);
// Rebuilds the object's current curve from the fields. Nothing happens
// without a project, an object or a current curve. Returns the number of
// points placed, or -1 when nothing was done.
int GenerateObjectCurve(ProjektInfo* project, PlayListEntry* object,
                        const CreateRubberFields& fields);
