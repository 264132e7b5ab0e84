#include "AudioEffects/Analyzer.h"

#include <algorithm>
#include <cmath>

#include "DSP/FftByLength.h"

namespace {

// The 16-bit units of a float peak: full scale reads 32763.
unsigned PeakUnits(float p) {
  if (p > 0.999f && p < 1.001f) return 32763;
  return static_cast<unsigned>(p * 32767.0f);
}

}  // namespace

CAnalyzer::CAnalyzer(const EffectCreateInfo* format) : CAudioEffect(0, 3, format) {
  type_ = 190;
  for (int id = 0; id < kParameters; ++id) {
    const float floor = id < 2 ? -82.0f : -42.0f;
    AddParameter(id, "", floor, 6.0f, floor, 0);
  }
  SetSwitches(2, true);
  Reset();
}

void CAnalyzer::Reset() {
  for (auto& channel : bands_)
    for (auto& band : channel) band.store(0);
  for (auto& peak : peaks_) peak.store(0);
  SetStateFlags(EFFECT_WAS_RESETED);
  ClearStateFlags(EFFECT_CHANGED);
}

float CAnalyzer::GetParameterValue(int id, AutomationRequest*, int, int) {
  if (id < 0 || id >= kParameters) return -42.0f;
  const unsigned v =
      id < 2 ? peaks_[id].load() : bands_[(id - 2) / kBands][(id - 2) % kBands].load();
  const float db = 20.0f * std::log10((v + 1.0f) / 32768.0f);
  return std::max(db, id < 2 ? -82.0f : -42.0f);
}

int CAnalyzer::ResetDsp() {
  Reset();
  return 0;
}

int CAnalyzer::ClearDsp() {
  Reset();
  return 0;
}

// Keeps the larger of a quarter of the old reading and the new one.
void CAnalyzer::UpdateMeter(std::atomic<unsigned>& meter, unsigned value) {
  float v = meter.load() / 4.0f;
  if (v <= static_cast<float>(value)) v = static_cast<float>(value);
  meter.store(static_cast<unsigned>(v));
}

int CAnalyzer::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) {
  if (buffer == nullptr) return -8;
  if (bytes <= 0) return 0;
  int channels = 2, type = 1;
  GetProperty(2, &channels);
  GetProperty(3, &type);
  channels = channels == 1 ? 1 : 2;
  const bool isFloat = type == 2;
  const int values = bytes / (isFloat ? 4 : 2);
  const float* f = static_cast<const float*>(buffer);
  const int16_t* s = static_cast<const int16_t*>(buffer);
  unsigned peak[2] = {0, 0};
  if (isFloat) {
    float p[2] = {0, 0};
    for (int i = 0; i < values; ++i) p[i % channels] = std::max(p[i % channels], std::fabs(f[i]));
    peak[0] = PeakUnits(p[0]);
    peak[1] = channels == 2 ? PeakUnits(p[1]) : 0;
  } else {
    for (int i = 0; i < values; ++i)
      peak[i % channels] = std::max(peak[i % channels], static_cast<unsigned>(std::abs(s[i])));
  }
  UpdateMeter(peaks_[0], peak[0]);
  UpdateMeter(peaks_[1], peak[1]);

  const int order =
      bytes < 2048 ? static_cast<int>(std::log10(double(bytes)) / std::log10(2.0)) : 11;
  const int n = 1 << order;
  if (n < 512) return 0;
  const int frames = values / channels;
  for (int i = 0; i < frames; ++i) {
    const int l = i * channels, r = l + channels - 1;
    frames_[0][fill_] = isFloat ? f[l] * 32768.0f : float(s[l]);
    frames_[1][fill_] = isFloat ? f[r] * 32768.0f : float(s[r]);
    if (++fill_ >= n) {
      EvaluateFrame(n);
      fill_ = 0;
    }
  }
  return 0;
}

void CAnalyzer::EvaluateFrame(int n) {
  ++spectra_;
  for (float* frame : frames_) {
    if (FftForwardN(frame, n) != 0) return;
    // Magnitudes to the start of the buffer (index k never passes 2k).
    for (int k = 0; k <= n / 2; ++k)
      frame[k] = std::sqrt(frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1]) / n;
  }
  int rate = 44100;
  GetProperty(1, &rate);
  if (rate <= 0) rate = 44100;
  float largest[2] = {0, 0};
  int band = 0;
  for (int k = 1; k <= n / 2 && band < kBands; ++k) {
    largest[0] = std::max(largest[0], frames_[0][k]);
    largest[1] = std::max(largest[1], frames_[1][k]);
    const int f = static_cast<int>((int64_t(k) + 1) * rate / n);
    if (f > kBandEdges[band]) {
      for (int c = 0; c < 2; ++c) {
        const float v = std::min(32767.0f, largest[c] * kBandWeights[band] * 8.0f);
        UpdateMeter(bands_[c][band], static_cast<unsigned>(v));
        largest[c] = 0;
      }
      ++band;
    }
  }
}
