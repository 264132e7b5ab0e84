// The four-band parametric equalizer effect (type 102): Low, Mid1, Mid2 and
// High bands with gain, frequency, quality and function, an output volume
// and input and output peak meters. It designs one band set per band and
// channel (at most 32 channels) and runs the blocks through the four-band
// routines that the mixer's channel equalizer also uses (EqBands.h).
//
// Band records and sets are read and written under the effect's lock, by
// parameter changes and the response computation (main thread) and by the
// processing (audio thread). The meters are parameters written from the
// processing with notification. Processing never allocates.
#pragma once

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EqBands.h"
#include "platform/base/Sync.h"

class CParamEQ : public CAudioEffect {
 public:
  static constexpr int kVolume = 0;
  static constexpr int kMeterIn = 5;
  static constexpr int kMeterOut = 6;
  static constexpr int kBands = 4;
  static constexpr int kMaxChannels = 32;
  // First parameter id of each band in processing order Low, Mid1, Mid2,
  // High: gain, frequency, quality, function follow.
  static constexpr int kBandIds[kBands] = {10, 30, 40, 20};

  explicit CParamEQ(const EffectCreateInfo* format = nullptr);

  int GetType(int = 0) override { return 102; }
  // On, not bypassed, and a band that does something: a gain other than
  // 0 dB, or a low- or high-pass band (functions 4 and 5 apply at any gain).
  bool IsActive() override;
  // 1: fills the EqResponseRecord `data` for the current bands and volume
  // (0; -1 without data or when the sets cannot be brought up to date).
  // Other codes: -10.
  int ExecuteCommand(int code, void* data);
  int CustomCommand(int code, void* data) override { return ExecuteCommand(code, data); }
  // Meters to -100, the band history cleared, channel 0's sets copied to
  // the other channels.
  int ResetDsp() override;
  // Meters to -100.
  int ClearDsp() override;
  // Audio thread: takes the lock, never allocates.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  const ParamEqBand& GetBandRecord(int index) const { return bands_[index]; }
  const FilterSection* GetBandSets(int channel) const { return sets_[channel]; }
  int GetValidChannels() const { return channelCount_; }

 protected:
  ~CParamEQ() override = default;

 private:
  // Under the lock. False when the sample rate cannot be read.
  bool UpdateSets(bool all);
  void SetMeter(int id, float db);

  plat::CriticalSection lock_;
  ParamEqBand bands_[kBands] = {};
  FilterSection sets_[kMaxChannels][kBands] = {};
  int channelCount_ = -1;
  int designedRate_ = 0;
};
