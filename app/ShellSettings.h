// The application's settings steps around the main settings file: the
// statistics' screen size and the restart command (installed at start-up),
// the recent-file list and the own system colours after the settings are
// loaded, and their counterparts at exit, ending with the settings backup
// and restart step. Main thread only.
#pragma once

// Installs the hooks and start-up state of the settings services (the
// arguments are what a settings reset restarts the program with).
void InstallShellSettingsHooks(int argc, char** argv);
// After LoadMainSettings: the recent-file list; the GUI library's knob mode
// (rotary drag unless Flags4 bit 0x200 asks for fader-like knobs); the own
// system colours when option bit 0x40000000 of Flags4 is set.
void ShellSettingsAfterLoad();
// At exit: the system colours back, the recent-file list saved, the
// visualisation state freed, then the backup and restart step.
void ShellSettingsAtExit();
