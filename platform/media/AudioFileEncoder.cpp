#include "platform/media/AudioFileEncoder.h"

#include "platform/media/RateConverter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace plat {

struct AudioFileEncoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::string path;
  int channels = 0;
  int frameSize = 0;
  int64_t pts = 0;
  bool headerWritten = false;
  std::vector<int16_t> pending;  // interleaved, less than one frame

  ~State() { release(); }
  void release() {
    if (frame) av_frame_free(&frame);
    if (packet) av_packet_free(&packet);
    if (codec) avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
  }
  // Sends one frame (null: drain) and muxes the packets that come out.
  bool send(const AVFrame* f) {
    if (avcodec_send_frame(codec, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
  // Encodes `frames` interleaved frames (at most one encoder frame).
  bool encode(const int16_t* in, int frames) {
    if (av_frame_make_writable(frame) < 0) return false;
    frame->nb_samples = frames;
    const AVSampleFormat f = codec->sample_fmt;
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) {
        const int16_t v = in[static_cast<size_t>(i) * channels + c];
        switch (f) {
          case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(frame->data[c])[i] = v / 32768.0f;
            break;
          case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<int16_t*>(frame->data[c])[i] = v;
            break;
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(frame->data[0])[i * channels + c] = v / 32768.0f;
            break;
          default:  // AV_SAMPLE_FMT_S16
            reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = v;
            break;
        }
      }
    }
    frame->pts = pts;
    pts += frames;
    return send(frame);
  }
};

AudioFileEncoder::AudioFileEncoder() = default;
AudioFileEncoder::~AudioFileEncoder() {
  if (s_) abandon();
}

bool AudioFileEncoder::hasEncoder(const char* encoder) {
  return encoder && avcodec_find_encoder_by_name(encoder) != nullptr;
}

bool AudioFileEncoder::isOpen() const { return s_ != nullptr; }

bool AudioFileEncoder::open(const std::string& path, const char* container, const char* encoder,
                            int rate, int channels, int bitRate,
                            const std::vector<std::pair<std::string, std::string>>& tags) {
  if (s_) abandon();
  if (path.empty() || rate <= 0 || channels < 1 || channels > 2) return false;
  const AVCodec* c = avcodec_find_encoder_by_name(encoder);
  if (!c) return false;
  auto s = std::make_unique<State>();
  s->path = path;
  s->channels = channels;
  if (avformat_alloc_output_context2(&s->format, nullptr, container, path.c_str()) < 0 ||
      !s->format)
    return false;
  s->codec = avcodec_alloc_context3(c);
  if (!s->codec) return false;
  // The encoder's first sample format among those this writer converts to.
  s->codec->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = c->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT ||
        *f == AV_SAMPLE_FMT_S16) {
      s->codec->sample_fmt = *f;
      break;
    }
  if (s->codec->sample_fmt == AV_SAMPLE_FMT_NONE) return false;
  s->codec->sample_rate = rate;
  av_channel_layout_default(&s->codec->ch_layout, channels);
  s->codec->bit_rate = bitRate;
  s->codec->time_base = AVRational{1, rate};
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
    s->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(s->codec, c, nullptr) < 0) return false;
  s->stream = avformat_new_stream(s->format, nullptr);
  if (!s->stream || avcodec_parameters_from_context(s->stream->codecpar, s->codec) < 0)
    return false;
  s->stream->time_base = s->codec->time_base;
  s->frameSize = s->codec->frame_size > 0 ? s->codec->frame_size : 1024;
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->frame || !s->packet) return false;
  s->frame->format = s->codec->sample_fmt;
  s->frame->sample_rate = rate;
  av_channel_layout_copy(&s->frame->ch_layout, &s->codec->ch_layout);
  s->frame->nb_samples = s->frameSize;
  if (av_frame_get_buffer(s->frame, 0) < 0) return false;
  for (const auto& [key, value] : tags)
    av_dict_set(&s->format->metadata, key.c_str(), value.c_str(), 0);
  if (avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(s->format, nullptr) < 0) {
    s->release();
    std::remove(path.c_str());
    return false;
  }
  s->headerWritten = true;
  s_ = std::move(s);
  return true;
}

bool AudioFileEncoder::write(const int16_t* samples, int frames) {
  if (!s_ || frames < 0) return false;
  State& s = *s_;
  s.pending.insert(s.pending.end(), samples, samples + static_cast<size_t>(frames) * s.channels);
  const size_t per = static_cast<size_t>(s.frameSize) * s.channels;
  size_t at = 0;
  for (; s.pending.size() - at >= per; at += per)
    if (!s.encode(s.pending.data() + at, s.frameSize)) return false;
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool AudioFileEncoder::finish() {
  if (!s_) return false;
  State& s = *s_;
  bool ok = true;
  if (!s.pending.empty()) {
    // The last, short frame (encoders without variable frames get silence
    // to a whole frame).
    const int frames = static_cast<int>(s.pending.size() / s.channels);
    int n = frames;
    if (!(s.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
      s.pending.resize(static_cast<size_t>(s.frameSize) * s.channels, 0);
      n = s.frameSize;
    }
    ok = s.encode(s.pending.data(), n);
  }
  ok = ok && s.send(nullptr);
  ok = ok && av_write_trailer(s.format) == 0;
  const std::string path = s.path;
  s.release();
  s_.reset();
  if (!ok) std::remove(path.c_str());
  return ok;
}

void AudioFileEncoder::abandon() {
  if (!s_) return;
  const std::string path = s_->path;
  s_->release();
  s_.reset();
  std::remove(path.c_str());
}

bool AudioFileEncoder::finishAfter(RateConverter& converter, std::vector<float>& scratch, int rate,
                                   int channels, bool ok,
                                   const std::function<bool(const float*, int)>& writeFloat) {
  if (ok && converter.isOpen()) {
    scratch.resize(static_cast<size_t>(rate) * channels);
    const int got = converter.flush(scratch.data(), rate);
    ok = got >= 0 && writeFloat(scratch.data(), got);
  }
  converter.release();
  if (!ok) {
    abandon();
    return false;
  }
  return finish();
}

}  // namespace plat
