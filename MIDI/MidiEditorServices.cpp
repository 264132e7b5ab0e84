#include "MIDI/MidiEditorServices.h"

namespace {

const QuantizeGridEntry kStartGrids[] = {
    {" -", 0, false, false},    {" 1", 96, false, false},   {" 2", 192, false, false},
    {" 4", 384, false, false},  {" 8", 768, false, false},  {"16", 1536, false, false},
    {"32", 3072, false, false}, {"64", 6144, false, false}, {" 4T", 384, true, false},
    {" 8T", 768, true, false},  {"16T", 1536, true, false}, {"32T", 3072, true, false},
    {"64T", 6144, true, false}, {"64T", 6144, true, false},
};

const QuantizeGridEntry kLengthGrids[] = {
    {" #", 0, false, false},    {" -", 0, false, false},    {" 1", 96, false, false},
    {" 2", 192, false, false},  {" 4", 384, false, false},  {" 8", 768, false, false},
    {"16", 1536, false, false}, {"32", 3072, false, false}, {"64", 6144, false, false},
    {" 4T", 384, true, false},  {" 8T", 768, true, false},  {"16T", 1536, true, false},
    {"32T", 3072, true, false}, {"64T", 6144, true, false}, {" 2.", 192, false, true},
    {" 4.", 384, false, true},  {" 8.", 768, false, true},  {"16.", 1536, false, true},
    {"32.", 3072, false, true}, {"64.", 6144, false, true},
};

int32_t* gridValue(QuantizeOptions* q, int kind) {
  return kind == 0 ? &q->startGrid : kind == 1 ? &q->lengthGrid : &q->displayGrid;
}

}  // namespace

const QuantizeGridEntry* QuantizeGridList(int kind, int* count) {
  if (kind == 0) {
    if (count) *count = static_cast<int>(std::size(kStartGrids));
    return kStartGrids;
  }
  if (count) *count = static_cast<int>(std::size(kLengthGrids));
  return kLengthGrids;
}

int GetQuantizeGridIndex(const QuantizeOptions* q, int kind) {
  if (!q || kind < 0 || kind > 2) return 0;
  if ((kind == 1 && q->lengthOff) || (kind == 2 && q->displayOff)) return 0;
  int count = 0;
  const QuantizeGridEntry* list = QuantizeGridList(kind, &count);
  const int first = kind == 0 ? 0 : 1;  // the " -" entry
  const int32_t value = *gridValue(const_cast<QuantizeOptions*>(q), kind);
  if (value == 0) return first;
  const bool triplet = q->triplet[kind] != 0;
  const bool dotted = q->dotted[kind] != 0;
  for (int i = first; i < count; ++i)
    if (list[i].value == value && list[i].triplet == triplet &&
        (kind == 0 || list[i].dotted == dotted))
      return i;
  return 0;
}

void SetQuantizeGrid(QuantizeOptions* q, int index, int kind) {
  if (!q || kind < 0 || kind > 2) return;
  int count = 0;
  const QuantizeGridEntry* list = QuantizeGridList(kind, &count);
  if (index < 0 || index >= count) index = 5;
  if (kind != 0 && index == 0) {
    (kind == 1 ? q->lengthOff : q->displayOff) = 1;
    return;
  }
  if (kind == 1) q->lengthOff = 0;
  if (kind == 2) q->displayOff = 0;
  *gridValue(q, kind) = list[index].value;
  q->triplet[kind] = list[index].triplet;
  if (kind != 0) q->dotted[kind] = list[index].dotted;
}

MidiEditorHooks& midiEditorHooks() {
  static MidiEditorHooks hooks;
  return hooks;
}

void RefreshMidiEditorForObject(ProjektInfo* project, int flags) {
  if (midiEditorHooks().refreshForObject) midiEditorHooks().refreshForObject(project, flags);
}
void NotifyMidiEditorObject(ProjektInfo* project, PlayListEntry* object) {
  if (midiEditorHooks().notifyObject) midiEditorHooks().notifyObject(project, object);
}
bool IsObjectOpenInMidiEditor(PlayListEntry* object) {
  return midiEditorHooks().isObjectOpen && midiEditorHooks().isObjectOpen(object);
}
void PostMidiEditorRefresh() {
  if (midiEditorHooks().postRefresh) midiEditorHooks().postRefresh();
}
