// The start-up wiring of the audio file formats: installs every hook this
// folder answers for lower tiers (the project opener's file check and sound
// file saves, the sample store's overview builders, the overview worker's
// builder and the sound file deletion of the file requesters) and registers
// the format classes with the reader and exporter factories.
//
// Main thread, once at start-up.
#pragma once

void InstallFormatsHooks();
