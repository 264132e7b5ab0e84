#include "AudioEffects/AudioEffectsHooks.h"

#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/HumPresetDefaults.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"

void InstallAudioEffectsHooks() {
  SettingsHooks& h = settingsHooks();
  h.disableAmpSimDefaults = &DisableAmpSimDefaults;
  h.setHumPresetDefaults = &SetHumPresetDefaults;
  sampleStoreHooks().initProjectEffects = &InitMasterAudioFX;
  sampleStoreHooks().releaseProjectEffects = &ReleaseProjectAudioFX;
  sampleStoreHooks().releaseObjectEffects = &ReleaseObjectEffectRecords;
}
