// The MIDI engine's part of program start: the engine is initialised
// (shared when other instances of the program run) before the device names
// are read, then the port tables are filled from the devices, so that the
// main settings can load the port order over them. After the settings,
// the engine stays on or is deactivated as "MidiDisable" says.
//
// Main thread, once each, in this order.
#pragma once

void StartMidiEngineAndPorts();
void ApplyMidiEngineSettings();
