// MIDI input devices with their users, the MIDI-in callback, thru routes
// to MIDI outputs (transposed, re-channelled, drum-mapped), the capture
// queues of the MIDI recorder, and the short-message and sync output calls
// through the MIDI engine of platform/midi.
//
// Threads: set-up and tear-down on the main thread; MidiInDeviceCallback on
// the MIDI driver's thread (it never blocks: the capture queues are
// preallocated rings). SendMidiShortMessage may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/MidiRecords.h"
#include "platform/midi/MidiCodes.h"
#include "platform/midi/MidiIn.h"

// Usage and state bits of an input device.
constexpr uint32_t kMidiInSync = 0x1;
constexpr uint32_t kMidiInRecord = 0x2;
constexpr uint32_t kMidiInThru = 0x4;
constexpr uint32_t kMidiInRecord2 = 0x8;
constexpr uint32_t kMidiInPanelShared = 0x10;
constexpr uint32_t kMidiInPanel = 0x20;
constexpr uint32_t kMidiInInstrument = 0x40;
constexpr uint32_t kMidiInNoLongBuffers = 0x80;
constexpr uint32_t kMidiInStartedSync = 0x100;
constexpr uint32_t kMidiInStartedRecord = 0x200;
constexpr uint32_t kMidiInStartedRecord2 = 0x400;
constexpr uint32_t kMidiInStarted = 0x800;
constexpr uint32_t kMidiInStopped = 0x1000;
constexpr uint32_t kMidiInLongPrepared = 0x2000;

constexpr uint8_t kNoMidiPort = 255;
constexpr uint32_t kMidiKeepChannel = 0x10000;
constexpr uint32_t kMidiEditorMessage = 1173;
constexpr uint32_t kIndirectMidiSendMessage = 1180;
constexpr int kMidiCaptureEventsPerBlock = 1024;
// Events each input device can hold per capture pair until the main thread
// takes them (a power of two).
constexpr uint32_t kMidiCaptureRingEvents = 1u << 15;
// SysEx blocks (of up to kMidiSysExBlockSize bytes) each input device can
// hold per capture pair until the main thread takes them (a power of two).
constexpr uint32_t kMidiSysExRingBlocks = 64;

struct MidiThruRoute {
  int8_t transpose[16] = {};
  uint16_t channelMask = 0;
  uint32_t outputChannels = 0;
  uint8_t outputPort = kNoMidiPort;
  uint8_t userCount = 0;
  uint8_t reserved = kNoMidiPort;
  const DrumMap* drumMaps[16] = {};
};

struct MidiInDeviceEntry {
  plat::HMIDIIN handle = nullptr;
  uint32_t flags = 0;
  uint32_t startTime = 0;
  int32_t userCount = 0;
  void* userData = nullptr;
  std::atomic<uint8_t> maxVelocity{0};
  MidiThruRoute* routes = nullptr;  // one per MIDI output device
  uint8_t directPort = kNoMidiPort;
  plat::MidiHeader longHeaders[2];
};

// One captured event (six words, as the MIDI recorder reads them).
struct MidiCaptureEvent {
  int32_t device;
  uint32_t message;
  uint32_t timestamp;
  int32_t kind;  // 3
  int32_t reserved1;
  int32_t reserved2;
};

struct MidiSysExBlock {
  int32_t sequence;
  uint32_t timestamp;  // of the message's first block
  std::vector<uint8_t> bytes;
};

struct MidiCaptureQueue {
  int32_t enabled = 1;
  std::vector<MidiCaptureEvent> events;
  std::vector<MidiSysExBlock> sysEx;
};

// Settings of the MIDI input (defaults as the main settings file has them).
struct MidiIoSettings {
  int indirectMidiThru = 1;
  int midiInDontReopenDevices = 0;
  int midiInDontUseSysex = 1;
};
MidiIoSettings& midiIoSettings();
// Takes "IndirectMidiThru", "MidiInDontReopenDevices" and "MidiInDontUseSysex"
// from the loaded main settings. Main thread.
void ReadMidiIoSettings();

// What the callback hands to other subsystems; unset entries do nothing.
struct MidiDeviceHooks {
  // The controller panel: true when it consumed the input.
  bool (*panelShort)(int device, uint32_t message) = nullptr;
  bool (*panelSysEx)(int device, const uint8_t* data, int bytes) = nullptr;
  // The keyboard-shortcut remote while the multitrack record mode is on.
  bool (*shortcutRemote)(uint32_t message) = nullptr;
  void (*flashLed)(int lamp) = nullptr;
  // The MIDI editor's window (message 1173), null when it does not exist.
  void* (*midiEditorWindow)() = nullptr;
};
MidiDeviceHooks& midiDeviceHooks();

int InitMidiIo();
void FreeMidiIo();
int MidiInDeviceCount();
MidiInDeviceEntry* GetMidiInDevice(int device);

int OpenMidiInDevice(int device, int reserved, uint32_t usage, void* userData);
int CloseMidiInDevice(int device, uint32_t usage);
int CloseMidiInHandle(int device);
void CloseMidiInDevicesByUsage(uint32_t usageMask, int all);
int StartMidiInDevice(int device, int defer, uint32_t usage);
int StopMidiInDevice(int device, uint32_t usage);
int PrepareMidiInLongBuffers(int device);
void FreeMidiInLongBuffers(int device);
// Starts the recording devices whose start waited for the sync start.
void StartDeferredMidiRecording();

int SetMidiThruRoute(int input, int output, uint32_t outputChannels, int channel, int transpose,
                     uint32_t mode, uint16_t channelMask, uint32_t* outStartTime,
                     const DrumMap* drumMap);
int ClearMidiThruRoute(int input, int output);
int SendOnMidiThruRoute(int input, int output, uint32_t message);
void SetSyncRecording(int on);
void ReadMidiInVelocities(uint8_t* out, int count);

// The capture queues: kind 0 closes the first pair's half being filled and
// posts it (963, word 96); 1 and 2 swap the second and the first pair and
// copy the old half out. Answers 1 when a half was handed out.
//
// Events and SysEx blocks are captured without a lock into preallocated
// rings per device and pair (the callback never allocates for them); taking
// a half moves them out of the rings on the main thread. An event or block is
// lost only when its ring is full: that is counted (MidiCaptureDroppedEvents)
// and logged once.
int MidiCaptureControl(int kind, MidiCaptureQueue* out);
int64_t MidiCaptureDroppedEvents();
void FreeMidiCapture(int kind);
void ResetMidiCapture();

int OpenSyncOutput(int port, int slot);
int CloseSyncOutput(int slot);
int SendSyncOutput(uint32_t message, int slot);
int SendMidiShortMessage(uint32_t message, int port, int indirect);
// The main frame's handler of message 1180.
void HandleIndirectMidiSend(uintptr_t message, intptr_t port);

void MidiInDeviceCallback(plat::HMIDIIN handle, uint32_t message, uintptr_t instance,
                          uintptr_t param1, uintptr_t param2);

// The conversion of one channel message on a route to output channel
// `channel` (or the message's own channel for keep-channel routes).
uint32_t ConvertThruMessage(const MidiThruRoute& route, uint32_t message, int outChannel);
