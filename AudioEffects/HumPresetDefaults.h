// The defaults of the hum remover's presets: how many harmonics, the mains
// frequency and how the preset list shows them. The main settings loader
// sets them from the install file or the skin (SetHumPresetDefaults); the
// denoiser dialog reads them when it builds its presets. Main thread only.
#pragma once

#include <cstdint>

struct HumPresetDefaultsRecord {
  int32_t Harmonics = 6;
  int32_t Frequency = 50;  // 50, 60, or 5060 for both
  int32_t ShowMode = 0;    // 0, 1 or 2
};
extern HumPresetDefaultsRecord HumPresetDefaults;

// 50 selects 6 harmonics at 50 Hz, 60 selects 12 harmonics at 60 Hz, 5060
// selects 6 harmonics and 5060; any other frequency changes nothing.
// showMode is taken when it is 0, 1 or 2.
void SetHumPresetDefaults(int frequency, int showMode);
