#include "AudioEffects/Volume.h"

#include <algorithm>
#include <cmath>

namespace {

struct OwnRange {
  float min, max, def;
};

// Ids 2 to 5: answered by the effect itself, not by the parameter table.
constexpr OwnRange kOwnRanges[] = {
    {0.0f, 4.0f, 1.0f},                                           // left gain, linear
    {0.0f, 4.0f, 1.0f},                                           // right gain, linear
    {-1.0f, 1.0f, 0.0f},                                          // balance
    {0.0f, 4.0f * CVolume::kUnityVolume, CVolume::kUnityVolume},  // volume
};

bool IsOwnId(int id) { return id >= CVolume::kLeftGain && id <= CVolume::kVolume; }

float DbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

}  // namespace

CVolume::CVolume(const EffectCreateInfo* format) : CAudioEffect(0, 3, format) {
  type_ = kType;
  AddParameter(kLeftDb, "vol left dB", -50.0f, 12.0f, 0.0f, 0);
  AddParameter(kRightDb, "vol right dB", -50.0f, 12.0f, 0.0f, 0);
  ResetParametersToDefault();
}

bool CVolume::GetParameterRange(int id, float* min, float* max, float* def, int a, int b) {
  if (!IsOwnId(id)) return CAudioEffect::GetParameterRange(id, min, max, def, a, b);
  const OwnRange& r = kOwnRanges[id - kLeftGain];
  if (min) *min = r.min;
  if (max) *max = r.max;
  if (def) *def = r.def;
  return true;
}

float CVolume::GetParameterValue(int id, AutomationRequest* query, int a, int b) {
  switch (id) {
    case kLeftGain:
      return leftGain_.load();
    case kRightGain:
      return rightGain_.load();
    case kBalance:
      return balance_.load();
    case kVolume:
      return static_cast<float>(volume_.load());
    default:
      return CAudioEffect::GetParameterValue(id, query, a, b);
  }
}

void CVolume::SetParameterValue(int id, float value, bool notify, bool clamp, int a, int b) {
  if (!IsOwnId(id)) {
    CAudioEffect::SetParameterValue(id, value, notify, clamp, a, b);
    return;
  }
  const OwnRange& r = kOwnRanges[id - kLeftGain];
  // NaN counts as the top of the range, as for table parameters.
  value = !(value <= r.max) ? r.max : std::max(value, r.min);
  if (id == kLeftGain) leftGain_.store(value);
  if (id == kRightGain) rightGain_.store(value);
  if (id == kBalance) balance_.store(value);
  if (id == kVolume) volume_.store(static_cast<int>(value));
  if (notify) ParametersChanged(id);
}

void CVolume::SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int a,
                                       int b) {
  if (IsOwnId(index)) {
    SetParameterValue(index, value, notify, clamp, a, b);
    return;
  }
  CAudioEffect::SetParameterValueByIndex(index, value, false, clamp, a, b);
  if (notify && index >= 0 && index < GetParameterCount()) ParametersChanged(GetParameterId(index));
}

// Writes a level in dB into the table. A gain of 0 has no finite level: the
// table keeps its range (-50 dB at the bottom) instead of minus infinity.
void CVolume::StoreDb(int id, float gain) {
  CAudioEffect::SetParameterValue(id, 20.0f * std::log10(gain), false, true);
}

void CVolume::Rebalance() {
  const float gl = DbToGain(CAudioEffect::GetParameterValue(kLeftDb));
  const float gr = DbToGain(CAudioEffect::GetParameterValue(kRightDb));
  const float m = std::max(gl, gr);
  balance_.store((gr - gl) / m);
  volume_.store(static_cast<int>(m * kUnityVolume));
}

void CVolume::FromBalanceAndVolume() {
  const float v = static_cast<float>(volume_.load()) / kUnityVolume;
  const float b = balance_.load();
  float gl = v, gr = v;
  if (b > 0) gl = (1.0f - b) * v;
  if (b < 0) gr = (1.0f + b) * v;
  StoreDb(kLeftDb, gl);
  StoreDb(kRightDb, gr);
  leftGain_.store(DbToGain(CAudioEffect::GetParameterValue(kLeftDb)));
  rightGain_.store(DbToGain(CAudioEffect::GetParameterValue(kRightDb)));
}

int CVolume::ParametersChanged(int id) {
  switch (id) {
    case kLeftDb:
      leftGain_.store(DbToGain(CAudioEffect::GetParameterValue(kLeftDb)));
      Rebalance();
      return 1;
    case kRightDb:
      rightGain_.store(DbToGain(CAudioEffect::GetParameterValue(kRightDb)));
      Rebalance();
      return 1;
    case kLeftGain:
      StoreDb(kLeftDb, leftGain_.load());
      Rebalance();
      return 1;
    case kRightGain:
      StoreDb(kRightDb, rightGain_.load());
      Rebalance();
      return 1;
    case kBalance:
    case kVolume:
      FromBalanceAndVolume();
      return 1;
    default:
      return 0;
  }
}
