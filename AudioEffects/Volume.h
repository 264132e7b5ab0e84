// The volume and balance effect (type 192): a parameter-only effect whose
// left and right levels in dB (ids 0 and 1, the parameter table) are kept
// in step with its linear gains (ids 2 and 3), its balance (id 4) and its
// volume (id 5, 65535 = unity). It leaves the samples alone: whoever reads
// its parameters applies the gains.
//
// Parameters are set on the main thread; the own fields are atomics so the
// playback threads read them without a lock.
#pragma once

#include <atomic>

#include "AudioEffects/AudioEffect.h"

class CVolume : public CAudioEffect {
 public:
  static constexpr int kType = 192;
  static constexpr int kLeftDb = 0;
  static constexpr int kRightDb = 1;
  static constexpr int kLeftGain = 2;
  static constexpr int kRightGain = 3;
  static constexpr int kBalance = 4;
  static constexpr int kVolume = 5;
  static constexpr float kUnityVolume = 65535.0f;

  explicit CVolume(const EffectCreateInfo* format = nullptr);

  int GetType(int = 0) override { return kType; }
  bool GetParameterRange(int id, float* min, float* max, float* def, int = 0, int = 0) override;
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int = 0, int = 0) override;
  void SetParameterValue(int id, float value, bool notify, bool clamp, int = 0, int = 0) override;
  void SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int = 0,
                                int = 0) override;
  int ParametersChanged(int id) override;
  // Leaves the block as it is.
  int ProcessFloat(void*, int, AudioChannelBuffers*) override { return 0; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  void Rebalance();
  void FromBalanceAndVolume();
  void StoreDb(int id, float gain);

  std::atomic<float> leftGain_{1.0f};
  std::atomic<float> rightGain_{1.0f};
  std::atomic<float> balance_{0.0f};
  std::atomic<int> volume_{65535};
};
