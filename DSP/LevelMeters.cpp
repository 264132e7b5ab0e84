#include "DSP/LevelMeters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "DSP/DspServices.h"
#include "DSP/EngineCounters.h"
#include "DSP/FftByLength.h"
#include "DSP/SamplePrimitives.h"
#include "DSP/SignalWrappers.h"
#include "core/Memory.h"

namespace {

constexpr float k16BitScale = 3.0518509e-5f;  // 1 / 32767
constexpr float kSpectrumLevelScale = 517.7551f;
constexpr int kMaxMeteredChannels = 12;
constexpr int kWorkMemType = 26;

std::atomic<float> g_remembered[2] = {-100.0f, -100.0f};

std::atomic<float>& remembered(unsigned flags) {
  return g_remembered[(flags & kLevelFirstRemembered) ? 0 : 1];
}

float toDb(float linear) { return 20.0f * std::log10(linear); }

float limitDb(float dB, unsigned flags) {
  return std::min(dB, (flags & kLevelClipAt0dB) ? 0.0f : 2.0f);
}

// The value goes to out or to a remembered level.
void deliver(float dB, unsigned flags, float* out) {
  if (out)
    *out = dB;
  else
    remembered(flags).store(dB, std::memory_order_relaxed);
}

// Draws, stores or does nothing, as the flags and the record say.
void showOrStore(WindowHandle window, LevelMeterRecord* record, float dB, unsigned flags,
                 int clipMode) {
  if (!record) return;
  if (flags & kLevelStoreOnly) {
    record->level = dB;
  } else if (record->x == 0) {
    return;
  } else if (!window) {
    record->level = dB;
  } else {
    DrawLevelMeter(window, record, dB, flags, clipMode);
  }
}

int clipModeOf(unsigned flags) { return (flags & kLevelClipAt0dB) ? 0 : 1; }

float* allocWork(int floats) {
  return static_cast<float*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(floats) * sizeof(float), kWorkMemType));
}

void freeWork(float* p, int floats) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(floats) * sizeof(float), kWorkMemType);
}

bool spectrumBinsUsable(int bins) {
  return bins > 0 && bins <= (1 << 25) && ((2 * bins) & (2 * bins - 1)) == 0;
}

}  // namespace

float RememberedLevel(int first) { return g_remembered[first ? 0 : 1].load(); }

float PeakLevelDb16(WindowHandle window, LevelMeterRecord* record, const short* samples, int count,
                    unsigned flags, float* out) {
  const int peak = std::min(PeakAbs16(samples, count), 32767);
  const float dB = toDb(static_cast<float>(peak) * k16BitScale);
  deliver(dB, flags, out);
  showOrStore(window, record, dB, flags, 0);
  return dB;
}

float ComputeLevelDb(WindowHandle window, LevelMeterRecord* record, const float* samples, int count,
                     unsigned flags, float* out) {
  const float dB = limitDb(toDb(PeakAbsFloat(samples, count)), flags);
  deliver(dB, flags, out);
  showOrStore(window, record, dB, flags, clipModeOf(flags));
  return dB;
}

void ShowLevelDb(WindowHandle window, LevelMeterRecord* record, float linearPeak, unsigned flags) {
  if (record && record->x == 0 && !(flags & kLevelStoreOnly)) return;
  const float dB = limitDb(toDb(linearPeak * k16BitScale), flags);
  deliver(dB, flags, nullptr);
  showOrStore(window, record, dB, flags, clipModeOf(flags));
}

float MultiChannelLevelDb(const float* samples, int count, unsigned flags, float gain, int channels,
                          const float* const* channelSamples, float* perChannelOut) {
  auto level = [&](float peak) {
    return std::max(-140.0f, limitDb(toDb(peak * gain * k16BitScale), flags));
  };
  if (channelSamples && channels > 0) {
    float loudest = 0.0f;
    for (int i = 0; i < std::min(channels, kMaxMeteredChannels); ++i) {
      const float peak = channelSamples[i] ? PeakAbsFloat(channelSamples[i], count) : 0.0f;
      loudest = std::max(loudest, peak);
      if (perChannelOut) perChannelOut[1 + i] = level(peak);
    }
    const float dB = level(loudest);
    if (perChannelOut) perChannelOut[1 + kMaxMeteredChannels] = dB;
    return dB;
  }
  if (samples) return level(PeakAbsFloat(samples, count));
  return -100.0f;
}

void MultiChannelMeter(WindowHandle window, LevelMeterRecord* record, const float* samples,
                       int count, unsigned flags, float gain, int channels,
                       const float* const* channelSamples) {
  const float dB =
      MultiChannelLevelDb(samples, count, flags, gain, channels, channelSamples, nullptr);
  showOrStore(window, record, dB, flags, clipModeOf(flags));
}

void MultiChannelLevelToRecord(LevelMeterRecord* record, const float* samples, int count,
                               unsigned flags, float gain, int channels,
                               const float* const* channelSamples) {
  if (!record) return;
  record->level = record->x == 0 ? -100.0f
                                 : MultiChannelLevelDb(samples, count, flags, gain, channels,
                                                       channelSamples, nullptr);
}

void DrawLevelMeter(WindowHandle window, LevelMeterRecord* record, float dB, unsigned flags,
                    int clipMode) {
  if (!record) return;
  if (dB > record->level) record->level = dB;
  if (!window || record->x == 0) return;
  if (auto draw = dspServices().drawLevelMeter) draw(window, record, dB, flags, clipMode);
}

void DrawCentreMeter(WindowHandle window, LevelMeterRecord* record, float value, unsigned flags) {
  if (flags & kLevelStoreOnly) {
    remembered(flags).store(2.0f * value, std::memory_order_relaxed);
    if (record) record->level = 2.0f * value;
    return;
  }
  if (flags & kLevelDrawRemembered) value = 0.5f * remembered(flags).load();
  if (!record || !window || record->x == 0) return;
  record->level = value;
  if (auto draw = dspServices().drawCentreMeter) draw(window, record, value, flags);
}

void ProcessedSpectrumLevel(WindowHandle window, LevelMeterRecord* record, const float* spectrum,
                            int bins, float* peakState, const float* noisePower, float threshold,
                            float floor, float depth, unsigned flags) {
  if (!spectrum || !noisePower || !spectrumBinsUsable(bins)) return;
  const int floats = 4 * bins + 2;
  float* work = allocWork(floats + bins);
  if (!work) return;
  float* noise = work + floats;
  std::memcpy(work, spectrum, 2 * static_cast<size_t>(bins) * sizeof(float));
  std::memcpy(noise, noisePower, static_cast<size_t>(bins) * sizeof(float));
  VectorSqrtInPlace(noise, bins);
  for (int i = 0; i < bins; ++i) {
    const float g = floor + depth * std::max(0.0f, 1.0f - threshold / noise[i]);
    work[2 * i] *= g;
    work[2 * i + 1] *= g;
  }
  if (FftInverseN(work, 2 * bins) == 0) {
    float lowest = peakState ? *peakState : 0.0f;
    for (int i = 0; i < 2 * bins; ++i) lowest = std::min(lowest, work[i]);
    ShowLevelDb(window, record, std::fabs(lowest) * kSpectrumLevelScale, flags);
    if (peakState) *peakState = 0.0f;
  }
  freeWork(work, floats + bins);
}

void SpectrumOutputLevel(WindowHandle window, LevelMeterRecord* record, const float* spectrum,
                         int bins, float* peakState, unsigned flags, float* work) {
  if (!spectrum || !spectrumBinsUsable(bins)) return;
  const int floats = 4 * bins + 2;
  float* buffer = work ? work : allocWork(floats);
  if (!buffer) return;
  std::memset(buffer, 0, static_cast<size_t>(work ? 4 * bins : floats) * sizeof(float));
  std::memcpy(buffer, spectrum, 2 * static_cast<size_t>(bins) * sizeof(float));
  if (FftInverseN(buffer, 2 * bins) == 0) {
    float highest = peakState ? std::fabs(*peakState) : 0.0f;
    for (int i = 0; i < 2 * bins; ++i) highest = std::max(highest, std::fabs(buffer[i]));
    ShowLevelDb(window, record, highest * kSpectrumLevelScale, flags);
    if (peakState) *peakState = 0.0f;
  }
  if (!work) freeWork(buffer, floats);
}

namespace {

void countCycle(RefreshCounter* counter, int* counted) {
  if (counted && *counted) return;
  counter->accumulated += 1024;
  if (counted) *counted = 1;
}

int fire(RefreshCounter* counter, int* fired, double limit) {
  if (counter->accumulated > limit) {
    if (fired) *fired = 1;
    counter->accumulated = 0;
  }
  return fired && *fired ? 1 : 0;
}

}  // namespace

int RefreshByLoad(RefreshCounter* counter, int* fired, int* counted, float x) {
  if (!counter) return 0;
  countCycle(counter, counted);
  const float load = PlaybackLoad.load(std::memory_order_relaxed);
  if (load < 85.0f)
    counter->factor = 8.0f;
  else if (load < 95.0f)
    counter->factor = 16.0f;
  else if (load > 95.0f)
    counter->factor = 30000.0f;
  else
    counter->factor = x != 0.0f ? 8.0f / x : 8.0f;
  return fire(counter, fired, static_cast<double>(counter->limit) * counter->factor);
}

int RefreshByCount(RefreshCounter* counter, int* fired, int* counted) {
  if (!counter) return 0;
  countCycle(counter, counted);
  return fire(counter, fired, counter->limit);
}
