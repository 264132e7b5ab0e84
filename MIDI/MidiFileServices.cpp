#include "MIDI/MidiFileServices.h"

MidiFileServices& midiFileServices() {
  static MidiFileServices services;
  return services;
}

int64_t& MidiCdTrackPause() {
  static int64_t pause = 88200;
  return pause;
}
