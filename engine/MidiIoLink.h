// Connects the MIDI engine's port tables and live routes (MIDI/) to the
// audio engine's MIDI input, routes and device-order persistence
// (engine/MidiDevices.h, engine/OutputDevices.h): fills midiIoServices()
// and the MIDI entries of deviceSettingsServices(). The program calls it at
// start-up, before the settings file is read.
#pragma once

void InstallMidiIoServices();
