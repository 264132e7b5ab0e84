#include "formats/RateConversion.h"

#include <vector>

#include "engine/OutputConversion.h"
#include "platform/media/RateConverter.h"

namespace {

plat::RateConverter g_converter;
std::vector<float> g_in, g_out;

}  // namespace

int RateConverterFilterLength(unsigned quality) {
  if (quality & 0x80000) return 1024;
  if (quality & 0x40000) return 256;
  if (quality & 0x20000) return 64;
  if (quality & 0x10000) return 32;
  return 64;
}

int InitRateConverter(int fromRate, int toRate, unsigned maxSamples, unsigned quality) {
  if (!g_converter.init(fromRate, toRate, 2, RateConverterFilterLength(quality))) return 0;
  const size_t frames = maxSamples ? maxSamples : 16384;
  g_in.assign(frames * 2, 0.0f);
  g_out.assign(static_cast<size_t>(g_converter.outputFrames(static_cast<int>(frames)) + 64) * 2,
               0.0f);
  return 1;
}

int ConvertRateFloat(const float* in, void* out, int frames, int) {
  if (!g_converter.isOpen() || frames < 0) return 0;
  const int capacity = g_converter.outputFrames(frames) + 64;
  const int got = g_converter.convert(in, frames, static_cast<float*>(out), capacity);
  return got > 0 ? got * 8 : 0;
}

int ConvertRateInt16(const short* in, void* out, int frames, int, int, int) {
  if (!g_converter.isOpen() || frames < 0) return 0;
  if (g_in.size() < static_cast<size_t>(frames) * 2) g_in.resize(static_cast<size_t>(frames) * 2);
  Convert16ToFloat(g_in.data(), in, frames * 2);
  const int capacity = g_converter.outputFrames(frames) + 64;
  if (g_out.size() < static_cast<size_t>(capacity) * 2)
    g_out.resize(static_cast<size_t>(capacity) * 2);
  const int got = g_converter.convert(g_in.data(), frames, g_out.data(), capacity);
  if (got <= 0) return 0;
  ConvertFloatTo16Dithered(static_cast<short*>(out), g_out.data(), got * 2, 0, 0, nullptr, 0);
  return got * 4;
}

int DrainRateConverter(void* out, int capacityFrames, bool asFloat) {
  if (!g_converter.isOpen() || capacityFrames <= 0) return 0;
  if (asFloat) {
    const int got = g_converter.flush(static_cast<float*>(out), capacityFrames);
    return got > 0 ? got * 8 : 0;
  }
  if (g_out.size() < static_cast<size_t>(capacityFrames) * 2)
    g_out.resize(static_cast<size_t>(capacityFrames) * 2);
  const int got = g_converter.flush(g_out.data(), capacityFrames);
  if (got <= 0) return 0;
  ConvertFloatTo16Dithered(static_cast<short*>(out), g_out.data(), got * 2, 0, 0, nullptr, 0);
  return got * 4;
}

void FreeRateConverter() {
  g_converter.release();
  g_in = {};
  g_out = {};
}
