#include "AudioEffects/Compressor.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace {

constexpr float kScale16 = 32768.0f;  // float full scale in 16-bit units
constexpr float kPeakLimit = 32767.0f;
constexpr float kReductionLimit = 163835.0f;  // int(5.0 x 32767): the ratio's maximum
constexpr float kGateOff = -100.0f;

struct MeterRange {
  float min, max, def;
};
constexpr MeterRange kMeterRanges[] = {
    {-90.0f, 0.0f, -90.0f},  // peak left, dB
    {-90.0f, 0.0f, -90.0f},  // peak right
    {0.0f, 15.0f, 0.0f},     // gain reduction left, dB
    {0.0f, 15.0f, 0.0f},     // gain reduction right
};

bool IsMeterId(int id) {
  return id >= CCompressor::kPeakLeft && id <= CCompressor::kReductionRight;
}

constexpr int kPresetIds[] = {0, 1, 2, 3, 4, 5};
struct PresetRow {
  const char* name;
  float values[6];  // ratio, threshold, attack, release, volume, gate
};
constexpr PresetRow kPresets[] = {
    {"None", {1.0f, -6.0f, 20, 100, 0.0f, -100}},
    {"Normal", {2.0f, -6.0f, 20, 100, 0.0f, -100}},
    {"Hard", {3.0f, -4.5f, 5, 6, 0.0f, -100}},
    {"Soft", {2.5f, -12.0f, 75, 250, 0.0f, -100}},
    {"Leveler", {2.0f, -6.0f, 200, 1000, -2.7f, -100}},
    {"Leveler Hard", {4.3f, -10.0f, 200, 1000, -2.7f, -100}},
    {"Limiter", {5.0f, 0.0f, 5, 5, -7.0f, -100}},
};

float DbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

inline float ReadSample(const float* s) { return *s * kScale16; }
inline float ReadSample(const int16_t* s) { return static_cast<float>(*s); }
inline void WriteSample(float* s, float y) { *s = y / kScale16; }
inline void WriteSample(int16_t* s, float y) {
  *s = static_cast<int16_t>(std::clamp(std::nearbyint(y), -32768.0f, 32767.0f));
}

void RaiseWord(std::atomic<uint32_t>& word, uint32_t value) {
  uint32_t old = word.load();
  while (old < value && !word.compare_exchange_weak(old, value)) {
  }
}

}  // namespace

CCompressor::CCompressor() : CAudioEffect(2, 3, nullptr) {
  type_ = kType;
  DefineParameters();
  for (const PresetRow& p : kPresets) AddPreset(p.name, p.values, kPresetIds, 6, 0);
  Reset();
}

int CCompressor::DefineParameters() {
  AddParameter(kRatio, "ratio", 1.0f, 5.0f, 1.0f, 0);
  AddParameter(kThreshold, "threshold", -60.0f, 0.0f, -6.0f, 0);
  AddParameter(kAttack, "attack", 5.0f, 1000.0f, 20.0f, 0);
  AddParameter(kRelease, "release", 5.0f, 1000.0f, 100.0f, 0);
  AddParameter(kVolume, "volume", -25.0f, 25.0f, 0.0f, 0);
  AddParameter(kGateLevel, "gate level", -100.0f, 0.0f, -100.0f, 0);
  return 0;
}

bool CCompressor::GetParameterRange(int id, float* min, float* max, float* def, int a, int b) {
  if (!IsMeterId(id)) return CAudioEffect::GetParameterRange(id, min, max, def, a, b);
  const MeterRange& r = kMeterRanges[id - kPeakLeft];
  if (min) *min = r.min;
  if (max) *max = r.max;
  if (def) *def = r.def;
  return true;
}

float CCompressor::GetParameterValue(int id, AutomationRequest* query, int a, int b) {
  if (IsMeterId(id)) {
    const int which = id - kPeakLeft;
    const unsigned shift = which < 2 ? 2 : 1;  // peaks to a quarter, reductions to a half
    std::atomic<uint32_t>& word = meters_[which];
    uint32_t w = word.load();
    while (!word.compare_exchange_weak(w, w >> shift)) {
    }
    mode_.fetch_or(kModeMeters);
    const float db = 20.0f * std::log10((static_cast<float>(w) + 1.0f) / kScale16);
    return std::max(db, kMeterRanges[which].min);
  }
  if (FindParameterIndex(id) < 0) return -1.0f;
  return CAudioEffect::GetParameterValue(id, query, a, b);
}

void CCompressor::DeriveChannel(CompressorChannelState& s, bool isLeft, float ratio, float attack,
                                float release, float threshold, float gate) {
  const bool lengthChanged = std::abs(static_cast<int>(s.attack) - static_cast<int>(attack)) > 1 ||
                             std::abs(static_cast<int>(s.release) - static_cast<int>(release)) > 1;
  if (lengthChanged) {
    s.gain = 1.0f;
    s.step = 0.0f;
  }
  // Any change stops the right channel's ramp until its next block update.
  if (!isLeft) s.step = 0.0f;
  s.attack = attack;
  s.release = release;
  s.blockLength = s.samplesLeft = std::max(1, static_cast<int>(std::min(attack, release)));
  const float thresholdLin = DbToGain(threshold) * 32767.0f * (1.0f / 32767.0f);
  s.ratio = ratio;
  s.knee = thresholdLin / ratio;
  s.slope = (1.0f - thresholdLin) / (1.00001f - s.knee);
  s.offset = 1.0f - s.slope;
  s.gateLevel = DbToGain(gate) * 32767.0f;
}

int CCompressor::ParametersChanged(int) {
  std::lock_guard<plat::CriticalSection> hold(compressorLock_);
  const float ratio = CAudioEffect::GetParameterValue(kRatio);
  const float attackMs = CAudioEffect::GetParameterValue(kAttack);
  const float releaseMs = CAudioEffect::GetParameterValue(kRelease);
  const float threshold = CAudioEffect::GetParameterValue(kThreshold);
  const float gate = CAudioEffect::GetParameterValue(kGateLevel);
  const float volume = CAudioEffect::GetParameterValue(kVolume);

  uint32_t mode = mode_.load() & kModeMeters;
  if (volume != 0.0f) mode |= kModeVolumeOnly;
  if (ratio > 1.0f) mode = (mode | kModeCompress) & ~kModeVolumeOnly;
  // Keep a meter request that a reader sets meanwhile.
  uint32_t old = mode_.load();
  while (!mode_.compare_exchange_weak(old, (mode & ~kModeMeters) | (old & kModeMeters))) {
  }

  // Samples per millisecond at the effect's own rate (44.1 at 44.1 kHz).
  int rate = 44100;
  GetProperty(1, &rate);
  const float perMs = static_cast<float>(rate) / 1000.0f;
  const float attack = attackMs * perMs;
  const float release = releaseMs * perMs;
  DeriveChannel(channels_[0], true, ratio, attack, release, threshold, gate);
  DeriveChannel(channels_[1], false, ratio, attack, release, threshold, gate);
  volumeGain_.store(DbToGain(volume));
  return 1;
}

int CCompressor::SetProperty(int id, int value) {
  const int result = CAudioEffect::SetProperty(id, value);
  if (id == 1) ParametersChanged(-1);
  return result;
}

bool CCompressor::IsActive() {
  const float ratio = CAudioEffect::GetParameterValue(kRatio);
  if (ratio <= 1.0f && volumeGain_.load() == 1.0f && !(mode_.load() & kModeMeters)) return false;
  return CAudioEffect::IsActive() && !(switches_.load() & 0x1);
}

int CCompressor::ResetDsp() {
  std::lock_guard<plat::CriticalSection> hold(compressorLock_);
  for (CompressorChannelState& s : channels_) {
    s.samplesLeft = s.blockLength;
    s.peak = 0.0f;
    s.previousPeak = 0.0f;
    s.gain = 1.0f;
    s.step = 0.0f;
    s.spare = -1.0f;
  }
  for (auto& m : meters_) m.store(0);
  return 0;
}

int CCompressor::ClearDsp() {
  for (auto& m : meters_) m.store(0);
  return 0;
}

void CCompressor::ResetBuffers() {
  {
    std::lock_guard<plat::CriticalSection> hold(compressorLock_);
    channels_[0] = CompressorChannelState{};
    channels_[1] = CompressorChannelState{};
  }
  ResetDsp();
  ParametersChanged(-1);
}

CompressorChannelState CCompressor::GetChannelState(int channel) {
  std::lock_guard<plat::CriticalSection> hold(compressorLock_);
  return channels_[channel == 1 ? 1 : 0];
}

// The gain curve is touched once per block; the samples run on a local copy
// of the state.
template <typename Sample>
void CCompressor::RunChannel(CompressorChannelState& state, Sample* samples, int count, int stride,
                             float* peakOut, float* reductionOut) {
  if (samples == nullptr || count == 0) return;
  std::lock_guard<plat::CriticalSection> hold(compressorLock_);
  CompressorChannelState s = state;
  const float volumeGain = volumeGain_.load();
  const bool gateOn = CAudioEffect::GetParameterValue(kGateLevel) > kGateOff;
  float carried = s.peak;
  float peak = 0.0f;
  float gain = s.gain;
  double gainSum = 0.0;
  Sample* at = samples;
  for (int i = 0; i < count; ++i, at += stride) {
    const float x = ReadSample(at);
    peak = std::max(peak, std::fabs(x));
    WriteSample(at, x * gain * volumeGain);
    gain += s.step;
    gainSum += gain;
    if (--s.samplesLeft > 0) continue;
    // Block update.
    *peakOut = std::max(*peakOut, peak);
    peak = std::max(peak, carried);
    carried = 0.0f;
    s.samplesLeft = s.blockLength;
    const float level = peak / 32767.0f;
    float target = level > s.knee ? (level * s.slope + s.offset) / level : s.ratio;
    if (gateOn && peak < s.gateLevel) target = 0.0f;
    s.step = (target - gain) / (peak > s.previousPeak ? s.attack : s.release);
    s.previousPeak = peak;
    peak = 0.0f;
  }
  const float average = static_cast<float>(gainSum / count);
  const float reduction = average > 0.0f ? s.ratio * 32767.0f / average : kReductionLimit;
  *reductionOut = std::max(*reductionOut, reduction);
  *peakOut = std::max(*peakOut, peak);
  s.peak = std::max(peak, carried);
  s.gain = gain;
  state = s;
}

template <typename Sample>
void CCompressor::ScalePairs(Sample* samples, int frames, float gain, float* peaks) {
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) {
      Sample* at = samples + 2 * f + c;
      const float y = ReadSample(at) * gain;
      if (gain != 1.0f) WriteSample(at, y);
      peaks[c] = std::max(peaks[c], std::fabs(y));
    }
}

void CCompressor::RaiseMeters(const float peaks[2], const float reductions[2]) {
  for (int c = 0; c < 2; ++c) {
    RaiseWord(meters_[c], static_cast<uint32_t>(std::min(peaks[c], kPeakLimit)));
    RaiseWord(meters_[2 + c], static_cast<uint32_t>(std::min(reductions[c], kReductionLimit)));
  }
}

int CCompressor::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) {
  if (buffer == nullptr || bytes < 4) return -8;
  const uint32_t mode = mode_.load();
  if (mode == 0) return -6;
  int sampleType = 1, channels = 1;
  GetProperty(3, &sampleType);
  GetProperty(2, &channels);
  const bool isFloat = sampleType == 2;
  const int bytesPerSample = isFloat ? 4 : 2;

  // A meter read keeps this instance's meters running until its own count
  // passes 5; another compressor's blocks do not count.
  if (mode & kModeMeters) {
    if (meterHold_.fetch_add(1) + 1 > 5) {
      meterHold_.store(0);
      mode_.fetch_and(~kModeMeters);
    }
  }
  float peaks[2] = {0.0f, 0.0f};
  float reductions[2] = {0.0f, 0.0f};
  if (IsActive() && (mode & kModeCompress)) {
    const int stride = std::max(channels, 1);
    const int frames = bytes / (stride * bytesPerSample);
    for (int c = 0; c < std::min(stride, 2); ++c) {
      if (isFloat)
        RunChannel(channels_[c], static_cast<float*>(buffer) + c, frames, stride, &peaks[c],
                   &reductions[c]);
      else
        RunChannel(channels_[c], static_cast<int16_t*>(buffer) + c, frames, stride, &peaks[c],
                   &reductions[c]);
    }
  } else if (mode & (kModeVolumeOnly | kModeMeters)) {
    // Volume only (whatever IsActive says), or meters only: the block is
    // taken as stereo pairs.
    float gain = 1.0f;
    if (mode & kModeVolumeOnly)
      gain = volumeGain_.load();
    else if (!(mode_.load() & kModeMeters))
      return 0;
    const int frames = bytes / (2 * bytesPerSample);
    if (isFloat)
      ScalePairs(static_cast<float*>(buffer), frames, gain, peaks);
    else
      ScalePairs(static_cast<int16_t*>(buffer), frames, gain, peaks);
  }
  RaiseMeters(peaks, reductions);
  return 0;
}

int* CEasyCompressor::SetMacroValue(int macro, float value) {
  if (macro != 0 && macro != 1) {
    macroIds_[0] = macroIds_[1] = -1;
    return macroIds_;
  }
  return SetMacroParameter(macro, value, macro == 0 ? kRatio : kThreshold);
}

float CEasyCompressor::GetMacroValue(int macro) {
  if (macro != 0 && macro != 1) return 0.0f;
  return GetMacroParameter(macro, macro == 0 ? kRatio : kThreshold);
}

IAudioEffect* CreateCompressorEffect(int type) {
  if (type == CCompressor::kType) return new (std::nothrow) CCompressor;
  if (type >= 84 && type <= 88) return new (std::nothrow) CCompressorNone;
  return nullptr;
}
