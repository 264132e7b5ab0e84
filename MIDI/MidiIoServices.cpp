#include "MIDI/MidiIoServices.h"

MidiIoServices& midiIoServices() {
  static MidiIoServices services;
  return services;
}

void FlashTransportActivityLed(int lamp) {
  if (auto flash = midiIoServices().flashActivityLed) flash(lamp);
}

int GetTrackInstrument(ProjektInfo* project, SampleInfo* track, int* inputs) {
  const auto lookup = midiIoServices().trackInstrument;
  InstrumentLiveInput* instrument = lookup && track ? lookup(project, track) : nullptr;
  if (!instrument || !(instrument->capabilities & kInstrumentCapRouting)) return 0;
  if (inputs) *inputs = instrument->inputCount;
  return 1;
}
