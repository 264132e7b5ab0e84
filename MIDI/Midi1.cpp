#include "MIDI/Midi1.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "MIDI/TempoMap.h"
#include "MIDI/TempoSnapshotRing.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Memory.h"

namespace {

constexpr const char* kSourceFile = "MIDI\\Midi1";

SysExEntry* asEntry(ListNode* n) { return reinterpret_cast<SysExEntry*>(n); }

void ensureList(SysExList* list) {
  if (!list->list.head) ListInitRaw(&list->list, &list->count);
}

// Marks every referenced id of an array.
void unmarkReferenced(SysExList* list, const MidiEventArray& events) {
  for (int i = 0; i < events.count; ++i) {
    const MidiEvent& e = events.events[i];
    if ((e.message & 0xFF) != 0xF0) continue;
    const auto id = static_cast<int32_t>(e.message >> 8);
    for (ListNode* n = ListFirst(&list->list); n; n = ListNext(n))
      if (asEntry(n)->id == id) asEntry(n)->flags &= ~kSysExUnreferenced;
  }
}

std::atomic<int32_t> g_sysExIds{0};

// --- Snapshot rings -----------------------------------------------------------------

void freeSnapshot(TempoSnapshot* snapshot) { MyFree(snapshot); }

using Ring = TempoSnapshotRing<TempoSnapshot, kTempoSnapshotSlots>;
Ring g_rings[kTempoSnapshotRings] = {Ring(freeSnapshot), Ring(freeSnapshot), Ring(freeSnapshot),
                                     Ring(freeSnapshot)};

size_t snapshotBytes(int count) {
  return offsetof(TempoSnapshot, records) + sizeof(MarkerListEntry) * static_cast<size_t>(count);
}

TempoSnapshot* makeSnapshot(ProjektInfo* project, bool baseOnly) {
  std::vector<const MarkerListEntry*> records;
  records.push_back(BaseTempo(project));
  if (!baseOnly)
    for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n))
      if (IsTempoMarker(MarkerFromNode(n))) records.push_back(MarkerFromNode(n));
  const int count = static_cast<int>(records.size());
  auto* s = static_cast<TempoSnapshot*>(MyMalloc(snapshotBytes(count), kSourceFile, __LINE__));
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, snapshotBytes(count));
  s->project = project;
  s->count = count;
  s->sampleRate = static_cast<int32_t>(ProjectRate(project));
  s->projectTempo = project->pi_Tempo >= 1 ? project->pi_Tempo : 120.0;
  for (int i = 0; i < count; ++i) CopyTempoFields(&s->records[i], records[static_cast<size_t>(i)]);
  return s;
}

}  // namespace

// --- SysEx store ---------------------------------------------------------------

void ClearSysExList(SysExList* list) {
  if (!list) return;
  ListInitRaw(&list->list, &list->count);
  list->count = 0;
  list->flags = 0;
}

void FreeSysExEntry(SysExEntry* entry, SysExList* list) {
  if (!entry) return;
  MyFree(entry->data);
  entry->data = nullptr;
  if (list) ListRemoveRaw(&entry->node, &list->count, -2);
  MyFree(entry);
}

void FreeSysExList(SysExList* list) {
  if (!list || !list->list.head) return;
  while (ListNode* n = ListFirst(&list->list)) FreeSysExEntry(asEntry(n), list);
}

SysExEntry* FindSysEx(SysExList* list, int32_t id) {
  if (!list || !list->list.head) return nullptr;
  for (ListNode* n = ListFirst(&list->list); n; n = ListNext(n))
    if (asEntry(n)->id == id) return asEntry(n);
  return nullptr;
}

SysExEntry* AddSysEx(SysExList* list, int32_t length, int32_t id, int32_t flags) {
  if (!list || length < 0) return nullptr;
  auto* entry = static_cast<SysExEntry*>(MyMalloc(sizeof(SysExEntry), kSourceFile, __LINE__));
  if (!entry) return nullptr;
  std::memset(entry, 0, sizeof *entry);
  entry->data = static_cast<uint8_t*>(
      MyMalloc(length > 0 ? static_cast<size_t>(length) : 1, kSourceFile, __LINE__));
  if (!entry->data) {
    MyFree(entry);
    return nullptr;
  }
  ensureList(list);
  entry->flags = flags;
  entry->id = id;
  entry->length = length;
  ListAddTail(&list->list, &entry->node, &list->count, -2);
  return entry;
}

SysExEntry* CopySysEx(SysExList* list, const SysExEntry* source) {
  if (!source) return nullptr;
  SysExEntry* entry = AddSysEx(list, source->length, source->id, source->flags);
  if (entry && source->length > 0)
    std::memcpy(entry->data, source->data, static_cast<size_t>(source->length));
  return entry;
}

bool CopySysExList(SysExList* destination, SysExList* source) {
  if (!destination) return false;
  FreeSysExList(destination);
  ClearSysExList(destination);
  if (!source || !source->list.head) return true;
  for (ListNode* n = ListFirst(&source->list); n; n = ListNext(n)) {
    if (!CopySysEx(destination, asEntry(n))) {
      FreeSysExList(destination);
      ClearSysExList(destination);
      return false;
    }
  }
  return true;
}

void PurgeUnusedSysEx(ProjektInfo* project) {
  if (!project || !project->sysExList.list.head) return;
  SysExList* list = &project->sysExList;
  for (ListNode* n = ListFirst(&list->list); n; n = ListNext(n))
    asEntry(n)->flags |= kSysExUnreferenced;
  unmarkReferenced(list, project->midiEvents);
  unmarkReferenced(list, project->midiRecordEvents);
  for (ListNode* n = ListFirst(&list->list); n;) {
    ListNode* next = ListNext(n);
    if (asEntry(n)->flags & kSysExUnreferenced) FreeSysExEntry(asEntry(n), list);
    n = next;
  }
}

int32_t NewSysExId() { return g_sysExIds.fetch_add(1) + 1; }

// --- Tempo snapshots -----------------------------------------------------------

void PublishTempoSnapshot(ProjektInfo* project, bool baseOnly) {
  if (!project) return;
  for (Ring& ring : g_rings)
    if (TempoSnapshot* snapshot = makeSnapshot(project, baseOnly)) ring.publish(snapshot);
}

const TempoSnapshot* AcquireTempoSnapshot(int index) {
  if (index < 0 || index >= kTempoSnapshotRings) return nullptr;
  return g_rings[index].acquire();
}

void ReleaseTempoSnapshot(int index) {
  if (index >= 0 && index < kTempoSnapshotRings) g_rings[index].release();
}

const MarkerListEntry* SnapshotTempoMarkerAt(const TempoSnapshot* s, int64_t position) {
  if (!s || s->count < 1) return nullptr;
  const MarkerListEntry* found = &s->records[0];
  if (position < 0 || found->mle_NextTempoPosition < 0) return found;
  for (int i = 1; i < s->count; ++i) {
    const MarkerListEntry& m = s->records[i];
    if (m.mle_Start >= position) break;
    if (IsEnabledTempoMarker(&m)) found = &m;
  }
  return found;
}

double SnapshotTempoAt(const TempoSnapshot* s, int64_t position) {
  const MarkerListEntry* m = SnapshotTempoMarkerAt(s, position);
  if (!m) return s ? s->projectTempo : 120.0;
  const double rate = s->sampleRate >= 1 ? s->sampleRate : 44100.0;
  return m->mle_Tempo + static_cast<double>(position - m->mle_Start) * m->mle_TempoSlope / rate;
}

const MarkerListEntry* SnapshotNextTempoMarkerAfter(const TempoSnapshot* s, int64_t position,
                                                    const MarkerListEntry* marker) {
  if (!s || s->count < 2) return nullptr;
  int i = 1;
  if (marker && marker > &s->records[0] && marker < &s->records[0] + s->count)
    i = static_cast<int>(marker - &s->records[0]) + 1;
  for (; i < s->count; ++i)
    if (IsEnabledTempoMarker(&s->records[i]) && s->records[i].mle_Start >= position)
      return &s->records[i];
  return nullptr;
}

void FreeTempoSnapshots() {
  for (Ring& ring : g_rings) ring.clear();
}
