// The MIDI port tables: numbered input and output ports, each bound to a
// device of platform/midi by its name and carrying a name the user may
// change, with the port map that turns a port number (as tracks store it)
// into a device index. Also the port lookups of tracks and devices, the
// port order in the main settings file and the MIDI source project flag.
//
// Devices are matched by name, so a user's name and switch stay with a
// device when the backend lists it under another index. A port whose
// device is gone maps to -1 and reads "<n.a.>".
//
// Main thread only: the tables change on the main thread; playback reads
// the maps of a stopped table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;
struct SampleInfo;

constexpr int kMaxMidiPorts = 128;
constexpr int kAllMidiInputsPort = 998;
constexpr uint32_t kMidiPortOff = 0x1;  // portFlags: switched off by the user
constexpr uint32_t kMidiSourceProjectFlag = 0x40000;
constexpr uint32_t kMidiNameFromDevice = 8;         // GetMidi...Name flag: the device's own name
constexpr uint32_t kMidiRescanQuiet = 0x1;          // RescanMidiDevices: no message box
constexpr uint32_t kMidiDeviceInput = 0x80000000u;  // ShowMidiDeviceOpenError: an input

struct MidiPortEntry {
  uint32_t portFlags;
  int32_t listPosition;  // 1-based place in the user's order; < 1 not placed
  char shownName[128];
  char deviceName[128];
};

struct MidiPortTable {
  MidiPortEntry entries[kMaxMidiPorts];
  int32_t map[kMaxMidiPorts];  // port -> entry (device) index, -1 gone
  int32_t entryCount;
  int32_t portCount;
};

MidiPortTable& MidiInputPorts();
MidiPortTable& MidiOutputPorts();

// Where the tables take the device names: platform/midi's device list
// unless a test installs its own (null restores the default).
struct MidiDeviceNameSource {
  std::vector<std::string> (*inputs)() = nullptr;
  std::vector<std::string> (*outputs)() = nullptr;
};
void SetMidiDeviceNameSource(const MidiDeviceNameSource* source);

// Empty tables with the identity map.
void ResetMidiPortTables();
// Fills both tables from the device list; entry and port counts become the
// device counts. 1.
int ScanMidiDevicesAtStart();
// Keeps the user's names and switches when devices move; a new device gets
// its own name and map value -1. Shows text 444 when anything changed,
// unless flags has kMidiRescanQuiet. 1.
int RescanMidiDevices(unsigned flags);
// Whether the last rescan changed anything (tests and the options dialog).
bool MidiDevicesChangedAtLastRescan();

// `BuildPortOrder` over port entries: the map gets the entry indexes in
// list-position order (positions made unique and gap-free), without
// switched-off entries unless includeOff. The number of ports listed.
int BuildMidiPortOrder(int32_t* map, MidiPortEntry* entries, int count, bool includeOff);

void SaveMidiPortTable(MidiPortTable* copy, const MidiPortTable* table);
void RestoreMidiPortTable(MidiPortTable* table, const MidiPortEntry* saved, int32_t* mapBuffer,
                          int count);

// Names (cut to size, terminated): see the flags above.
const char* GetMidiInputPortName(int port, char* out, int size, unsigned flags);
const char* GetMidiDeviceName(int port, char* out, int size, unsigned flags);
bool IsOutputPortOff(int device);
// Text 19144 with the device's name, for a device within the count; an
// input when the number has kMidiDeviceInput.
void ShowMidiDeviceOpenError(uint32_t device);

// Port lookups (`GetTrackOutputDevice` of the MIDI side is
// GetTrackMidiOutputDevice: the audio engine's GetTrackOutputDevice, of
// engine/OutputUnits.h, names the track's audio output).
int GetTrackInputDevice(SampleInfo* track);
int GetTrackMidiOutputDevice(SampleInfo* track);
int GetTrackRegisteredInputDevice(SampleInfo* track);
int GetTrackRegisteredOutputDevice(SampleInfo* track);
int FindInputPortOfDevice(int device);
int FindOutputPortOfDevice(int device);

// The port order in the main settings file: kind 4 "MidiOut", kind 5 "MidiIn".
void SaveMidiOutputPortOrder();
void SaveMidiInputPortOrder();
int LoadMidiInputPortOrder();
int LoadMidiOutputPortOrder();

void SetMidiSourceFlag(ProjektInfo* project);
bool HasMidiSourceFlag(const ProjektInfo* project);
