#include "AudioEffects/Enhancer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPresetIds[6] = {0, 1, 2, 3, 4, 5};

struct EnhancerPreset {
  const char* name;
  float v[6];
};

// clang-format off
constexpr EnhancerPreset kPresets[] = {
  {"None",              {100, 0, 0, 0, 0, 0}},
  {"Wide",              {140, 0, 0, 0, 0, 0}},
  {"Narrow",            {50, 0, 0, 0, 0, 0}},
  {"Left loud",         {100, 6, 0, 0, 0, 0}},
  {"Right loud",        {100, 0, 6, 0, 0, 0}},
  {"Left quiet",        {100, -6, 0, 0, 0, 0}},
  {"Right quiet",       {100, 0, -6, 0, 0, 0}},
  {"Mono",              {0, 0, 0, 0, 0, 0}},
  {"__Karaoke",         {200, 0, 0, 0, 0, 0}},
  {"Side signal left",  {200, 0, -50, 0, 0, 0}},
  {"Side signal right", {200, -50, 0, 0, 0, 0}},
  {"__Phase invert L",  {100, 0, 0, 1, 0, 0}},
  {"Phase invert R",    {100, 0, 0, 0, 1, 0}},
  {"Phase invert L+R",  {100, 0, 0, 1, 1, 0}},
  {"__Copy   L ->R",    {100, 0, 0, 0, 0, 1}},
  {"Copy   L<- R",      {100, 0, 0, 0, 0, 2}},
  {"Switch L<->R",      {100, 0, 0, 0, 0, 3}},
  {"__Left only",       {100, 0, -100, 0, 0, 0}},
  {"Right only",        {100, -100, 0, 0, 0, 0}},
};
// clang-format on

// The 16-bit peak of a float peak: full scale reads 32763, not 32767.
int PeakUnits(float p) {
  if (p > 0.999f && p < 1.001f) return 32763;
  return static_cast<int>(p * 32767.0f);
}

}  // namespace

CEnhancer::CEnhancer(const EffectCreateInfo* format) : CAudioEffect(2, 11, format) {
  type_ = 171;
  AddParameter(kEnhance, "enhance", 0, 200, 100, 0);
  AddParameter(kLeftVol, "left vol", -100, 6, 0, 0);
  AddParameter(kRightVol, "right volume", -100, 6, 0, 0);
  AddParameter(kLeftInvert, "left invert", 0, 1, 0, 0);
  AddParameter(kRightInvert, "right invert", 0, 1, 0, 0);
  AddParameter(kCopy, "LRcopy", 0, 3, 0, 0);
  AddParameter(kMeterLeft, "VolMeterOutL", -100, 10, -100, 1);
  AddParameter(kMeterRight, "VolMeterOutR", -100, 10, -100, 1);
  Reset();
  for (const EnhancerPreset& p : kPresets) AddPreset(p.name, p.v, kPresetIds, 6, 0);
  ParametersChanged(-1);
}

int CEnhancer::ParametersChanged(int id) {
  // The meters (written by the processing with notification) derive
  // nothing: no lock on the audio thread for them.
  if (id == kMeterLeft || id == kMeterRight) return 1;
  plat::CriticalSectionLock hold(lock_);
  float mn = 0, mx = 0;
  int readable = 0;
  auto gain = [&](int vol, int invert, std::atomic<float>& out) {
    if (!GetParameterRange(vol, &mn, nullptr, nullptr)) return;
    ++readable;
    const float db = CAudioEffect::GetParameterValue(vol);
    float g = db > mn ? std::pow(10.0f, db * 0.05f) : 0.0f;
    if (CAudioEffect::GetParameterValue(invert) > 0.5f) g = -g;
    out.store(g);
  };
  gain(kLeftVol, kLeftInvert, leftGain_);
  gain(kRightVol, kRightInvert, rightGain_);
  if (GetParameterRange(kEnhance, &mn, &mx, nullptr)) {
    ++readable;
    width_.store(mx > mn ? 2.0f * CAudioEffect::GetParameterValue(kEnhance) / (mx - mn) - 1.0f
                         : 0.0f);
  } else {
    width_.store(0.0f);
  }
  if (GetParameterRange(kCopy, &mn, &mx, nullptr)) {
    ++readable;
    copyMode_.store(static_cast<int>(CAudioEffect::GetParameterValue(kCopy) + 0.5f));
  }
  return readable == 4 ? 1 : 0;
}

bool CEnhancer::HasAudibleEffect() {
  if (std::fabs(CAudioEffect::GetParameterValue(kEnhance) - 100.0f) >= 1e-6f) return true;
  for (int id = kLeftVol; id <= kCopy; ++id)
    if (std::fabs(CAudioEffect::GetParameterValue(id)) >= 1e-6f) return true;
  return false;
}

bool CEnhancer::IsActive() { return HasAudibleEffect() && !(switches_.load() & 0x3); }

int CEnhancer::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  int channelCount = 0, type = 1;
  GetProperty(2, &channelCount);
  if (channelCount != 2) return -2;
  GetProperty(3, &type);
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (buffer == nullptr || !IsActive()) return 0;
  const bool isFloat = type == 2;
  const int frames = bytes / (2 * (isFloat ? 4 : 2));
  const float w = width_.load(), gl = leftGain_.load(), gr = rightGain_.load();
  const int copy = copyMode_.load();
  const float a = -w, n = 1.0f - a / 3.0f;
  auto mix = [&](float L, float R, float* l, float* r) {
    *l = gl * L;
    *r = gr * R;
    if (copy == 1) *r = gr * L;
    if (copy == 2) *l = gl * R;
    if (copy == 3) *l = gl * R, *r = gr * L;
  };
  int peak[2] = {0, 0};
  if (isFloat) {
    float* s = static_cast<float*>(buffer);
    float fp[2] = {0, 0};
    for (int i = 0; i < frames; ++i) {
      float l, r;
      mix(s[2 * i], s[2 * i + 1], &l, &r);
      s[2 * i] = (l + a * r) * n;
      s[2 * i + 1] = (r + a * l) * n;
      fp[0] = std::max(fp[0], std::fabs(s[2 * i]));
      fp[1] = std::max(fp[1], std::fabs(s[2 * i + 1]));
    }
    peak[0] = PeakUnits(fp[0]);
    peak[1] = PeakUnits(fp[1]);
  } else {
    int16_t* s = static_cast<int16_t*>(buffer);
    for (int i = 0; i < frames; ++i) {
      float l, r;
      mix(s[2 * i], s[2 * i + 1], &l, &r);
      l = std::trunc(l);
      r = std::trunc(r);
      s[2 * i] = static_cast<int16_t>(std::clamp((l + a * r) * n, -32735.0f, 32735.0f));
      s[2 * i + 1] = static_cast<int16_t>(std::clamp((r + a * l) * n, -32735.0f, 32735.0f));
      peak[0] = std::max(peak[0], std::abs(static_cast<int>(s[2 * i])));
      peak[1] = std::max(peak[1], std::abs(static_cast<int>(s[2 * i + 1])));
    }
  }
  int length = 0;
  if (uint8_t* shown = display_.GetData(&length)) {
    if (isFloat) {
      const float* s = static_cast<const float*>(buffer);
      int16_t* out = reinterpret_cast<int16_t*>(shown);
      const int pairs = length / 4;
      int i = 0;
      for (; i < pairs && i < frames; ++i) {
        out[2 * i] = static_cast<int16_t>(std::clamp(s[2 * i] * 32768.0f, -32768.0f, 32767.0f));
        out[2 * i + 1] =
            static_cast<int16_t>(std::clamp(s[2 * i + 1] * 32768.0f, -32768.0f, 32767.0f));
      }
      std::memset(shown + 4 * i, 0, static_cast<size_t>(length - 4 * i));
    } else {
      std::memcpy(shown, buffer, static_cast<size_t>(std::min(length, bytes)));
    }
  }
  SetParameterValue(kMeterLeft, 20.0f * std::log10((peak[0] + 1) / 32768.0f), true, false);
  SetParameterValue(kMeterRight, 20.0f * std::log10((peak[1] + 1) / 32768.0f), true, false);
  return 0;
}

int CEnhancer::OpenGraphicContext() {
  display_.Open(1, CEffectDisplayBuffer::kMaxBytes);
  return 0;
}

int CEnhancer::DrawGraphicContext(GoniometerPixelSink* sink, const int16_t* rect,
                                  const int16_t* pairs, uint32_t /*colour*/) {
  // The rack's pens are not used: the points take the display colour.
  return PlotPhasePairs(sink, rect, pairs, kGoniometerPairs, kDisplayColour);
}

// The master level's range: the tighter of -12..6 and the two levels'.
bool CEnhancer::MasterRange(float* lo, float* hi) {
  float l1 = 0, h1 = 0, l2 = 0, h2 = 0;
  if (!GetParameterRange(kLeftVol, &l1, &h1, nullptr) ||
      !GetParameterRange(kRightVol, &l2, &h2, nullptr))
    return false;
  *lo = std::max({-12.0f, l1, l2});
  *hi = std::min({6.0f, h1, h2});
  return *hi > *lo;
}

int* CEnhancer::SetMacroValue(int knob, float value) {
  float kMin = 0, kMax = 0;
  if (!GetMacroInfo(knob, &kMin, &kMax, nullptr) || kMax == kMin) return nullptr;
  if (knob == 0) {
    SetMacroParameter(0, value, kEnhance);
    return nullptr;
  }
  float lo = 0, hi = 0;
  if (!MasterRange(&lo, &hi)) return nullptr;
  const float t = lo + (hi - lo) * (value - kMin) / (kMax - kMin);
  const float l = CAudioEffect::GetParameterValue(kLeftVol);
  const float r = CAudioEffect::GetParameterValue(kRightVol);
  // The louder level (the right one when equal) takes t; the other moves
  // by the same amount.
  const int louder = l > r ? kLeftVol : kRightVol;
  const int other = louder == kLeftVol ? kRightVol : kLeftVol;
  const float shift = t - CAudioEffect::GetParameterValue(louder);
  SetParameterValue(louder, t, true, true);
  SetParameterValue(other, CAudioEffect::GetParameterValue(other) + shift, true, true);
  return nullptr;
}

float CEnhancer::GetMacroValue(int knob) {
  float kMin = 0, kMax = 0;
  if (!GetMacroInfo(knob, &kMin, &kMax, nullptr)) return 0.0f;
  if (knob == 0) return GetMacroParameter(0, kEnhance);
  float lo = 0, hi = 0;
  if (!MasterRange(&lo, &hi)) return kMin;
  const float level = std::clamp(std::max(CAudioEffect::GetParameterValue(kLeftVol),
                                          CAudioEffect::GetParameterValue(kRightVol)),
                                 lo, hi);
  return kMin + std::trunc((level - lo) * (kMax - kMin) / (hi - lo));
}

// The second definitions of "enhance" and the channel levels replace the
// first ones, so the karaoke starts at the side signal.
CKaraoke::CKaraoke(const EffectCreateInfo* format) : CEnhancer(format) {
  type_ = 172;
  SetParameterRange(kEnhance, 0, 200, 200);
  SetParameterRange(kLeftVol, -50, 6, 0);
  SetParameterRange(kRightVol, -50, 6, 0);
  Reset();
  ParametersChanged(-1);
}
