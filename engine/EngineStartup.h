// The engine's part of the program's start and exit: what app/main.cpp
// calls besides the Install... functions of the other folders.
//
// Main thread only.
#pragma once

// Installs the arrangement renderer, the disk-cache reader and the driver
// host as the device layer's driver services, then takes the engine's
// settings from the loaded main settings (ReadPlaybackSettings).
void InstallPlaybackServices();

// The disk cache's, the MIDI devices' and the synchronisation's settings
// and the output device lists ("Flags4" decides the driver lists).
void ReadPlaybackSettings();

// At program exit: closes the low-latency driver and frees its memory.
void ClosePlaybackServices();
