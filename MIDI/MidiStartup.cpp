#include "MIDI/MidiStartup.h"

#include "MIDI/MidiPortTables.h"
#include "core/Settings.h"
#include "platform/midi/MidiEngine.h"

void StartMidiEngineAndPorts() {
  plat::InitMidiEngine(plat::countProgramInstances() > 1 ? 1 : 0);
  ScanMidiDevicesAtStart();
}

void ApplyMidiEngineSettings() {
  if (MainSettings.MidiDisable)
    plat::DeactivateMidiEngine();
  else
    plat::InitMidiEngine(plat::midiEngine().shared() ? 1 : 0);
}
