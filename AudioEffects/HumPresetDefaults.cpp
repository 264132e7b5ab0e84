#include "AudioEffects/HumPresetDefaults.h"

HumPresetDefaultsRecord HumPresetDefaults;

void SetHumPresetDefaults(int frequency, int showMode) {
  switch (frequency) {
    case 50:
    case 5060:
      HumPresetDefaults.Harmonics = 6;
      HumPresetDefaults.Frequency = frequency;
      break;
    case 60:
      HumPresetDefaults.Harmonics = 12;
      HumPresetDefaults.Frequency = 60;
      break;
    default:
      break;
  }
  if (showMode >= 0 && showMode <= 2) HumPresetDefaults.ShowMode = showMode;
}
