// The return codes, callback messages, flags and records of the platform's
// MIDI functions (MidiIn.h), with the values their public documentation gives,
// so that callers can compare and store them as the system does.
//
// Plain constants and records: no state, usable from any thread.
#pragma once

#include <cstdint>

#include "platform/base/MmSystemCodes.h"

namespace plat {

// MIDI results.
constexpr MMRESULT MIDIERR_BASE = 64;
constexpr MMRESULT MIDIERR_UNPREPARED = MIDIERR_BASE + 0;
constexpr MMRESULT MIDIERR_STILLPLAYING = MIDIERR_BASE + 1;
constexpr MMRESULT MIDIERR_NOMAP = MIDIERR_BASE + 2;
constexpr MMRESULT MIDIERR_NOTREADY = MIDIERR_BASE + 3;
constexpr MMRESULT MIDIERR_NODEVICE = MIDIERR_BASE + 4;
constexpr MMRESULT MIDIERR_INVALIDSETUP = MIDIERR_BASE + 5;
constexpr MMRESULT MIDIERR_BADOPENMODE = MIDIERR_BASE + 6;

// Messages to a MIDI-in callback.
constexpr uint32_t MIM_OPEN = 0x3C1;
constexpr uint32_t MIM_CLOSE = 0x3C2;
constexpr uint32_t MIM_DATA = 0x3C3;       // param1: message, param2: ms since midiInStart
constexpr uint32_t MIM_LONGDATA = 0x3C4;   // param1: MidiHeader*, param2: ms since midiInStart
constexpr uint32_t MIM_ERROR = 0x3C5;      // param1: the damaged message
constexpr uint32_t MIM_LONGERROR = 0x3C6;  // param1: MidiHeader*
constexpr uint32_t MIM_MOREDATA = 0x3CC;

// Open flags.
constexpr uint32_t MIDI_IO_STATUS = 0x00000020;

// MidiHeader::flags.
constexpr uint32_t MHDR_DONE = 0x1;
constexpr uint32_t MHDR_PREPARED = 0x2;
constexpr uint32_t MHDR_INQUEUE = 0x4;

// MidiOutCaps::technology.
constexpr uint16_t MOD_MIDIPORT = 1;

// The size of the long-message buffers the system gives its inputs; whole
// SysEx messages arrive cut into blocks of at most this many bytes.
constexpr uint32_t kMidiSysExBlockSize = 1024;

// A long-message buffer (the platform's MIDIHDR). The caller owns the record
// and its data; the layer holds it from midiInAddBuffer until it comes back
// with MIM_LONGDATA (MHDR_DONE set, MHDR_INQUEUE cleared).
struct MidiHeader {
  char* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;
  MidiHeader* next = nullptr;  // used by the layer while queued
  uintptr_t reserved = 0;
  uint32_t offset = 0;
  uintptr_t reservedWords[8] = {};
};
using MIDIHDR = MidiHeader;

constexpr int kMidiDeviceNameLength = 32;

struct MidiInCaps {
  uint16_t manufacturerId = 0;
  uint16_t productId = 0;
  uint32_t driverVersion = 0;
  char name[kMidiDeviceNameLength] = {};  // UTF-8, NUL-terminated, cut at a character boundary
  uint32_t support = 0;
};

struct MidiOutCaps {
  uint16_t manufacturerId = 0;
  uint16_t productId = 0;
  uint32_t driverVersion = 0;
  char name[kMidiDeviceNameLength] = {};
  uint16_t technology = MOD_MIDIPORT;
  uint16_t voices = 0;
  uint16_t notes = 0;
  uint16_t channelMask = 0xFFFF;
  uint32_t support = 0;
};

}  // namespace plat
