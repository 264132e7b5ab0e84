#include "engine/MixBuffer.h"

#include <cmath>
#include <cstring>

#include "DSP/Dither.h"

std::atomic<uint32_t> Mix16ClipCount{0};

namespace {

constexpr float kUnityTolerance = 0.000001f;
constexpr uint32_t kQuietNan = 0x7FC00000u;

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
// Exponent below 96: magnitude below 2^-31.
bool below2pow31(float v) { return ((bits(v) >> 23) & 0xFF) < 96; }
bool below2pow15(float v) { return ((bits(v) >> 23) & 0xFF) < 112; }

short saturate(int sum, int added) {
  if (sum > 32767 || sum < -32768) {
    Mix16ClipCount.fetch_add(1, std::memory_order_relaxed);
    return added >= 0 ? 32767 : -32768;
  }
  return static_cast<short>(sum);
}

bool isUnity(float gain) { return std::fabs(gain - 1.0f) < kUnityTolerance; }

void mixFloat(float* dst, const float* src, int offset, int count, unsigned flags, float gain) {
  if (!(flags & kMixKeepSource)) src += offset;
  if (!(flags & kMixKeepDestination)) dst += (flags & kMixStereoToMono) ? offset / 2 : offset;
  if (flags & kMixInvert) gain = -gain;
  const bool copy = flags & kMixCopy;
  const unsigned mono = flags & kMixMonoBoth;
  if (mono) {
    const int frames = count / 2;
    for (int i = 0; i < frames; ++i) {
      const float v = src[i] * gain;
      float* frame = dst + 2 * i;
      if (mono == kMixMonoBoth) {
        frame[0] = copy ? v : frame[0] + v;
        frame[1] = copy ? v : frame[1] + v;
      } else {
        const int to = mono == kMixMonoLeft ? 0 : 1;
        frame[to] = copy ? v : frame[to] + v;
        if (copy) frame[1 - to] = 0;
      }
    }
    return;
  }
  if (flags & kMixStereoToMono) {
    const int frames = count / 2;
    for (int i = 0; i < frames; ++i) {
      const float v = gain * (src[2 * i] + src[2 * i + 1]) * 0.5f;
      dst[i] = copy ? v : dst[i] + v;
    }
    return;
  }
  if (copy) {
    if (isUnity(gain)) {
      std::memmove(dst, src, static_cast<size_t>(count) * sizeof(float));
    } else {
      std::memset(dst, 0, static_cast<size_t>(count) * sizeof(float));
      AddScaledFloat(dst, src, count, gain);
    }
  } else if (isUnity(gain)) {
    AddFloat(dst, src, count);
  } else {
    AddScaledFloat(dst, src, count, gain);
  }
}

void mix16(short* dst, const short* src, int offset, int count, int sampleOffset, unsigned flags,
           float gain) {
  if (!(flags & kMixKeepSource)) src += offset;
  if (!(flags & kMixKeepDestination)) dst += offset;
  dst += sampleOffset;
  if (flags & kMixInvert) gain = -gain;
  if (flags & kMixStereoToMono) return;
  const bool copy = flags & kMixCopy;
  const unsigned mono = flags & kMixMonoBoth;
  if (mono) {
    // Saturated like the stereo adds (a wrapped sum would click).
    auto put = [&](short& d, short s) {
      const int v = static_cast<int>(gain * static_cast<float>(s));
      const int sum = copy ? v : v + d;
      d = saturate(sum, v);
    };
    const int frames = count / 2;
    for (int i = 0; i < frames; ++i) {
      short* frame = dst + 2 * i;
      if (mono == kMixMonoBoth) {
        put(frame[0], src[i]);
        put(frame[1], src[i]);
      } else {
        const int to = mono == kMixMonoLeft ? 0 : 1;
        put(frame[to], src[i]);
        if (copy) frame[1 - to] = 0;
      }
    }
    return;
  }
  if (isUnity(gain)) {
    if (copy)
      std::memmove(dst, src, static_cast<size_t>(count) * sizeof(short));
    else
      AddStereo16Saturated(dst, src, count, 2);
    return;
  }
  if (copy) std::memset(dst, 0, static_cast<size_t>(count) * sizeof(short));
  AddScaled16Saturated(dst, src, count / 2, static_cast<int>(gain * 32768.0f));
}

}  // namespace

void MixBuffer(float* destination, const float* source, int offset, int count, int sampleOffset,
               unsigned mixFlags, float gain) {
  if (!destination || !source || destination == source || count <= 0) return;
  if (mixFlags & kMixSamples) {
    if (mixFlags & kMixMonoBoth) return;
  } else {
    offset *= 2;
    count *= 2;
  }
  const bool isFloat =
      (mixFlags & kMixForceFloat) || MixFormat.load(std::memory_order_relaxed) != kMixFormat16;
  if (isFloat)
    mixFloat(destination, source, offset, count, mixFlags, gain);
  else
    mix16(reinterpret_cast<short*>(destination), reinterpret_cast<const short*>(source), offset,
          count, sampleOffset, mixFlags, gain);
}

void AddStereo16Saturated(short* destination, const short* source, int samples,
                          int destinationStep) {
  // Per frame the source advances two samples, the destination one sample
  // plus destinationStep bytes (2: a whole frame).
  const int step = 1 + destinationStep / 2;
  for (int i = 0; i < samples / 2; ++i) {
    short* d = destination + i * step;
    const short* s = source + 2 * i;
    d[0] = saturate(d[0] + s[0], s[0]);
    if (step >= 2) d[1] = saturate(d[1] + s[1], s[1]);
  }
}

void AddFloat(float* destination, const float* source, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    destination[i] += source[i];
    destination[i + 1] += source[i + 1];
    destination[i + 2] += source[i + 2];
    destination[i + 3] += source[i + 3];
  }
  for (; i < count; ++i) destination[i] += source[i];
}

void AddScaled16Saturated(short* destination, const short* source, int frames, int gain15) {
  for (int i = 0; i < frames * 2; ++i) {
    const int v = (static_cast<int>(source[i]) * gain15) >> 15;
    destination[i] = saturate(destination[i] + v, v);
  }
}

void AddScaledFloat(float* destination, const float* source, int count, float gain) {
  for (int i = 0; i < count; ++i) destination[i] += source[i] * gain;
}

int IsMixBlockSilent(const void* buffer, int channels, int frames, int frameOffset) {
  if (channels != 2 || !buffer) return 0;
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16) {
    const auto* p = static_cast<const uint32_t*>(buffer) + frameOffset;
    for (int i = 0; i < frames; ++i)
      if (p[i] != 0) return 0;
    return 1;
  }
  const auto* p = static_cast<const float*>(buffer) + 2 * frameOffset;
  for (int i = 0; i < 2 * frames; ++i)
    if (!below2pow31(p[i])) return 0;
  return 1;
}

int IsFloatSilentStrided(const float* buffer, int count, int step) {
  for (int i = 0; i < count; ++i)
    if (!below2pow31(buffer[i * (step + 1)])) return 0;
  return 1;
}

int IsFloatBelow16BitStep(const float* buffer, int count, int step) {
  for (int i = 0; i < count; ++i)
    if (!below2pow15(buffer[i * (step + 1)])) return 0;
  return 1;
}

int FlushDenormals(float* buffer, int count, int step) {
  if (!buffer || count <= 0) return 0;
  if (step < 1) step = 1;
  int flushed = 0;
  const int probe = count < 8 ? count : 8;
  for (int i = 0; i < probe; ++i) {
    float& v = buffer[i * step];
    const uint32_t b = bits(v);
    if (b == kQuietNan || (below2pow31(v) && (b & 0x7FFFFFFFu) != 0)) {
      v = 0;
      ++flushed;
    }
  }
  if (flushed == 0) return 0;
  for (int i = probe; i < count; ++i) {
    float& v = buffer[i * step];
    if (bits(v) == kQuietNan || below2pow31(v)) {
      v = 0;
      ++flushed;
    }
  }
  return flushed;
}
