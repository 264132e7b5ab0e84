// Stored ranges as length presets: the document commands 33161 to 33170
// (Ctrl+Shift+F1 to F10) look up the stored range named "F1" to "F10" and
// apply it to the current selection.
//
// The lookup of stored ranges lives in the arranger model, the drawing of
// the selection in the arranger and the relocation of playback in the
// engine; each installs its part of RangeShortcutHooks at start-up. Without
// the lookup no stored range is found; without the selection drawing the
// new selection is stored in pi_RangeInfo as it is; without the engine
// nothing plays, so nothing is relocated.
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// mle_Flags of a stored range: a point marker (no length of its own).
constexpr uint32_t kRangePointMarker = 0x40;
// The first range shortcut command (F1); F10 is 33170.
constexpr int kRangeShortcutFirstCommand = 33161;

struct RangeShortcutHooks {
  MarkerListEntry* (*findRangeByName)(ProjektInfo*, const char* name) = nullptr;
  void (*setProjectRange)(ProjektInfo*, RangeInfo* current, const RangeInfo* next,
                          unsigned flags) = nullptr;
  void (*relocatePlayback)(ProjektInfo*, int deferred) = nullptr;
};
RangeShortcutHooks& rangeShortcutHooks();

// Applies the stored range "F<number>"; nothing for a null project or when
// there is no such range.
void ApplyRangeShortcut(ProjektInfo* project, int number);

// Makes a stored range the selection: a range keeps the selection's left
// edge and takes its length (the end not past the project's length), a
// point marker keeps the selection's positions; the vertical extent comes
// from the first track's value range when the project's vertical lock is
// set, else from the entry.
void ApplyStoredRange(ProjektInfo* project, const MarkerListEntry* entry);
