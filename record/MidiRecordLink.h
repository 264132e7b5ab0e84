// Connects the MIDI recorder (MIDI/MidiRecMulti.h) to the audio I/O
// layer's input devices (engine/MidiDevices.h) and the record side's range
// clearing, punch range and play position, and installs it into the MIDI
// record seams of the record start and stop (recordStartHooks()):
// openMidiRecordInputs is PrepareMidiInputs, beginMidiRecording
// StartMidiInputs, endMidiRecording and closeMidiRecordInputs
// StopMidiInputs and CloseMidiInputs, finishMidiRecording
// FinishMidiRecording, refreshMidiRecordTimer MidiRecordTimer.
// InstallRecordStartHooks calls it (start-up).
#pragma once

void InstallMidiRecordServices();
// Whether the seams above are the MIDI recorder's (the hook table's check).
bool MidiRecordServicesInstalled();
