#include "engine/ASIO/AsioSampleConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "DSP/Dither.h"
#include "core/Settings.h"

static_assert(std::endian::native == std::endian::little, "LSB types are host order here");

namespace {

constexpr double k2pow31 = 2147483648.0;
constexpr float kInv2pow15 = 1.0f / 32768.0f;
constexpr double kInv2pow31 = 1.0 / 2147483648.0;

bool isMsb(ASIOSampleType t) { return (t >= 0 && t <= 3) || (t >= 8 && t <= 11); }

// The LSB type a big-endian one is handled as; -1 for Float64 MSB and
// unknown numbers.
ASIOSampleType lsbTwin(ASIOSampleType t) {
  if (isMsb(t)) return t + 16;
  if ((t >= 16 && t <= 20) || (t >= 24 && t <= 27) || t == kAsioEngineFloatStereo) return t;
  return -1;
}

bool isAligned(ASIOSampleType lsb) { return lsb >= 24 && lsb <= 27; }
int alignShift(ASIOSampleType lsb) {
  switch (lsb) {
    case kAsioInt32LSB16:
      return 16;
    case kAsioInt32LSB18:
      return 14;
    case kAsioInt32LSB20:
      return 12;
    default:
      return 8;
  }
}

void swapSamples(uint8_t* dst, const uint8_t* src, int samples, int bytes) {
  for (int i = 0; i < samples; ++i, dst += bytes, src += bytes) {
    uint8_t b[8];
    std::memcpy(b, src, static_cast<size_t>(bytes));
    for (int k = 0; k < bytes; ++k) dst[k] = b[bytes - 1 - k];
  }
}

int16_t rd16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t rd32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Three bytes in the upper bytes of an int32.
int32_t rd24up(const uint8_t* p) {
  return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                              (static_cast<uint32_t>(p[1]) << 16) |
                              (static_cast<uint32_t>(p[2]) << 24));
}
float rdf(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
double rdd(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
void wr16(uint8_t* p, int32_t v) {
  const auto s = static_cast<int16_t>(v);
  std::memcpy(p, &s, 2);
}
void wr32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
// The upper three bytes of an int32.
void wr24up(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u >> 8);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 24);
}

// nearest(v), ties to even, clamped; NaN gives 0.
int32_t toInt16(float x) {
  const float v = std::nearbyint(x * 32768.0f);
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -32768.0f, 32767.0f));
}
int32_t toInt24(float x) {
  const double v = std::nearbyint(static_cast<double>(x) * 8388608.0);
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -8388608.0, 8388607.0));
}
int32_t toInt32(float x) {
  const double v = std::nearbyint(static_cast<double>(x) * k2pow31);
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -k2pow31, k2pow31 - 1.0));
}

// The driver data as LSB bytes: swapped into scratch (or in place) for MSB types.
const uint8_t* lsbSource(ASIOSampleType type, const uint8_t* driver, int samples, int bytes,
                         void* scratch) {
  if (!isMsb(type)) return driver;
  auto* dst = scratch ? static_cast<uint8_t*>(scratch) : const_cast<uint8_t*>(driver);
  swapSamples(dst, driver, samples, bytes);
  return dst;
}

// One input sample converted to the record width, or false for an
// unsupported pair. `aligned` tells the mixer to halve by a shift.
bool inputValue(ASIOSampleType lsb, const uint8_t* p, int width, int32_t& v) {
  switch (lsb) {
    case kAsioInt16LSB:
      if (width != 16) return false;
      v = rd16(p);
      return true;
    case kAsioInt24LSB:
      if (width == 16) {
        v = rd16(p + 1);
        return true;
      }
      if (width != 24) return false;
      v = rd24up(p);  // the 24-bit path keeps the value in the upper bytes
      return true;
    case kAsioInt32LSB:
      if (width == 16)
        v = rd32(p) >> 16;
      else if (width == 32)
        v = rd32(p);
      else
        return false;
      return true;
    case kAsioFloat32LSB:
    case kAsioFloat64LSB:
    case kAsioEngineFloatStereo: {
      const float x = lsb == kAsioFloat64LSB ? static_cast<float>(rdd(p)) : rdf(p);
      if (width == 16)
        v = toInt16(x);
      else if (width == 32)
        v = toInt32(x);
      else
        return false;
      return true;
    }
    default:
      if (!isAligned(lsb)) return false;
      if (width == 16)
        v = static_cast<int16_t>(rd32(p) >> (16 - alignShift(lsb)));
      else if (width == 32)
        v = static_cast<int32_t>(static_cast<uint32_t>(rd32(p)) << alignShift(lsb));
      else
        return false;
      return true;
  }
}

bool inputSupported(ASIOSampleType lsb, int width) {
  static const uint8_t zero[8] = {};
  int32_t v;
  return inputValue(lsb, zero, width, v);
}

int inputToInt(ASIOSampleType type, const uint8_t*& driver, void* destination, int samples,
               int width, int interleave, void* scratch, bool mix) {
  const ASIOSampleType lsb = lsbTwin(type);
  if (lsb < 0 || !destination || samples < 0 || !inputSupported(lsb, width)) return 0;
  const bool engine = lsb == kAsioEngineFloatStereo;
  const int bytes = engine ? 4 : GetAsioSampleBytes(lsb);
  const uint8_t* src = lsbSource(type, driver, samples, bytes, scratch);
  const int count = engine && interleave ? 2 * samples : samples;
  const int srcStep = engine && !interleave ? 8 : bytes;
  const int dstStep = engine ? 1 : (interleave ? 2 : 1);
  const int dstBytes = width / 8;
  const bool aligned = isAligned(lsb);
  auto* dst = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; ++i) {
    int32_t v = 0;
    inputValue(lsb, src + static_cast<size_t>(i) * srcStep, width, v);
    uint8_t* d = dst + static_cast<size_t>(i) * dstStep * dstBytes;
    if (width == 24) {
      if (mix) v = rd24up(d) / 2 + v / 2;
      wr24up(d, v);
    } else if (width == 16) {
      if (mix) v = rd16(d) / 2 + (aligned ? v >> 1 : v / 2);
      wr16(d, v);
    } else {
      if (mix) v = rd32(d) / 2 + (aligned ? v >> 1 : v / 2);
      wr32(d, v);
    }
  }
  driver += static_cast<size_t>(samples) * bytes;
  return 1;
}

// One input sample as a float, for ConvertAsioInputToFloat and the adder.
float floatValue(ASIOSampleType lsb, const uint8_t* p) {
  switch (lsb) {
    case kAsioInt16LSB:
      return rd16(p) * kInv2pow15;
    case kAsioInt24LSB:
      return static_cast<float>(rd24up(p) * kInv2pow31);
    case kAsioInt32LSB:
      return static_cast<float>(rd32(p) * kInv2pow31);
    case kAsioFloat32LSB:
    case kAsioEngineFloatStereo:
      return rdf(p);
    case kAsioFloat64LSB:
      return static_cast<float>(rdd(p));
    default:
      return static_cast<float>(
          static_cast<int32_t>(static_cast<uint32_t>(rd32(p)) << alignShift(lsb)) * kInv2pow31);
  }
}

// The depth an output type is dithered to; 0 for float types.
int outputDepth(ASIOSampleType t) {
  switch (t) {
    case 0:
    case 8:
    case 16:
    case 24:
      return 16;
    case 1:
    case 11:
    case 17:
    case 27:
      return 24;
    case 2:
    case 18:
      return 32;
    case 9:
    case 25:
      return 18;
    case 10:
    case 26:
      return 20;
    default:
      return 0;
  }
}

bool silent(const float* src, int samples, int stride) {
  for (int i = 0; i < samples; ++i) {
    uint32_t b;
    std::memcpy(&b, src + static_cast<size_t>(i) * stride, 4);
    if ((b & 0x78000000u) > 0x28000000u) return false;
  }
  return true;
}

void addDither(float* src, int samples, int stride, int depth) {
  const float scale = static_cast<float>(1.0 / (std::ldexp(1.0, depth - 16) * 8388608.0));
  const float* table = AcquireDitherNoiseTable();
  for (int done = 0; done < samples;) {
    const int batch = std::min(40000, samples - done);
    const int start = DitherRand() * 40000 / 32767;
    float* s = src + static_cast<size_t>(done) * stride;
    int k = 0;
    for (; k + 4 <= batch; k += 4) {
      s[k * stride] += table[start + k] * scale;
      s[(k + 1) * stride] += table[start + k + 1] * scale;
      s[(k + 2) * stride] += table[start + k + 2] * scale;
      s[(k + 3) * stride] += table[start + k + 3] * scale;
    }
    for (; k < batch; ++k) s[k * stride] += table[start + k] * scale;
    done += batch;
  }
  ReleaseDitherNoiseTable();
}

}  // namespace

int GetAsioSampleBytes(ASIOSampleType type) {
  switch (type) {
    case 0:
    case 16:
      return 2;
    case 1:
    case 17:
      return 3;
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 18:
    case 19:
    case 24:
    case 25:
    case 26:
    case 27:
      return 4;
    case 20:
      return 8;
    default:
      return 0;
  }
}

int ConvertAsioInputToInt(ASIOSampleType type, const uint8_t*& driver, void* destination,
                          int samples, int width, int interleave, void* scratch) {
  return inputToInt(type, driver, destination, samples, width, interleave, scratch, false);
}

int MixAsioInputIntoInt(ASIOSampleType type, const uint8_t*& driver, void* destination, int samples,
                        int width, int interleave, void* scratch) {
  return inputToInt(type, driver, destination, samples, width, interleave, scratch, true);
}

int ConvertIntToAsioOutput(ASIOSampleType type, uint8_t*& driver, const void* source, int samples,
                           int width, int stride) {
  const ASIOSampleType lsb = lsbTwin(type);
  if (lsb < 0 || lsb == kAsioEngineFloatStereo || !source || samples < 0) return 0;
  if (width != 16 && width != 24 && width != 32) return 0;
  if ((lsb == kAsioInt16LSB && width != 16) || (lsb == kAsioInt24LSB && width == 32)) return 0;
  const int out = GetAsioSampleBytes(lsb);
  const auto* src = static_cast<const uint8_t*>(source);
  const size_t srcStep = static_cast<size_t>(stride) * (width / 8);
  uint8_t* dst = driver;
  for (int i = 0; i < samples; ++i, dst += out) {
    const uint8_t* s = src + i * srcStep;
    // The value with its significant bits at the top of an int32.
    const int32_t v32 = width == 16   ? static_cast<int32_t>(static_cast<uint32_t>(rd16(s)) << 16)
                        : width == 24 ? rd24up(s)
                                      : rd32(s);
    switch (lsb) {
      case kAsioInt16LSB:
        wr16(dst, rd16(s));
        break;
      case kAsioInt24LSB:
        wr24up(dst, v32);
        break;
      case kAsioInt32LSB:
        wr32(dst, v32);
        break;
      case kAsioFloat32LSB: {
        const float f = width == 16 ? rd16(s) * kInv2pow15 : static_cast<float>(v32 * kInv2pow31);
        std::memcpy(dst, &f, 4);
        break;
      }
      case kAsioFloat64LSB: {
        const double d = width == 16 ? static_cast<double>(rd16(s) * kInv2pow15)
                                     : static_cast<double>(static_cast<float>(v32 * kInv2pow31));
        std::memcpy(dst, &d, 8);
        break;
      }
      default:
        if (width == 16)
          wr32(dst, static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(rd16(s)))
                                         << (16 - alignShift(lsb))));
        else
          wr32(dst, v32 >> alignShift(lsb));
        break;
    }
  }
  if (isMsb(type)) swapSamples(driver, driver, samples, out);
  driver += static_cast<size_t>(samples) * out;
  return 1;
}

int ConvertAsioInputToFloat(ASIOSampleType type, const void* driver, float* destination,
                            int samples, int stereo, void* scratch) {
  const ASIOSampleType lsb = lsbTwin(type);
  if (lsb < 0 || lsb == kAsioEngineFloatStereo || !driver || !destination) return 0;
  const int bytes = GetAsioSampleBytes(lsb);
  const uint8_t* src =
      lsbSource(type, static_cast<const uint8_t*>(driver), samples, bytes, scratch);
  const int step = stereo ? 2 : 1;
  for (int i = 0; i < samples; ++i) destination[i * step] = floatValue(lsb, src + i * bytes);
  return 1;
}

int AddAsioInputToFloat(ASIOSampleType type, const void* driver, float* destination, int samples,
                        int stereo, float gain, void* scratch) {
  const ASIOSampleType lsb = lsbTwin(type);
  if (lsb < 0 || !driver || !destination) return 0;
  const bool engine = lsb == kAsioEngineFloatStereo;
  const int bytes = engine ? 4 : GetAsioSampleBytes(lsb);
  const uint8_t* src =
      lsbSource(type, static_cast<const uint8_t*>(driver), samples, bytes, scratch);
  const int srcStep = engine ? 8 : bytes;
  const int step = stereo ? 2 : 1;
  for (int i = 0; i < samples; ++i)
    destination[i * step] += gain * floatValue(lsb, src + static_cast<size_t>(i) * srcStep);
  return 1;
}

int ConvertFloatToAsioOutput(ASIOSampleType type, uint8_t*& driver, float* source, int samples,
                             int stride) {
  const ASIOSampleType lsb = lsbTwin(type);
  if (lsb < 0 || lsb == kAsioEngineFloatStereo || !source || samples < 0) return 0;
  const int out = GetAsioSampleBytes(lsb);
  int depth = outputDepth(type);
  int truncation = 0;
  if (depth) {
    if (silent(source, samples, stride)) {
      std::memset(driver, 0, static_cast<size_t>(samples) * out);
      driver += static_cast<size_t>(samples) * out;
      return 1;
    }
    const auto flags2 = static_cast<uint32_t>(MainSettings.Flags2);
    const auto flags6 = static_cast<uint32_t>(MainSettings.Flags6);
    int limit = 24;
    if (flags2 & 0x100) limit = 32;
    if ((flags2 & 0x200) || (flags6 & 0x80000000u)) limit = 16;
    if (limit < depth) depth = truncation = limit;
    // Float outputs carry no dither: the noise scale is made for integer depths.
    if (DitherMode.load(std::memory_order_relaxed) == kDitherNone) {
      if (truncation < depth) truncation = depth;
    } else {
      addDither(source, samples, stride, depth);
    }
  }
  uint8_t* dst = driver;
  for (int i = 0; i < samples; ++i, dst += out) {
    const float x = source[static_cast<size_t>(i) * stride];
    switch (lsb) {
      case kAsioInt16LSB:
        wr16(dst, toInt16(x));
        break;
      case kAsioInt24LSB: {
        const int32_t v = toInt24(x);
        dst[0] = static_cast<uint8_t>(v);
        dst[1] = static_cast<uint8_t>(v >> 8);
        dst[2] = static_cast<uint8_t>(v >> 16);
        break;
      }
      case kAsioInt32LSB: {
        int32_t v = toInt32(x);
        if (truncation == 16)
          v = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFF0000u);
        else if (truncation == 24)
          v = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFFF00u);
        wr32(dst, v);
        break;
      }
      case kAsioFloat32LSB:
        std::memcpy(dst, &x, 4);
        break;
      case kAsioFloat64LSB: {
        const double d = x;
        std::memcpy(dst, &d, 8);
        break;
      }
      default:
        wr32(dst, toInt32(x) >> alignShift(lsb));
        break;
    }
  }
  if (isMsb(type)) swapSamples(driver, driver, samples, out);
  driver += static_cast<size_t>(samples) * out;
  return 1;
}
