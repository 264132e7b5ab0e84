// The multiband advanced dynamics (type 238): compressor, expander,
// limiter and gate over up to four frequency bands. The class defines the
// parameters, the factory presets and the three tone knobs with their
// preset-loading protocol, and hands every block to its DSP object through
// an AecInterface, which reads the parameters back from the effect.
//
// Threads: parameters, presets and knobs change on the user-interface
// thread; ProcessFloat runs on the audio threads and never allocates once
// the interface exists (it is created by the first parameter change or by
// the play start).
#pragma once

#include <atomic>
#include <memory>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/LegacyDspAdapters.h"

class CMultibandDynAdv : public CAudioEffect {
 public:
  static constexpr int kType = 238;
  static constexpr int kPresetType = 115;
  static constexpr int kPresetLoadingFlag = 116;
  static constexpr int kKnobBass = 110;
  static constexpr int kKnobMid = 111;
  static constexpr int kKnobHigh = 112;
  static constexpr int kFilterType = 6;
  // Per band k = 1..4.
  static constexpr int Center(int k) { return 16 + 8 * (k - 1); }
  static constexpr int Ratio(int k) { return 17 + 8 * (k - 1); }
  static constexpr int Threshold(int k) { return 18 + 8 * (k - 1); }
  static constexpr int AttackTime(int k) { return 20 + 8 * (k - 1); }
  static constexpr int ReleaseTime(int k) { return 21 + 8 * (k - 1); }
  static constexpr int Typ(int k) { return 22 + 8 * (k - 1); }
  static constexpr int VolBand(int k) { return 23 + 8 * (k - 1); }
  static constexpr int LimitThres(int k) { return 70 + 10 * (k - 1); }
  static constexpr int CompGain(int k) { return 71 + 10 * (k - 1); }
  static constexpr int ExpanThres(int k) { return 72 + 10 * (k - 1); }
  static constexpr int ExpanRatio(int k) { return 73 + 10 * (k - 1); }
  static constexpr int TimeMode(int k) { return 74 + 10 * (k - 1); }
  static constexpr int Soft(int k) { return 75 + 10 * (k - 1); }
  static constexpr int CompMode(int k) { return 76 + 10 * (k - 1); }

  explicit CMultibandDynAdv(const EffectCreateInfo* format = nullptr);
  ~CMultibandDynAdv() override;

  const char* GetName() override { return "Multiband Advanced Dynamics"; }
  int GetType(int = 0) override { return kType; }
  // Ids 120 to 137 answer the meters and band values (not in the list).
  bool GetParameterRange(int id, float* min, float* max, float* def, int = 0, int = 0) override;
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int = 0, int = 0) override;
  // The knobs, the preset type and the preset-loading protocol.
  void SetParameterValue(int id, float value, bool notify, bool clamp, int = 0, int = 0) override;
  int ParametersChanged(int id) override;
  // True when a knob or the preset type is above 0.0001.
  bool HasAudibleEffect() override;

  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  int ClearDsp() override;
  // The framework's preparation before the first block makes the DSP and
  // initialises it (InitializeDsp); undoing it shuts the DSP down.
  int PrepareProcessingHook() override;
  int UnprepareProcessingHook() override;
  // Applies all changes at once (rebuild); -4 when that fails, else 9.
  int InitializeDsp();
  int ShutdownDsp();
  int CreateDsp();
  int ShowEditor(void* context);
  int GetLatencyHook(AudioLatencyResult* info) override;
  // Audio threads. The block passes the DSP object in place.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  // A preset matches when every column before its first band column (id 24)
  // agrees with the current value within a relative 1e-6.
  AudioEffectPreset* FindMatchingPreset(int* position, int list) override;
  // changeMask: 0x38 frequencies, attack, release; 0x8000 all; 0x40 the
  // display. updateFlags: the RequestChange bits. state bit 0 or 1: now.
  int ApplyParameterChanges(int changeMask, int updateFlags, int state);
  int OnApplyChange(int a, int b, int* mode) override;
  int OnChangeApplied(int a, int b) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  AecInterface* GetDspInterface() { return dsp_.get(); }
  bool InLoadingSequence() const { return sequence_; }

 private:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }
  void Store(int id, float value) { CAudioEffect::SetParameterValue(id, value, false, true); }
  void ResetAllQuietly();
  void ApplyMacroType(int type);
  void ClearMeters();

  std::unique_ptr<AecInterface> dsp_;
  float levelMeters_[2][4] = {};
  float bandValues_[2][4] = {};
  bool sequence_ = false;
  bool suppress_ = false;
};

// The multiband dynamics for type 238, else null.
IAudioEffect* CreateMultibandDynamicsEffect(int type, const EffectCreateInfo* format);
