#include "engine/GainStages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DSP/Dither.h"
#include "engine/MixBuffer.h"

namespace {

constexpr double kVolumeScale = 65537.0 / 4294967296.0;  // 65535 units to a factor

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }

// Sample access in either format: floats as they are, shorts rounded and
// saturated (counted like the mix adds).
inline float load(const float* p) { return *p; }
inline float load(const short* p) { return static_cast<float>(*p); }
inline void store(float* p, double v) { *p = static_cast<float>(v); }
inline void store(short* p, double v) {
  long r = std::lrint(v);
  if (r > 32767 || r < -32768) {
    Mix16ClipCount.fetch_add(1, std::memory_order_relaxed);
    r = r > 0 ? 32767 : -32768;
  }
  *p = static_cast<short>(r);
}

template <typename T>
[[gnu::always_inline]] inline void applyGain(T* buf, int values, double factor) {
  for (int i = 0; i < values; ++i) store(buf + i, load(buf + i) * factor);
}

template <typename T>
void applyRamp(T* buf, int values, double start, double end, int channels) {
  if (values <= 0) return;
  if (channels == 2) {
    const int frames = values / 2;
    const double step = frames > 0 ? (end - start) / frames : 0;
    for (int f = 0; f < frames; ++f) {
      const double g = start + step * f;
      store(buf + 2 * f, load(buf + 2 * f) * g);
      store(buf + 2 * f + 1, load(buf + 2 * f + 1) * g);
    }
    if (values & 1) store(buf + values - 1, load(buf + values - 1) * end);
    return;
  }
  const double step = (end - start) / values;
  for (int i = 0; i < values; ++i) store(buf + i, load(buf + i) * (start + step * i));
}

template <typename T>
void gainCurve(T* buf, int values, double gain, double slope, double accel, int channels) {
  if (channels == 2) {
    int i = 0;
    for (; i + 1 < values; i += 2) {
      store(buf + i, load(buf + i) * gain);
      store(buf + i + 1, load(buf + i + 1) * gain);
      gain += slope;
      slope += accel;
      gain += slope;
      slope += accel;
    }
    if (i < values) store(buf + i, load(buf + i) * gain);
    return;
  }
  for (int i = 0; i < values; ++i) {
    store(buf + i, load(buf + i) * gain);
    gain += slope;
    slope += accel;
  }
}

template <typename T>
void mixMono(const T* obj, T* track, int values, int pan, int shift, bool overwrite) {
  double first = 1.0, second = 1.0;
  if (pan > 0) first = std::max(0.0, (32767.0 - pan) / 32767.0);
  if (pan < 0) second = (32768.0 + pan) / 32768.0;
  const double headroom = 1.0 / static_cast<double>(1 << std::clamp(shift, 0, 15));
  for (int i = 0; i < values; ++i) {
    const double v = load(obj + i) * headroom;
    T* frame = track + 2 * i;
    store(frame, (overwrite ? 0.0 : load(frame)) + v * first);
    store(frame + 1, (overwrite ? 0.0 : load(frame + 1)) + v * second);
  }
}

template <typename T>
[[gnu::always_inline]] inline void mixStereo(const T* obj, T* track, int values, int balance,
                                             int shift, bool overwrite) {
  double first = 1.0, second = 1.0;
  if (balance > 0) first = 1.0 - balance / 32768.0;
  if (balance < 0) second = 1.0 + balance / 32768.0;
  const double headroom = 1.0 / static_cast<double>(1 << std::clamp(shift, 0, 15));
  for (int i = 0; i + 1 < values; i += 2) {
    const double a = load(obj + i) * first * headroom;
    const double b = load(obj + i + 1) * second * headroom;
    store(track + i, (overwrite ? 0.0 : load(track + i)) + a);
    store(track + i + 1, (overwrite ? 0.0 : load(track + i + 1)) + b);
  }
}

template <typename T>
void swapChannels(T* buf, int frames) {
  for (int f = 0; f < frames; ++f) std::swap(buf[2 * f], buf[2 * f + 1]);
}

template <typename T>
void monoToStereo(T* buf, int frames) {
  for (int f = frames - 1; f >= 0; --f) {
    const T v = buf[f];
    buf[2 * f] = v;
    buf[2 * f + 1] = v;
  }
}

double panLeft(double x) { return x >= 0 ? (1 - x) * 0.6 : 0.6 - 0.4 * x; }
double panRight(double x) { return x >= 0 ? 0.6 + 0.4 * x : (x + 1) * 0.6; }

template <typename T>
void dualPan(T* buf, int frames, double a, double b) {
  if (a == -1.0 && b == 1.0) return;
  const double la = panLeft(a), ra = panRight(a), lb = panLeft(b), rb = panRight(b);
  for (int f = 0; f < frames; ++f) {
    const double in1 = load(buf + 2 * f), in2 = load(buf + 2 * f + 1);
    store(buf + 2 * f, la * in1 + lb * in2);
    store(buf + 2 * f + 1, ra * in1 + rb * in2);
  }
}

// Ramped channel `ramped` (0 or 1) of a stereo source, the other copied.
template <typename T>
void rampOneChannel(const T* src, T* dst, int frames, int startGain, int endGain, bool overwrite,
                    int ramped) {
  const double step = frames > 0 ? (endGain - startGain) / 32768.0 / frames : 0;
  const double start = startGain / 32768.0;
  for (int f = 0; f < frames; ++f) {
    const double g = start + step * f;
    for (int c = 0; c < 2; ++c) {
      const double v = load(src + 2 * f + c) * (c == ramped ? g : 1.0);
      store(dst + 2 * f + c, (overwrite ? 0.0 : load(dst + 2 * f + c)) + v);
    }
  }
}

template <typename T>
void rampStereo(const T* src, T* dst, int frames, int sl, int el, int sr, int er, bool overwrite) {
  const double stepL = frames > 0 ? (el - sl) / 32768.0 / frames : 0;
  const double stepR = frames > 0 ? (er - sr) / 32768.0 / frames : 0;
  for (int f = 0; f < frames; ++f) {
    const double gl = sl / 32768.0 + stepL * f, gr = sr / 32768.0 + stepR * f;
    const double l = load(src + 2 * f) * gl, r = load(src + 2 * f + 1) * gr;
    store(dst + 2 * f, (overwrite ? 0.0 : load(dst + 2 * f)) + l);
    store(dst + 2 * f + 1, (overwrite ? 0.0 : load(dst + 2 * f + 1)) + r);
  }
}

template <typename T>
void rampMono(const T* src, T* dst, int frames, int startGain, int endGain, int ramped) {
  const double step = frames > 0 ? (endGain - startGain) / 32768.0 / frames : 0;
  for (int f = 0; f < frames; ++f) {
    const double v = load(src + f);
    const double g = startGain / 32768.0 + step * f;
    store(dst + 2 * f + ramped, load(dst + 2 * f + ramped) + v * g);
    store(dst + 2 * f + 1 - ramped, load(dst + 2 * f + 1 - ramped) + v);
  }
}

// The float paths of the two stages every object passes, in explicit vector
// form (four lanes of the plain form's double arithmetic, so the results are
// its own bit for bit: a float widens to double exactly, and every lane does
// the plain form's multiplications and addition in its order), compiled once
// more for AVX2. The plain loops finish the tails.
using Float4 = float __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));

// Four floats widened to double, and back (macros: a function passing the
// wide vector by value would have an ABI of its own in each clone).
#define CORVADYNE_LOAD_WIDE(out, p)                    \
  do {                                                 \
    Float4 narrow_;                                    \
    std::memcpy(&narrow_, (p), 16);                    \
    (out) = __builtin_convertvector(narrow_, Double4); \
  } while (0)
#define CORVADYNE_STORE_NARROW(p, v)                             \
  do {                                                           \
    const Float4 narrow_ = __builtin_convertvector((v), Float4); \
    std::memcpy((p), &narrow_, 16);                              \
  } while (0)

__attribute__((target_clones("avx2", "default"))) void applyGainFloat(float* buf, int values,
                                                                      double factor) {
  int i = 0;
  for (; i + 4 <= values; i += 4) {
    Double4 v;
    CORVADYNE_LOAD_WIDE(v, buf + i);
    CORVADYNE_STORE_NARROW(buf + i, v * factor);
  }
  applyGain(buf + i, values - i, factor);
}

// Pairs of frames at once; the object and the track must lie apart or be
// one buffer (a shifted overlap would see values the plain loop has not
// written yet), else the plain loop does it all.
__attribute__((target_clones("avx2", "default"))) void mixStereoFloat(const float* obj,
                                                                      float* track, int values,
                                                                      int balance, bool overwrite) {
  int i = 0;
  const auto o = reinterpret_cast<uintptr_t>(obj), t = reinterpret_cast<uintptr_t>(track);
  const uintptr_t bytes = static_cast<uintptr_t>(values > 0 ? values : 0) * sizeof(float);
  if (o == t || o + bytes <= t || t + bytes <= o) {
    double first = 1.0, second = 1.0;
    if (balance > 0) first = 1.0 - balance / 32768.0;
    if (balance < 0) second = 1.0 + balance / 32768.0;
    const double headroom = 1.0;  // the float mix takes no headroom shift
    const Double4 gains = {first, second, first, second};
    const Double4 zero = {0.0, 0.0, 0.0, 0.0};
    for (; i + 4 <= values; i += 4) {
      Double4 x, sum = zero;
      CORVADYNE_LOAD_WIDE(x, obj + i);
      if (!overwrite) CORVADYNE_LOAD_WIDE(sum, track + i);
      const Double4 a = x * gains * headroom;
      CORVADYNE_STORE_NARROW(track + i, sum + a);
    }
  }
  if (overwrite)
    mixStereo(obj + i, track + i, values - i, balance, 0, true);
  else
    mixStereo(obj + i, track + i, values - i, balance, 0, false);
}

#undef CORVADYNE_LOAD_WIDE
#undef CORVADYNE_STORE_NARROW

short* as16(float* p) { return reinterpret_cast<short*>(p); }
const short* as16(const float* p) { return reinterpret_cast<const short*>(p); }

}  // namespace

void ApplyGain(float* buffer, int first, int values, float gain) {
  if (!buffer || values <= 0 || gain == 65535.0f) return;
  const double factor = gain * kVolumeScale;
  if (mix16())
    applyGain(as16(buffer) + first, values, factor);
  else
    applyGainFloat(buffer + first, values, factor);
}

void ApplyGainRamp(float* buffer, int first, int values, int startQ14, int endQ14, int volume,
                   int channels) {
  if (!buffer || values <= 0) return;
  const double scale = volume / 65536.0 / 16384.0;
  const double start = startQ14 * scale, end = endQ14 * scale;
  if (mix16())
    applyRamp(as16(buffer) + first, values, start, end, channels);
  else
    applyRamp(buffer + first, values, start, end, channels);
}

void GainCurve(float* buffer, int values, float gain, float slope, float acceleration,
               int channels) {
  if (!buffer || values <= 0) return;
  if (mix16())
    gainCurve(as16(buffer), values, gain, slope, acceleration, channels);
  else
    gainCurve(buffer, values, gain, slope, acceleration, channels);
}

void ParabolicFade(int curvature, float* buffer, int fromLevel, int toLevel, int fadeLength,
                   int offset, int values, int channels) {
  if (!buffer || values <= 0 || fadeLength <= 0) return;
  int k = std::clamp(curvature, -100, 100);
  if (toLevel < fromLevel) k = -k;
  const double b = fromLevel, c = toLevel, F = fadeLength, e = offset;
  const double h = (c - b) / F * kVolumeScale;
  const double l = h * (k + 100) * 0.01;
  const double m = (h - l) * 2 / F;
  const double gain = e * (l + e * m / 2) + b * kVolumeScale;
  const double slope = l + e * m;
  if (mix16())
    gainCurve(as16(buffer), values, gain, slope, m, channels);
  else
    gainCurve(buffer, values, gain, slope, m, channels);
}

void ParabolicFade16(int curvature, short* buffer, int fromLevel, int toLevel, int fadeLength,
                     int offset, int values) {
  if (!buffer || values <= 0 || fadeLength <= 0) return;
  int k = std::clamp(curvature, -100, 100);
  if (toLevel < fromLevel) k = -k;
  const double b = fromLevel, c = toLevel, F = fadeLength, e = offset;
  if (k == 0) {
    const double from = (b + (c - b) * e / F) / 65536.0;
    const double to = (b + (c - b) * (e + values) / F) / 65536.0;
    applyRamp(buffer, values, from, to, 1);
    return;
  }
  const double h = (c - b) / F / 65536.0;
  const double l = h * (k + 100) * 0.01;
  const double m = (h - l) * 2 / F;
  gainCurve(buffer, values, e * (l + e * m / 2) + b / 65536.0, l + e * m, m, 1);
}

void MixObjectMono(const float* object, int objectFirst, float* track, int trackFirst, int values,
                   int pan, int headroomShift, int overwrite) {
  if (!object || !track || values <= 0) return;
  if (mix16())
    mixMono(as16(object) + objectFirst, as16(track) + trackFirst, values, pan, headroomShift,
            overwrite != 0);
  else
    mixMono(object + objectFirst, track + trackFirst, values, pan, 0, overwrite != 0);
}

void MixObjectStereo(const float* object, int objectFirst, float* track, int trackFirst, int values,
                     int balance, int headroomShift, int overwrite, int) {
  if (!object || !track || values <= 0) return;
  if (mix16())
    mixStereo(as16(object) + objectFirst, as16(track) + trackFirst, values, balance, headroomShift,
              overwrite != 0);
  else
    mixStereoFloat(object + objectFirst, track + trackFirst, values, balance, overwrite != 0);
}

void SwapChannels16(short* buffer, int frames) { swapChannels(buffer, frames); }
void SwapChannelsFloat(float* buffer, int frames) { swapChannels(buffer, frames); }
void MonoToStereo16(short* buffer, int frames) { monoToStereo(buffer, frames); }
void MonoToStereoFloat(float* buffer, int offset, int frames) {
  monoToStereo(buffer + 2 * offset, frames);
}

void PanLawFloat(float* buffer, int frames, float x) {
  const double l = panLeft(x), r = panRight(x);
  for (int f = 0; f < frames; ++f) {
    buffer[2 * f] = static_cast<float>(buffer[2 * f] * l);
    buffer[2 * f + 1] = static_cast<float>(buffer[2 * f + 1] * r);
  }
}

void PanLaw16(short* buffer, int frames, float x) {
  const int l = static_cast<int>(panLeft(x) * 32767), r = static_cast<int>(panRight(x) * 32767);
  for (int f = 0; f < frames; ++f) {
    buffer[2 * f] = static_cast<short>((buffer[2 * f] * l) >> 15);
    buffer[2 * f + 1] = static_cast<short>((buffer[2 * f + 1] * r) >> 15);
  }
}

void DualPanFloat(float* buffer, int frames, float a, float b) { dualPan(buffer, frames, a, b); }
void DualPan16(short* buffer, int frames, float a, float b) { dualPan(buffer, frames, a, b); }

void RampFirstChannel(const float* source, float* destination, int frames, int startGain,
                      int endGain, int overwrite) {
  if (!source || !destination || frames <= 0) return;
  if (mix16())
    rampOneChannel(as16(source), as16(destination), frames, startGain, endGain, overwrite != 0, 0);
  else
    rampOneChannel(source, destination, frames, startGain, endGain, overwrite != 0, 0);
}

void RampSecondChannel(const float* source, float* destination, int frames, int startGain,
                       int endGain, int overwrite) {
  if (!source || !destination || frames <= 0) return;
  if (mix16())
    rampOneChannel(as16(source), as16(destination), frames, startGain, endGain, overwrite != 0, 1);
  else
    rampOneChannel(source, destination, frames, startGain, endGain, overwrite != 0, 1);
}

void RampStereo(const float* source, float* destination, int frames, int startLeft, int endLeft,
                int startRight, int endRight, int overwrite) {
  if (!source || !destination || frames <= 0) return;
  if (mix16())
    rampStereo(as16(source), as16(destination), frames, startLeft, endLeft, startRight, endRight,
               overwrite != 0);
  else
    rampStereo(source, destination, frames, startLeft, endLeft, startRight, endRight,
               overwrite != 0);
}

void RampMonoToFirst(const float* source, float* destination, int frames, int startGain,
                     int endGain) {
  if (!source || !destination || frames <= 0) return;
  if (mix16())
    rampMono(as16(source), as16(destination), frames, startGain, endGain, 0);
  else
    rampMono(source, destination, frames, startGain, endGain, 0);
}

void RampMonoToSecond(const float* source, float* destination, int frames, int startGain,
                      int endGain) {
  if (!source || !destination || frames <= 0) return;
  if (mix16())
    rampMono(as16(source), as16(destination), frames, startGain, endGain, 1);
  else
    rampMono(source, destination, frames, startGain, endGain, 1);
}
