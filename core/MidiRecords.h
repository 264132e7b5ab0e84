// The MIDI records that the project record holds: the events of a MIDI
// source project (MidiEvent in a MidiEventArray), its SysEx bodies
// (SysExList of SysExEntry), the per-note quantise settings
// (QuantizeOptions) and the drum maps of a virtual project (DrumMap of 128
// DrumMapEntry) with the two records in which maps travel in project files.
//
// The operations on events, SysEx bodies and maps belong to the MIDI
// engine (MIDI/); what the project record needs to make, read, write and
// free them lives here: the array's storage rules, the drum map's creation
// and release, and the packing of the 204- and 232-byte file records.
//
// Main thread, except where a field says otherwise. Event storage comes
// from the typed allocator (memory type 17), SysEx entries and bodies from
// the untyped one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Lists.h"
#include "platform/midi/MidiEngineEvent.h"

struct ProjektInfo;

constexpr int kMemMidiEvents = 17;

// One event of a MIDI object. The first 16 bytes are the engine's record
// (plat::MidiEngineEvent), copied unchanged into engine jobs; `time` (in
// seconds from the source project's origin) is the sort key from which
// seconds and milliseconds are derived.
struct MidiEvent : plat::MidiEngineEvent {
  uint8_t attributes[4];  // owned by the MIDI editors; carried through
  uint8_t attribute5;
  uint8_t reserved3[3];
  double time;
  double quarterPos;  // quarters from the object's musical origin, -1.0 unknown
  int32_t editorWord1;
  int32_t editorWord2;
  uint32_t eventFlags;  // 0x10: skipped by playback and bounce
  uint32_t reserved52;  // bytes 52..55, carried by project files
};
static_assert(sizeof(MidiEvent) == 56);
constexpr uint32_t kMidiEventSkip = 0x10;

// Whether the event is marked deleted (bit 15 of the source tag).
inline bool IsMidiEventDeleted(const plat::MidiEngineEvent& e) {
  return (e.sourceTag & plat::kMidiEventDeletedTag) != 0;
}

// A growable, owned event store. Invariant 0 <= count <= capacity; the
// storage is freed with the size of `capacity` events. Copying the three
// fields moves ownership. No default initialisers: the record lives in
// zero-filled project records.
struct MidiEventArray {
  MidiEvent* events;
  int32_t count;
  int32_t capacity;

  void Init();
  void Free();
  // Allocates exactly `capacity` events when that is more than the
  // present capacity; false (array unchanged) when memory is short.
  bool Reserve(int capacity);
  // At or below the capacity only sets count; above it allocates
  // max(count + 256, hint) events. False (unchanged) when memory is short.
  bool Resize(int count, int capacityHint);
};

// The SysEx bodies of a MIDI source project.
struct SysExList {
  ListHead list;
  uint32_t flags;  // bit 0: entries were moved in from the input
  int32_t count;
};

struct SysExEntry {
  ListNode node;
  int32_t flags;  // bit 3: not referenced (the purge's mark)
  int32_t id;     // the id the SysEx event's message carries
  int32_t length;
  int32_t reserved;
  uint8_t* data;  // the complete message, 0xF0 ... 0xF7
};
constexpr int32_t kSysExUnreferenced = 8;

// Frees every entry and its body and leaves the list empty. A list that
// was never initialised (all zero) is left alone.
void ReleaseSysExEntries(SysExList* list);

// --- Quantise settings ---------------------------------------------------------

// The 72-byte quantise record of the MIDI editors. Grid values count 96 per
// whole-note division (1536 = "16").
struct QuantizeOptions {
  int32_t startGrid;
  int32_t lengthGrid;
  int32_t displayGrid;
  uint8_t triplet[3];  // start, length, display
  uint8_t dotted[3];
  uint8_t lengthOff;
  uint8_t displayOff;
  double flStrength;
  double flSwing;
  double flWindow;
  double flOffset;
  uint8_t nTole;
  double flGraceWindow;
};
static_assert(sizeof(QuantizeOptions) == 72);

// Grids 1536, flags clear, length and display off, 1.0, 0.5, 1.0, 0.0, 3, 0.0.
QuantizeOptions DefaultQuantizeOptions();

// --- Drum maps -------------------------------------------------------------------

constexpr int kDrumMapNotes = 128;
constexpr size_t kDrumMapNameBytes = 64;
constexpr size_t kDrumMapRecordBytes = 204;
constexpr size_t kDrumMapEntryRecordBytes = 232;
constexpr size_t kDrumMapInstrNameChars = 127;

// flags
constexpr uint32_t kDrumMapModified = 0x1;
constexpr uint32_t kDrumMapEditorCopy = 0x2;
constexpr uint32_t kDrumMapFactory = 0x4;

struct DrumMap;

// One note of a map (allocated with new, owned by its map).
struct DrumMapEntry {
  uint8_t pitch = 0;  // always the entry's index
  DrumMap* owner = nullptr;
  std::string instrName;  // 8-bit text as stored
  uint8_t outPitch = 0;
  int8_t outChan = -1;  // 0..15, -1 keeps the event's channel
  float velocityFactor = 1.0f;
  int8_t group = -1;
  int32_t colorIndex = 0;  // 0..9
  QuantizeOptions quantize = DefaultQuantizeOptions();
  bool usingGlobal = true;
  uint32_t muteSolo = 0;  // bit 0 mute, bit 1 solo
};

// One map: a zero-filled block of memory type 17.
struct DrumMap {
  ListNode node;
  char name[kDrumMapNameBytes];
  int32_t id;
  uint32_t flags;
  DrumMapEntry* entries[kDrumMapNotes];
  uint8_t order[kDrumMapNotes];  // element k: the display rank of entry k
  uint8_t anySolo;
  int32_t sourceId;
};

// A new map with id lastDrumMapId + 1, the 128 default entries, rank k for
// entry k, appended to the project's list; null when memory is short
// (nothing listed).
DrumMap* CreateDrumMap(ProjektInfo* project);
// Frees the entries and the map; the caller took it off the list.
void FreeDrumMap(DrumMap* map);
// Takes every map off the project's list and frees it.
void FreeProjectDrumMaps(ProjektInfo* project);

// The 204-byte map record and the 232-byte entry record (little-endian;
// the records are zero-filled by the writer).
void DrumMapToRecord(const DrumMap* map, uint8_t* record);
void DrumMapFromRecord(DrumMap* map, const uint8_t* record);
void DrumMapEntryToRecord(const DrumMapEntry* entry, uint8_t* record);
void DrumMapEntryFromRecord(DrumMapEntry* entry, const uint8_t* record);
