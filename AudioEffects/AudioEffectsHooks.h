// Hands the effect framework's services that the main settings loader
// calls (DisableAmpSimDefaults, SetHumPresetDefaults) to core's settings
// hooks. The program calls it at start-up, tests before they load settings.
#pragma once

void InstallAudioEffectsHooks();
