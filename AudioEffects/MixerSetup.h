// Mixer setups: the record that sizes and routes a virtual project's mixer in
// one step (how many tracks, submix and AUX busses, the master, and how the
// tracks are assigned to the output and input devices), the ".mis" preset
// files of the effect-preset folder that store it, and ApplyMixerSetup,
// which carries a setup out on a project.
//
// The routing a setup changes belongs to the mixer and the device tables,
// which lie above this library: ApplyMixerSetup reaches them through
// MixerSetupServices, installed by the program. The track walk, the record
// inputs and the arming are the track records' own and work without them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;
struct SampleInfo;

// One track's entry of a setup's track table.
struct MixerSetupTrack {
  int32_t output = -1;   // output device, -1 none
  int32_t input = -1;    // input device, -1 none
  int32_t flags = 0;     // bit 0 the output goes to a bus, bit 1 submix bus, bit 2 AUX bus
  int32_t surround = 0;  // surround routing value
  int32_t reserved = -1;
};

constexpr int32_t kMixerSetupToBus = 0x1;
constexpr int32_t kMixerSetupSubmixBus = 0x2;
constexpr int32_t kMixerSetupAuxBus = 0x4;

struct MixerSetupData {
  int32_t KeepTracks = 0;
  int32_t KeepBusses = 0;
  int32_t KeepAuxes = 0;
  int32_t KeepMasters = 0;
  int32_t Tracks = 0;
  int32_t SubmixBusses = 0;
  int32_t AuxBusses = 0;
  int32_t MasterMode = 0;  // bit 0 stereo master, bit 1 surround master
  // 0 keep, 1 all to the stereo master, 2 one device per track, 3 as the
  // preset's table, 4 one device channel per track, 6 alternately hard left
  // and right on the default output.
  int32_t DeviceMode = 0;
  int32_t DevicePlayRecord = 0;  // 0 outputs, 1 inputs, 2 both
  int32_t DeviceStartTrack = 1;  // 1-based; 0 or less: the current track
  int32_t DeviceTracks = 0;      // 0 or less: all up to the last
  // The track table, owned by the record (empty: none).
  std::vector<MixerSetupTrack> tracks;
};

// Makes the table `count` entries long (1000 when count is 0 or less) and
// resets every entry to its defaults.
void ResetMixerSetupTable(MixerSetupData* setup, int count);

// Reads a ".mis" file into the record; 1 when it was read. Flag 1 puts the
// effect-preset folder in front of `path`, flag 2 appends ".mis". Before
// the first line DevicePlayRecord becomes 0, DeviceStartTrack 1 and
// DeviceTracks 0, and the table is reset (made with 1000 entries when the
// record has none); keys count only after a "MixerSetup=1" line. A file that
// cannot be opened reads nothing and answers 0.
int ReadMixerSetupFile(const char* path, MixerSetupData* setup, int flags);
// Writes the record as a ".mis" file, one track block per table entry; false
// when the file cannot be written.
bool WriteMixerSetupFile(const char* path, const MixerSetupData& setup);

// The mixer and device operations of ApplyMixerSetup. Unset entries are
// skipped (an unset device count reads as 0 devices).
struct MixerSetupServices {
  // Bus flags of a track (kMixerSetupToBus, ...).
  int32_t (*trackBusFlags)(ProjektInfo* project, SampleInfo* track) = nullptr;
  // IsTrackExcluded kind 3: a track the routing passes over (folder tracks).
  bool (*isTrackExcluded)(ProjektInfo* project, SampleInfo* track) = nullptr;
  // InsertVipTracks: `count` new tracks of the kind flags (2 audio track,
  // 0x10002 submix bus, 0x20002 AUX bus); 1 when made.
  int (*insertTracks)(ProjektInfo* project, int count, uint32_t kindFlags) = nullptr;
  // Whether the project has its master section (GetMasterSection).
  bool (*hasMasterSection)(ProjektInfo* project) = nullptr;
  // On: the master section on, output to the default device; off: the
  // master section off, its output -2 (none).
  void (*setMaster)(ProjektInfo* project, bool on) = nullptr;
  int (*outputDeviceCount)() = nullptr;
  int (*inputDeviceCount)() = nullptr;
  // Device -1: the default output.
  void (*setTrackOutput)(ProjektInfo* project, SampleInfo* track, int device) = nullptr;
  void (*setTrackPan)(ProjektInfo* project, SampleInfo* track, int pan) = nullptr;
  bool (*shiftHeld)() = nullptr;
  // Redraw, mixer refresh, faders from the automation, project events 29
  // and 30.
  void (*refresh)(ProjektInfo* project) = nullptr;
  // Stores the name of the applied preset with the project (100
  // characters); false when the project has no surround setup record.
  bool (*storeSetupName)(ProjektInfo* project, const char* name) = nullptr;
};

MixerSetupServices& mixerSetupServices();

// The normal tracks, submix busses and AUX busses of a VIP, the master track
// excluded.
struct MixerTrackCounts {
  int tracks = 0, submixBusses = 0, auxBusses = 0;
};
MixerTrackCounts CountMixerTracks(ProjektInfo* project);

// Carries the setup out on a virtual project of the normal kind that has
// its master section; 1 when applied.
int ApplyMixerSetup(ProjektInfo* project, MixerSetupData* setup);

// The ".mis" presets of the effect-preset folder, without the extension, in
// the order of the preset menu (case-insensitive by name).
std::vector<std::string> ListMixerSetupPresets();
// Preset index -2: the main setting "Factors"/"NewVIPMixerSetup"; else the
// index-th preset of ListMixerSetupPresets. Mode -1 only reads it and
// answers MasterMode bit 1; otherwise the name is stored with the project
// and the setup applied (1). 0 for an empty name or an unreadable file.
int LoadMixerSetupPreset(ProjektInfo* project, int presetIndex, int mode);
