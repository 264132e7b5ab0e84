// What the MIDI engine uses of the MIDI editors: the quantise grid lists
// with the record's grid index, and the editor refreshes. The editors are a
// higher subsystem: they install MidiEditorHooks when they open; an unset
// hook means no editor is open (nothing to refresh).
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

struct QuantizeGridEntry {
  const char* label;
  int32_t value;  // 96 per whole-note division
  bool triplet;
  bool dotted;
};

// kind 0 start (14 entries), 1 length and 2 display (20 entries each).
const QuantizeGridEntry* QuantizeGridList(int kind, int* count);
int GetQuantizeGridIndex(const QuantizeOptions* options, int kind);
// An index outside the list selects index 5 ("16").
void SetQuantizeGrid(QuantizeOptions* options, int index, int kind);

struct MidiEditorHooks {
  void (*refreshForObject)(ProjektInfo* project, int flags) = nullptr;
  void (*notifyObject)(ProjektInfo* project, PlayListEntry* object) = nullptr;
  bool (*isObjectOpen)(PlayListEntry* object) = nullptr;
  void (*postRefresh)() = nullptr;
};
MidiEditorHooks& midiEditorHooks();

void RefreshMidiEditorForObject(ProjektInfo* project, int flags);
void NotifyMidiEditorObject(ProjektInfo* project, PlayListEntry* object);
bool IsObjectOpenInMidiEditor(PlayListEntry* object);
void PostMidiEditorRefresh();
