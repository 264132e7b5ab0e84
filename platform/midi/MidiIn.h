// The platform's MIDI input functions and device capabilities, over the
// ports of MidiPorts.h (device ids are those of midiDevices()).
//
// Callbacks: MIM_OPEN and MIM_CLOSE run on the thread that opens or closes;
// MIM_DATA and MIM_LONGDATA run on the backend's thread (RtMidi's input
// thread; for the loopback input, the thread that sends to the loopback
// output), with param2 the time stamp in ms since midiInStart (midiClockMs()
// based). midiInStop and midiInReset hand buffers back with MIM_LONGDATA on
// the calling thread. A callback may call midiInAddBuffer, midiInPrepareHeader
// and midiInUnprepareHeader; it must not close its own handle.
//
// The input path does not allocate: short messages go straight to the
// callback, SysEx bytes are copied into the queued buffers. A whole SysEx
// message is cut into blocks of the buffers' length (kMidiSysExBlockSize in
// the system); bytes that find no queued buffer are dropped with a warning.
//
// Open, close, start, stop and reset are for one thread at a time (the main
// thread). Bad ids, handles and arguments are answered with the MMSYSERR_* or
// MIDIERR_* codes of MidiCodes.h and a log line.
#pragma once

#include <cstdint>

#include "platform/midi/MidiCodes.h"

namespace plat {

struct MidiInHandle;
using HMIDIIN = MidiInHandle*;

using MidiInProc = void (*)(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                            uintptr_t param2);

uint32_t midiInGetNumDevs();
MMRESULT midiInGetDevCaps(uintptr_t deviceId, MidiInCaps* caps, uint32_t capsSize);
uint32_t midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(uintptr_t deviceId, MidiOutCaps* caps, uint32_t capsSize);

// flags: CALLBACK_FUNCTION (with a callback) or CALLBACK_NULL, optionally
// MIDI_IO_STATUS; other callback kinds are not supported (MMSYSERR_INVALFLAG).
MMRESULT midiInOpen(HMIDIIN* handle, uint32_t deviceId, MidiInProc callback, uintptr_t instance,
                    uint32_t flags);
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInPrepareHeader(HMIDIIN handle, MidiHeader* header, uint32_t headerSize);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, MidiHeader* header, uint32_t headerSize);
MMRESULT midiInAddBuffer(HMIDIIN handle, MidiHeader* header, uint32_t headerSize);

// The most buffers one input holds queued at a time.
constexpr int kMaxQueuedMidiInBuffers = 16;

}  // namespace plat
