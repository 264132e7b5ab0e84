// The MIDI settings of a virtual-project track, set by the track dialogs and
// read by MIDI playback, recording and the live routes (MIDI/). The input
// and output port numbers are the track's si_MidiInDevice and
// si_MidiOutDevice (the project file stores them there); the rest lives here.
//
// `state` is the track's MIDI play state (MIDI/MidiTrackState.h), made by
// the MIDI engine on first use and freed with the track (stateBytes long).
//
// Main thread, except where MIDI/MidiTrackState.h says otherwise.
#pragma once

#include <cstdint>

constexpr uint8_t kTrackMidiAllChannels = 255;
constexpr uint8_t kTrackMidiNone = 255;
constexpr uint8_t kTrackMidiThru = 0x1;       // midiFlags: MIDI thru on
constexpr uint8_t kTrackMidiMonitored = 0x2;  // midiFlags: MIDI input monitored

struct TrackMidiSettings {
  int32_t registeredInPort;   // -1 while no route is registered
  int32_t registeredOutPort;  // -1 while no route is registered
  uint8_t inputChannel;       // passed to the route
  uint16_t channelFilter;     // passed to the route
  uint8_t channel;            // 0..15, 255 all channels
  uint8_t program;            // 255 none
  uint8_t bankMsb;            // 255 none
  uint8_t bankLsb;            // 255 none
  int32_t keySplit;
  uint8_t midiFlags;
  int32_t usedChannels;  // bit per channel, -1 all
  uint8_t routeBytesValid;
  int32_t instrumentId;         // 0 none
  uint16_t instrumentRoute[2];  // the instrument input record
  uint8_t hasInstrumentRoute;   // the track has an instrument input record
  void* state;
  int32_t stateBytes;
  // MIDI playback (MIDI/MidiPlayback.h): the suspend flag (while set the
  // job core does nothing), whether the output port opened at the last
  // preparation, the chase position (-1 not chased), the play flags
  // (kTrackMidiFirstBlock, kTrackMidiNoVolumeScaling), the MIDI volume
  // (0x7FFF unity; velocities scale by (volume + 32768) / 65535), the
  // transposition in semitones and the instrument route list (entries of
  // three words; 0 and -1 are empty).
  uint8_t suspended;
  uint8_t portOpen;
  int32_t chasePosition;
  uint32_t playFlags;
  int32_t volume;
  int32_t transpose;
  int32_t instrumentRouteCount;
  int32_t instrumentRoutes[8][3];
};
constexpr uint32_t kTrackMidiNoVolumeScaling = 0x800000;
constexpr uint32_t kTrackMidiFirstBlock = 0x40000000;
constexpr int32_t kTrackMidiUnityVolume = 0x7FFF;

// No route, all channels, no program and bank, nothing used.
void InitTrackMidiSettings(TrackMidiSettings* settings);
