#include "AudioEffects/ParamEQ.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioEffects/AudioChannelBuffers.h"
#include "DSP/SamplePrimitives.h"

namespace {

// A preset cell that stands for the parameter's value when the preset is
// built.
constexpr float kKeep = 4294967296.0f;

constexpr int kPresetIds[17] = {0, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43};

struct FourBandPreset {
  const char* name;
  float v[17];
};

// clang-format off
constexpr FourBandPreset kPresets[] = {
  {"None", {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
            kKeep, kKeep, kKeep, kKeep, kKeep}},
  {"Bass Killer", {0, -15, 200, 1, 5, 0, 10000, 1, 2, 0, 300, 1, kKeep, 0, 2000, 1, kKeep}},
  {"Loudness", {0, 6, 100, 0.6f, 1, 4, 16000, 1, 2, 0, 1000, 1, kKeep, 0, 5000, 1, kKeep}},
  {"Phone", {2, -20, 800, 0.6f, 5, -12, 3000, 0.1f, 4, 0, 1000, 1, kKeep, 0, 2000, 1, kKeep}},
  {"Super Woofer", {0, 10, 30, 1, 1, 0, 10000, 1, 0, 0, 1000, 1, kKeep, 0, 5000, 1, kKeep}},
  {"Bass Boost", {-3, 10, 100, 1, 0, 0, 10000, 1, 0, 0, 1000, 1, kKeep, 0, 5000, 1, kKeep}},
  {"Mid Boost", {0, 0, 100, 1, 0, 0, 10000, 1, 0, 6, 1000, 0.7f, kKeep, 0, 5000, 1, kKeep}},
  {"Treble Boost", {0, 0, 100, 1, 0, 10, 16000, 1, 2, 0, 1000, 1, kKeep, 0, 5000, 1, kKeep}},
};
// clang-format on

}  // namespace

CParamEQ::CParamEQ(const EffectCreateInfo* format) : CAudioEffect(2, 0x30003, format) {
  type_ = 102;
  AddParameter(kVolume, "Volume", -20, 20, 0, 0);
  AddParameter(kMeterIn, "VolMeterIn", -100, 10, -100, 1);
  AddParameter(kMeterOut, "VolMeterOut", -100, 10, -100, 1);
  struct BandDefaults {
    int id;
    const char* gain;
    const char* freq;
    const char* qual;
    const char* func;
    float frequency, function;
  } const bands[kBands] = {
      {10, "GainLow", "FreqLow", "QualLow", "FuncLow", 100, 1},
      {20, "GainHigh", "FreqHigh", "QualHigh", "FuncHigh", 10000, 2},
      {30, "GainMid1", "FreqMid1", "QualMid1", "FuncMid1", 1000, 0},
      {40, "GainMid2", "FreqMid2", "QualMid2", "FuncMid2", 5000, 0},
  };
  for (const BandDefaults& b : bands) {
    AddParameter(b.id, b.gain, -20, 20, 0, 0);
    AddParameter(b.id + 1, b.freq, 10, 22000, b.frequency, 0);
    AddParameter(b.id + 2, b.qual, 0.1f, 10, 1, 0);
    AddParameter(b.id + 3, b.func, 0, 10, b.function, 0);
  }
  for (const FourBandPreset& p : kPresets) {
    float values[17];
    for (int i = 0; i < 17; ++i)
      values[i] = p.v[i] == kKeep ? CAudioEffect::GetParameterValue(kPresetIds[i]) : p.v[i];
    AddPreset(p.name, values, kPresetIds, 17, 0);
  }
  Reset();
  plat::CriticalSectionLock hold(lock_);
  channelCount_ = -1;
  UpdateSets(true);
}

bool CParamEQ::IsActive() {
  if ((switches_.load() & 0x1) || !CAudioEffect::IsActive()) return false;
  for (int band : kBandIds) {
    if (std::fabs(CAudioEffect::GetParameterValue(band)) >= 0.000001f) return true;
    const int function = static_cast<int>(CAudioEffect::GetParameterValue(band + 3));
    if (function == 4 || function == 5) return true;
  }
  return false;
}

// Under the lock.
bool CParamEQ::UpdateSets(bool all) {
  int n = 0;
  GetProperty(12, &n);
  // The property gives the channels with a fill buffer; none (0) or more
  // than there are sets mean every set.
  if (n <= 0 || n > kMaxChannels) n = kMaxChannels;
  if (n != channelCount_) {
    if (n > channelCount_) all = true;
    channelCount_ = n;
  }
  int rate = 0;
  if (GetProperty(1, &rate) < 0 || rate <= 0) return false;
  if (rate != designedRate_) all = true;
  designedRate_ = rate;
  for (int b = 0; b < kBands; ++b) {
    const int id = kBandIds[b];
    ParamEqBand now{CAudioEffect::GetParameterValue(id), CAudioEffect::GetParameterValue(id + 1),
                    CAudioEffect::GetParameterValue(id + 2),
                    static_cast<int32_t>(CAudioEffect::GetParameterValue(id + 3))};
    ParamEqBand& rec = bands_[b];
    const bool changed = now.gainDb != rec.gainDb || now.frequency != rec.frequency ||
                         now.quality != rec.quality || now.function != rec.function;
    if (!changed && !all) continue;
    rec = now;
    DesignEqBands(&rec, &sets_[0][b], 1, rate);
    // The coefficients only: each channel keeps its own history and flags.
    for (int c = 1; c < channelCount_; ++c)
      std::memcpy(sets_[c][b].words, sets_[0][b].words, 6 * sizeof(float));
  }
  return true;
}

void CParamEQ::SetMeter(int id, float db) { SetParameterValue(id, db, true, false); }

int CParamEQ::ExecuteCommand(int code, void* data) {
  if (code != 1) return -10;
  if (data == nullptr) return -1;
  plat::CriticalSectionLock hold(lock_);
  if (!UpdateSets(false)) return -1;
  EqBandDescriptor d[kBands];
  for (int b = 0; b < kBands; ++b) {
    const ParamEqBand& r = bands_[b];
    const float q = r.quality > 0 ? r.quality : 0.1f;
    d[b] = {r.frequency, (r.gainDb > 0 ? r.frequency : 2 * r.frequency) / q, r.gainDb, r.function,
            &sets_[0][b]};
  }
  int rate = 0;
  GetProperty(1, &rate);
  if (rate > 0)
    ComputeEqResponse(d, kBands, rate, CAudioEffect::GetParameterValue(kVolume),
                      static_cast<EqResponseRecord*>(data));
  return 0;
}

int CParamEQ::ResetDsp() {
  SetMeter(kMeterIn, -100);
  SetMeter(kMeterOut, -100);
  plat::CriticalSectionLock hold(lock_);
  ResetEqBandState(sets_[0], kBands, 3);
  for (int c = 1; c < channelCount_ && c < kMaxChannels; ++c)
    std::memcpy(sets_[c], sets_[0], sizeof sets_[0]);
  return 0;
}

int CParamEQ::ClearDsp() {
  SetMeter(kMeterIn, -100);
  SetMeter(kMeterOut, -100);
  return 0;
}

int CParamEQ::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  plat::CriticalSectionLock hold(lock_);
  UpdateSets(false);
  int type = 1, channelCount = 2;
  GetProperty(3, &type);
  GetProperty(2, &channelCount);
  const bool isFloat = type == 2;
  const float v = CAudioEffect::GetParameterValue(kVolume);
  if (channels) {
    SetMeter(kMeterIn, static_cast<float>(channels->GetPeakDb(isFloat, -1)));
    // Each buffer holds one channel; at most as many as there are sets,
    // further channels stay as they are.
    const int samples = channels->length / (isFloat ? 4 : 2);
    const int count = std::min({channels->channelCount, channelCount_, kMaxChannels});
    for (int c = 0; c < count; ++c) {
      void* data = channels->channels[c];
      if (data == nullptr) continue;
      if (isFloat)
        ProcessEqBandsFloat(sets_[c], bands_, kBands, static_cast<float*>(data), samples, 1, v, 1);
      else
        ProcessEqBands16(sets_[c], bands_, kBands, static_cast<int16_t*>(data), samples, 1, v, 1);
    }
    SetMeter(kMeterOut, static_cast<float>(channels->GetPeakDb(isFloat, -1)));
    return 0;
  }
  if (buffer == nullptr) return -8;
  const int stereo = channelCount == 1 ? 1 : 2;
  const int values = bytes / (isFloat ? 4 : 2);
  auto peakDb = [&]() {
    const float peak = isFloat ? PeakAbsFloat(static_cast<const float*>(buffer), values)
                               : PeakAbs16(static_cast<const short*>(buffer), values) / 32767.0f;
    return peak < 0.000001f ? -100.0f : 20.0f * std::log10(peak);
  };
  SetMeter(kMeterIn, peakDb());
  if (isFloat)
    ProcessEqBandsFloat(sets_[0], bands_, kBands, static_cast<float*>(buffer), values / stereo,
                        stereo, v, stereo);
  else
    ProcessEqBands16(sets_[0], bands_, kBands, static_cast<int16_t*>(buffer), values / stereo,
                     stereo, v, stereo);
  SetMeter(kMeterOut, peakDb());
  return 0;
}
