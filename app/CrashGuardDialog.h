// The "Crash Guard" dialog (resource 433): the fault line, the open
// projects in their groups ("(VIP)", "(MIDI)", "(RAP)", "(WAV)", " *" for
// modified ones) with two ways to save the marked ones, and the choice
// between ending the program (1) and going on (92).
//
// Saves go through the project writer, which writes a temporary file and
// renames it over the target only when the write succeeded, so a project
// damaged by the fault never replaces a good file; a save that throws
// shows the "damaged" message and the next marked project is saved. A VIP
// is saved alone (the audio files of the wave projects it plays are not
// written); a wave project is saved under a new name, and a sound file
// project, whose save writes into the sound file itself, is refused.
//
// Main thread only.
#pragma once

#include "platform/ui/wnd/WinDefs.h"

constexpr int kCrashGuardDialogId = 433;
constexpr int kCrashGuardQuit = 1;   // "Programm &schließen"
constexpr int kCrashGuardGoOn = 92;  // "Programm &fortführen"
constexpr int kCrashGuardFaultText = 288;
constexpr int kCrashGuardProjectList = 260;
constexpr int kCrashGuardSaveAs = 595;
constexpr int kCrashGuardSaveComplete = 114;

// Runs the dialog modally over owner (may be null) with the stored fault's
// line; returns the button that ended it (1 or 92), another value when it
// was closed otherwise or could not be shown (the program then goes on).
int RunCrashGuardDialog(plat::HWND owner);
