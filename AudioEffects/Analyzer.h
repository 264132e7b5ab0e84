// The analyzer (type 190): a measuring effect that leaves the audio as it
// is. It keeps decaying peak meters for two channels and a ten-band
// spectrum per channel from 2048-point FFT frames of the signal, published
// as 22 read-only parameters that the rack's analyzer module polls (ids 0
// and 1 the peaks, 2 to 11 the left bands, 12 to 21 the right bands, in
// dB).
//
// The parameters are table parameters with empty names, stored and loaded
// by the base; their values are answered from the meters, and setting them
// does nothing. Each analyzer fills its own frames, so several analyzers at once never
// mix their signals. Processing (audio thread) takes no lock and never
// allocates; the meter words are atomics read by the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "AudioEffects/AudioEffect.h"

class CAnalyzer : public CAudioEffect {
 public:
  static constexpr int kParameters = 22;
  static constexpr int kBands = 10;
  static constexpr int kFrame = 2048;
  static constexpr float kBandEdges[kBands] = {115,  240,  455,  700,   900,
                                               2000, 4500, 9000, 14000, 20000};
  static constexpr float kBandWeights[kBands] = {0.25f, 0.8f, 1.2f, 1.6f,  1.9f,
                                                 2.2f,  3.0f, 6.0f, 10.0f, 18.0f};

  explicit CAnalyzer(const EffectCreateInfo* format = nullptr);

  // Clears the meters; state flag 0x1000 set, 0x8000 cleared.
  void Reset() override;
  int GetType(int = 0) override { return 190; }
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int = 0, int = 0) override;
  float GetParameterValueByIndex(int index, AutomationRequest* query = nullptr, int = 0,
                                 int = 0) override {
    return GetParameterValue(index, query);
  }
  // The values are measurements: setting them does nothing.
  void SetParameterValue(int, float, bool, bool, int = 0, int = 0) override {}
  void SetParameterValueByIndex(int, float, bool, bool, int = 0, int = 0) override {}
  int ParametersChanged(int) override { return 1; }
  int ResetDsp() override;
  int ClearDsp() override;
  // Audio thread: -8 for a null buffer; the samples are never changed.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  // The meter words in 16-bit sample units.
  unsigned GetPeakMeter(int channel) const { return peaks_[channel & 1].load(); }
  unsigned GetBandMeter(int channel, int band) const { return bands_[channel & 1][band].load(); }
  int GetFillPosition() const { return fill_; }
  // Spectra computed since construction (one per full frame).
  int64_t GetSpectrumCount() const { return spectra_; }

 protected:
  ~CAnalyzer() override = default;

 private:
  static void UpdateMeter(std::atomic<unsigned>& meter, unsigned value);
  void EvaluateFrame(int n);

  float frames_[2][kFrame + 2] = {};
  std::atomic<unsigned> bands_[2][kBands] = {};
  std::atomic<unsigned> peaks_[2] = {};
  int fill_ = 0;  // this analyzer's position in its current frame
  int64_t spectra_ = 0;
};
