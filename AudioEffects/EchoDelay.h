// The echo effects: CEchoDelay, the base that owns the ring buffer and the
// two delay-line routines (the echo with discrete or recirculating repeats,
// and the five-tap reflection network of the reverb-feedback effects), the
// feedback echo CEchoFeedback with its macro knobs, and its nine preset
// classes (types 43 to 51, CEchoNone also for 40), which differ only in type,
// name and parameter ranges.
//
// Parameters: 0 "dry/wet relation" (decay r of each repeat), 1 "delay
// length" (distance between repeats in samples of the interleaved stream),
// 2 "feedback" (1 to 4 discrete repeats; the maximum, 5, recirculates).
//
// Threads: parameters change on the user-interface thread; the ring buffer
// is used and reallocated only under the echo's own critical section, which
// is held for each processed block, so a change that resizes the ring never
// overlaps processing. Processing allocates the ring on the first active
// block and again when the number of repeats changes; otherwise it never
// allocates.
#pragma once

#include <cstdint>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/RingBuffer.h"
#include "platform/base/Sync.h"

struct EchoParameterRange {
  float min, max, def;
};

class CEchoDelay : public CAudioEffect {
 public:
  static constexpr int kDryWet = 0;
  static constexpr int kDelayLength = 1;
  static constexpr int kFeedback = 2;

  // The delay parameter's minimum and default are the first length, its
  // maximum the second, which also sizes the ring buffer.
  CEchoDelay(int minimumDelay, int maximumDelay, const EffectCreateInfo* record);
  ~CEchoDelay() override;

  // "dry/wet relation" above 0.
  bool HasAudibleEffect() override;
  bool IsActive() override;
  // The three parameters from the stored ranges (their ranges are updated
  // when they exist already).
  int DefineParameters() override;
  // Free the ring buffer; 0.
  int ClearDsp() override;
  virtual int ShutdownDsp();
  virtual int InitializeDsp() { return 9; }
  // The echo over an interleaved 16-bit or float block in place. The
  // argument check's code, 0 (also when inactive: the block passes), -2
  // when the ring cannot be allocated (the block stays unchanged).
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  // The reflection network over a block, with the ring already allocated
  // (-2 without it): level scales the recirculation and the taps, length
  // spreads the five taps over about 0.29 to 0.99 of it. 16-bit additions
  // saturate and count in SampleOverflowCount. Call under the echo's lock.
  int ProcessReflections(void* buffer, int bytes, float level, int length);
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  uint32_t GetRingSize() const { return ring_.GetSize(); }
  int GetMaximumDelay() const { return maximumDelay_; }

 protected:
  void SetRanges(EchoParameterRange dryWet, EchoParameterRange delay, EchoParameterRange feedback);
  int BytesPerSample();

  CRingBuffer ring_;
  plat::CriticalSection ringLock_;
  int tapCount_ = -1;  // repeats the ring was sized for; -1 until the first block

 private:
  template <typename Sample>
  void Echo(Sample* samples, int count, float r, int delay, int taps);
  template <typename Sample>
  void Reflections(Sample* samples, int count, float level, int length);

  EchoParameterRange dryWet_{0.0f, 1.0f, 0.0f};
  EchoParameterRange delay_;
  EchoParameterRange feedback_{1.0f, 5.0f, 1.0f};
  int minimumDelay_;
  int maximumDelay_;
};

// One member of the echo family: type, delay range of the constructor and
// the parameter ranges it publishes.
struct EchoFamilyRow {
  int type;
  int minimumDelay, maximumDelay;
  EchoParameterRange dryWet, delay, feedback;
};

// The feedback echo (type 42) with "dry/wet relation" on macro knob 0 and
// "delay length" on knob 1.
class CEchoFeedback : public CEchoDelay {
 public:
  static constexpr int kType = 42;
  CEchoFeedback(int minimumDelay, int maximumDelay, const EffectCreateInfo* record);
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;

 protected:
  // A preset class: the row's ranges, then every parameter at its default.
  CEchoFeedback(const EchoFamilyRow& row, const EffectCreateInfo* record);
};

class CUltraShortEF : public CEchoFeedback {  // 43 "Robotize"
 public:
  explicit CUltraShortEF(const EffectCreateInfo* record);
};
class CMediumEF : public CEchoFeedback {  // 44 "Medium"
 public:
  explicit CMediumEF(const EffectCreateInfo* record);
};
class CLongEF : public CEchoFeedback {  // 45 "Long"
 public:
  explicit CLongEF(const EffectCreateInfo* record);
};
// 46 "no echo" (also made for 40): silent by default, with the preset
// "None".
class CEchoNone : public CEchoFeedback {
 public:
  explicit CEchoNone(const EffectCreateInfo* record);
};
class CEcho8 : public CEchoFeedback {  // 47 "1/8 delay"
 public:
  explicit CEcho8(const EffectCreateInfo* record);
};
class CEcho4 : public CEchoFeedback {  // 48 "1/4 delay"
 public:
  explicit CEcho4(const EffectCreateInfo* record);
};
class CEcho2 : public CEchoFeedback {  // 49 "1/2 delay"
 public:
  explicit CEcho2(const EffectCreateInfo* record);
};
class CEchoNormal : public CEchoFeedback {  // 50 "normal"
 public:
  explicit CEchoNormal(const EffectCreateInfo* record);
};
class CEchoMetallic : public CEchoFeedback {  // 51 "metallic"
 public:
  explicit CEchoMetallic(const EffectCreateInfo* record);
};

// The echo-family effect the factory makes for a type (40, 43 to 51, 53,
// 55); null for other types. The factory selects the preset.
IAudioEffect* CreateEchoFamilyEffect(int type, const EffectCreateInfo* record);
