// What the MIDI port tables, track states and live routes use of the audio
// engine's MIDI side (engine/MidiDevices.h, engine/OutputDevices.h) and of
// the transport and the plug-in hosts. The engine links the MIDI engine, so
// these calls cannot be made directly: the engine installs them at start-up
// (InstallMidiIoServices, engine/MidiIoLink.h); tests install scripted ones.
//
// An unset entry answers as "not available": a route cannot be registered
// (-1), a message is not sent (-1), no order is stored or loaded (0), no
// lamp flashes, monitoring does not apply, no instrument exists.
//
// Main thread, except sendMidiShortMessage and flashActivityLed (any thread).
#pragma once

#include <cstdint>

struct DrumMap;
struct MidiPortEntry;
struct ProjektInfo;
struct SampleInfo;

// The live input state of a software instrument that the MIDI routing
// reads and writes (the plug-in host's `VSTPlugin` keeps it; until that
// host lands, whoever holds instruments hands out these records).
constexpr int kMaxInstrumentBindings = 16;
constexpr uint32_t kInstrumentLive = 0x20;           // kindFlags: played from a MIDI input
constexpr uint32_t kInstrumentCapRouting = 0x40000;  // capabilities: takes routing bytes
constexpr uint32_t kInstrumentAllNotesOff = 0x4;     // runFlags: all-notes-off request
constexpr uint32_t kInstrumentNoteOffBurst = 0x8;    // runFlags: note-off burst request

struct InstrumentBinding {
  int32_t inputPort;
  int32_t channelFilter;
  int32_t inputChannel;
  int32_t keySplit;
  int32_t drumMap;
  int32_t trackChannel;
  int32_t trackNumber;
  int32_t reserved;
};

struct InstrumentLiveInput {
  uint32_t kindFlags;
  uint32_t runFlags;
  uint32_t capabilities;
  int32_t inputCount;
  int32_t bindingCount;
  InstrumentBinding bindings[kMaxInstrumentBindings];
  uint8_t routeA, routeB;
  uint8_t routingValid;
  int32_t inputIndex;  // the audio I/O layer's input index of its route
  uint32_t liveTimeMs;
  int64_t liveSamples;
};

struct MidiIoServices {
  // Audio I/O routes (SetMidiRoute, RemoveMidiRoute, SendOnMidiRoute).
  int (*setMidiRoute)(int input, int output, uint32_t channelBits, int trackChannel,
                      int inputChannel, uint32_t routeFlags, uint16_t filter, int* instrumentInput,
                      const DrumMap* drumMap) = nullptr;
  int (*removeMidiRoute)(int input, int output) = nullptr;
  int (*sendOnMidiRoute)(int input, int output, uint32_t message) = nullptr;
  // Plays a short message at once (or deferred through the main window).
  int (*sendMidiShortMessage)(uint32_t message, int output, int deferred) = nullptr;
  int (*closeMidiInDevice)(int device, uint32_t usage) = nullptr;
  // Device-order persistence of the main settings file, kinds 4 "MidiOut"
  // and 5 "MidiIn": entries' flags, list positions and shown names.
  void (*saveDeviceOrder)(unsigned kind, MidiPortEntry* entries, int count) = nullptr;
  int (*loadDeviceOrder)(unsigned kind, MidiPortEntry* entries, int count) = nullptr;
  // Input monitoring through the engine: for the track, or (null track) the project.
  bool (*monitoringApplies)(ProjektInfo* project, SampleInfo* track) = nullptr;
  void (*updateMonitoringMatrix)(ProjektInfo* project, int mode) = nullptr;
  // The transport's activity lamp (3: MIDI output).
  void (*flashActivityLed)(int lamp) = nullptr;
  // The plug-in host: the project's instrument `index` (FindProjectInstrument
  // walk: index, iterator in and out), and a track's instrument.
  InstrumentLiveInput* (*findProjectInstrument)(ProjektInfo* project, int index, int* iterator,
                                                SampleInfo** outTrack) = nullptr;
  InstrumentLiveInput* (*trackInstrument)(ProjektInfo* project, SampleInfo* track) = nullptr;
};
MidiIoServices& midiIoServices();

// `FlashTransportActivityLed`: flashes lamp through the installed service.
void FlashTransportActivityLed(int lamp);

// `GetTrackInstrument`: low byte 1 when the track plays a software
// instrument with capability 0x40000 (*inputs: its input count), else 0.
int GetTrackInstrument(ProjektInfo* project, SampleInfo* track, int* inputs);
