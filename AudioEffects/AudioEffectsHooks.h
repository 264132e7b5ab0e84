// Hands the effect framework's services that the main settings loader
// calls (DisableAmpSimDefaults, SetHumPresetDefaults) to core's settings
// hooks, and the master chain of new projects (InitMasterAudioFX) to the
// project services. The program calls it at start-up, tests before they load settings.
#pragma once

void InstallAudioEffectsHooks();
