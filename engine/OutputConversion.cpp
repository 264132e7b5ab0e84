#include "engine/OutputConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DSP/Dither.h"
#include "DSP/SampleFormatConversion.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "engine/DeviceFormats.h"

std::atomic<int> OfflineRenderOptions{-1};

namespace {

constexpr int kDitherBatch = 40000;
constexpr int kSettingSilenceThreshold = 168;

short clamp16(long v) { return static_cast<short>(std::clamp<long>(v, -32768, 32767)); }

void convertPlain(short* dst, const float* src, int count) {
  for (int i = 0; i < count; ++i) dst[i] = clamp16(std::lrint(static_cast<double>(src[i]) * 32768.0));
}

void convertDithered(short* dst, const float* src, int count) {
  const float* table = AcquireDitherNoiseTable();
  for (int done = 0; done < count; done += kDitherBatch) {
    const int n = std::min(kDitherBatch, count - done);
    const int start = (DitherRand() * kDitherBatch) / 32767;
    for (int k = 0; k < n; ++k) {
      const double v = (static_cast<double>(src[done + k]) * 8388608.0 + table[start + k]) * 0.00390625;
      dst[done + k] = clamp16(std::lrint(v));
    }
  }
  ReleaseDitherNoiseTable();
}

double silenceLevel() {
  int threshold = GetIniValue(kSettingSilenceThreshold);
  if (threshold >= 0 || threshold < -210) threshold = -210;
  if (threshold > -100) threshold = -100;
  return std::pow(10.0, threshold * 0.05);
}

bool isQuiet(float x, double level) {
  const double a = std::fabs(static_cast<double>(x));
  return a < level || std::fmod(a * 32768.0, 1.0) < 0.000001;
}

int effectiveDitherMode(int noDither) {
  int mode = DitherMode.load(std::memory_order_relaxed);
  const int options = OfflineRenderOptions.load(std::memory_order_relaxed);
  if (options >= 0) {
    if (options & 8)
      mode = kDitherNone;
    else if (options & 0x100)
      mode = kDitherTriangular;
  }
  if (noDither > 0) mode = kDitherNone;
  return mode;
}

}  // namespace

void ConvertFloatTo16Dithered(short* dst, const float* src, int count, int, int,
                              int* silenceState, int noDither) {
  if (count < 1 || !dst || !src) return;
  const int mode = effectiveDitherMode(noDither);
  if (mode <= kDitherNone) {
    convertPlain(dst, src, count);
    return;
  }
  if (!silenceState || *silenceState == kSilenceStateOff) {
    convertDithered(dst, src, count);
    return;
  }
  int& state = *silenceState;
  if (state <= kSilenceStatePlain) {
    convertPlain(dst, src, count);
    return;
  }
  const double level = silenceLevel();
  int trailing = 0;
  while (trailing < count && isQuiet(src[count - 1 - trailing], level)) ++trailing;

  if (trailing == count) {
    if (state >= kSilencePairsToDither) {
      convertPlain(dst, src, count);
      return;
    }
    const int need = kSilencePairsToDither - state;
    if (2 * need > count) {
      state += count / 2;
      convertDithered(dst, src, count);
      return;
    }
    convertDithered(dst, src, 2 * need);
    convertPlain(dst + 2 * need, src + 2 * need, count - 2 * need);
    state = kSilencePairsToDither;
    return;
  }

  int start = 0;
  if (state >= kSilencePairsToDither) {
    int lead = 0;
    while (lead < count - trailing && isQuiet(src[lead], level)) ++lead;
    if (lead >= 3) {
      start = 2 * (lead / 2);
      convertPlain(dst, src, start);
    }
  }
  if (trailing <= 100) {
    state = trailing / 2;
    convertDithered(dst + start, src + start, count - start);
    return;
  }
  const int ditherEnd = std::min(count, 2 * ((count - trailing) / 2 + kSilencePairsToDither));
  if (ditherEnd > start) convertDithered(dst + start, src + start, ditherEnd - start);
  const int plainFrom = std::max(start, ditherEnd);
  convertPlain(dst + plainFrom, src + plainFrom, count - plainFrom);
  state = kSilencePairsToDither;
}

void ConvertFloatTo8Dithered(unsigned char* dst, const float* src, int count) {
  if (count < 1 || !dst || !src) return;
  auto store = [&](int i, double v) {
    dst[i] = static_cast<unsigned char>(std::clamp<long>(std::lrint(v), -128, 127) + 128);
  };
  if (DitherMode.load(std::memory_order_relaxed) <= kDitherNone) {
    for (int i = 0; i < count; ++i) store(i, static_cast<double>(src[i]) * 128.0);
    return;
  }
  const float* table = AcquireDitherNoiseTable();
  for (int done = 0; done < count; done += kDitherBatch) {
    const int n = std::min(kDitherBatch, count - done);
    const int start = (DitherRand() * kDitherBatch) / 32767;
    for (int k = 0; k < n; ++k)
      store(done + k,
            (static_cast<double>(src[done + k]) * 8388608.0 + table[start + k]) * 0.0000152587890625);
  }
  ReleaseDitherNoiseTable();
}

void Convert8To16(short* dst, const unsigned char* src, int count, int shift, int isUnsigned) {
  for (int i = count - 1; i >= 0; --i) {
    const int b = isUnsigned ? static_cast<int>(src[i]) - 128 : static_cast<signed char>(src[i]);
    dst[i] = static_cast<short>(b * (1 << shift));
  }
}

void Copy16(short* dst, const short* src, int count) {
  if (dst != src && count > 0) std::memmove(dst, src, static_cast<size_t>(count) * sizeof(short));
}

void Convert16ToFloat(float* dst, const short* src, int count) {
  if (count <= 0) return;
  const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
  const auto bytes = static_cast<uintptr_t>(count);
  if (d + 4 * bytes <= s || s + 2 * bytes <= d) {
    // Apart: the sample converters' block form (vector code, AVX2 where the
    // processor has it). The product is exact, so both forms give the same
    // floats.
    Convert16ToFloat(src, dst, static_cast<int64_t>(count), 0);
    return;
  }
  // Overlapping (in place the floats overlay the shorts): from the end down,
  // so every value is read before a wider one covers it.
  for (int i = count - 1; i >= 0; --i) dst[i] = src[i] * 0.000030517578125f;
}

void Convert16ToFloatUnrolled(float* dst, const short* src, int count) {
  int i = count;
  for (; i >= 4; i -= 4) {
    // Read all four before writing: in place the floats overlay the shorts.
    const short a = src[i - 1], b = src[i - 2], c = src[i - 3], d = src[i - 4];
    dst[i - 1] = a * 0.000030517578125f;
    dst[i - 2] = b * 0.000030517578125f;
    dst[i - 3] = c * 0.000030517578125f;
    dst[i - 4] = d * 0.000030517578125f;
  }
  for (--i; i >= 0; --i) dst[i] = src[i] * 0.000030517578125f;
}

void Deinterleave16ToFloat(float* left, float* right, const short* src, int frames) {
  for (int i = 0; i < frames; ++i) {
    left[i] = src[2 * i] * 0.000030517578125f;
    right[i] = src[2 * i + 1] * 0.000030517578125f;
  }
}

void Convert8ToFloat(float* dst, const unsigned char* src, int count, int isUnsigned) {
  for (int i = count - 1; i >= 0; --i) {
    const int b = isUnsigned ? static_cast<int>(src[i]) - 128 : static_cast<signed char>(src[i]);
    dst[i] = b / 128.0f;
  }
}

void CopyFloat(float* dst, const float* src, int count) {
  if (dst != src && count > 0) std::memmove(dst, src, static_cast<size_t>(count) * sizeof(float));
}

void ConvertSamplesToMixFormat(SampleInfo* source, void* dst, const void* src, int count,
                               int dstIndex, int srcIndex, int isUnsigned, int force16,
                               int forceFloat) {
  if (!source || !dst || !src || count <= 0) return;
  const int width = source->si_SampleBytes;
  const bool to16 =
      force16 || (!forceFloat && MixFormat.load(std::memory_order_relaxed) == kMixFormat16);
  const auto* in = static_cast<const unsigned char*>(src) + static_cast<ptrdiff_t>(srcIndex) * width;
  if (to16) {
    short* out = static_cast<short*>(dst) + dstIndex;
    switch (width) {
      case 1: Convert8To16(out, in, count, 8, isUnsigned); return;
      case 2: Copy16(out, reinterpret_cast<const short*>(in), count); return;
      case 4:
        ConvertFloatTo16Dithered(out, reinterpret_cast<const float*>(in), count, 0, 0, nullptr, 0);
        return;
      default: std::memset(out, 0, static_cast<size_t>(count) * sizeof(short)); return;
    }
  }
  float* out = static_cast<float*>(dst) + dstIndex;
  switch (width) {
    case 1: Convert8ToFloat(out, in, count, isUnsigned); return;
    case 2: Convert16ToFloat(out, reinterpret_cast<const short*>(in), count); return;
    case 4: CopyFloat(out, reinterpret_cast<const float*>(in), count); return;
    default: std::memset(out, 0, static_cast<size_t>(count) * sizeof(float)); return;
  }
}

int ClearMixBuffer(void* buf, int frames, int startFrame, unsigned flags) {
  if (frames < 1 || !buf) return 0;
  const int perFrame = (flags & 0x200) ? 1 : 2;
  const bool isFloat =
      (flags & 0x400) || MixFormat.load(std::memory_order_relaxed) != kMixFormat16;
  const size_t sampleBytes = isFloat ? 4 : 2;
  std::memset(static_cast<unsigned char*>(buf) + sampleBytes * perFrame * startFrame, 0,
              sampleBytes * perFrame * frames);
  return 1;
}

void ReverseSamplesByFormat(int formatCode, void* buf, int frames, int channels) {
  if (!buf || frames < 2 || (channels != 1 && channels != 2)) return;
  switch (formatCode) {
    case 0:
      channels == 1 ? ReverseSamples16(buf, frames) : ReverseFrames16Stereo(buf, frames * 2);
      break;
    case 4:
      channels == 1 ? ReverseSamples24(buf, frames) : ReverseFrames24Stereo(buf, frames * 2);
      break;
    case 5:
    case 16:
      channels == 1 ? ReverseSamples32(buf, frames) : ReverseFrames32Stereo(buf, frames * 2);
      break;
    default: break;
  }
}

void ReverseMixBuffer(const ProjektInfo* renderProject, float* buf, int startFrame, int frames,
                      int channels) {
  if (frames < 1 || !renderProject || !buf) return;
  const int sampleBytes = MixFormat.load(std::memory_order_relaxed) == kMixFormat16 ? 2 : 4;
  const int frameBytes = channels * sampleBytes;
  void* at = reinterpret_cast<unsigned char*>(buf) + static_cast<ptrdiff_t>(startFrame) * frameBytes;
  switch (frameBytes) {
    case 2: ReverseSamples16(at, frames); break;
    case 4: ReverseFrames16Stereo(at, frames * 2); break;
    case 8: ReverseFrames8Byte(at, frames * 2); break;
    default: break;
  }
}

void InvertPolarity(float* buf, int count) {
  for (int i = 0; i < count; ++i) buf[i] = -buf[i];
}

void InvertPolarityStride2(float* buf, int count) {
  for (int i = 0; i < count; i += 2) buf[i] = -buf[i];
}

void InvertMixBuffer(void* buf, int startSample, int count) {
  if (!buf || count <= 0) return;
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16) {
    short* p = static_cast<short*>(buf) + startSample;
    for (int i = 0; i < count; ++i) p[i] = p[i] == -32768 ? 32767 : static_cast<short>(-p[i]);
    return;
  }
  InvertPolarity(static_cast<float*>(buf) + startSample, count);
}
