// The single delay (COneDelay, type 52, and its preset class
// COneDelayNormal, 53), which runs the echo routine of CEchoDelay, and the
// reverb-feedback effect (CReverbFeedback, 54, and its preset class
// CMultiTapNormal, 55), which runs the five-tap reflection network instead.
// Macro knob 0 steers "dry/wet relation", knob 1 "delay length".
//
// The reflection ring holds the maximum delay in samples of the stream
// (2 bytes each for 16-bit, 4 for float), so float delays reach their
// maximum without wrapping onto themselves. It is allocated on the first
// active block and kept until the DSP is cleared or the sample format
// changes. Threads as for CEchoDelay.
#pragma once

#include "AudioEffects/EchoDelay.h"

class COneDelay : public CEchoDelay {
 public:
  static constexpr int kType = 52;
  COneDelay(int minimumDelay, int maximumDelay, const EffectCreateInfo* record);
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;
};

// One repeat at 0.8 after 11025 samples by default.
class COneDelayNormal : public COneDelay {
 public:
  static constexpr int kType = 53;
  explicit COneDelayNormal(const EffectCreateInfo* record);
};

class CReverbFeedback : public CEchoDelay {
 public:
  static constexpr int kType = 54;
  CReverbFeedback(int minimumDelay, int maximumDelay, const EffectCreateInfo* record);
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;
  // The argument check's code, 0 (also when inactive: the block passes),
  // -2 when the ring cannot be allocated (the block stays unchanged).
  // Audio threads: allocates only on the first active block.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
};

// Level 0.66 over 34839 samples by default, up to 88200.
class CMultiTapNormal : public CReverbFeedback {
 public:
  static constexpr int kType = 55;
  explicit CMultiTapNormal(const EffectCreateInfo* record);
};
