#include "DSP/BounceResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

struct Converter {
  SwrContext* floatContext = nullptr;
  SwrContext* shortContext = nullptr;
  int fromRate = 0, toRate = 0, filterSize = 64, capacityValues = 0;
};
Converter g_converter;

SwrContext* makeContext(AVSampleFormat format) {
  SwrContext* s = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&s, &stereo, format, g_converter.toRate, &stereo, format,
                          g_converter.fromRate, 0, nullptr) < 0)
    return nullptr;
  av_opt_set_int(s, "filter_size", g_converter.filterSize, 0);
  if (swr_init(s) < 0) {
    swr_free(&s);
    return nullptr;
  }
  return s;
}

int convert(SwrContext* s, const void* in, void* out, int values, int bytesPerValue) {
  if (!s || !out || values < 0 || g_converter.capacityValues < 2) return 0;
  const uint8_t* inPlanes[1] = {static_cast<const uint8_t*>(in)};
  uint8_t* outPlanes[1] = {static_cast<uint8_t*>(out)};
  const int got = swr_convert(s, outPlanes, g_converter.capacityValues / 2, in ? inPlanes : nullptr,
                              in ? values / 2 : 0);
  return got > 0 ? got * 2 * bytesPerValue : 0;
}

}  // namespace

int BounceResamplerFilterSize(unsigned flags) {
  if (flags & 0x80000) return 1024;
  if (flags & 0x40000) return 256;
  if (flags & 0x20000) return 64;
  if (flags & 0x10000) return 32;
  return 64;
}

int SetUpBounceResampler(int fromRate, int toRate, int bufferValues, unsigned bounceFlags) {
  ReleaseBounceResampler();
  if (fromRate <= 0 || toRate <= 0 || bufferValues < 2) return 0;
  g_converter.fromRate = fromRate;
  g_converter.toRate = toRate;
  g_converter.filterSize = BounceResamplerFilterSize(bounceFlags);
  g_converter.capacityValues = bufferValues;
  g_converter.floatContext = makeContext(AV_SAMPLE_FMT_FLT);
  g_converter.shortContext = makeContext(AV_SAMPLE_FMT_S16);
  if (!g_converter.floatContext || !g_converter.shortContext) {
    ReleaseBounceResampler();
    return 0;
  }
  return 1;
}

int ResampleFloatBlock(const float* in, float* out, int values, int) {
  return convert(g_converter.floatContext, in, out, values, 4);
}

int ResampleShortBlock(const int16_t* in, int16_t* out, int values, int, int, int) {
  return convert(g_converter.shortContext, in, out, values, 2);
}

void ReleaseBounceResampler() {
  swr_free(&g_converter.floatContext);
  swr_free(&g_converter.shortContext);
  g_converter = Converter{};
}

bool BounceResamplerActive() { return g_converter.floatContext != nullptr; }
