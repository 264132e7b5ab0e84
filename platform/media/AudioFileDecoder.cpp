#include "platform/media/AudioFileDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace plat {

namespace {

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Decode {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resample = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Decode() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resample);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
  }
};

}  // namespace

bool DecodeAudioFileToWave(const std::string& source, const std::string& target,
                           std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    std::remove(target.c_str());
    return false;
  };
  av_log_set_level(AV_LOG_QUIET);
  Decode d;
  if (avformat_open_input(&d.format, source.c_str(), nullptr, nullptr) < 0) return fail("open");
  if (avformat_find_stream_info(d.format, nullptr) < 0) return fail("stream info");
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return fail("no audio stream");
  const AVCodecParameters* par = d.format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return fail("no decoder");
  d.codec = avcodec_alloc_context3(codec);
  if (!d.codec || avcodec_parameters_to_context(d.codec, par) < 0 ||
      avcodec_open2(d.codec, codec, nullptr) < 0)
    return fail("decoder set-up");
  const int channels = d.codec->ch_layout.nb_channels;
  const int rate = d.codec->sample_rate;
  if (channels <= 0 || channels > 64 || rate <= 0) return fail("format");
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  AVChannelLayout inLayout{};
  if (av_channel_layout_copy(&inLayout, &d.codec->ch_layout) < 0 || inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&inLayout, channels);
  const int made = swr_alloc_set_opts2(&d.resample, &layout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                       d.codec->sample_fmt, rate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  av_channel_layout_uninit(&inLayout);
  if (made < 0 || swr_init(d.resample) < 0) return fail("converter");
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return fail("memory");

  FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return fail("create");
  std::vector<uint8_t> header(44, 0);
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  uint64_t dataBytes = 0;
  std::vector<int16_t> pcm;
  auto drain = [&]() {
    while (ok && avcodec_receive_frame(d.codec, d.frame) == 0) {
      const int room = swr_get_out_samples(d.resample, d.frame->nb_samples);
      pcm.resize(static_cast<size_t>(std::max(room, 1)) * channels);
      uint8_t* dst = reinterpret_cast<uint8_t*>(pcm.data());
      const int n = swr_convert(d.resample, &dst, room,
                                const_cast<const uint8_t**>(d.frame->extended_data), d.frame->nb_samples);
      if (n < 0) ok = false;
      const size_t bytes = static_cast<size_t>(std::max(n, 0)) * channels * 2;
      if (ok && bytes && std::fwrite(pcm.data(), 1, bytes, out) != bytes) ok = false;
      dataBytes += bytes;
      av_frame_unref(d.frame);
    }
  };
  while (ok && av_read_frame(d.format, d.packet) >= 0) {
    if (d.packet->stream_index == stream && avcodec_send_packet(d.codec, d.packet) >= 0) drain();
    av_packet_unref(d.packet);
  }
  if (ok) {
    avcodec_send_packet(d.codec, nullptr);
    drain();
  }
  if (dataBytes > 0xFFFFFFFFull - 36) ok = false;
  if (ok) {
    header.clear();
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLe(header, static_cast<uint32_t>(36 + dataBytes), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(header, 16, 4);
    putLe(header, 1, 2);
    putLe(header, static_cast<uint32_t>(channels), 2);
    putLe(header, static_cast<uint32_t>(rate), 4);
    putLe(header, static_cast<uint32_t>(rate * channels * 2), 4);
    putLe(header, static_cast<uint32_t>(channels * 2), 2);
    putLe(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLe(header, static_cast<uint32_t>(dataBytes), 4);
    ok = std::fseek(out, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), out) == header.size();
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok || dataBytes == 0) return fail(dataBytes == 0 ? "no samples" : "write");
  return true;
}

}  // namespace plat
