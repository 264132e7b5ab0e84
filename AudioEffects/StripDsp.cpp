#include "AudioEffects/StripDsp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/StripMeters.h"
#include "DSP/DistortionTable.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "DSP/EqSectionDesign.h"
#include "DSP/ScratchBuffers.h"
#include "core/EqKernels.h"
#include "core/SpinLock.h"

namespace {

StripClipCounters g_clips;
bool g_paired = true;

inline uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Tiny state words (exponent bits at most `limit` under mask 0x78000000).
inline float readState(float f, uint32_t limitInclusive) {
  return (bitsOf(f) & 0x78000000u) <= limitInclusive ? 0.0f : f;
}

inline int16_t clamp16(float v, int* counter) {
  if (v > 32767.0f) {
    ++*counter;
    return 32767;
  }
  if (v < -32768.0f) {
    ++*counter;
    return -32768;
  }
  return static_cast<int16_t>(v);
}

inline int16_t sat16(int32_t v, int* counter) {
  if (v > 32767) {
    ++*counter;
    return 32767;
  }
  if (v < -32768) {
    ++*counter;
    return -32768;
  }
  return static_cast<int16_t>(v);
}

// Steps of a block for the shelves and biquads: stereo frames are two apart;
// one channel steps 2 with stride 2, else 1.
inline int monoStep(int stride) { return stride == 2 ? 2 : 1; }
inline int frameStep(int stride) { return stride >= 2 ? stride : 2; }
inline int peakStep(int stride) { return stride >= 1 ? stride : 1; }

// --- first-order shelves ---------------------------------------------------------

struct ShelfCoef {
  float g, a, v, w;
};

ShelfCoef shelfCoef(const FilterSection* s, bool high) {
  const float g = s->words[0], a = s->words[1], K = s->words[2];
  ShelfCoef c{g, a, 0, 0};
  if (!high) {
    const float u = (a + 1.0f) * K * 0.5f;
    c.v = 1.0f + u;
    c.w = a + u;
  } else {
    c.v = 1.0f + K * (1.0f - a) * 0.5f;
    c.w = a + K * (a - 1.0f) * 0.5f;
  }
  return c;
}

template <class T, class Out>
void shelfChannel(const ShelfCoef& c, T* p, int n, int step, float* x1w, float* y1w, Out out) {
  float x1 = readState(*x1w, 0x28000000u);
  float y1 = *y1w;
  for (int i = 0; i < n; ++i) {
    T* at = p + static_cast<std::ptrdiff_t>(i) * step;
    const float x = c.g * float(*at);
    const float y = c.v * x + c.w * x1 - c.a * y1;
    x1 = x;
    y1 = y;
    *at = out(y);
  }
  *x1w = x1;
  *y1w = std::fabs(y1) > 1e-30f ? y1 : 0.0f;
}

template <class T, class Out>
void runShelf(FilterSection* s, T* samples, int frames, int channels, int step, bool high,
              Out outL, Out outR) {
  if (!s || !samples || frames < 1) return;
  const ShelfCoef c = shelfCoef(s, high);
  if (channels == 2) {
    shelfChannel(c, samples, frames, step, &s->words[6], &s->words[10], outL);
    shelfChannel(c, samples + 1, frames, step, &s->words[8], &s->words[12], outR);
  } else {
    shelfChannel(c, samples, frames, step, &s->words[6], &s->words[10], outL);
  }
  s->words[7] = 0.0f;
  s->words[9] = 0.0f;
}

// --- peak section (second-order all-pass form, as the SIMD pair) -------------

template <class T, class Out>
void peakChannel(FilterSection* s, T* p, int n, int step, int inBase, int outBase, Out out) {
  const float g = s->words[0], a = s->words[2], b = s->words[3], pp = s->words[4],
              m = s->words[5];
  float in0 = s->words[inBase], in1 = s->words[inBase + 1];
  float o0 = s->words[outBase], o1 = s->words[outBase + 1];
  for (int i = 0; i < n; ++i) {
    T* at = p + static_cast<std::ptrdiff_t>(i) * step;
    const float u = g * float(*at);
    const float y = a * u + b * in0 + in1 - b * o0 - a * o1;
    in1 = in0;
    in0 = u;
    o1 = o0;
    o0 = y;
    *at = out(pp * (u + y) + m * (u - y));
  }
  s->words[inBase] = in0;
  s->words[inBase + 1] = in1;
  s->words[outBase] = o0;
  s->words[outBase + 1] = o1;
}

// --- biquad (direct form II) --------------------------------------------------

template <class T, class Out>
void biquadChannel(FilterSection* s, T* p, int n, int step, int base, Out out) {
  const float b0 = s->words[0], b1 = s->words[1], b2 = s->words[2], a1 = s->words[4],
              a2 = s->words[5];
  float w1 = readState(s->words[base], 0x2FFFFFFFu);
  float w2 = readState(s->words[base + 1], 0x2FFFFFFFu);
  for (int i = 0; i < n; ++i) {
    T* at = p + static_cast<std::ptrdiff_t>(i) * step;
    const float w = float(*at) - a1 * w1 - a2 * w2;
    const float y = b0 * w + b1 * w1 + b2 * w2;
    w2 = w1;
    w1 = w;
    *at = out(y);
  }
  s->words[base] = w1;
  s->words[base + 1] = w2;
}

auto floatOut = [](float y) { return y; };

struct TruncOut {
  int* counter;
  int16_t operator()(float y) const { return clamp16(y, counter); }
};
struct RoundOut {
  int* counter;
  int16_t operator()(float y) const {
    return clamp16(std::nearbyint(y), counter);
  }
};

// Silence of a filter's output: 1 for a silent left (or only) channel, plus
// 2 for a silent right one.
unsigned silentChannels(float* samples, int frames, int channels, int step) {
  if (channels == 2)
    return (ScanSilenceFloat(samples, frames, 2) ? 1u : 0u) |
           (ScanSilenceFloat(samples + 1, frames, 2) ? 2u : 0u);
  return ScanSilenceFloat(samples, frames, step) ? 1u : 0u;
}

AllpassEqSection* asPair(FilterSection* s) { return reinterpret_cast<AllpassEqSection*>(s); }
static_assert(sizeof(AllpassEqSection) == sizeof(FilterSection));

}  // namespace

StripClipCounters& StripClips() { return g_clips; }
bool& StripPairedEqEnabled() { return g_paired; }

bool IsInvalidFilterWord(const float* word) { return word && bitsOf(*word) == 0xFFC00000u; }

bool FilterSectionsInvalid(const FilterSection* sections, int count) {
  if (!sections) return false;
  for (int s = 0; s < count; ++s)
    for (int w = 6; w <= 13; ++w)
      if (IsInvalidFilterWord(&sections[s].words[w])) return true;
  return false;
}

bool ScanSilenceFloat(float* samples, int count, int step) {
  if (!samples || count < 1) return true;
  if (step < 1) step = 1;
  bool silent = true;
  for (int i = 0; i < count; ++i) {
    float& v = samples[static_cast<std::ptrdiff_t>(i) * step];
    if (std::isnan(v) || std::fabs(v) < 7.105427357601002e-15f /* 2^-47 */)
      v = 0.0f;
    else
      silent = false;
  }
  return silent;
}

// --- Filters -------------------------------------------------------------------

void LowShelfFloat(FilterSection* s, float* samples, int frames, int channels, int stride) {
  runShelf(s, samples, frames, channels, channels == 2 ? 2 : monoStep(stride), false, floatOut,
           floatOut);
}
void HighShelfFloat(FilterSection* s, float* samples, int frames, int channels, int stride) {
  runShelf(s, samples, frames, channels, channels == 2 ? 2 : monoStep(stride), true, floatOut,
           floatOut);
}
void LowShelfInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride) {
  TruncOut out{&g_clips.running};
  runShelf(s, samples, frames, channels, channels == 2 ? frameStep(stride) : peakStep(stride),
           false, out, out);
}
void HighShelfInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride) {
  TruncOut out{&g_clips.running};
  runShelf(s, samples, frames, channels, channels == 2 ? frameStep(stride) : peakStep(stride),
           true, out, out);
}

void PeakSectionFloat(FilterSection* s, float* samples, int frames, int channels, int stride) {
  if (!s || !samples || frames < 1) return;
  if (channels == 2) {
    peakChannel(s, samples, frames, frameStep(stride), 6, 10, floatOut);
    peakChannel(s, samples + 1, frames, frameStep(stride), 8, 12, floatOut);
  } else {
    peakChannel(s, samples, frames, peakStep(stride), 6, 10, floatOut);
  }
}

void PeakSectionInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride) {
  if (!s || !samples || frames < 1) return;
  RoundOut left{&g_clips.left}, right{&g_clips.right};
  if (channels == 2) {
    peakChannel(s, samples, frames, frameStep(stride), 6, 10, left);
    peakChannel(s, samples + 1, frames, frameStep(stride), 8, 12, right);
  } else {
    peakChannel(s, samples, frames, peakStep(stride), 6, 10, left);
  }
}

void BiquadFloat(FilterSection* s, float* samples, int frames, int channels, int stride) {
  if (!s || !samples || frames < 1) return;
  if (channels == 2) {
    biquadChannel(s, samples, frames, 2, 6, floatOut);
    biquadChannel(s, samples + 1, frames, 2, 8, floatOut);
  } else {
    biquadChannel(s, samples, frames, monoStep(stride), 6, floatOut);
  }
}

void BiquadInt16(FilterSection* s, int16_t* samples, int frames, int channels, int stride) {
  if (!s || !samples || frames < 1) return;
  TruncOut out{&g_clips.running};
  if (channels == 2) {
    biquadChannel(s, samples, frames, frameStep(stride), 6, out);
    biquadChannel(s, samples + 1, frames, frameStep(stride), 8, out);
  } else {
    biquadChannel(s, samples, frames, peakStep(stride), 6, out);
  }
}

int32_t EqOutputGainFactor(float outputGainDb) {
  if (!std::isfinite(outputGainDb) || std::fabs(outputGainDb) <= 0.0001f) return 0;
  const double f = std::pow(10.0, double(std::clamp(outputGainDb, -96.0f, 48.0f)) * 0.05);
  return static_cast<int32_t>(f * 65535.1);
}

// --- Equalizer runners ---------------------------------------------------------

void RunEqualizerFloat(FilterSection* sections, const EqBandParams* bands, int count,
                       float* samples, int frames, int channels, float outputGainDb, int stride) {
  if (!sections || !bands || !samples || frames < 1 || count < 1) return;
  const bool paired = g_paired && frames > 2 && channels == 2;
  const int step = channels == 2 ? 2 : peakStep(stride);
  if (channels == 2) {
    ScanSilenceFloat(samples, frames, 2);
    ScanSilenceFloat(samples + 1, frames, 2);
  } else {
    ScanSilenceFloat(samples, frames, step);
  }
  FilterSection* queue[kEqBands * 4];
  int queued = 0;
  for (int i = 0; i < count; ++i) {
    FilterSection* s = &sections[i];
    if (FilterSectionsInvalid(s, 1)) ClearFilterSections(s, 1, 3);
    const int type = bands[i].type & 0xFF;
    if (type != 4 && type != 5 && bands[i].gainDb == 0.0f) continue;
    switch (type) {
      case 4:
      case 5: BiquadFloat(s, samples, frames, channels, stride); break;
      case 1: LowShelfFloat(s, samples, frames, channels, stride); break;
      case 2: HighShelfFloat(s, samples, frames, channels, stride); break;
      default:
        if (paired && queued < int(sizeof queue / sizeof queue[0])) {
          queue[queued++] = s;
          continue;
        }
        PeakSectionFloat(s, samples, frames, channels, stride);
        break;
    }
    ClearFilterSections(s, 1, silentChannels(samples, frames, channels, step));
  }
  int q = 0;
  for (; q + 1 < queued; q += 2) {
    ProcessStereoEqPair(asPair(queue[q]), asPair(queue[q + 1]), samples, frames, 2, 2);
    ClearFilterSections(queue[q], 1, 0);
    ClearFilterSections(queue[q + 1], 1, silentChannels(samples, frames, 2, 2));
  }
  if (q < queued) {
    PeakSectionFloat(queue[q], samples, frames, 2, 2);
    ClearFilterSections(queue[q], 1, silentChannels(samples, frames, 2, 2));
  }
  const int32_t factor = EqOutputGainFactor(outputGainDb);
  if (factor) {
    const float g = float(factor) * 0.000015259022f;
    if (channels == 2)
      ScaleFloat(samples, frames * 2, g, 1);
    else
      ScaleFloat(samples, frames, g, step);
  }
}

void RunEqualizerInt16(FilterSection* sections, const EqBandParams* bands, int count,
                       int16_t* samples, int frames, int channels, float outputGainDb, int stride) {
  if (!sections || !bands || !samples || frames < 1 || count < 1) return;
  const bool paired = g_paired && frames > 2 && channels == 2;
  FilterSection* queue[kEqBands * 4];
  int queued = 0;
  for (int i = 0; i < count; ++i) {
    FilterSection* s = &sections[i];
    const int type = bands[i].type & 0xFF;
    if (type != 4 && type != 5 && bands[i].gainDb == 0.0f) continue;
    switch (type) {
      case 4:
      case 5: BiquadInt16(s, samples, frames, channels, stride); break;
      case 1: LowShelfInt16(s, samples, frames, channels, stride); break;
      case 2: HighShelfInt16(s, samples, frames, channels, stride); break;
      default:
        if (paired && queued < int(sizeof queue / sizeof queue[0]))
          queue[queued++] = s;
        else
          PeakSectionInt16(s, samples, frames, channels, stride);
        break;
    }
  }
  int q = 0;
  for (; q + 1 < queued; q += 2)
    ProcessStereoEqPair16(asPair(queue[q]), asPair(queue[q + 1]), samples, frames, 2,
                          frameStep(stride));
  if (q < queued) PeakSectionInt16(queue[q], samples, frames, 2, stride);
  const int32_t factor = EqOutputGainFactor(outputGainDb);
  if (!factor) return;
  if (channels == 2) {
    const int fs = frameStep(stride);
    for (int f = 0; f < frames; ++f) {
      int16_t* p = samples + static_cast<std::ptrdiff_t>(f) * fs;
      p[0] = sat16(int32_t((int64_t(p[0]) * factor) >> 16), &g_clips.left);
      p[1] = sat16(int32_t((int64_t(p[1]) * factor) >> 16), &g_clips.right);
    }
  } else {
    const int st = peakStep(stride);
    for (int f = 0; f < frames; ++f) {
      int16_t* p = samples + static_cast<std::ptrdiff_t>(f) * st;
      *p = sat16(int32_t((int64_t(*p) * factor) >> 16), &g_clips.running);
    }
  }
}

// With the equalizer editor's metering on for the record, its input and
// output levels go to the editor's two meters.
static bool eqMetered(ObjectFxState* fx) {
  return EqMeterSwitch() && (SectionFlags(fx->sections[0]) & kSectionMetering);
}

void RedesignEqIfAsked(ObjectFxState* fx, int rate) {
  SectionFlagsRef f = SectionFlags(fx->sections[0]);
  if (!(f & kSectionRedesign)) return;
  f &= ~kSectionRedesign;
  DesignEqSections(fx->bands, fx->sections, kEqBands, rate, nullptr, 0);
}

void RunObjectEqualizerInt16(ObjectFxState* fx, int16_t* samples, int frames, int channels,
                             int stride) {
  if (!fx) return;
  const bool metered = eqMetered(fx);
  if (metered) MeterStripBlockInt16(fx->meterHandles[0], samples, frames * channels);
  RunEqualizerInt16(fx->sections, fx->bands, kEqBands, samples, frames, channels, fx->outputGainDb,
                    stride);
  if (metered) MeterStripBlockInt16(fx->meterHandles[1], samples, frames * channels);
}

void RunObjectEqualizerFloat(ObjectFxState* fx, float* samples, int frames, int channels,
                             int stride) {
  if (!fx) return;
  const bool metered = eqMetered(fx);
  if (metered) MeterStripBlockFloat(fx->meterHandles[0], samples, frames * channels);
  RunEqualizerFloat(fx->sections, fx->bands, kEqBands, samples, frames, channels, fx->outputGainDb,
                    stride);
  if (metered) MeterStripBlockFloat(fx->meterHandles[1], samples, frames * channels);
}

void RunMasterEqualizerInt16(ChannelSettings* cs, int16_t* samples, int frames, int channels,
                             int stride) {
  if (cs) RunObjectEqualizerInt16(&cs->eq, samples, frames, channels, stride);
}

void RunMasterEqualizerFloat(ChannelSettings* cs, float* samples, int frames, int channels,
                             int stride) {
  if (cs) RunObjectEqualizerFloat(&cs->eq, samples, frames, channels, stride);
}

int RunTrackEqualizerWithSnapshot(ObjectFxState* eq, ObjectFxState* snapshot, int rate,
                                  float* samples, int frames, int channels) {
  if (!eq || !samples || frames < 1) return 1;
  const int ch = channels == 2 ? 2 : 1;
  const bool metered = eqMetered(eq);
  if (metered) MeterStripBlockFloat(eq->meterHandles[0], samples, frames * ch);
  EqBandParams bands[kEqBands];
  std::memcpy(bands, eq->bands, sizeof bands);
  bool redesign = false;
  SectionFlagsRef flags = SectionFlags(eq->sections[0]);
  if (flags & kSectionRedesign) {
    flags &= ~kSectionRedesign;
    redesign = true;
  }
  flags &= ~kSectionSnapshotCurrent;
  float* work = nullptr;
  float* old = nullptr;
  int fade = 0;
  int ok = 1;
  if (snapshot && snapshot->outputGainDb != kNoSnapshotGain) {
    bool differ = std::memcmp(snapshot->bands, bands, sizeof bands) != 0 ||
                  std::fabs(snapshot->outputGainDb - eq->outputGainDb) >= 1e-6f;
    for (int s = 0; s < kEqBands && !differ; ++s)
      differ = std::memcmp(snapshot->sections[s].words, eq->sections[s].words, 14 * 4) != 0;
    if (differ) {
      redesign = true;
      float* scratch = nullptr;
      if (GetScratchBuffers(&scratch, 2 * frames + 1024, 0, 2, 1, -1) && scratch) {
        work = scratch;
        old = scratch + 1024;
        fade = std::min(frames, 1000);
        std::memcpy(old, samples, sizeof(float) * size_t(fade) * ch);
        RunEqualizerFloat(snapshot->sections, snapshot->bands, kEqBands, old, fade, ch,
                          snapshot->outputGainDb, ch);
      } else {
        ok = 0;
      }
    }
  }
  if (redesign) DesignEqSections(bands, eq->sections, kEqBands, rate, work, 0);
  RunEqualizerFloat(eq->sections, bands, kEqBands, samples, frames, ch, eq->outputGainDb, ch);
  if (fade > 0) {
    const float stepGain = 1.0f / float(fade);
    for (int f = 0; f < fade; ++f) {
      const float in = float(f) * stepGain;
      for (int c = 0; c < ch; ++c) {
        float& s = samples[f * ch + c];
        s = s * in + old[f * ch + c] * (1.0f - in);
      }
    }
  }
  if (snapshot) {
    std::memcpy(snapshot->bands, eq->bands, sizeof snapshot->bands);
    std::memcpy(snapshot->sections, eq->sections, sizeof snapshot->sections);
    snapshot->outputGainDb = eq->outputGainDb;
    SectionFlags(snapshot->sections[0]) &= ~kSectionSnapshotCurrent;
  }
  SectionFlags(eq->sections[0]) |= kSectionSnapshotCurrent;
  if (metered) MeterStripBlockFloat(eq->meterHandles[1], samples, frames * ch);
  return ok;
}

// --- Dynamics --------------------------------------------------------------------

namespace {

struct FloatDyn {
  using T = float;
  static constexpr float scale = 1.0f;
  static float store(float v, float, bool, int*) { return v; }
};
struct Int16Dyn {
  using T = int16_t;
  static constexpr float scale = 32767.0f;
  static int16_t store(float v, float ceiling, bool mode3, int* counter) {
    if (mode3) v = std::clamp(v, -ceiling, ceiling);
    return clamp16(v, counter);
  }
};

template <class D>
void dynamicsRun(DynamicsSettings* rec, typename D::T* samples, int count) {
  if (!rec || !samples || count < 1) return;
  auto& w = rec->w;
  float gain = w[kDynGain].f;
  if (!(gain >= 1e-20f)) gain = 0.0f;
  float inc = w[kDynIncrement].f;
  float peak = w[kDynPeak].f;
  float prevPeak = w[kDynPreviousPeak].f;
  int countdown = w[kDynCountdown].i;
  const int every = w[kDynUpdateSamples].i > 0 ? w[kDynUpdateSamples].i : 32;
  if (countdown <= 0 || countdown > every) countdown = every;
  const int mode = w[kDynMode].i;
  const float threshold = w[kDynThreshold].f;
  const float ratio = w[kDynRatio].f;
  const float slope = w[kDynSlope].f, offset = w[kDynOffset].f;
  const float below = w[kDynBelowGain].f;
  const bool gate = w[kDynGateDb].f > -100.0f;
  const float gateLevel = w[kDynGateLevel].f;
  const float attack = std::max(1.0f, w[kDynAttackSteps].f);
  const float release = std::max(1.0f, w[kDynReleaseSteps].f);
  const float ceiling16 = std::trunc(32767.0f * threshold);
  for (int i = 0; i < count; ++i) {
    const float x = float(samples[i]);
    peak = std::max(peak, std::fabs(x));
    float y = x * gain;
    if (mode == 3 && std::is_same_v<D, FloatDyn>) y = std::clamp(y, -threshold, threshold);
    samples[i] = D::store(y, ceiling16, mode == 3, &g_clips.running);
    gain += inc;
    if (--countdown > 0) continue;
    countdown = every;
    const float level = peak / D::scale;
    w[kDynLastLevel].f = level;
    float target;
    if (level <= threshold) {
      target = below;
    } else if (mode == 3 || mode == 5) {
      target = threshold / level;
    } else if (mode == 7) {
      target = std::fabs(threshold - 1.0f) < 1e-6f
                   ? 1.0f
                   : ((level - threshold) / (ratio * (1.0f - threshold)) + threshold) / level;
    } else {
      target = (level * slope + offset) / level;
    }
    if (mode == 5) target *= w[kDynMode5Factor].f;
    if (gate && peak / D::scale < gateLevel) target = 0.0f;
    if (!std::isfinite(target)) target = 1.0f;
    inc = (target - gain) / (peak > prevPeak ? attack : release);
    prevPeak = peak;
    peak = 0.0f;
  }
  w[kDynGain].f = gain;
  w[kDynIncrement].f = inc;
  w[kDynPeak].f = peak;
  w[kDynPreviousPeak].f = prevPeak;
  w[kDynCountdown].i = countdown;
  const float makeUp = w[kDynMakeUpDb].f;
  const int32_t factor = EqOutputGainFactor(makeUp);
  if (!factor) return;
  if constexpr (std::is_same_v<D, FloatDyn>) {
    ScaleFloat(samples, count, float(factor) / 65535.0f, 1);
  } else {
    for (int i = 0; i < count; ++i)
      samples[i] = sat16(int32_t((int64_t(samples[i]) * factor) >> 16), &g_clips.running);
  }
}

}  // namespace

void DynamicsStereoFloat(DynamicsSettings* rec, float* samples, int frames) {
  dynamicsRun<FloatDyn>(rec, samples, frames * 2);
}
void DynamicsMonoFloat(DynamicsSettings* rec, float* samples, int frames) {
  dynamicsRun<FloatDyn>(rec, samples, frames);
}
void DynamicsStereoInt16(DynamicsSettings* rec, int16_t* samples, int frames) {
  dynamicsRun<Int16Dyn>(rec, samples, frames * 2);
}
void DynamicsMonoInt16(DynamicsSettings* rec, int16_t* samples, int frames) {
  dynamicsRun<Int16Dyn>(rec, samples, frames);
}

// --- Distortion ------------------------------------------------------------------

bool DistortionActive(const DynamicsSettings* rec) {
  if (!rec) return false;
  if (DistortionMeterSwitch() && (rec->w[kDynFlags].u & kDynDistortionMetering)) return true;
  return rec->w[kDynDistortionCurve].i != 0;
}

void DistortionFloat(DynamicsSettings* rec, float* samples, int frames, int channels) {
  if (!rec || !samples || rec->w[kDynDistortionCurve].i == 0) return;
  const DistortionTableBlock* curve = DistortionCurveFromHandle(rec->w[kDynSharedCurve].i);
  if (!curve) return;
  const int n = frames * (channels == 2 ? 2 : 1);
  for (int i = 0; i < n; ++i) {
    const float x = samples[i];
    if (std::isnan(x)) {
      samples[i] = 0.0f;
      continue;
    }
    const float mag = std::min(std::fabs(x) * 32767.0f, 32767.0f);
    const int index = int(std::nearbyint(mag));
    const float y = float(curve->entries[std::min(index, 32767)]) / 32767.0f;
    samples[i] = x < 0 ? -y : y;
  }
}

void DistortionInt16(DynamicsSettings* rec, int16_t* samples, int frames, int channels) {
  if (!rec || !samples || rec->w[kDynDistortionCurve].i == 0) return;
  const DistortionTableBlock* curve = DistortionCurveFromHandle(rec->w[kDynSharedCurve].i);
  if (!curve) return;
  const int n = frames * (channels == 2 ? 2 : 1);
  for (int i = 0; i < n; ++i) {
    const int x = samples[i];
    samples[i] = x >= 0 ? curve->entries[x] : int16_t(-curve->entries[std::min(-x, 32767)]);
  }
}

// --- Echo and reverb -----------------------------------------------------------

namespace {

struct FloatEcho {
  using T = float;
  float fb, wet, dry, fbWet;
  FloatEcho(const EchoSettings* e, int dryRaw)
      : fb(float(e->feedback) / 32767.0f),
        wet(float(e->wet) / 32767.0f),
        dry(float(dryRaw) / 32767.0f),
        fbWet(fb * wet) {}
  float mulFb(float x) const { return fb * x; }
  float mulWet(float x) const { return wet * x; }
  float mulDry(float x) const { return dry * x; }
  float mulFbWet(float x) const { return fbWet * x; }
  float scaled(float g, float x) const { return g * x; }
  float add(float a, float b) const { return a + b; }
};

struct Int16Echo {
  using T = int16_t;
  int32_t fb, wet, dry, fbWet;
  Int16Echo(const EchoSettings* e, int dryRaw)
      : fb(e->feedback), wet(e->wet), dry(dryRaw), fbWet((e->feedback * e->wet) >> 15) {}
  static int16_t q(int32_t c, int32_t x) { return sat16((c * x) >> 15, &g_clips.left); }
  int16_t mulFb(int16_t x) const { return q(fb, x); }
  int16_t mulWet(int16_t x) const { return q(wet, x); }
  int16_t mulDry(int16_t x) const { return q(dry, x); }
  int16_t mulFbWet(int16_t x) const { return q(fbWet, x); }
  int16_t scaled(float g, int16_t x) const { return q(int32_t(g * 32768.0f), x); }
  int16_t add(int32_t a, int32_t b) const { return sat16(a + b, &g_clips.left); }
};

template <class E>
void echoRun(EchoSettings* echo, typename E::T* samples, int frames, int channels, EchoState* state,
             int mono) {
  using T = typename E::T;
  if (!echo || !samples) return;
  if (!SpinLockEnter(&echo->spinLock, 0, 0)) return;  // busy: the block passes
  struct Leave {
    int32_t* c;
    ~Leave() { SpinLockLeave(c); }
  } leave{&echo->spinLock};
  const int dryRaw = (echo->flags & kEchoDryFromWet) ? 32767 - echo->wet : echo->dry;
  const int n = echo->bufferBytes / int(sizeof(T));
  int m = (echo->flags & kEchoStereoOffset) ? 1 : 0;
  int l = echo->delayLength & ~1;
  if (frames < 1 || l < 2 || !echo->buffer || echo->bufferBytes <= 0 || n < 4) return;
  const int mode = echo->mode;
  if (mode == 4) {
    if (echo->wet != 0 || dryRaw != 32767) {
      if constexpr (std::is_same_v<T, float>)
        ReverbFloat(state, echo->wet, samples, frames, channels, mono, dryRaw);
      else
        ReverbInt16(state, echo->wet, samples, frames, channels, mono, dryRaw);
    }
    return;
  }
  const E e(echo, dryRaw);
  int count, adv = 1;
  if (mono) {
    l = (l / 2) & ~1;
    m = 0;
    count = frames;
  } else if (channels == 2) {
    count = frames * 2;
  } else {
    count = frames;
    adv = 2;
    m = 0;
  }
  if (l < 2) return;
  if (l > n - 2) l = (n - 2) & ~1;
  T* buf = static_cast<T*>(echo->buffer);
  auto wrap = [n](int i) {
    i %= n;
    return i < 0 ? i + n : i;
  };
  int r = wrap(echo->position + ((mode == 0 || mode == 1 || mode == 3) ? m : 0));
  int q = wrap(r + l - 2);
  const bool dryZeroMode0 = mode == 0 && dryRaw <= 0;
  const int h = l / 2;
  const int o1 = int(h * 0.29) * 2 + m;
  const int o2 = o1 + int(h * 0.15) * 2 - m;
  const int o3 = o2 + int(h * 0.12) * 2 + m;
  const int o4 = o3 + int(h * 0.16) * 2 - m;
  const int o5 = o4 + int(h * 0.27) * 2;
  const float G = float(echo->feedback) / 32767.0f * 1.2f;
  for (int i = 0; i < count; ++i) {
    T& s = samples[i];
    const T x = s;
    if (mode == 3 || dryZeroMode0) {
      const T read = buf[r];
      buf[q] = x;
      s = e.mulFb(read);
    } else if (mode == 0) {
      const T read = buf[r];
      buf[q] = x;
      s = e.add(e.mulFbWet(read), e.mulDry(x));
    } else if (mode == 1) {
      const T F = e.mulFb(buf[r]);
      buf[q] = e.add(x, F);
      s = e.add(e.mulWet(F), e.mulDry(x));
    } else if (mode == 2) {
      const T F = e.mulFb(buf[r]);
      const T U = e.add(x, F);
      s = e.add(e.mulWet(F), e.mulDry(x));
      buf[wrap(r + o1)] = e.add(buf[wrap(r + o1)], e.scaled(G * 0.3f, U));
      buf[wrap(r + o2)] = e.add(buf[wrap(r + o2)], e.scaled(G * -0.25f, U));
      buf[wrap(r + o3)] = e.add(buf[wrap(r + o3)], e.scaled(G * 0.16f, U));
      buf[wrap(r + o4)] = e.add(buf[wrap(r + o4)], e.scaled(G * -0.09f, U));
      buf[wrap(r + o5)] = e.scaled(G * 0.07f, U);
      r = wrap(r + adv);
      continue;
    }
    r = wrap(r + adv);
    q = wrap(q + adv);
  }
  echo->position = wrap(r - ((mode == 0 || mode == 1 || mode == 3) ? m : 0));
}

template <class T>
void reverbRun(EchoState* st, int wetRaw, T* samples, int count, int channels, int mono,
               int dryRaw) {
  if (!st || !samples || count < 1 || !st->lines || st->linesLength <= 0) return;
  if (!EchoLockTry()) return;
  struct Leave {
    ~Leave() { EchoLockLeave(); }
  } leave;
  int total = 0;
  for (int i = 0; i < kReverbLines; ++i) {
    if (st->lineLength[i] < 1) return;
    total += st->lineLength[i];
  }
  if (total > st->linesLength) return;
  float* lines = st->lines;
  const int spacing = st->linesLength / 128 + 1;
  float sum = 0.0f;
  for (int i = 0; i < st->linesLength; i += spacing) sum += std::fabs(lines[i]);
  if (sum < 0.00001f) {
    std::memset(lines, 0, sizeof(float) * size_t(st->linesLength));
    for (float& lp : st->lowPass) lp = 0.0f;
  }
  int base[kReverbLines];
  for (int i = 0, acc = 0; i < kReverbLines; ++i) {
    base[i] = acc;
    acc += st->lineLength[i];
  }
  const float wet = float(wetRaw) / 32767.0f;
  st->oneMinusWet = 1.0f - wet;
  const float dry = dryRaw < 0 ? 1.0f - wet : float(dryRaw) / 32767.0f;
  const float d = st->damping, f = st->spread, ag = st->allpassGain;
  const bool stereo = channels == 2 && !mono;
  auto tap = [&](int i) -> float& {
    float& v = lines[base[i] + st->linePos[i]];
    if (++st->linePos[i] >= st->lineLength[i]) st->linePos[i] = 0;
    return v;
  };
  auto comb = [&](int first, float x) {
    float s = 0.0f;
    for (int i = first; i < first + 6; ++i) {
      float& line = tap(i);
      const float t = line;
      st->lowPass[i] = (1.0f - d) * st->lowPass[i] + d * t;
      line = x - st->lowPass[i] * st->combGain[i];
      s += t;
    }
    return s / 6.0f;
  };
  auto allpass = [&](int i, float s) {
    float& line = tap(i);
    const float t = line;
    line = (s + t) * ag;
    return t - s;
  };
  auto out = [](float v, int* counter) {
    if constexpr (std::is_same_v<T, float>) {
      (void)counter;
      return v;
    } else {
      return clamp16(v, counter);
    }
  };
  const int frames = count;
  for (int fr = 0; fr < frames; ++fr) {
    if (stereo) {
      const float xL = float(samples[2 * fr]), xR = float(samples[2 * fr + 1]);
      float sL = comb(0, xL), sR = comb(6, xR);
      sL = allpass(13, allpass(12, sL));
      sR = allpass(15, allpass(14, sR));
      samples[2 * fr] = out(wet * (f * sL + (1 - f) * sR) + dry * xL, &g_clips.left);
      samples[2 * fr + 1] = out(wet * (f * sR + (1 - f) * sL) + dry * xR, &g_clips.right);
    } else {
      const float xL = float(samples[fr]);
      float sL = comb(0, xL);
      sL = allpass(13, allpass(12, sL));
      samples[fr] = out(wet * sL + dry * xL, &g_clips.left);
    }
  }
}

}  // namespace

void EchoFloat(EchoSettings* echo, float* samples, int frames, int channels, EchoState* state,
               int mono) {
  echoRun<FloatEcho>(echo, samples, frames, channels, state, mono);
}
void EchoInt16(EchoSettings* echo, int16_t* samples, int frames, int channels, EchoState* state,
               int mono) {
  echoRun<Int16Echo>(echo, samples, frames, channels, state, mono);
}
void ReverbFloat(EchoState* state, int wet, float* samples, int count, int channels, int mono,
                 int dry) {
  reverbRun(state, wet, samples, count, channels, mono, dry);
}
void ReverbInt16(EchoState* state, int wet, int16_t* samples, int count, int channels, int mono,
                 int dry) {
  reverbRun(state, wet, samples, count, channels, mono, dry);
}

// --- Block helpers -------------------------------------------------------------

void ScaleFloat(float* samples, int count, float factor, int stride) {
  if (!samples) return;
  const int st = stride >= 1 ? stride : 1;
  for (int i = 0; i < count; ++i) samples[static_cast<std::ptrdiff_t>(i) * st] *= factor;
}

void ScaleInt16(int16_t* samples, int count, int32_t gain, int stride) {
  if (!samples) return;
  const int st = stride >= 1 ? stride : 1;
  for (int i = 0; i < count; ++i) {
    int16_t& s = samples[static_cast<std::ptrdiff_t>(i) * st];
    s = sat16(int32_t((int64_t(s) * gain) >> 16), &g_clips.running);
  }
}

void CrossMixFloat(float* samples, int frames, float percent, int stride) {
  if (!samples) return;
  const int st = frameStep(stride);
  const float c = percent * 0.01f;
  for (int f = 0; f < frames; ++f) {
    float* p = samples + static_cast<std::ptrdiff_t>(f) * st;
    const float l = p[0], r = p[1];
    p[0] = l + r * c;
    p[1] = r + l * c;
  }
}

void CrossMixInt16(int16_t* samples, int frames, int amount, int stride) {
  if (!samples) return;
  const int st = frameStep(stride);
  const int32_t c = std::clamp(amount, -32768, 32767);
  for (int f = 0; f < frames; ++f) {
    int16_t* p = samples + static_cast<std::ptrdiff_t>(f) * st;
    const int32_t l = p[0], r = p[1];
    p[0] = sat16(l + ((r * c) >> 15), &g_clips.left);
    p[1] = sat16(r + ((l * c) >> 15), &g_clips.right);
  }
}

void ZeroChannelInt16(void* buffer, int channel, int count, int strideBytes) {
  if (!buffer || strideBytes < 2) return;
  auto* p = static_cast<uint8_t*>(buffer) + channel * 2;
  for (int i = 0; i < count; ++i) std::memset(p + static_cast<std::ptrdiff_t>(i) * strideBytes, 0, 2);
}

void ZeroChannelFloat(void* buffer, int channel, int count, int strideBytes) {
  if (!buffer || strideBytes < 4) return;
  auto* p = static_cast<uint8_t*>(buffer) + channel * 4;
  for (int i = 0; i < count; ++i) std::memset(p + static_cast<std::ptrdiff_t>(i) * strideBytes, 0, 4);
}

void ZeroChannel(void* buffer, int channel, int count, int strideBytes, bool int16Engine) {
  if (int16Engine)
    ZeroChannelInt16(buffer, channel, count, strideBytes);
  else
    ZeroChannelFloat(buffer, channel, count, strideBytes * 2);
}

void StereoPeakInt16(const int16_t* samples, int frames, int* peakL, int* peakR, int extraBytes) {
  if (!samples || !peakL || !peakR) return;
  const auto* p = reinterpret_cast<const uint8_t*>(samples);
  int l = *peakL, r = *peakR;
  for (int f = 0; f < frames; ++f) {
    int16_t a, b;
    std::memcpy(&a, p, 2);
    std::memcpy(&b, p + 2, 2);
    l = std::max(l, a == -32768 ? 32767 : std::abs(int(a)));
    r = std::max(r, b == -32768 ? 32767 : std::abs(int(b)));
    p += 4 + extraBytes;
  }
  *peakL = l;
  *peakR = r;
}

void StereoPeakFloat(const float* samples, int frames, int* peakL, int* peakR) {
  if (!samples || !peakL || !peakR) return;
  float l = float(*peakL) / 32768.0f, r = float(*peakR) / 32768.0f;
  for (int f = 0; f < frames; ++f) {
    const float a = samples[2 * f], b = samples[2 * f + 1];
    if ((bitsOf(a) & 0x7F000000u) && !std::isnan(a)) l = std::max(l, std::fabs(a));
    if ((bitsOf(b) & 0x7F000000u) && !std::isnan(b)) r = std::max(r, std::fabs(b));
  }
  *peakL = int(std::min(l * 32768.0f, 2147483520.0f));
  *peakR = int(std::min(r * 32768.0f, 2147483520.0f));
}

void StereoPeak(const void* samples, int frames, int* peakL, int* peakR, bool int16Engine) {
  if (int16Engine)
    StereoPeakInt16(static_cast<const int16_t*>(samples), frames, peakL, peakR, 0);
  else
    StereoPeakFloat(static_cast<const float*>(samples), frames, peakL, peakR);
}
