// The one-band parametric filter (type 121) and the ready-made filters built
// from it: neutral (120, 122), wah (123), low cut (124), high cut (125), mid
// boost (126) and high boost (127). The graphic equalizer holds ten of them.
//
// The filter is a peak or notch around f0 = 20 x 10^"frequency" Hz made from
// a second-order all-pass: y = k (w + A) + (1 - k)(w - A) with w = a x and A
// the all-pass output. The design runs the filter over an impulse and scales
// it (a) so that the end of the spectrum away from f0 has gain 1.
//
// Parameter changes (main thread) and block processing (audio thread)
// exclude each other through the filter's lock; the redesign runs inside
// it, into member scratch arrays (no allocation), and only when f0, the
// bandwidth or the damping change by at least 0.000001 or the sample rate
// changed.
#pragma once

#include "AudioEffects/AudioEffect.h"
#include "platform/base/Sync.h"

class CParametricEQ : public CAudioEffect {
 public:
  static constexpr int kFrequency = 0;
  static constexpr int kDamping = 1;
  static constexpr int kQuality = 2;
  static constexpr int kVolume = 3;
  static constexpr int kDesignPoints = 512;

  // With defineOwn the filter defines the parameters of type 121; the
  // ready-made filters pass false and define their own.
  explicit CParametricEQ(bool defineOwn, const EffectCreateInfo* format = nullptr);
  ~CParametricEQ() override = default;

  int GetType(int = 0) override { return 121; }
  // Any id: redesigns when all four parameters exist. 1 after a redesign.
  int ParametersChanged(int id) override;
  bool IsActive() override;
  int DefineParameters() override;
  // Copies the designed coefficients into the running block, clears history.
  int ResetDsp() override;
  // Clears the running block (coefficients and history).
  void ResetBuffers() override;
  // Audio thread: takes the filter lock; never allocates.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  // Macro knobs: the plain filter has none (no id list, value 0); the
  // ready-made filters map knob 0 onto "frequency" and knob 1 onto
  // "damping" or (wah) "quality".
  int* SetMacroValue(int knob, float value) override;
  float GetMacroValue(int knob) override;

  // Read-outs for the graphic equalizer, the rack and the tests.
  float GetOutputGain() const { return outputGain_; }
  // f0 (Hz), bandwidth (Hz), damping (dB), a, b, r, k as last designed.
  const float* GetDesignedSet() const { return designed_; }
  // The reference bin of the last design's normalisation (255 or 0).
  int GetReferenceBin() const { return referenceBin_; }

 protected:
  // The parameter a ready-made filter's knob 1 moves (kDamping or kQuality).
  virtual int SecondKnobParameter() const { return kDamping; }
  bool HasKnobs() const { return hasKnobs_; }
  void DefineFilterParameters(float fmin, float fmax, float fdef, float dmin, float dmax,
                              float ddef, float qmin, float qmax, float qdef);
  bool hasKnobs_ = false;

 private:
  bool Redesign();
  void Design(int rate);

  plat::CriticalSection lock_;
  // a, b, r, b(1+r), k, 1-k, then x1/x2 left, x1/x2 right, y1/y2 left,
  // y1/y2 right, spare.
  float running_[15] = {};
  float designed_[7] = {};
  float cached_[7] = {};
  int cachedRate_ = 0;
  float outputGain_ = 1.0f;
  int referenceBin_ = 255;
  float scratch_[kDesignPoints + 2] = {};
};

// The ready-made filters: same filter, own ranges and defaults, two macro
// knobs; they start switched off.
class CFilterNone : public CParametricEQ {
 public:
  explicit CFilterNone(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 122; }
  int DefineParameters() override;
};

class CFilterWah : public CParametricEQ {
 public:
  explicit CFilterWah(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 123; }
  int DefineParameters() override;

 protected:
  int SecondKnobParameter() const override { return kQuality; }
};

class CFilterLowCut : public CParametricEQ {
 public:
  explicit CFilterLowCut(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 124; }
  int DefineParameters() override;
};

class CFilterHighCut : public CParametricEQ {
 public:
  explicit CFilterHighCut(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 125; }
  int DefineParameters() override;
};

class CFilterMidBoost : public CParametricEQ {
 public:
  explicit CFilterMidBoost(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 126; }
  int DefineParameters() override;
};

class CFilterHighBoost : public CParametricEQ {
 public:
  explicit CFilterHighBoost(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 127; }
  int DefineParameters() override;
};
