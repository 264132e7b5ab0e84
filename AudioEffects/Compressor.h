// The peak compressor with make-up gain, gate and four level meters
// (CCompressor, type 81), the same steered by two macro knobs
// (CEasyCompressor) and the preset-selected compressor of types 84 to 88
// (CCompressorNone).
//
// The gain moves linearly toward the target of the static curve once per
// block of min(attack, release) samples: below the knee the gain is the
// ratio (make-up), above it the curve runs linearly from the threshold
// level at the knee to full scale at full scale. Attack and release are
// converted to samples at the effect's sample rate.
//
// Threads: parameters change on the user-interface thread while the audio
// thread processes; the compressor's own critical section guards the
// derived values and the channel states. The meter words, the mode word and
// the meter-hold counter are atomics of the instance: the audio thread
// raises the meters, the user-interface thread reads and decays them.
#pragma once

#include <atomic>
#include <cstdint>

#include "AudioEffects/AudioEffect.h"
#include "platform/base/Sync.h"

// One channel's state, 16 words in this order.
struct CompressorChannelState {
  float attack = 0;     // samples
  float release = 0;    // samples
  float gateLevel = 0;  // 16-bit sample units
  float ratio = 0;
  float knee = 0;  // input level at the knee, linear 0..1
  float slope = 0;
  float offset = 0;
  float peak = 0;  // of the current block, 16-bit units
  float previousPeak = 0;
  float spare = 0;  // -1 after ResetDsp, not read
  float level = 0;  // of the current block, linear
  uint32_t spareWord = 0;
  float gain = 0;           // linear
  float step = 0;           // gain change per sample
  int32_t blockLength = 0;  // samples
  int32_t samplesLeft = 0;  // in the current block
};

class CCompressor : public CAudioEffect {
 public:
  static constexpr int kType = 81;
  // Parameter ids.
  static constexpr int kRatio = 0;
  static constexpr int kThreshold = 1;
  static constexpr int kAttack = 2;
  static constexpr int kRelease = 3;
  static constexpr int kVolume = 4;
  static constexpr int kGateLevel = 5;
  // Read-only meter values (not in the parameter table).
  static constexpr int kPeakLeft = 6;
  static constexpr int kPeakRight = 7;
  static constexpr int kReductionLeft = 8;
  static constexpr int kReductionRight = 9;
  // Mode word bits.
  static constexpr uint32_t kModeCompress = 0x1;
  static constexpr uint32_t kModeMeters = 0x2;
  static constexpr uint32_t kModeVolumeOnly = 0x4;

  CCompressor();
  ~CCompressor() override = default;

  int GetType(int = 0) override { return kType; }
  // Ids 6 to 9 answer the meter ranges, the rest the parameter table.
  bool GetParameterRange(int id, float* min, float* max, float* def, int = 0, int = 0) override;
  // Ids 6 to 9 read a meter in dB and decay its word (peaks to a quarter,
  // reductions to a half); each such read keeps this instance metering until
  // its meter-hold count passes 5 (the sixth processed block clears the
  // request; reads do not restart the count). -1 for an id the compressor
  // does not have.
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int = 0, int = 0) override;
  // Recomputes the derived values of both channels from all parameters;
  // returns 1.
  int ParametersChanged(int id) override;
  // The sample rate sets the attack and release lengths.
  int SetProperty(int id, int value) override;
  bool IsActive() override;
  int ResetDsp() override;
  int ClearDsp() override;
  void ResetBuffers() override;
  // Audio threads: never allocates; waits only for the compressor's own
  // section. -8 for a null buffer or fewer than 4 bytes, -6 when there is
  // nothing to do (the block stays unchanged), else 0.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  uint32_t GetModeWord() const { return mode_.load(); }
  // A copy of a channel's state (0 left, 1 right), taken under the lock.
  CompressorChannelState GetChannelState(int channel);
  int DefineParameters() override;

 private:
  template <typename Sample>
  void RunChannel(CompressorChannelState& state, Sample* samples, int count, int stride,
                  float* peakOut, float* reductionOut);
  template <typename Sample>
  void ScalePairs(Sample* samples, int frames, float gain, float* peaks);
  void RaiseMeters(const float peaks[2], const float reductions[2]);
  void DeriveChannel(CompressorChannelState& state, bool isLeft, float ratio, float attack,
                     float release, float threshold, float gate);

  plat::CriticalSection compressorLock_;
  std::atomic<float> volumeGain_{1.0f};
  std::atomic<uint32_t> mode_{0};
  CompressorChannelState channels_[2];
  std::atomic<uint32_t> meters_[4] = {0, 0, 0, 0};  // peak L, peak R, reduction L, reduction R
  std::atomic<int> meterHold_{0};
};

// The compressor with its ratio on macro knob 0 and its threshold on knob 1.
class CEasyCompressor : public CCompressor {
 public:
  CEasyCompressor() = default;
  int* SetMacroValue(int macro, float value) override;
  float GetMacroValue(int macro) override;
};

// The compressor that the factory makes for types 84 to 88, each with its
// built-in preset; it answers type 84.
class CCompressorNone : public CEasyCompressor {
 public:
  static constexpr int kType = 84;
  CCompressorNone() { type_ = kType; }
  int GetType(int = 0) override { return kType; }
};

// The compressor for a type the factory makes from this family (81, 84 to
// 88); null for other types. The factory selects the preset.
IAudioEffect* CreateCompressorEffect(int type);
