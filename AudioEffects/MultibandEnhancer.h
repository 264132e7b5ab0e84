// The multiband stereo enhancer (type 235): width, panorama and gain in up
// to three bands, channel utilities (per-channel gain, phase inversion,
// copying and swapping channels) and the maximizer that brings up
// background sounds. The class defines the parameters and presets, meters
// the output peak, draws the phase scope and passes every block to its
// stereo-enhancer DSP object through the EnhancerDspAdapter.
//
// Threads: parameters and the DSP life cycle on the user-interface or
// non-real-time threads; ProcessFloat on the audio threads, without
// allocation once the adapter exists.
#pragma once

#include <cstdint>
#include <memory>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/LegacyDspAdapters.h"

// Where the phase scope draws: a pixel setter of the caller's device.
struct ScopeCanvas {
  void (*setPixel)(void* context, int x, int y, uint32_t colour) = nullptr;
  void* context = nullptr;
};
struct ScopeRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class CMultibandEnhancer : public CAudioEffect {
 public:
  static constexpr int kType = 235;
  static constexpr int kMultichannel = 7;
  static constexpr int kStereo2 = 13;
  static constexpr int kFilterOrder1 = 24;
  static constexpr int kFilterOrder2 = 25;
  static constexpr int kMaxim2 = 42;
  static constexpr int kMeterLeft = 45;
  static constexpr int kMeterRight = 46;
  static constexpr uint32_t kScopeColour = 0x000A0AFF;  // red 255, green 10, blue 10

  explicit CMultibandEnhancer(const EffectCreateInfo* format = nullptr);
  ~CMultibandEnhancer() override;

  const char* GetName() override { return "MB Stereo Enhancer"; }
  int GetType(int = 0) override { return kType; }
  int ParametersChanged(int id) override;
  // Knob 0 is "stereo2", knob 1 "maxim2"; the setter always answers null.
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;
  bool SupportsMode(int n) const { return n == 0 || n == 2 || n == 4; }
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  // The framework's preparation before the first block makes the DSP and
  // initialises it (InitializeDsp); undoing it shuts the DSP down.
  int PrepareProcessingHook() override;
  int UnprepareProcessingHook() override;
  int InitializeDsp();
  int ShutdownDsp();
  int CreateDsp();
  int ShowEditor(void* context);
  int GetLatencyHook(AudioLatencyResult* info) override;
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int ApplyParameterChanges(int changeMask, int updateFlags, int state);
  bool NeedsParameterUpdate(int changeMask, int updateFlags) const;
  int OnApplyChange(int a, int b, int* mode) override;
  int OnChangeApplied(int a, int b) override;
  // Opens display buffer 0 (flags 1, 2048 bytes); 0.
  int OpenGraphicContext();
  // Plots 512 pairs of 16-bit left and right values as one pixel each; -3
  // when an argument is missing, else -2 (the caller draws the rest).
  int DrawPhaseScope(const ScopeCanvas* canvas, const ScopeRect* rect, const int16_t* pairs);
  // The graphic-context interface's two display operations (the colour
  // argument is not used: the points take the scope colour).
  int OpenGraphics() override { return OpenGraphicContext(); }
  int DrawGraphics(EffectDrawTarget* target, const int16_t* rect, const int16_t* pairs,
                   uint32_t colour) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  EnhancerDspAdapter* GetAdapter() { return adapter_.get(); }

 private:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }

  std::unique_ptr<EnhancerDspAdapter> adapter_;
};

// The enhancer for type 235, else null.
IAudioEffect* CreateMultibandEnhancerEffect(int type, const EffectCreateInfo* format);
