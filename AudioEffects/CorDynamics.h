// The single-band track dynamics: CCorDynamics (types 237, 400 and 401)
// with its presets, the three knobs of the older interface and two extra
// switches, and CCorOldDynamics (type 236, "Dynamics"), the older variant
// with a smaller parameter set that also reads and writes INI sections.
// Both hand their blocks to a dynamics DSP object through their adapter.
//
// Threads: parameters, commands, INI access and the DSP life cycle run on
// the user-interface or non-real-time threads; ProcessFloat runs on the
// audio threads and allocates nothing once the adapter exists.
#pragma once

#include <memory>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/LegacyDspAdapters.h"

// What the two variants share: the adapter, its life cycle and the meters.
class CDynamicsEffectCommon : public CAudioEffect {
 public:
  static constexpr int kReductionLeft = 17;
  static constexpr int kReductionRight = 18;
  static constexpr int kVolumeLeft = 19;
  static constexpr int kVolumeRight = 20;

  CDynamicsEffectCommon(unsigned options, bool oldInterface, const EffectCreateInfo* format);
  ~CDynamicsEffectCommon() override;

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
  // 1 editor confirmed, 2 refused, 3 none (what the adapter answers mapped).
  int ShowEditor(void* context);
  int OnApplyChange(int a, int b, int* mode) override;
  int OnChangeApplied(int a, int b) override;
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  virtual int ApplyParameterChanges(int changeMask, int updateFlags, int state) = 0;
  // Knob 0 and 1 steer one parameter each.
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;

  DynamicsDspAdapter* GetAdapter() { return adapter_.get(); }

 protected:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }
  void ResetMeters();
  bool RealtimeCaller();
  // Shared ending of ApplyParameterChanges.
  int FinishChanges(int changeMask, int updateFlags, int state, bool reloaded);

  std::unique_ptr<DynamicsDspAdapter> adapter_;
  bool oldInterface_;
  int macroParameters_[2] = {-1, -1};
};

class CCorDynamics : public CDynamicsEffectCommon {
 public:
  static constexpr int kCenter = 0;
  static constexpr int kRatio = 1;
  static constexpr int kThreshold = 2;
  static constexpr int kAttack = 4;
  static constexpr int kRelease = 5;
  static constexpr int kTyp = 6;
  static constexpr int kCompGain = 11;
  static constexpr int kTimeMode = 14;
  static constexpr int kCompMode = 15;
  static constexpr int kPrevLen = 30;
  static constexpr int kKnobThreshOld = 21;
  static constexpr int kKnobRatioOld = 22;
  static constexpr int kKnobGainOld = 23;
  static constexpr int kKnobGainOldTemp = 24;
  static constexpr int kSplitSwitch = 0x2000;  // a stereo stream as two mono channels
  static constexpr int kExtraSwitch = 0x4000;

  // type: 237, 400 or 401 (3 reads as 237).
  explicit CCorDynamics(int type = 237, const EffectCreateInfo* format = nullptr);

  const char* GetName() override;
  int GetType(int = 0) override { return type_; }
  int ParametersChanged(int id) override;
  bool SupportsMode(int n) const { return n == 0 || n == 2 || n == 4; }
  // 1 the older-interface knobs, 2 its gain knob, 3 nothing (all 0); -1 for
  // other codes.
  int ExecuteCommand(int code);
  // Queries (0, 4), toggles (1, 5), sets (2, 6) or clears (3, 7) switch
  // 0x2000 or 0x4000.
  int DisplayOption(int code);
  int ConvertLegacyTimeMode();
  int GetLatencyHook(AudioLatencyResult* info) override;
  int ApplyParameterChanges(int changeMask, int updateFlags, int state) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};

class CCorOldDynamics : public CDynamicsEffectCommon {
 public:
  static constexpr int kType = 236;
  static constexpr int kCenter = 0;
  static constexpr int kRatio = 1;
  static constexpr int kThreshold = 2;
  static constexpr int kAttack = 4;
  static constexpr int kRelease = 5;
  static constexpr int kTyp = 6;
  static constexpr int kVolBand = 7;
  static constexpr int kDisPrevFlag = 16;
  static constexpr int kPrevLen = 30;

  explicit CCorOldDynamics(const EffectCreateInfo* format = nullptr);

  const char* GetName() override { return "Dynamics"; }
  int GetType(int = 0) override { return kType; }
  int ParametersChanged(int id) override;
  bool SupportsMode(int n) const { return n == 0 || n == 2; }
  int GetLatencyHook(AudioLatencyResult* info) override;
  int ApplyParameterChanges(int changeMask, int updateFlags, int state) override;
  // Section "Dynamics", or "Dynamics_G%02d" for a group of 0 or more. -11
  // without file name, -2 for a group above 99; else 0.
  virtual int LoadFromIni(const char* fileName, int group);
  virtual int SaveToIni(const char* fileName, int group);
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};

// CCorDynamics for 237, 400 and 401, CCorOldDynamics for 236, else null.
IAudioEffect* CreateDynamicsEffect(int type, const EffectCreateInfo* format);
