#include "platform/media/MediaAudioStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace plat {

struct MediaAudioStream::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resample = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool inputDone = false;    // every packet sent, the decoder flushed
  bool decoderDone = false;  // the decoder gave its last frame
  bool converterDone = false;
  std::vector<uint8_t> pending;  // converted bytes not yet read
  size_t pendingAt = 0;
  ~State() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resample);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
  }
};

MediaAudioStream::MediaAudioStream() = default;
MediaAudioStream::~MediaAudioStream() = default;

bool MediaAudioStream::isOpen() const { return s_ != nullptr; }

void MediaAudioStream::close() {
  s_.reset();
  format_ = {};
  durationHns_ = 0;
  seekable_ = false;
}

MediaAudioStream::OpenResult MediaAudioStream::open(const std::string& path, int maxChannels) {
  return openStream(path, maxChannels, true);
}

MediaAudioStream::OpenResult MediaAudioStream::openStream(const std::string& path, int maxChannels,
                                                          bool countUnknownLength) {
  close();
  av_log_set_level(AV_LOG_QUIET);
  auto s = std::make_unique<State>();
  if (avformat_open_input(&s->format, path.c_str(), nullptr, nullptr) < 0) return kCannotOpen;
  // A container whose streams cannot be told is no file the framework opens.
  if (avformat_find_stream_info(s->format, nullptr) < 0 || s->format->nb_streams == 0)
    return kCannotOpen;
  s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s->stream < 0) return kNoAudio;
  AVStream* st = s->format->streams[s->stream];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return kNoAudio;
  s->codec = avcodec_alloc_context3(codec);
  if (!s->codec || avcodec_parameters_to_context(s->codec, st->codecpar) < 0 ||
      avcodec_open2(s->codec, codec, nullptr) < 0)
    return kNoAudio;
  const int inChannels = s->codec->ch_layout.nb_channels;
  const int rate = s->codec->sample_rate;
  if (inChannels <= 0 || inChannels > 64 || rate <= 0) return kNoAudio;
  const int channels = maxChannels > 0 ? std::min(inChannels, maxChannels) : inChannels;
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, channels);
  AVChannelLayout inLayout{};
  if (av_channel_layout_copy(&inLayout, &s->codec->ch_layout) < 0 ||
      inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&inLayout, inChannels);
  const int made = swr_alloc_set_opts2(&s->resample, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                       s->codec->sample_fmt, rate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  av_channel_layout_uninit(&inLayout);
  if (made < 0 || swr_init(s->resample) < 0) return kNoAudio;
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return kNoAudio;

  int64_t duration = 0;
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
    duration = av_rescale_q(st->duration, st->time_base, AVRational{1, 10000000});
  else if (s->format->duration > 0 && s->format->duration != AV_NOPTS_VALUE)
    duration = av_rescale(s->format->duration, 10000000, AV_TIME_BASE);
  seekable_ = s->format->pb && (s->format->pb->seekable & AVIO_SEEKABLE_NORMAL);
  format_ = {rate, channels, 16};
  s_ = std::move(s);
  if (duration == 0 && countUnknownLength) {
    // The container tells no length: the stream is decoded once to count
    // its frames.
    MediaAudioStream counter;
    if (counter.openStream(path, maxChannels, false) == kOpened) {
      std::vector<uint8_t> scratch(static_cast<size_t>(channels) * 2 * 4096);
      int64_t bytes = 0;
      for (int n; (n = counter.read(scratch.data(), static_cast<int>(scratch.size()))) > 0;)
        bytes += n;
      duration = av_rescale_rnd(bytes / (channels * 2), 10000000, rate, AV_ROUND_UP);
    }
  }
  durationHns_ = duration;
  return kOpened;
}

int MediaAudioStream::read(void* buffer, int bytes) {
  if (!s_ || !buffer || bytes <= 0) return s_ ? 0 : -1;
  State& s = *s_;
  const int frameBytes = format_.channels * 2;
  bytes -= bytes % frameBytes;
  auto* out = static_cast<uint8_t*>(buffer);
  int written = 0;
  while (written < bytes) {
    if (s.pendingAt < s.pending.size()) {
      const size_t n =
          std::min(s.pending.size() - s.pendingAt, static_cast<size_t>(bytes - written));
      std::memcpy(out + written, s.pending.data() + s.pendingAt, n);
      s.pendingAt += n;
      written += static_cast<int>(n);
      continue;
    }
    s.pending.clear();
    s.pendingAt = 0;
    if (s.converterDone) break;
    const int got = avcodec_receive_frame(s.codec, s.frame);
    if (got == 0) {
      const int room = swr_get_out_samples(s.resample, s.frame->nb_samples);
      s.pending.resize(static_cast<size_t>(std::max(room, 1)) * frameBytes);
      uint8_t* dst = s.pending.data();
      const int n =
          swr_convert(s.resample, &dst, room, const_cast<const uint8_t**>(s.frame->extended_data),
                      s.frame->nb_samples);
      av_frame_unref(s.frame);
      if (n < 0) return written ? written : -1;
      s.pending.resize(static_cast<size_t>(n) * frameBytes);
      continue;
    }
    if (got == AVERROR_EOF) {
      // What the converter still holds comes last.
      const int room = std::max(swr_get_out_samples(s.resample, 0), 0);
      s.pending.resize(static_cast<size_t>(room) * frameBytes);
      uint8_t* dst = s.pending.data();
      const int n = room > 0 ? swr_convert(s.resample, &dst, room, nullptr, 0) : 0;
      s.pending.resize(static_cast<size_t>(std::max(n, 0)) * frameBytes);
      s.converterDone = true;
      continue;
    }
    if (got != AVERROR(EAGAIN)) return written ? written : -1;
    // The decoder wants input.
    if (s.inputDone) {
      s.converterDone = true;
      continue;
    }
    int r = av_read_frame(s.format, s.packet);
    while (r >= 0 && s.packet->stream_index != s.stream) {
      av_packet_unref(s.packet);
      r = av_read_frame(s.format, s.packet);
    }
    if (r < 0) {
      avcodec_send_packet(s.codec, nullptr);
      s.inputDone = true;
      continue;
    }
    // A damaged packet is skipped, as a player would.
    avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
  return written;
}

}  // namespace plat
