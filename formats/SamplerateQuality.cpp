#include "formats/SamplerateQuality.h"

#include "core/Settings.h"
#include "core/UiHook.h"

int QualityChoiceFromFlags6(int32_t flags6) {
  if (flags6 & 0x4000) return 3;
  if (flags6 & 0x2000) return 2;
  if (flags6 & 0x1000) return 0;
  return 1;
}

int32_t Flags6WithQualityChoice(int32_t flags6, int choice) {
  flags6 &= ~0x7000;
  switch (choice) {
    case 0: return flags6 | 0x1000;
    case 2: return flags6 | 0x2000;
    case 3: return flags6 | 0x4000;
    default: return flags6;
  }
}

uint32_t QualityFlagsOfChoice(int choice) {
  static constexpr uint32_t kFlags[4] = {0x10000, 0x20000, 0x40000, 0x80000};
  return choice >= 0 && choice <= 3 ? kFlags[choice] : 0;
}

int RunSamplerateQuality(int* choice) {
  if (!choice) return 0;
  RequesterRequest r;
  r.caption = "Samplerate-Konvertierung";
  r.text = "Qualit\xC3\xA4t der Samplerate-Konvertierung:";
  r.buttons = {"Schnell", "Normal", "Hoch", "H\xC3\xB6" "chste"};
  r.defaultButton = *choice >= 0 && *choice <= 3 ? *choice : 1;
  const int answer = uiHook().requester(r);
  if (answer < 0 || answer > 3) return 0;
  *choice = answer;
  return 1;
}

int RunQualityButton(uint32_t* qualityFlags) {
  int choice = QualityChoiceFromFlags6(MainSettings.Flags6);
  if (!RunSamplerateQuality(&choice)) return 0;
  MainSettings.Flags6 = Flags6WithQualityChoice(MainSettings.Flags6, choice);
  if (qualityFlags) *qualityFlags = QualityFlagsOfChoice(choice);
  return 1;
}
