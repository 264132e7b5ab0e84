#include "AudioEffects/ParametricEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DSP/FftByLength.h"

namespace {

// The design's own constant, not 2 pi.
constexpr float kTwoPiDesign = 6.28318f;
constexpr float kImpulse = 10000.0f;

int16_t RoundClip16(float v) {
  const long r = std::lround(v);
  return static_cast<int16_t>(std::clamp<long>(r, -32768, 32767));
}

bool Near(float a, float b) { return std::fabs(a - b) < 0.000001f; }

}  // namespace

CParametricEQ::CParametricEQ(bool defineOwn, const EffectCreateInfo* format)
    : CAudioEffect(0, 3, format) {
  type_ = 121;
  if (defineOwn) {
    CParametricEQ::DefineParameters();
    Reset();
  }
}

int CParametricEQ::DefineParameters() {
  // 0.477 is the single-precision 0.47699999809265137 (about 60 Hz).
  DefineFilterParameters(0.477f, 3.0f, 2.0f, -20.5f, 20.5f, 0.0f, 0.1f, 5.0f, 1.0f);
  return 0;
}

void CParametricEQ::DefineFilterParameters(float fmin, float fmax, float fdef, float dmin,
                                           float dmax, float ddef, float qmin, float qmax,
                                           float qdef) {
  AddParameter(kFrequency, "frequency", fmin, fmax, fdef, 0);
  AddParameter(kDamping, "damping", dmin, dmax, ddef, 0);
  AddParameter(kQuality, "quality", qmin, qmax, qdef, 0);
  AddParameter(kVolume, "volume", -12.5f, 12.5f, 0.0f, 0);
}

bool CParametricEQ::IsActive() {
  if (!CAudioEffect::IsActive() || (switches_.load() & 0x1)) return false;
  return designed_[2] < -0.1f || designed_[2] > 0.1f || outputGain_ != 1.0f;
}

int CParametricEQ::ParametersChanged(int) {
  plat::CriticalSectionLock hold(lock_);
  return Redesign() ? 1 : 0;
}

// Under the lock.
bool CParametricEQ::Redesign() {
  for (int id = kFrequency; id <= kVolume; ++id)
    if (FindParameterIndex(id) < 0) return false;
  const float v = CAudioEffect::GetParameterValue(kVolume);
  // Cuts count three times: -4 dB gives 10^(-12/20).
  outputGain_ = std::pow(10.0f, (v < 0 ? 3.0f * v : v) / 20.0f);
  const float f0 = 20.0f * std::pow(10.0f, CAudioEffect::GetParameterValue(kFrequency));
  const float d = CAudioEffect::GetParameterValue(kDamping);
  const float q = CAudioEffect::GetParameterValue(kQuality);
  const float bandwidth = (d > 0 ? f0 : 2.0f * f0) / (q > 0 ? q : 0.1f);
  int rate = 44100;
  GetProperty(1, &rate);
  if (rate == cachedRate_ && Near(f0, cached_[0]) && Near(bandwidth, cached_[1]) &&
      Near(d, cached_[2]))
    return true;
  std::memset(designed_, 0, sizeof designed_);
  designed_[0] = f0;
  designed_[1] = bandwidth;
  designed_[2] = d;
  Design(rate);
  std::memcpy(cached_, designed_, sizeof cached_);
  cachedRate_ = rate;
  // New coefficients, the history kept.
  running_[0] = designed_[3];
  running_[1] = designed_[4];
  running_[2] = designed_[5];
  running_[3] = designed_[4] * (1.0f + designed_[5]);
  running_[4] = designed_[6];
  running_[5] = 1.0f - designed_[6];
  return true;
}

void CParametricEQ::Design(int rate) {
  const float fs = static_cast<float>(rate > 0 ? rate : 44100);
  const float f0 = designed_[0], bandwidth = designed_[1], d = designed_[2];
  const float c = std::pow(10.0f, d / 20.0f);
  const float k = 1.0f / (c + 1.0f);
  const float b = -std::cos(kTwoPiDesign * f0 / fs);
  const float r = std::exp(-kTwoPiDesign * bandwidth / fs);
  const float br = b * (1.0f + r);
  // The impulse response with a = 1 and the design's own history.
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int n = 0; n < kDesignPoints; ++n) {
    const float w = n == 0 ? kImpulse : 0.0f;
    float A = r * w + br * x1 + x2 - br * y1 - r * y2;
    if (std::fabs(A) < 0.001f) A = 0.0f;
    scratch_[n] = k * (w + A) + (1.0f - k) * (w - A);
    x2 = x1;
    x1 = w;
    y2 = y1;
    y1 = A;
  }
  float a = 1.0f;
  referenceBin_ = fs / 8.0f > f0 ? 255 : 0;
  if (FftForwardN(scratch_, kDesignPoints) == 0) {
    const float re = scratch_[2 * referenceBin_], im = scratch_[2 * referenceBin_ + 1];
    const float m = std::sqrt(re * re + im * im) / kDesignPoints;
    if (m > 0.0f) a = kImpulse / (kDesignPoints * m);
  }
  designed_[3] = a;
  designed_[4] = b;
  designed_[5] = r;
  designed_[6] = k;
}

int CParametricEQ::ResetDsp() {
  plat::CriticalSectionLock hold(lock_);
  Redesign();  // a rate change since the last design
  std::memset(running_, 0, sizeof running_);
  running_[0] = designed_[3];
  running_[1] = designed_[4];
  running_[2] = designed_[5];
  running_[3] = designed_[4] * (1.0f + designed_[5]);
  running_[4] = designed_[6];
  running_[5] = 1.0f - designed_[6];
  return 0;
}

void CParametricEQ::ResetBuffers() {
  plat::CriticalSectionLock hold(lock_);
  std::memset(running_, 0, sizeof running_);
}

int CParametricEQ::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (buffer == nullptr || bytes < 4) return 0;
  plat::CriticalSectionLock hold(lock_);
  int type = 1, channelCount = 2;
  GetProperty(3, &type);
  GetProperty(2, &channelCount);
  const bool isFloat = type == 2;
  // Mono blocks are one channel (not two interleaved halves of it).
  const int stride = channelCount == 1 ? 1 : 2;
  const int samples = bytes / (isFloat ? 4 : 2);
  const int frames = samples / stride;
  if (IsActive()) {
    float* s = running_;
    // A cleared block (after ResetBuffers) takes the designed coefficients.
    if (s[0] == 0.0f && designed_[3] != 0.0f) {
      s[0] = designed_[3];
      s[1] = designed_[4];
      s[2] = designed_[5];
      s[3] = designed_[4] * (1.0f + designed_[5]);
      s[4] = designed_[6];
      s[5] = 1.0f - designed_[6];
    }
    const float a = s[0], r = s[2], br = s[3], k = s[4], k1 = s[5];
    for (int ch = 0; ch < stride; ++ch) {
      float& x1 = s[6 + 2 * ch];
      float& x2 = s[7 + 2 * ch];
      float& y1 = s[10 + 2 * ch];
      float& y2 = s[11 + 2 * ch];
      auto step = [&](float x) {
        const float w = a * x;
        const float A = r * w + br * x1 + x2 - br * y1 - r * y2;
        x2 = x1;
        x1 = w;
        y2 = y1;
        y1 = A;
        return k * (w + A) + k1 * (w - A);
      };
      if (isFloat) {
        float* p = static_cast<float*>(buffer) + ch;
        for (int i = 0; i < frames; ++i, p += stride) *p = step(*p * 32768.0f) / 32768.0f;
      } else {
        int16_t* p = static_cast<int16_t*>(buffer) + ch;
        for (int i = 0; i < frames; ++i, p += stride) *p = RoundClip16(step(*p));
      }
    }
  }
  if (outputGain_ != 1.0f) {
    const float g = outputGain_;
    if (isFloat) {
      float* p = static_cast<float*>(buffer);
      for (int i = 0; i < samples; ++i) p[i] *= g;
    } else {
      int16_t* p = static_cast<int16_t*>(buffer);
      for (int i = 0; i < samples; ++i) p[i] = RoundClip16(p[i] * g);
    }
  }
  return 0;
}

int* CParametricEQ::SetMacroValue(int knob, float value) {
  if (!hasKnobs_ || knob < 0 || knob > 1) return nullptr;
  return SetMacroParameter(knob, value, knob == 0 ? kFrequency : SecondKnobParameter());
}

float CParametricEQ::GetMacroValue(int knob) {
  if (!hasKnobs_ || knob < 0 || knob > 1) return 0.0f;
  return GetMacroParameter(knob, knob == 0 ? kFrequency : SecondKnobParameter());
}

// ---- The ready-made filters ----

namespace {

// Defines, resets and switches a ready-made filter off (switch bit 2,
// notifying): they start switched off until the host switches them on.
template <typename Filter>
void FinishFilter(Filter* f) {
  f->DefineParameters();
  f->Reset();
  f->SetSwitchBits(2, true);
}

}  // namespace

CFilterNone::CFilterNone(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 122;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterNone::DefineParameters() {
  DefineFilterParameters(0.5f, 3.0f, 2.0f, -18.0f, 18.0f, 0.0f, 0.1f, 5.0f, 1.0f);
  return 0;
}

CFilterWah::CFilterWah(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 123;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterWah::DefineParameters() {
  DefineFilterParameters(1.0f, 2.0f, 2.0f, -18.0f, 18.0f, 16.0f, 0.1f, 1.0f, 1.0f);
  return 0;
}

CFilterLowCut::CFilterLowCut(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 124;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterLowCut::DefineParameters() {
  DefineFilterParameters(0.5f, 3.0f, 1.0f, -18.0f, 18.0f, -16.0f, 0.1f, 5.0f, 4.0f);
  return 0;
}

CFilterHighCut::CFilterHighCut(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 125;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterHighCut::DefineParameters() {
  DefineFilterParameters(0.5f, 3.0f, 2.8f, -18.0f, 18.0f, -16.0f, 0.1f, 5.0f, 4.0f);
  return 0;
}

CFilterMidBoost::CFilterMidBoost(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 126;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterMidBoost::DefineParameters() {
  DefineFilterParameters(0.5f, 3.0f, 2.0f, -18.0f, 18.0f, 16.0f, 0.1f, 5.0f, 2.0f);
  return 0;
}

CFilterHighBoost::CFilterHighBoost(const EffectCreateInfo* format) : CParametricEQ(false, format) {
  type_ = 127;
  hasKnobs_ = true;
  FinishFilter(this);
}
int CFilterHighBoost::DefineParameters() {
  DefineFilterParameters(0.5f, 3.0f, 2.8f, -18.0f, 18.0f, 16.0f, 0.1f, 5.0f, 2.0f);
  return 0;
}
