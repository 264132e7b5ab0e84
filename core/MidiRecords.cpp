#include "core/MidiRecords.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/RiffFile.h"

namespace {

void putF32(uint8_t* b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutLE32(b, u);
}
void putF64(uint8_t* b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  PutLE64(b, u);
}
float getF32(const uint8_t* b) {
  const uint32_t u = GetLE32(b);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
double getF64(const uint8_t* b) {
  const uint64_t u = GetLE64(b);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
int32_t getI32(const uint8_t* b) { return static_cast<int32_t>(GetLE32(b)); }
void putI32(uint8_t* b, int32_t v) { PutLE32(b, static_cast<uint32_t>(v)); }

unsigned storageBytes(int events) {
  return static_cast<unsigned>(events) * static_cast<unsigned>(sizeof(MidiEvent));
}

// Events beyond what a 32-bit size can count are refused like short memory.
constexpr int kMaxEvents = static_cast<int>(0x7FFFFFFF / sizeof(MidiEvent));

}  // namespace

// --- Events ----------------------------------------------------------------------

void MidiEventArray::Init() {
  events = nullptr;
  count = 0;
  capacity = 0;
}

void MidiEventArray::Free() {
  count = 0;
  if (capacity > 0 && events) MyGlobalFreeMemPtr(events, storageBytes(capacity), kMemMidiEvents);
  capacity = 0;
  events = nullptr;
}

bool MidiEventArray::Reserve(int wanted) {
  if (wanted <= capacity) return true;
  if (wanted > kMaxEvents) return false;
  auto* storage =
      static_cast<MidiEvent*>(MyGlobalAllocMemPtr(storageBytes(wanted), kMemMidiEvents));
  if (!storage) return false;
  if (count > 0 && events) std::memcpy(storage, events, storageBytes(count));
  if (capacity > 0 && events) MyGlobalFreeMemPtr(events, storageBytes(capacity), kMemMidiEvents);
  events = storage;
  capacity = wanted;
  return true;
}

bool MidiEventArray::Resize(int newCount, int capacityHint) {
  if (newCount < 0) return false;
  if (newCount <= capacity) {
    count = newCount;
    return true;
  }
  if (newCount > kMaxEvents - 256) return false;
  const int wanted = std::max(newCount + 256, std::min(capacityHint, kMaxEvents));
  auto* storage =
      static_cast<MidiEvent*>(MyGlobalAllocMemPtr(storageBytes(wanted), kMemMidiEvents));
  if (!storage) return false;
  const int keep = std::min(count, newCount);
  if (keep > 0 && events) std::memcpy(storage, events, storageBytes(keep));
  if (capacity > 0 && events) MyGlobalFreeMemPtr(events, storageBytes(capacity), kMemMidiEvents);
  events = storage;
  count = newCount;
  capacity = wanted;
  return true;
}

void ReleaseSysExEntries(SysExList* list) {
  if (!list || !list->list.head) return;
  while (ListNode* n = ListRemHeadRaw(&list->list, &list->count, -2)) {
    auto* entry = reinterpret_cast<SysExEntry*>(n);
    MyFree(entry->data);
    MyFree(entry);
  }
  list->count = 0;
}

// --- Quantise settings ---------------------------------------------------------

QuantizeOptions DefaultQuantizeOptions() {
  QuantizeOptions q{};
  q.startGrid = q.lengthGrid = q.displayGrid = 1536;
  q.lengthOff = 1;
  q.displayOff = 1;
  q.flStrength = 1.0;
  q.flSwing = 0.5;
  q.flWindow = 1.0;
  q.flOffset = 0.0;
  q.nTole = 3;
  q.flGraceWindow = 0.0;
  return q;
}

// --- Drum maps -------------------------------------------------------------------

DrumMap* CreateDrumMap(ProjektInfo* project) {
  if (!project) return nullptr;
  auto* map = static_cast<DrumMap*>(MyGlobalAllocMemPtr(sizeof(DrumMap), kMemMidiEvents));
  if (!map) return nullptr;
  for (int k = 0; k < kDrumMapNotes; ++k) {
    auto* entry = new (std::nothrow) DrumMapEntry;
    if (!entry) {
      FreeDrumMap(map);
      return nullptr;
    }
    entry->pitch = entry->outPitch = static_cast<uint8_t>(k);
    entry->owner = map;
    map->entries[k] = entry;
    map->order[k] = static_cast<uint8_t>(k);
  }
  if (!project->drumMaps.head) ListInitRaw(&project->drumMaps, &project->drumMapCount);
  map->id = ++project->lastDrumMapId;
  ListAddTail(&project->drumMaps, &map->node, &project->drumMapCount, -2);
  return map;
}

void FreeDrumMap(DrumMap* map) {
  if (!map) return;
  for (DrumMapEntry*& entry : map->entries) {
    delete entry;
    entry = nullptr;
  }
  MyGlobalFreeMemPtr(map, sizeof(DrumMap), kMemMidiEvents);
}

void FreeProjectDrumMaps(ProjektInfo* project) {
  if (!project || !project->drumMaps.head) return;
  while (ListNode* n = ListRemHeadRaw(&project->drumMaps, &project->drumMapCount, -2))
    FreeDrumMap(reinterpret_cast<DrumMap*>(n));
  project->drumMapCount = 0;
}

void DrumMapToRecord(const DrumMap* map, uint8_t* r) {
  std::memcpy(r, map->name, kDrumMapNameBytes);
  r[kDrumMapNameBytes - 1] = 0;
  putI32(r + 64, map->id);
  PutLE32(r + 68, map->flags);
  std::memcpy(r + 72, map->order, kDrumMapNotes);
  putI32(r + 200, map->sourceId);
}

void DrumMapFromRecord(DrumMap* map, const uint8_t* r) {
  std::memcpy(map->name, r, kDrumMapNameBytes);
  map->name[kDrumMapNameBytes - 1] = 0;
  map->id = getI32(r + 64);
  map->flags = GetLE32(r + 68);
  std::memcpy(map->order, r + 72, kDrumMapNotes);
  map->sourceId = getI32(r + 200);
}

void DrumMapEntryToRecord(const DrumMapEntry* e, uint8_t* r) {
  r[0] = e->pitch;
  r[1] = e->outPitch;
  const size_t n = std::min(e->instrName.size(), kDrumMapInstrNameChars);
  std::memcpy(r + 2, e->instrName.data(), n);
  putI32(r + 132, e->outChan);
  putI32(r + 136, e->group);
  putF32(r + 140, e->velocityFactor);
  putI32(r + 144, e->colorIndex);
  PutLE32(r + 148, e->muteSolo);
  putI32(r + 152, e->usingGlobal ? 1 : 0);
  const QuantizeOptions& q = e->quantize;
  putI32(r + 156, q.startGrid);
  putI32(r + 160, q.lengthGrid);
  putI32(r + 164, q.displayGrid);
  putI32(r + 168, 1536);
  r[172] = q.triplet[0];
  r[173] = q.triplet[1];
  r[174] = q.triplet[2];
  PutLE32(r + 176, (q.dotted[0] ? 1u : 0u) | (q.dotted[1] ? 2u : 0u) | (q.dotted[2] ? 4u : 0u));
  PutLE32(r + 180, (q.lengthOff ? 1u : 0u) | (q.displayOff ? 2u : 0u));
  putF64(r + 184, q.flStrength);
  putF64(r + 192, q.flSwing);
  putF64(r + 200, q.flWindow);
  putF64(r + 208, q.flOffset);
  putI32(r + 216, q.nTole);
  putF64(r + 224, q.flGraceWindow);
}

void DrumMapEntryFromRecord(DrumMapEntry* e, const uint8_t* r) {
  e->pitch = r[0];
  e->outPitch = r[1];
  const char* name = reinterpret_cast<const char*>(r + 2);
  e->instrName.assign(name, strnlen(name, kDrumMapInstrNameChars));
  e->outChan = static_cast<int8_t>(getI32(r + 132));
  e->group = static_cast<int8_t>(getI32(r + 136));
  e->velocityFactor = getF32(r + 140);
  const int32_t colour = getI32(r + 144);
  e->colorIndex = colour >= 0 && colour <= 9 ? colour : 0;
  e->muteSolo = GetLE32(r + 148);
  e->usingGlobal = getI32(r + 152) != 0;
  QuantizeOptions& q = e->quantize;
  q.startGrid = getI32(r + 156);
  q.lengthGrid = getI32(r + 160);
  q.displayGrid = getI32(r + 164);
  q.triplet[0] = r[172];
  q.triplet[1] = r[173];
  q.triplet[2] = r[174];
  const uint32_t dotted = GetLE32(r + 176);
  const uint32_t off = GetLE32(r + 180);
  for (int i = 0; i < 3; ++i) q.dotted[i] = (dotted >> i) & 1u;
  q.lengthOff = off & 1u;
  q.displayOff = (off >> 1) & 1u;
  q.flStrength = getF64(r + 184);
  q.flSwing = getF64(r + 192);
  q.flWindow = getF64(r + 200);
  q.flOffset = getF64(r + 208);
  q.nTole = static_cast<uint8_t>(getI32(r + 216));
  q.flGraceWindow = getF64(r + 224);
}
