#include "MIDI/MidiStartup.h"

#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "core/Settings.h"
#include "platform/midi/MidiEngine.h"

void StartMidiEngineAndPorts() {
  InitMidiEngineForProgram();
  ScanMidiDevicesAtStart();
}

void ApplyMidiEngineSettings() {
  if (MainSettings.MidiDisable)
    plat::DeactivateMidiEngine();
  else
    plat::InitMidiEngine(plat::midiEngine().shared() ? 1 : 0);
}
