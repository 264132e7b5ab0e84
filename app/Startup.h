// The program's start and exit as one ordered sequence.
//
// StartProgram installs every hook the engine tier declares whose owner has
// landed (the rows of app/HookTable.h that name an installer), loads the main
// settings, then sets up the devices and the MIDI input. StopProgram undoes it
// in the reverse order: the settings are written back, the low-latency driver
// is closed, the MIDI input is freed and the record thread is stopped last.
//
// main() calls the two around the event loop; the start-up test calls the same
// two headless, on the null audio device. Main thread only.
#pragma once

class ShellHook;
class UiHook;

struct ProgramShell {
  // The window layer's answers to the engine tier; null leaves the defaults
  // (a run without a window layer, such as the headless start-up test).
  ShellHook* shell = nullptr;
  UiHook* ui = nullptr;
  // Runs right after the main settings were loaded (the shell's recent-file
  // list and own colours); null when there is no shell.
  void (*afterSettingsLoaded)() = nullptr;
};

// True when every step ran; a step that fails is logged and the rest run.
bool StartProgram(const ProgramShell& shell);
void StopProgram();

// What the last start and stop did, for the start-up test and diagnostics.
struct ProgramRunState {
  bool settingsLoaded = false;
  bool settingsSaved = false;
  int midiInDevices = -1;  // -1: InitMidiIo did not run
  bool recordThreadStopped = false;
};
const ProgramRunState& LastProgramRun();

// Whether the shell and UI hooks StartProgram was given are the installed
// ones (rows of the hook table).
bool ProgramShellInstalled();
bool ProgramUiInstalled();

// Adds the overrun markers the record paths queued to their projects (main
// thread; the idle pass calls it). Answers how many were taken.
int AddQueuedRecordMarkers();
