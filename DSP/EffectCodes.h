// The effect codes of destructive processing: every offline effect is named
// by a small integer that the document commands and the batch processing
// pass to the driver, the previews and the range processor. Code 200 is an
// effect of the effect framework and carries its type id as a second
// number; the tables are then looked up with that type id, which is why
// framework type ids (76, 77 to 84, 88, 89, 93) appear among the codes.
//
// This file holds the per-code table (short name, marker name, undo text,
// copy and crossfade bits), the two option masks the effect dialogs set, and
// the dated marker and stored range left in a processed project.
//
// Main thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/ProjectRecords.h"

// Code of an effect of the effect framework (its type id travels beside it).
constexpr int kEffectCodeFramework = 200;

// Undo texts of the built-in string table.
constexpr uint32_t kTextEffectUndo = 592;  // "Effekt"

// One row of the code table. A bit of -1 is none; kEffectBitAlways marks
// an effect that always makes a copy for VIP objects.
struct EffectCodeInfo {
  int code;
  const char* shortName;
  const char* markerName;
  uint32_t undoTextId;
  int copyBit;
  int crossfadeBit;
};
constexpr int kEffectBitAlways = 32;

// The row of a code; the default row ("Effect", 592, no bits) for a code
// without one. Never null.
const EffectCodeInfo* FindEffectCodeInfo(int code);

// Copies the short name into out (at least 32 bytes); nothing for null.
void GetEffectShortName(int code, char* out);
uint32_t GetEffectUndoTextId(ProjektInfo* project, int code);
// Wave project: 1 for 15, 16, 17 and 38 (they change the length and run
// behind the project end), the copy bit for 25, else 0. VIP: 1 for the
// codes that always copy, the copy bit for the others, 0 without a bit.
int WantsEffectCopy(ProjektInfo* project, int code);
// The crossfade bit of the code; 0 without one.
int WantsEffectCrossfade(int code);
// The engine works in place, so output elsewhere needs the range copied
// there first.
bool EffectReadsSourceCopy(int code);
// A VIP object's processed copy file gets the object's range before the
// effect runs on it.
bool EffectCopiesToNewProject(int code);
// The driver refuses 8-bit material for these codes.
bool EffectNeedsSampleDepth(int code);
// The effect has a preview window that is refreshed when its preview ends.
bool EffectHasPreviewWindow(int code);

// The copy mask is the main setting "UndoFunctionFlags" (section "Factors",
// written "%ld", default -1); the crossfade mask is not stored and is 0
// when the program starts.
uint32_t& EffectCopyMask();
uint32_t& EffectCrossfadeMask();

// The local date and time of the processed-range names and the creation
// time of the stored range (seconds).
struct EffectMarkerTime {
  std::tm local{};
  int64_t seconds = 0;
};
using EffectMarkerClock = EffectMarkerTime (*)();
// nullptr restores the system clock. For tests.
void SetEffectMarkerClock(EffectMarkerClock clock);
// The time of that clock now (also the dated names of processed copies).
EffectMarkerTime CurrentEffectMarkerTime();

// pi_Ranges: flag of a range that names processed material.
constexpr uint32_t kRangeFlagProcessed = 0x200;

// Names the processed range: a marker at start in list 0 and a stored range
// from start to end, both "<marker name> MM/DD/YY hh:mm:ss"; the stored
// range carries the object's value and arrangement position (or -1 and 0
// without an object), its creation time and flag 0x200. The manager
// windows of the project are told. 1, or 0 when no stored range was made.
int MarkProcessedRange(ProjektInfo* processed, PlayListEntry* object, int64_t start, int64_t end,
                       int code);
