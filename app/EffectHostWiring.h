// Installs the effect host's services (AudioEffects/EffectHostServices.h)
// that exist below the windows: the transport of the engine, the sample
// lookups of the file layer, the project documents' header flush and use
// test, the export bounce of the mixdown and the live input monitoring.
// The main window, the editor frames, the mixer strips and the surround
// set-up stay unset until their windows land (app/HookTable.cpp).
// Start-up, main thread.
#pragma once

void InstallEffectHostServices();
// Whether the entries above are in place.
bool EffectHostServicesInstalled();
