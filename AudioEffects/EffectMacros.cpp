// The two macro knobs of an effect: their scale, the base setter and getter
// and the linear mapping of a knob onto one parameter that most effects use.
#include "AudioEffects/AudioEffect.h"

namespace {
constexpr float kMacroMin = 0.0f;
constexpr float kMacroMax = 240.0f;
constexpr float kMacroDefault = 120.0f;
}  // namespace

int CAudioEffect::GetMacroInfo(int macro, float* min, float* max, float* def) {
  if (macro != 0 && macro != 1) return 0;
  if (min) *min = kMacroMin;
  if (max) *max = kMacroMax;
  if (def) *def = kMacroDefault;
  return 1;
}

int* CAudioEffect::SetMacroValue(int macro, float value) {
  if (macro == 0 || macro == 1) macroValues_[macro] = value;
  return nullptr;
}

float CAudioEffect::GetMacroValue(int macro) {
  return macro == 0 || macro == 1 ? macroValues_[macro] : 0.0f;
}

int* CAudioEffect::SetMacroParameter(int macro, float value, int parameterId) {
  macroIds_[0] = macroIds_[1] = -1;
  float kMin = 0, kMax = 0, pMin = 0, pMax = 0;
  if (!GetMacroInfo(macro, &kMin, &kMax, nullptr) || kMax == kMin) return macroIds_;
  macroValues_[macro] = value;
  macroIds_[0] = parameterId;
  if (!GetParameterRange(parameterId, &pMin, &pMax, nullptr)) return macroIds_;
  SetParameterValue(parameterId, pMin + (pMax - pMin) * (value - kMin) / (kMax - kMin), true, true);
  return macroIds_;
}

float CAudioEffect::GetMacroParameter(int macro, int parameterId) {
  float kMin = 0, kMax = 0, pMin = 0, pMax = 0;
  if (!GetMacroInfo(macro, &kMin, &kMax, nullptr)) return 0.0f;
  if (!GetParameterRange(parameterId, &pMin, &pMax, nullptr) || pMax == pMin) return 0.0f;
  const float p = GetParameterValue(parameterId);
  return kMin + static_cast<float>(static_cast<int>((p - pMin) * (kMax - kMin) / (pMax - pMin)));
}
