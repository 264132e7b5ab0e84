#include "DSP/SamplePrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DSP/EngineCounters.h"

// ------------------------------------------------------------------ peaks

int PeakAbs16(const short* buf, int count) {
  if (!buf) return 0;
  int peak = 0;
  for (int i = 0; i < count; ++i) {
    const int v = buf[i] == -32768 ? 32767 : std::abs(static_cast<int>(buf[i]));
    if (v > peak) peak = v;
  }
  return peak;
}

float PeakAbsFloat(const float* buf, int count) {
  if (!buf) return 0.0f;
  float peak = 0;
  for (int i = 0; i < count; ++i) {
    const float v = std::fabs(buf[i]);
    if (v > peak) peak = v;
  }
  return peak;
}

// ------------------------------------------------------ linear resampling

namespace {

int32_t read24(const unsigned char* p) {
  const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

void write24(unsigned char* p, int32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
}

// Sample access by width: 16 and 32 bits as integers, 24 packed, float.
struct Pcm16 {
  using Value = int32_t;
  static constexpr size_t kBytes = 2;
  static Value get(const unsigned char* p) { return *reinterpret_cast<const int16_t*>(p); }
  static void put(unsigned char* p, Value v) {
    *reinterpret_cast<int16_t*>(p) = static_cast<int16_t>(v);
  }
  static Value lerp(Value a, Value b, int32_t phase) {
    return a + static_cast<Value>((int64_t{b - a} * phase) >> 16);
  }
};

struct Pcm24 {
  using Value = int32_t;
  static constexpr size_t kBytes = 3;
  static Value get(const unsigned char* p) { return read24(p); }
  static void put(unsigned char* p, Value v) { write24(p, v); }
  static Value lerp(Value a, Value b, int32_t phase) {
    return a + static_cast<Value>((int64_t{b - a} * phase) >> 16);
  }
};

struct Pcm32 {
  using Value = int32_t;
  static constexpr size_t kBytes = 4;
  static Value get(const unsigned char* p) { return *reinterpret_cast<const int32_t*>(p); }
  static void put(unsigned char* p, Value v) { *reinterpret_cast<int32_t*>(p) = v; }
  static Value lerp(Value a, Value b, int32_t phase) {
    // The difference of two 32-bit values needs 33 bits.
    return static_cast<Value>(int64_t{a} + (((int64_t{b} - a) * phase) >> 16));
  }
};

struct PcmFloat {
  using Value = float;
  static constexpr size_t kBytes = 4;
  static Value get(const unsigned char* p) { return *reinterpret_cast<const float*>(p); }
  static void put(unsigned char* p, Value v) { *reinterpret_cast<float*>(p) = v; }
  static Value lerp(Value a, Value b, int32_t phase) {
    return a + (b - a) * (static_cast<float>(phase) * (1.0f / 65536.0f));
  }
};

template <typename S>
typename S::Value& previous(LinearResampleState* s, int channel);
template <>
int32_t& previous<Pcm16>(LinearResampleState* s, int c) {
  return c ? s->previousRight : s->previousLeft;
}
template <>
int32_t& previous<Pcm24>(LinearResampleState* s, int c) {
  return c ? s->previousRight : s->previousLeft;
}
template <>
int32_t& previous<Pcm32>(LinearResampleState* s, int c) {
  return c ? s->previousRight : s->previousLeft;
}
template <>
float& previous<PcmFloat>(LinearResampleState* s, int c) {
  return c ? s->previousRightFloat : s->previousLeftFloat;
}

template <typename S, int kChannels>
void resampleKernel(LinearResampleState* state, int frames, int step) {
  if (!state || !state->source || !state->destination || frames <= 0) return;
  constexpr size_t kFrame = S::kBytes * kChannels;
  auto* src = static_cast<const unsigned char*>(state->source);
  auto* dst = static_cast<unsigned char*>(state->destination);
  int32_t phase = state->phase;
  typename S::Value prev[2] = {previous<S>(state, 0), previous<S>(state, 1)};
  for (int f = 0; f < frames; ++f) {
    phase += step;
    while (phase >= 0x10000) {
      phase -= 0x10000;
      for (int c = 0; c < kChannels; ++c) prev[c] = S::get(src + c * S::kBytes);
      src += kFrame;
    }
    for (int c = 0; c < kChannels; ++c)
      S::put(dst + c * S::kBytes, S::lerp(prev[c], S::get(src + c * S::kBytes), phase));
    dst += kFrame;
  }
  state->source = src;
  state->destination = dst;
  state->phase = phase;
  for (int c = 0; c < kChannels; ++c) previous<S>(state, c) = prev[c];
}

}  // namespace

void ResampleLinear16Stereo(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm16, 2>(s, count / 2, step);
}
void ResampleLinear16Mono(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm16, 1>(s, count, step);
}
void ResampleLinear24Stereo(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm24, 2>(s, count / 2, step);
}
void ResampleLinear24Mono(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm24, 1>(s, count / 2, step);
}
void ResampleLinear32Stereo(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm32, 2>(s, count / 2, step);
}
void ResampleLinear32Mono(LinearResampleState* s, int count, int step) {
  resampleKernel<Pcm32, 1>(s, count / 2, step);
}
void ResampleLinearFloatStereo(LinearResampleState* s, int count, int step) {
  resampleKernel<PcmFloat, 2>(s, count / 2, step);
}
void ResampleLinearFloatMono(LinearResampleState* s, int count, int step) {
  resampleKernel<PcmFloat, 1>(s, count / 2, step);
}

namespace {

int stepOf(double ratio) { return static_cast<int>(ratio * 65536.0); }

int consumedFrames(const LinearResampleState& s, const void* start, size_t frameBytes) {
  const auto advance =
      static_cast<const unsigned char*>(s.source) - static_cast<const unsigned char*>(start);
  return static_cast<int>(advance / static_cast<ptrdiff_t>(frameBytes));
}

}  // namespace

int ResampleBlockLinear(ResampleEngineState* engine, void* destination, const void* source,
                        int count, double ratio, int channels) {
  if (!engine || !destination || !source || count <= 0 || channels < 1) return 0;
  const int step = stepOf(ratio);
  const int code = engine->formatCode;
  if (code == kResampleFormat16) {
    LinearResampleState& s = engine->state16;
    s.source = source;
    s.destination = destination;
    if (channels == 2)
      ResampleLinear16Stereo(&s, count, step);
    else
      ResampleLinear16Mono(&s, count / 2, step);
    return consumedFrames(s, source, 2 * static_cast<size_t>(channels));
  }
  size_t bytes;
  switch (code) {
    case kResampleFormat24:
      bytes = 3;
      break;
    case kResampleFormat32:
    case kResampleFormatFloat:
      bytes = 4;
      break;
    default:
      return count;
  }
  if (channels != 1 && channels != 2) return 0;
  LinearResampleState& s = engine->state;
  s.source = source;
  s.destination = destination;
  const bool stereo = channels == 2;
  switch (code) {
    case kResampleFormat24:
      stereo ? ResampleLinear24Stereo(&s, count, step) : ResampleLinear24Mono(&s, count, step);
      break;
    case kResampleFormat32:
      stereo ? ResampleLinear32Stereo(&s, count, step) : ResampleLinear32Mono(&s, count, step);
      break;
    default:
      stereo ? ResampleLinearFloatStereo(&s, count, step)
             : ResampleLinearFloatMono(&s, count, step);
      break;
  }
  return consumedFrames(s, source, bytes * static_cast<size_t>(channels));
}

namespace {

LinearResampleState g_recorded16;
LinearResampleState g_recordedWide;

int resampleRecorded(LinearResampleState& s, void (*kernel)(LinearResampleState*, int, int),
                     void* destination, const void* source, int count, double ratio,
                     size_t frameBytes) {
  if (!destination || !source || count <= 0) return 0;
  s.source = source;
  s.destination = destination;
  kernel(&s, count, stepOf(ratio));
  return consumedFrames(s, source, frameBytes);
}

}  // namespace

int ResampleRecorded16(void* destination, const void* source, int count, double ratio,
                       int channels) {
  if (channels == 2)
    return resampleRecorded(g_recorded16, ResampleLinear16Stereo, destination, source, count, ratio,
                            4);
  return resampleRecorded(g_recorded16, ResampleLinear16Mono, destination, source, count / 2, ratio,
                          2);
}

int ResampleRecorded24Stereo(void* destination, const void* source, int count, double ratio, int) {
  return resampleRecorded(g_recordedWide, ResampleLinear24Stereo, destination, source, count, ratio,
                          6);
}

int ResampleRecorded32Stereo(void* destination, const void* source, int count, double ratio, int) {
  return resampleRecorded(g_recordedWide, ResampleLinear32Stereo, destination, source, count, ratio,
                          8);
}

void ResetRecordedResamplers() {
  g_recorded16 = LinearResampleState{};
  g_recordedWide = LinearResampleState{};
}

// ------------------------------------------------------- sample primitives

namespace {

void countClip(int side) { ClipCounters[side].fetch_add(1, std::memory_order_relaxed); }

// The saturating 16-bit add of the mixing routines.
void addSaturated(short& dst, int32_t value, int side) {
  const int32_t sum = int32_t{dst} + value;
  if (sum > 32767) {
    dst = 32767;
    countClip(side);
  } else if (sum < -32768) {
    dst = -32768;
    countClip(side);
  } else {
    dst = static_cast<short>(sum);
  }
}

void store16(short& dst, int32_t value, int side, int replace) {
  if (replace)
    dst = static_cast<short>(value);
  else
    addSaturated(dst, value, side);
}

int clampShift(int shift) { return std::clamp(shift, 0, 15); }

}  // namespace

void InvertPhase16(short* buffer, int count) {
  if (!buffer) return;
  for (int i = 0; i < count; ++i)
    buffer[i] = static_cast<short>(static_cast<uint16_t>(-static_cast<int32_t>(buffer[i])));
}

void InvertPhaseLeft16(short* buffer, int frames) {
  if (!buffer) return;
  for (int f = 0; f < frames; ++f)
    buffer[2 * f] = static_cast<short>(static_cast<uint16_t>(-static_cast<int32_t>(buffer[2 * f])));
}

void MixStereoToMono16(short* buffer, int count) {
  if (!buffer || count <= 0) return;
  for (int f = 0; f < count / 2; ++f) {
    const short m = static_cast<short>((buffer[2 * f] >> 1) + (buffer[2 * f + 1] >> 1));
    buffer[2 * f] = m;
    buffer[2 * f + 1] = m;
  }
}

void InterleaveMonoPair16(const short* left, const short* right, short* dst, int count) {
  if (!left || !right || !dst || count <= 0) return;
  for (int f = 0; f < count / 2; ++f) {
    dst[2 * f] = left[f];
    dst[2 * f + 1] = right[f];
  }
}

void DeinterleaveStereo16(const short* src, short* left, short* right, int count) {
  if (!src || !left || !right || count <= 0) return;
  for (int f = 0; f < count / 2; ++f) {
    left[f] = src[2 * f];
    right[f] = src[2 * f + 1];
  }
}

void FoldToMono24(unsigned char* buffer, int frames) {
  if (!buffer) return;
  for (int f = 0; f < frames; ++f) {
    unsigned char* p = buffer + 6 * static_cast<size_t>(f);
    const int32_t v = (read24(p) >> 1) + (read24(p + 3) >> 1);
    write24(p, v);
    write24(p + 3, v);
  }
}

void FoldToMono32(int* buffer, int frames) {
  if (!buffer) return;
  for (int f = 0; f < frames; ++f) {
    const int v = (buffer[2 * f] >> 1) + (buffer[2 * f + 1] >> 1);
    buffer[2 * f] = v;
    buffer[2 * f + 1] = v;
  }
}

void FoldToMonoFloat(float* buffer, int frames) {
  if (!buffer) return;
  for (int f = 0; f < frames; ++f) {
    const float v = (buffer[2 * f] + buffer[2 * f + 1]) * 0.5f;
    buffer[2 * f] = v;
    buffer[2 * f + 1] = v;
  }
}

namespace {

// The ramp's gains in 32.32 fixed point: first gain and increment.
struct GainRamp {
  int64_t gain;       // 32.32
  int64_t increment;  // 32.32
  bool rising;
};

GainRamp gainRamp(int count, int startLevel, int endLevel, int factor) {
  const auto g0 = static_cast<int64_t>(static_cast<double>(factor) * startLevel / 16384.0);
  const auto g1 = static_cast<int64_t>(static_cast<double>(factor) * endLevel / 16384.0);
  GainRamp r;
  r.gain = g0 * (int64_t{1} << 32);
  // (g1 - g0) / count with its fraction kept in the low 32 bits.
  r.increment = count > 0 ? ((g1 - g0) * (int64_t{1} << 32)) / count : 0;
  r.rising = g1 >= g0;
  return r;
}

}  // namespace

void ApplyGainRamp16(short* buffer, int count, int startLevel, int endLevel, int factor) {
  if (!buffer || count <= 0) return;
  GainRamp r = gainRamp(count, startLevel, endLevel, factor);
  for (int i = 0; i < count; ++i, r.gain += r.increment) {
    const int64_t v = (int64_t{buffer[i]} * (r.gain >> 32)) >> 16;
    if (v > 32767 || v < -32768) {
      buffer[i] = v > 0 ? 32767 : -32768;
      if (r.rising) countClip(0), countClip(1);
    } else {
      buffer[i] = static_cast<short>(v);
    }
  }
}

void BuildGainRamp(int32_t* table, int count, int startLevel, int endLevel, int factor) {
  if (!table || count <= 0) return;
  GainRamp r = gainRamp(count, startLevel, endLevel, factor);
  for (int i = 0; i < count; ++i, r.gain += r.increment)
    table[i] = static_cast<int32_t>(r.gain >> 32);
}

void ApplyGainRamp32(int32_t* buffer, int count, int startLevel, int endLevel, int factor) {
  if (!buffer || count <= 0) return;
  GainRamp r = gainRamp(count, startLevel, endLevel, factor);
  for (int i = 0; i < count; ++i, r.gain += r.increment)
    buffer[i] = static_cast<int32_t>((int64_t{buffer[i]} * (r.gain >> 32)) >> 16);
}

void ApplyGain16(short* buffer, int count, int gain) {
  if (!buffer || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const int64_t v = (int64_t{buffer[i]} * gain) >> 16;
    if (v > 32767 || v < -32768) {
      buffer[i] = v > 0 ? 32767 : -32768;
      countClip((reinterpret_cast<uintptr_t>(buffer + i) & 2) ? 1 : 0);
    } else {
      buffer[i] = static_cast<short>(v);
    }
  }
}

// ------------------------------------------------------- panning and mixing

namespace {

struct BalanceGains {
  int32_t left = 32768, right = 32768;  // 1.15
};

BalanceGains balanceGains(int b) {
  BalanceGains g;
  if (b > 0) g.left = 32768 - b;
  if (b < 0) g.right = b + 32768;
  return g;
}

int32_t scale15(int32_t gain, int32_t sample) { return (gain * sample) >> 15; }

// A ramp of 1.15 gains as the 1.31 products of the ramped panners.
struct PanRamp {
  int64_t gain, increment;
  PanRamp(int frames, int startGain, int endGain)
      : gain(int64_t{startGain} * 65536),
        increment(frames > 0 ? (int64_t{endGain} * 65536 - int64_t{startGain} * 65536) / frames
                             : 0) {}
  int32_t apply(int32_t sample) const { return static_cast<int32_t>((sample * gain) >> 31); }
};

}  // namespace

void PanMixStereo16(const short* src, short* dst, int count, int balance, int shift, int replace) {
  if (!src || !dst || count <= 0) return;
  const BalanceGains g = balanceGains(balance);
  shift = clampShift(shift);
  for (int f = 0; f < count / 2; ++f) {
    store16(dst[2 * f], scale15(g.left, src[2 * f] >> shift), 0, replace);
    store16(dst[2 * f + 1], scale15(g.right, src[2 * f + 1] >> shift), 1, replace);
  }
}

void PanRampLeft16(const short* src, short* dst, int frames, int startGain, int endGain, int shift,
                   int replace) {
  if (!src || !dst || frames <= 0) return;
  shift = clampShift(shift);
  PanRamp ramp(frames, startGain, endGain);
  for (int f = 0; f < frames; ++f, ramp.gain += ramp.increment) {
    store16(dst[2 * f], ramp.apply(src[2 * f] >> shift), 0, replace);
    store16(dst[2 * f + 1], src[2 * f + 1] >> shift, 1, replace);
  }
}

void PanRampRight16(const short* src, short* dst, int frames, int startGain, int endGain, int shift,
                    int replace) {
  if (!src || !dst || frames <= 0) return;
  shift = clampShift(shift);
  PanRamp ramp(frames, startGain, endGain);
  for (int f = 0; f < frames; ++f, ramp.gain += ramp.increment) {
    store16(dst[2 * f], src[2 * f] >> shift, 0, replace);
    store16(dst[2 * f + 1], ramp.apply(src[2 * f + 1] >> shift), 1, replace);
  }
}

void PanMixStereoFloat(const float* src, float* dst, int count, int balance, int, int replace) {
  if (!src || !dst || count <= 0) return;
  const float gl = balance > 0 ? static_cast<float>(32768 - balance) * (1.0f / 32768.0f) : 1.0f;
  const float gr = balance < 0 ? static_cast<float>(balance + 32768) * (1.0f / 32768.0f) : 1.0f;
  const int frames = count / 2;
  if (src == dst) {
    // In place only the attenuated side changes.
    if (balance == 0) return;
    const int side = balance > 0 ? 0 : 1;
    const float g = balance > 0 ? gl : gr;
    for (int f = 0; f < frames; ++f) dst[2 * f + side] *= g;
    return;
  }
  for (int f = 0; f < frames; ++f) {
    const float l = src[2 * f] * gl, r = src[2 * f + 1] * gr;
    if (replace) {
      dst[2 * f] = l;
      dst[2 * f + 1] = r;
    } else {
      dst[2 * f] += l;
      dst[2 * f + 1] += r;
    }
  }
}

void PanMonoToStereo16(const short* src, short* dst, int count, int balance, int shift,
                       int replace) {
  if (!src || !dst || count <= 0) return;
  const BalanceGains g = balanceGains(balance);
  const bool feedLeft = balance != 32767, feedRight = balance != -32768;
  shift = clampShift(shift);
  for (int i = 0; i < count / 2; ++i) {
    const int32_t s = src[i] >> shift;
    if (feedLeft) store16(dst[2 * i], scale15(g.left, s), 0, replace);
    if (feedRight) store16(dst[2 * i + 1], scale15(g.right, s), 1, replace);
  }
}

void PanRampMonoLeft16(const short* src, short* dst, int frames, int startGain, int endGain,
                       int shift, int replace) {
  if (!src || !dst || frames <= 0) return;
  shift = clampShift(shift);
  PanRamp ramp(frames, startGain, endGain);
  for (int f = 0; f < frames; ++f, ramp.gain += ramp.increment) {
    const int32_t s = src[f] >> shift;
    store16(dst[2 * f], ramp.apply(s), 0, replace);
    store16(dst[2 * f + 1], s, 1, replace);
  }
}

void PanRampMonoRight16(const short* src, short* dst, int frames, int startGain, int endGain,
                        int shift, int replace) {
  if (!src || !dst || frames <= 0) return;
  shift = clampShift(shift);
  PanRamp ramp(frames, startGain, endGain);
  for (int f = 0; f < frames; ++f, ramp.gain += ramp.increment) {
    const int32_t s = src[f] >> shift;
    store16(dst[2 * f], s, 0, replace);
    store16(dst[2 * f + 1], ramp.apply(s), 1, replace);
  }
}

void PanMonoToStereoFloat(const float* src, float* dst, int count, int balance) {
  if (!src || !dst || count <= 0) return;
  const float gl = balance > 0 ? static_cast<float>(32768 - balance) * (1.0f / 32768.0f) : 1.0f;
  const float gr = balance < 0 ? static_cast<float>(balance + 32768) * (1.0f / 32768.0f) : 1.0f;
  const bool feedLeft = balance != 32767, feedRight = balance != -32768;
  for (int i = 0; i < count / 2; ++i) {
    if (feedLeft) dst[2 * i] += src[i] * gl;
    if (feedRight) dst[2 * i + 1] += src[i] * gr;
  }
}
