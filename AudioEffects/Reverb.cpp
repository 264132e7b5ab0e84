#include "AudioEffects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "AudioEffects/EffectMemory.h"

namespace {

// The comb factors: line i is d x (f_i / 37 + 1) long.
constexpr float kCombFactors[CReverb::kCombs] = {0, 5, 11, 13, 23, 29, 37, 43, 2, 3, 7, 17};
constexpr float kOneOver37 = 0.027027028f;
constexpr float kSqrtHalf = 0.70710677f;
constexpr float kSixth = 0.16666667f;
constexpr float kCross = 0.19999999f;

constexpr int kPresetIds[10] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};

struct ReverbPreset {
  const char* name;
  float v[10];
};

// clang-format off
constexpr ReverbPreset kPresets[] = {
  {"None",                    {35, 4000, 0,    0.3f,  2, 0.5f,  0.6f,  0.4f,  1,     0.6f}},
  {"drum: studio room A",     {25, 2300, 0.6f, 0.4f,  1, 0.3f,  0.6f,  0.6f,  0.7f,  0.3f}},
  {"drum: studio room B",     {25, 2000, 0.6f, 0.5f,  2, 0.35f, 0.35f, 0.7f,  0.9f,  0.4f}},
  {"drum: medium room",       {25, 5000, 0.6f, 0.6f,  2, 0.4f,  0.4f,  0.45f, 1,     0.3f}},
  {"drum: empty hall",        {25, 5000, 0.5f, 0.3f,  3, 0.5f,  0.2f,  0.45f, 1,     0.25f}},
  {"drum: snare plate A",     {25, 5500, 0.6f, 0.5f,  5, 0.2f,  1,     0.5f,  0.6f,  0.6f}},
  {"drum: snare plate B",     {25, 5500, 0.6f, 0.5f,  6, 0.2f,  1,     0.5f,  0.4f,  0.3f}},
  {"vox: basic reverb A",     {25, 4000, 0.5f, 0.4f,  2, 0.3f,  0.5f,  0.5f,  0.7f,  0.3f}},
  {"vox: basic reverb B",     {15, 5500, 0.5f, 0.4f,  3, 0.4f,  0.7f,  0.4f,  0.75f, 0.4f}},
  {"vox: early reflections",  {25, 3100, 0.5f, 0.5f,  2, 0.7f,  0.3f,  0.25f, 0.65f, 0.35f}},
  {"vox: warm room",          {18, 2900, 0.5f, 0.35f, 2, 0.6f,  0.5f,  0.8f,  1,     0.15f}},
  {"vox: studio plate A",     {25, 6000, 0.5f, 0.4f,  5, 0.6f,  0.65f, 0.5f,  0.9f,  0.2f}},
  {"vox: studio plate B",     {25, 6000, 0.45f, 0.6f, 6, 0.5f,  1,     0.5f,  0.95f, 0.5f}},
  {"vox: large hall",         {30, 5000, 0.5f, 0.4f,  3, 0.75f, 0.6f,  0.6f,  0.95f, 0.65f}},
  {"vox: cathedral",          {40, 7200, 0.38f, 0.35f, 4, 0.9f, 0.3f,  0.75f, 0.65f, 0.18f}},
  {"guitar: mono spring A",   {25, 6000, 0.5f, 0.4f,  7, 0.2f,  0.85f, 0.5f,  0,     0.2f}},
  {"guitar: mono spring B",   {25, 6000, 0.5f, 0.5f,  7, 0.2f,  1,     0.5f,  0,     0.7f}},
  {"guitar: stereo spring A", {25, 6000, 0.5f, 0.4f,  8, 0.2f,  0.85f, 0.5f,  1,     0.2f}},
  {"guitar: stereo spring B", {25, 6000, 0.5f, 0.5f,  8, 0.2f,  1,     0.5f,  1,     0.7f}},
  {"keys: stage reverb",      {15, 4000, 0.5f, 0.3f,  4, 0.6f,  0.6f,  0.75f, 0.9f,  0.4f}},
  {"keys: piano hall",        {25, 5000, 0.5f, 0.4f,  3, 0.6f,  0.5f,  0.5f,  1,     0.2f}},
  {"aux: basic room",         {25, 3500, 1,    0.5f,  2, 0.5f,  0.6f,  0.5f,  1,     0.3f}},
  {"aux: basic hall",         {25, 4000, 1,    0.5f,  3, 0.5f,  0.5f,  0.5f,  1,     0.4f}},
  {"aux: basic plate",        {25, 6000, 1,    0.5f,  5, 0.5f,  1,     0.5f,  1,     0.6f}},
  {"aux: basic spring",       {25, 6500, 1,    0.5f,  7, 0.5f,  1,     0.5f,  0.8f,  0.4f}},
};
// clang-format on

float Limit16(float v) { return std::clamp(v, -32768.0f, 32767.0f); }

}  // namespace

CReverb::CReverb(bool defineOwn, const EffectCreateInfo* format) : CAudioEffect(2, 3, format) {
  type_ = 22;
  for (const ReverbPreset& p : kPresets) AddPreset(p.name, p.v, kPresetIds, 10, 0);
  if (defineOwn) {
    CReverb::DefineParameters();
    Reset();
  }
}

CReverb::~CReverb() { FreeMemory(); }

int CReverb::DefineParameters() {
  DefineReverbParameters(10, 20, 50, 0.5f, "cutoff freequency", 0.5f);
  return 0;
}

void CReverb::DefineReverbParameters(float reflectionDefault, float timeMin, float timeDefault,
                                     float mixDefault, const char* cutoffName,
                                     float cutoffDefault) {
  AddParameter(kFirstReflection, "first reflection[ms]", 1, 50, reflectionDefault, 0);
  AddParameter(kReverbTime, "max. reverb time[ms]", timeMin, 10000, timeDefault, 0);
  AddParameter(kMix, "dry/wet mix", 0, 1, mixDefault, 0);
  AddParameter(kCutoff, cutoffName, 0, 1, cutoffDefault, 0);
  AddParameter(kFullDryMix, "full drymix", 0, 1, 0, 0);
  AddParameter(kMode, "vintage mode", 0, 24, 1, 0);
  AddParameter(kPredelay, "predelay", 0, 1, 0.5f, 0);
  AddParameter(kDiffusion, "diffusion", 0, 1, 0.5f, 0);
  AddParameter(kErTailMix, "er/tail mix", 0, 1, 0.5f, 0);
  AddParameter(kWidth, "width", 0, 1, 0.5f, 0);
  AddParameter(kDampingFreq, "damping freq", 0, 1, 0.5f, 0);
}

int CReverb::Mode() { return static_cast<int>(CAudioEffect::GetParameterValue(kMode)); }

bool CReverb::IsActive() {
  if (std::fabs(CAudioEffect::GetParameterValue(kMix)) < 0.000001f) return false;
  if (!CAudioEffect::IsActive()) return false;
  return !(switches_.load() & 0x1);
}

int CReverb::ParametersChanged(int) {
  plat::CriticalSectionLock hold(lock_);
  int rate = 44100;
  GetProperty(1, &rate);
  const float r = CAudioEffect::GetParameterValue(kFirstReflection);
  const float t = CAudioEffect::GetParameterValue(kReverbTime);
  const float mix = CAudioEffect::GetParameterValue(kMix);
  const float cutoff = CAudioEffect::GetParameterValue(kCutoff);
  if (Mode() < 1) {
    std::memset(cursors_, 0, sizeof cursors_);
    std::memset(lowpass_, 0, sizeof lowpass_);
    cached_[0] = r, cached_[1] = t, cached_[2] = mix, cached_[3] = cutoff;
    SetUpNetwork(rate);
    EnsureMemory();
    return 1;
  }
  engine_.SetSampleRate(rate);
  cached_[0] = r, cached_[1] = t, cached_[2] = mix, cached_[3] = cutoff;
  RoomReverbParameters p{r,
                         t,
                         mix,
                         cutoff,
                         Mode(),
                         CAudioEffect::GetParameterValue(kPredelay),
                         CAudioEffect::GetParameterValue(kErTailMix),
                         CAudioEffect::GetParameterValue(kDiffusion),
                         CAudioEffect::GetParameterValue(kWidth),
                         CAudioEffect::GetParameterValue(kDampingFreq),
                         CAudioEffect::GetParameterValue(kFullDryMix)};
  engine_.SetParameters(p, rate);
  return 1;
}

// Under the lock.
void CReverb::SetUpNetwork(int rate) {
  networkRate_ = rate > 0 ? rate : 44100;
  const float fs = static_cast<float>(networkRate_);
  float r = cached_[0];
  if (r > 50) r = 50;
  if (r < 0) r = 1;
  const float d = r * 0.001f;
  for (int i = 0; i < kCombs; ++i)
    lengths_[i] = static_cast<int>(d * (kCombFactors[i] * kOneOver37 + 1.0f) * fs);
  for (int i = kCombs; i < kLines; ++i) lengths_[i] = static_cast<int>(d * fs * 0.7f);
  const float t = std::clamp(cached_[1], 20.0f, 10000.0f);
  for (int i = 0; i < kCombs; ++i)
    gains_[i] = std::pow(10.0f, -3.0f * lengths_[i] / (fs * t / 1000.0f));
  int total = 0;
  for (int length : lengths_) total += length;
  total_ = total;
  if (memory_ && memoryBytes_ != 4 * total_)
    FreeMemory();
  else if (memory_)
    std::memset(memory_, 0, static_cast<size_t>(memoryBytes_));
  silencePhase_ = 0;
  silenceSum_ = 0.0f;
  silentPass_ = true;
}

bool CReverb::EnsureMemory() {
  if (memory_) return true;
  if (total_ < 1) return false;
  memory_ = static_cast<float*>(AllocEffectMemory(4 * total_));
  if (memory_ == nullptr) return false;
  memoryBytes_ = 4 * total_;
  std::memset(memory_, 0, static_cast<size_t>(memoryBytes_));
  return true;
}

void CReverb::FreeMemory() {
  if (memory_) FreeEffectMemory(memory_, memoryBytes_);
  memory_ = nullptr;
  memoryBytes_ = 0;
}

int CReverb::AllocateDsp() {
  if (!IsActive()) return 0;
  int rate = 44100;
  GetProperty(1, &rate);
  plat::CriticalSectionLock hold(lock_);
  engine_.SetSampleRate(rate);
  if (Mode() > 0) engine_.Open();
  return 0;
}

int CReverb::FreeDsp() {
  plat::CriticalSectionLock hold(lock_);
  engine_.Close();
  return 0;
}

int CReverb::ResetDsp() {
  plat::CriticalSectionLock hold(lock_);
  if (Mode() > 0) {
    engine_.Reset();
    return 0;
  }
  // The play start may bring another sample rate: the lines follow it.
  int rate = 44100;
  GetProperty(1, &rate);
  if (rate != networkRate_) {
    std::memset(cursors_, 0, sizeof cursors_);
    std::memset(lowpass_, 0, sizeof lowpass_);
    SetUpNetwork(rate);
  }
  EnsureMemory();  // at play start, not on the first block
  return 0;
}

int CReverb::ClearDsp() {
  plat::CriticalSectionLock hold(lock_);
  FreeMemory();
  return 0;
}

// The silence reset: each block samples about 128 values of the memory, one
// phase further each time, so a pass of total / 128 + 1 blocks has seen
// every value once. When the values of a whole pass sum below 0.00001 while
// the input stayed silent, the memory and the low-pass states are cleared,
// so the tails end in zeros instead of denormals. A pass with input never
// clears: a fresh tail may lie where the sampling has already been.
void CReverb::SilenceCheck(bool inputSilent) {
  const int step = total_ / 128 + 1;
  for (int i = silencePhase_; i < total_; i += step) silenceSum_ += std::fabs(memory_[i]);
  silentPass_ = silentPass_ && inputSilent;
  if (++silencePhase_ < step) return;
  if (silentPass_ && silenceSum_ < 0.00001f) {
    std::memset(memory_, 0, static_cast<size_t>(memoryBytes_));
    std::memset(lowpass_, 0, sizeof lowpass_);
  }
  silencePhase_ = 0;
  silenceSum_ = 0.0f;
  silentPass_ = true;
}

template <typename Sample>
void CReverb::RunNetwork(Sample* samples, int frames, int channels) {
  constexpr bool isFloat = std::is_same_v<Sample, float>;
  const float wet = CAudioEffect::GetParameterValue(kMix);
  const float dry = CAudioEffect::GetParameterValue(kFullDryMix) > 0.5f ? 1.0f : 1.0f - wet;
  const float c = CAudioEffect::GetParameterValue(kCutoff);
  int offsets[kLines];
  for (int j = 0, at = 0; j < kLines; at += lengths_[j], ++j) offsets[j] = at;
  auto cell = [&](int j) -> float& { return memory_[offsets[j] + cursors_[j]]; };
  auto advance = [&](int j) {
    if (++cursors_[j] >= lengths_[j]) cursors_[j] = 0;
  };
  for (int f = 0; f < frames; ++f) {
    Sample* frame = samples + static_cast<ptrdiff_t>(f) * channels;
    const float inL = isFloat ? frame[0] * 32768.0f : float(frame[0]);
    const float inR = channels == 2 ? (isFloat ? frame[1] * 32768.0f : float(frame[1])) : inL;
    float uL = 0, vR = 0;
    for (int j = 0; j < kCombs; ++j) {
      float& m = cell(j);
      const float w = m;
      lowpass_[j] = c * w + (1.0f - c) * lowpass_[j];
      m = (j < 6 ? inL : inR) - gains_[j] * lowpass_[j];
      (j < 6 ? uL : vR) += w;
      advance(j);
    }
    uL *= kSixth;
    vR *= kSixth;
    for (int j = kCombs; j < kLines; ++j) {
      float& u = j < 14 ? uL : vR;
      float& m = cell(j);
      const float w = m;
      m = (u + w) * kSqrtHalf;
      u = w - u;
      advance(j);
    }
    const float left = Limit16(wet * (0.8f * uL + kCross * vR) + dry * inL);
    const float right = Limit16(wet * (0.8f * vR + kCross * uL) + dry * inR);
    if (channels == 2) {
      if constexpr (isFloat) {
        frame[0] = left / 32768.0f;
        frame[1] = right / 32768.0f;
      } else {
        frame[0] = static_cast<Sample>(std::lround(left));
        frame[1] = static_cast<Sample>(std::lround(right));
      }
    } else {
      // One channel feeds both halves and takes their mean.
      const float mono = Limit16(0.5f * (left + right));
      if constexpr (isFloat)
        frame[0] = mono / 32768.0f;
      else
        frame[0] = static_cast<Sample>(std::lround(mono));
    }
  }
}

// The room engine takes interleaved stereo float: 16-bit and mono blocks
// are converted through the scratch and back, in pieces.
int CReverb::ProcessRoom(void* buffer, int bytes) {
  int code = 0;
  GetProperty(4, &code);
  if (code == 0) GetProperty(11, &code);
  const bool isFloat = code & 1, stereo = code & 2;
  if (isFloat && stereo) {
    engine_.Process(buffer, static_cast<unsigned>(bytes), true, true);
    return 0;
  }
  const int channels = stereo ? 2 : 1;
  const int frames = bytes / ((isFloat ? 4 : 2) * channels);
  for (int at = 0; at < frames; at += kScratchFrames) {
    const int n = std::min(kScratchFrames, frames - at);
    for (int i = 0; i < n; ++i)
      for (int ch = 0; ch < 2; ++ch) {
        const int src = (at + i) * channels + (channels == 2 ? ch : 0);
        scratch_[2 * i + ch] = isFloat ? static_cast<float*>(buffer)[src]
                                       : static_cast<int16_t*>(buffer)[src] / 32768.0f;
      }
    engine_.Process(scratch_, static_cast<unsigned>(8 * n), true, true);
    for (int i = 0; i < n; ++i)
      for (int ch = 0; ch < channels; ++ch) {
        const float v =
            channels == 2 ? scratch_[2 * i + ch] : 0.5f * (scratch_[2 * i] + scratch_[2 * i + 1]);
        const int dst = (at + i) * channels + ch;
        if (isFloat)
          static_cast<float*>(buffer)[dst] = v;
        else
          static_cast<int16_t*>(buffer)[dst] =
              static_cast<int16_t>(std::lround(Limit16(v * 32768.0f)));
      }
  }
  return 0;
}

int CReverb::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) {
  if (buffer == nullptr || bytes < 4) return -2;
  if (!IsActive()) return 0;
  plat::CriticalSectionLock hold(lock_);
  if (Mode() >= 1) return ProcessRoom(buffer, bytes);
  if (!EnsureMemory()) return -2;
  int type = 1, channels = 2;
  GetProperty(3, &type);
  GetProperty(2, &channels);
  channels = channels == 1 ? 1 : 2;
  const bool isFloat = type == 2;
  const int values = bytes / (isFloat ? 4 : 2);
  bool inputSilent = true;
  for (int i = 0; i < values && inputSilent; ++i) {
    const float v = isFloat ? static_cast<float*>(buffer)[i] * 32768.0f
                            : float(static_cast<int16_t*>(buffer)[i]);
    inputSilent = std::fabs(v) < 0.00001f;
  }
  SilenceCheck(inputSilent);
  if (isFloat)
    RunNetwork(static_cast<float*>(buffer), values / channels, channels);
  else
    RunNetwork(static_cast<int16_t*>(buffer), values / channels, channels);
  return 0;
}

// ---- Macro knobs ----

int* CEasyReverb::SetMacroValue(int knob, float value) {
  if (knob < 0 || knob > 1) return nullptr;
  return SetMacroParameter(knob, value, knob == 0 ? kMix : kReverbTime);
}

float CEasyReverb::GetMacroValue(int knob) {
  if (knob < 0 || knob > 1) return 0.0f;
  return GetMacroParameter(knob, knob == 0 ? kMix : kReverbTime);
}

CReverbNone::CReverbNone(const EffectCreateInfo* format) : CEasyReverb(false, format) {
  type_ = 24;
  CReverbNone::DefineParameters();
  Reset();
}

int CReverbNone::DefineParameters() {
  DefineReverbParameters(20, 100, 1500, 0, "cutoff frequency", 0.75f);
  return 0;
}
