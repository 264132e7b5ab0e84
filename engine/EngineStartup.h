// The engine's part of the program's start and exit: what app/main.cpp
// calls besides the Install... functions of the other folders.
//
// Main thread only.
#pragma once

// The device layers' answers to the settings loader (core/Settings.h):
// wave-in and wave-out device counts (physical devices plus the virtual
// pairs), MIDI in and out counts, the format query switch, the output
// device lists' rebuild and save, and the synchronisation's copy of the
// loaded "SyncFlags"; the same counts for StartupDefaults. Installed before
// StartupDefaults and LoadMainSettings.
void InstallDeviceSettingsHooks();

// Installs the arrangement renderer, the disk-cache reader and the driver
// host as the device layer's driver services, then takes the engine's
// settings from the loaded main settings (ReadPlaybackSettings).
void InstallPlaybackServices();

// The disk cache's, the MIDI devices' and the synchronisation's settings
// and the output device lists ("Flags4" decides the driver lists).
void ReadPlaybackSettings();

// At program exit: closes the low-latency driver and frees its memory.
void ClosePlaybackServices();

// The record side's count of virtual input pairs, added to the wave-in
// count the settings see (InstallRecordHooks sets it).
void SetVirtualWaveInCountSource(int (*count)());
