#include "platform/media/RateConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace plat {

RateConverter::~RateConverter() { release(); }

void RateConverter::release() { swr_free(&swr_); }

bool RateConverter::init(int fromRate, int toRate, int channels, int filterLength) {
  release();
  if (fromRate <= 0 || toRate <= 0 || channels < 1 || channels > 8) return false;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  SwrContext* swr = nullptr;
  const bool ok = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, toRate, &layout,
                                      AV_SAMPLE_FMT_FLT, fromRate, 0, nullptr) >= 0 &&
                  av_opt_set_int(swr, "filter_size", filterLength, 0) >= 0 && swr_init(swr) >= 0;
  av_channel_layout_uninit(&layout);
  if (!ok) {
    swr_free(&swr);
    return false;
  }
  swr_ = swr;
  channels_ = channels;
  return true;
}

int RateConverter::outputFrames(int frames) const {
  return swr_ ? swr_get_out_samples(swr_, frames) : 0;
}

int RateConverter::convert(const float* in, int frames, float* out, int capacity) {
  if (!swr_) return -1;
  uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out)};
  const uint8_t* i[1] = {reinterpret_cast<const uint8_t*>(in)};
  return swr_convert(swr_, o, capacity, i, frames);
}

int RateConverter::flush(float* out, int capacity) {
  if (!swr_) return -1;
  uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out)};
  return swr_convert(swr_, o, capacity, nullptr, 0);
}

}  // namespace plat
