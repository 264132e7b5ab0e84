// The 16-byte event record handed to the MIDI engine (MidiEngine.h): the
// first 16 bytes of a MIDI object's event, with its time relative to the job
// it belongs to. The layout is fixed (offsets below, little-endian), so the
// record is copied unchanged between event arrays and engine jobs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

struct MidiEngineEvent {
  uint16_t seconds = 0;       // whole seconds of the event time
  uint16_t reserved1 = 0;     // always 0
  uint16_t milliseconds = 0;  // 0..999
  uint16_t sourceTag = 0;     // low byte: track number; bit 15: marked deleted
  uint32_t message = 0;       // status | data1 << 8 | data2 << 16; SysEx: 0xF0 | id << 8
  uint32_t reserved2 = 0;     // 0
};

static_assert(sizeof(MidiEngineEvent) == 16);
static_assert(offsetof(MidiEngineEvent, seconds) == 0);
static_assert(offsetof(MidiEngineEvent, reserved1) == 2);
static_assert(offsetof(MidiEngineEvent, milliseconds) == 4);
static_assert(offsetof(MidiEngineEvent, sourceTag) == 6);
static_assert(offsetof(MidiEngineEvent, message) == 8);
static_assert(offsetof(MidiEngineEvent, reserved2) == 12);

constexpr uint16_t kMidiEventDeletedTag = 0x8000;
// An event of a job whose milliseconds are 0xFFFF plays at once when the job
// is started, timer running or not (immediate sends as one-event jobs).
constexpr uint16_t kMidiEventNowMs = 0xFFFF;

// The event time in ms (seconds * 1000 + milliseconds).
constexpr uint32_t midiEventTimeMs(const MidiEngineEvent& event) {
  return uint32_t{event.seconds} * 1000u + event.milliseconds;
}

// An event with a short message at `timeMs` (seconds saturate at 65535).
constexpr MidiEngineEvent makeMidiEngineEvent(uint32_t timeMs, uint32_t message) {
  MidiEngineEvent event;
  const uint32_t seconds = timeMs / 1000u;
  event.seconds = static_cast<uint16_t>(seconds > 0xFFFF ? 0xFFFF : seconds);
  event.milliseconds = static_cast<uint16_t>(timeMs % 1000u);
  event.message = message;
  return event;
}

}  // namespace plat
