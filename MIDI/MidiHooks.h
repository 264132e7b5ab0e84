// Start-up of the MIDI engine's services: installs the tempo map into the
// marker list's hooks (project/MarkerLists.h) and as the display mapping's
// MusicalTimeHook (core/MusicalTimeHook.h). The program calls it once at
// start-up, before the views convert positions.
#pragma once

void InstallMidiHooks();
