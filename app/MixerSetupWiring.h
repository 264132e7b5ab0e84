// Installs the parts of the mixer setup services (AudioEffects/MixerSetup.h)
// that exist below the mixer window: the master section, the audio-track
// insertion of the arrangement model, and the output and input device
// counts of the engine and the recording tables. The track routing setters
// (output device, pan, bus flags, folder exclusion) and the refresh are the
// mixer's and stay unset until it lands (app/HookTable.cpp). Start-up, main
// thread.
#pragma once

void InstallMixerSetupServices();
// Whether the entries above are in place.
bool MixerSetupServicesInstalled();
