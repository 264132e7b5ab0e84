#include "AudioEffects/AudioEffectsHooks.h"

#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/HumPresetDefaults.h"
#include "core/Settings.h"

void InstallAudioEffectsHooks() {
  SettingsHooks& h = settingsHooks();
  h.disableAmpSimDefaults = &DisableAmpSimDefaults;
  h.setHumPresetDefaults = &SetHumPresetDefaults;
}
