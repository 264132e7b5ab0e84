// The real-time reverb (type 22) with two engines behind one parameter set:
// the vintage network of twelve low-passed comb lines and four all-passes
// for "vintage mode" 0, and the room reverb engine for the modes 1 to 24.
// CEasyReverb adds two macro knobs (dry/wet mix and reverb time);
// CReverbNone (types 24 to 30) is the preset-class variant with other
// defaults and the same knobs.
//
// Parameter changes (main thread) and processing (audio thread) exclude each
// other through the effect's lock; the network set-up and the engine's
// parameter transfer run inside it. The delay memory is allocated outside
// the audio thread (parameter changes and play start); processing
// allocates only when a block arrives without any set-up.
#pragma once

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/RoomReverbEngine.h"
#include "platform/base/Sync.h"

class CReverb : public CAudioEffect {
 public:
  enum Id {
    kFirstReflection = 0,
    kReverbTime = 1,
    kMix = 2,
    kCutoff = 3,
    kFullDryMix = 4,
    kMode = 5,
    kPredelay = 6,
    kDiffusion = 7,
    kErTailMix = 8,
    kWidth = 9,
    kDampingFreq = 10,
  };
  static constexpr int kLines = 16;
  static constexpr int kCombs = 12;
  // Frames of the conversion scratch around the room engine.
  static constexpr int kScratchFrames = 1024;

  // With defineOwn the reverb defines the parameters of type 22.
  explicit CReverb(bool defineOwn, const EffectCreateInfo* format = nullptr);

  int GetType(int = 0) override { return 22; }
  int ParametersChanged(int id) override;
  bool IsActive() override;
  int DefineParameters() override;
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  // Frees the vintage network's delay memory.
  int ClearDsp() override;
  // Audio thread: takes the lock.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  // Read-outs for the rack and the tests.
  int GetLineLength(int line) const { return line >= 0 && line < kLines ? lengths_[line] : 0; }
  float GetCombGain(int line) const { return line >= 0 && line < kCombs ? gains_[line] : 0; }
  int GetTotalLength() const { return total_; }
  // Null while the network has no memory.
  const float* GetDelayMemory() const { return memory_; }
  const RoomReverbEngine& GetEngine() const { return engine_; }

 protected:
  ~CReverb() override;
  void DefineReverbParameters(float reflectionDefault, float timeMin, float timeDefault,
                              float mixDefault, const char* cutoffName, float cutoffDefault);

 private:
  int Mode();
  void SetUpNetwork(int rate);
  bool EnsureMemory();
  void FreeMemory();
  void SilenceCheck(bool inputSilent);
  template <typename Sample>
  void RunNetwork(Sample* samples, int frames, int channels);
  int ProcessRoom(void* buffer, int bytes);

  RoomReverbEngine engine_;
  plat::CriticalSection lock_;
  float* memory_ = nullptr;
  int total_ = 0;
  int networkRate_ = 0;  // the sample rate the line lengths are for
  int memoryBytes_ = 0;
  int lengths_[kLines] = {};
  float gains_[kCombs] = {};
  float lowpass_[kCombs] = {};
  int cursors_[kLines] = {};
  float cached_[4] = {};  // first reflection, reverb time, mix, cutoff
  // The silence test: one sampling phase per block, a sum and whether the
  // input stayed silent over a whole pass of the memory.
  int silencePhase_ = 0;
  float silenceSum_ = 0.0f;
  bool silentPass_ = true;
  float scratch_[2 * kScratchFrames] = {};
};

// The reverb with macro knobs: 0 the dry/wet mix, 1 the reverb time.
class CEasyReverb : public CReverb {
 public:
  explicit CEasyReverb(bool defineOwn, const EffectCreateInfo* format = nullptr)
      : CReverb(defineOwn, format) {}
  int* SetMacroValue(int knob, float value) override;
  float GetMacroValue(int knob) override;
};

// The preset-class reverb (types 24 to 30, answering 24).
class CReverbNone : public CEasyReverb {
 public:
  explicit CReverbNone(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 24; }
  int DefineParameters() override;
};
