#include "platform/media/CodecManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace plat {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, static_cast<uint16_t>(x));
  put16(v, static_cast<uint16_t>(x >> 16));
}

constexpr CodecDriverId kIdPcm = 0x0101;
constexpr CodecDriverId kIdMsAdpcm = 0x0102;
constexpr CodecDriverId kIdIma = 0x0103;
constexpr CodecDriverId kIdGsm = 0x0104;
constexpr CodecDriverId kIdG711 = 0x0105;
constexpr CodecDriverId kIdMp3 = 0x0106;
constexpr CodecDriverId kIdWma = 0x0107;

const char* tagName(uint16_t tag) {
  switch (tag) {
    case kWaveTagPcm:
      return "PCM";
    case kWaveTagMsAdpcm:
      return "Microsoft ADPCM";
    case kWaveTagALaw:
      return "CCITT A-Law";
    case kWaveTagMuLaw:
      return "CCITT u-Law";
    case kWaveTagImaAdpcm:
      return "IMA ADPCM";
    case kWaveTagGsm610:
      return "GSM 6.10";
    case kWaveTagMpegLayer3:
      return "MPEG Layer-3";
    case kWaveTagWmaV2:
      return "Windows Media Audio V2";
    default:
      return nullptr;
  }
}

// The MS ADPCM coefficient pairs of the WAVE registration.
constexpr int16_t kMsAdpcmCoef[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                        {240, 0}, {460, -208}, {392, -232}};

bool quietLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
  return true;
}

// Samples per block of a block codec, from its extra bytes or its block.
int samplesPerBlock(const CodecFormat& f) {
  const int ch = std::max<int>(1, f.channels);
  switch (f.tag) {
    case kWaveTagImaAdpcm:
      if (f.extra.size() >= 2 && le16(f.extra.data())) return le16(f.extra.data());
      return f.blockAlign > 4 * ch ? (f.blockAlign - 4 * ch) * 8 / (4 * ch) + 1 : 0;
    case kWaveTagMsAdpcm:
      if (f.extra.size() >= 2 && le16(f.extra.data())) return le16(f.extra.data());
      return f.blockAlign > 7 * ch ? (f.blockAlign - 7 * ch) * 2 / ch + 2 : 0;
    case kWaveTagGsm610:
      return 320;
    case kWaveTagWmaV2:
      // The frame length of the superframe, first in the extra bytes.
      return f.extra.size() >= 4 ? static_cast<int>(le32(f.extra.data())) : 0;
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      return 1;
    default:
      return 0;
  }
}

// A block codec format of the shape, with the registration's extra bytes.
CodecFormat makeCodecFormat(uint16_t tag, int rate, int channels, int bitrateKbps = 0) {
  CodecFormat f;
  f.tag = tag;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  const int scale = std::max(1, rate / 11025);
  switch (tag) {
    case kWaveTagImaAdpcm: {
      f.bits = 4;
      f.blockAlign = static_cast<uint16_t>(256 * channels * scale);
      const int spb = (f.blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
      put16(f.extra, static_cast<uint16_t>(spb));
      f.avgBytesPerSec = static_cast<uint32_t>(static_cast<int64_t>(rate) * f.blockAlign / spb);
      break;
    }
    case kWaveTagMsAdpcm: {
      f.bits = 4;
      f.blockAlign = static_cast<uint16_t>(256 * channels * scale);
      const int spb = (f.blockAlign - 7 * channels) * 2 / channels + 2;
      put16(f.extra, static_cast<uint16_t>(spb));
      put16(f.extra, 7);
      for (const auto& c : kMsAdpcmCoef) {
        put16(f.extra, static_cast<uint16_t>(c[0]));
        put16(f.extra, static_cast<uint16_t>(c[1]));
      }
      f.avgBytesPerSec = static_cast<uint32_t>(static_cast<int64_t>(rate) * f.blockAlign / spb);
      break;
    }
    case kWaveTagGsm610:
      f.bits = 0;
      f.blockAlign = 65;
      put16(f.extra, 320);
      f.avgBytesPerSec = static_cast<uint32_t>(rate * 65 / 320);
      break;
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      f.bits = 8;
      f.blockAlign = static_cast<uint16_t>(channels);
      f.avgBytesPerSec = static_cast<uint32_t>(rate * channels);
      break;
    case kWaveTagMpegLayer3: {
      f.bits = 0;
      f.blockAlign = 1;
      f.avgBytesPerSec = static_cast<uint32_t>(bitrateKbps * 1000 / 8);
      const int mpeg1 = rate >= 32000 ? 144000 : 72000;
      put16(f.extra, 1);  // wID MPEGLAYER3_ID_MPEG
      put32(f.extra, 0);  // fdwFlags: padding as ISO
      put16(f.extra, static_cast<uint16_t>(mpeg1 * bitrateKbps / rate));  // nBlockSize
      put16(f.extra, 1);                                                  // nFramesPerBlock
      put16(f.extra, 1393);                                               // nCodecDelay
      break;
    }
    default:
      break;
  }
  return f;
}

CodecFormat makePcm(int rate, int channels, int bits) {
  CodecFormat f;
  f.tag = kWaveTagPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.bits = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.avgBytesPerSec = f.rate * f.blockAlign;
  return f;
}

bool isPcmShape(const CodecFormat& f) {
  const bool intPcm = (f.tag == kWaveTagPcm || f.tag == kWaveTagExtensible) &&
                      (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool floatPcm = f.tag == kWaveTagFloat && f.bits == 32;
  return (intPcm || floatPcm) && f.channels >= 1 && f.channels <= 8 && f.rate >= 1000 &&
         f.rate <= 384000 && f.blockAlign == f.bits / 8 * f.channels;
}

bool isPcm16(const CodecFormat& f) {
  return f.tag == kWaveTagPcm && f.bits == 16 && f.channels >= 1 && f.channels <= 2 && f.rate > 0 &&
         f.blockAlign == 2 * f.channels;
}

CodecDriverId driverForTag(uint16_t tag) {
  switch (tag) {
    case kWaveTagPcm:
      return kIdPcm;
    case kWaveTagMsAdpcm:
      return kIdMsAdpcm;
    case kWaveTagImaAdpcm:
      return kIdIma;
    case kWaveTagGsm610:
      return kIdGsm;
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      return kIdG711;
    case kWaveTagMpegLayer3:
      return kIdMp3;
    case kWaveTagWmaV2:
      return kIdWma;
    default:
      return 0;
  }
}

AVCodecID codecIdOf(uint16_t tag) {
  switch (tag) {
    case kWaveTagMsAdpcm:
      return AV_CODEC_ID_ADPCM_MS;
    case kWaveTagImaAdpcm:
      return AV_CODEC_ID_ADPCM_IMA_WAV;
    case kWaveTagGsm610:
      return AV_CODEC_ID_GSM_MS;
    case kWaveTagALaw:
      return AV_CODEC_ID_PCM_ALAW;
    case kWaveTagMuLaw:
      return AV_CODEC_ID_PCM_MULAW;
    case kWaveTagMpegLayer3:
      return AV_CODEC_ID_MP3;
    case kWaveTagWmaV2:
      return AV_CODEC_ID_WMAV2;
    default:
      return AV_CODEC_ID_NONE;
  }
}

const AVCodec* encoderOf(uint16_t tag) {
  if (tag == kWaveTagGsm610) return avcodec_find_encoder_by_name("libgsm_ms");
  if (tag == kWaveTagMpegLayer3) return avcodec_find_encoder_by_name("libmp3lame");
  const AVCodecID id = codecIdOf(tag);
  return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

const AVCodec* decoderOf(uint16_t tag) {
  if (tag == kWaveTagGsm610) {
    if (const AVCodec* c = avcodec_find_decoder_by_name("gsm_ms")) return c;
  }
  if (tag == kWaveTagMpegLayer3) {
    if (const AVCodec* c = avcodec_find_decoder_by_name("mp3float")) return c;
  }
  const AVCodecID id = codecIdOf(tag);
  return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

// --- Sample conversions ------------------------------------------------------------

float readSample(const uint8_t* p, const CodecFormat& f) {
  switch (f.bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case 16:
      return static_cast<int16_t>(le16(p)) * (1.0f / 32768.0f);
    case 24: {
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                             static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
    default: {
      const uint32_t u = le32(p);
      if (f.tag == kWaveTagFloat) {
        float x;
        std::memcpy(&x, &u, 4);
        return x;
      }
      return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
    }
  }
}

void writeSample(uint8_t* p, float x, const CodecFormat& f) {
  if (f.tag == kWaveTagFloat) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
    return;
  }
  const double c = std::clamp(static_cast<double>(x), -1.0, 1.0);
  switch (f.bits) {
    case 8:
      p[0] = static_cast<uint8_t>(std::clamp<long>(std::lround(c * 128.0), -128, 127) + 128);
      break;
    case 16: {
      const auto v =
          static_cast<int16_t>(std::clamp<long>(std::lround(c * 32768.0), -32768, 32767));
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
      break;
    }
    case 24: {
      const auto v =
          static_cast<int32_t>(std::clamp<long>(std::lround(c * 8388608.0), -8388608, 8388607));
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
      break;
    }
    default: {
      const auto v = static_cast<int32_t>(
          std::clamp<long long>(std::llround(c * 2147483648.0), -2147483648ll, 2147483647ll));
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
      break;
    }
  }
}

// Interleaved 16-bit samples out of a decoded frame.
void appendFrameS16(const AVFrame* frame, int channels, std::vector<uint8_t>& out) {
  const int n = frame->nb_samples;
  const size_t base = out.size();
  out.resize(base + static_cast<size_t>(n) * channels * 2);
  uint8_t* dst = out.data() + base;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      const int plane = planar ? c : 0;
      const int index = planar ? i : i * channels + c;
      int v = 0;
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16:
          v = reinterpret_cast<const int16_t*>(frame->extended_data[plane])[index];
          break;
        case AV_SAMPLE_FMT_S32:
          v = reinterpret_cast<const int32_t*>(frame->extended_data[plane])[index] >> 16;
          break;
        case AV_SAMPLE_FMT_FLT: {
          const float x = reinterpret_cast<const float*>(frame->extended_data[plane])[index];
          v = static_cast<int>(std::clamp<long>(std::lround(x * 32768.0f), -32768, 32767));
          break;
        }
        case AV_SAMPLE_FMT_U8:
          v = (frame->extended_data[plane][index] - 128) << 8;
          break;
        default:
          break;
      }
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
      dst += 2;
    }
  }
}

// Moves up to `capacity` bytes of pending output to the caller.
uint32_t drain(std::vector<uint8_t>& pending, size_t& head, uint8_t* dst, uint32_t capacity) {
  const size_t have = pending.size() - head;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(have, capacity));
  if (n) std::memcpy(dst, pending.data() + head, n);
  head += n;
  if (head == pending.size()) {
    pending.clear();
    head = 0;
  } else if (head > (1u << 20)) {
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
  }
  return n;
}

// --- PCM to PCM ----------------------------------------------------------------------

class PcmConverterStream final : public CodecStream {
 public:
  bool init(const CodecFormat& s, const CodecFormat& d) {
    source_ = s;
    destination_ = d;
    if (s.rate != d.rate) {
      SwrContext* swr = nullptr;
      AVChannelLayout layout;
      av_channel_layout_default(&layout, d.channels);
      if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(d.rate), &layout,
                              AV_SAMPLE_FMT_FLT, static_cast<int>(s.rate), 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        av_channel_layout_uninit(&layout);
        return false;
      }
      av_channel_layout_uninit(&layout);
      swr_ = swr;
    }
    return true;
  }
  ~PcmConverterStream() override { swr_free(&swr_); }

  uint32_t size(uint32_t bytes, StreamSizeMode mode) const override {
    const double ratio = static_cast<double>(destination_.rate) / source_.rate;
    if (mode == StreamSizeMode::Source) {
      const double frames = static_cast<double>(bytes / source_.blockAlign) * ratio + 64;
      return static_cast<uint32_t>(std::min(frames * destination_.blockAlign, 4.0e9));
    }
    const double frames = static_cast<double>(bytes / destination_.blockAlign) / ratio + 1;
    return static_cast<uint32_t>(std::min(std::ceil(frames) * source_.blockAlign, 4.0e9));
  }

  bool convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t cap, unsigned flags,
               uint32_t* consumed, uint32_t* produced) override {
    uint32_t used = 0;
    const uint32_t frames = srcBytes / source_.blockAlign;
    constexpr uint32_t kChunk = 4096;
    uint32_t done = 0;
    while (done < frames && pending_.size() - head_ < cap) {
      const uint32_t n = std::min(kChunk, frames - done);
      if (!convertChunk(src + static_cast<size_t>(done) * source_.blockAlign, n)) return false;
      done += n;
    }
    used = done * source_.blockAlign;
    if ((flags & kConvertEnd) && done == frames && swr_) {
      flushed_.resize(4096 * destination_.channels);
      for (;;) {
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(flushed_.data())};
        const int got = swr_convert(swr_, out, 4096, nullptr, 0);
        if (got <= 0) break;
        emit(flushed_.data(), got);
      }
    }
    *consumed = used;
    *produced = drain(pending_, head_, dst, cap);
    return true;
  }

  void reset() override {
    pending_.clear();
    head_ = 0;
    if (swr_) {
      swr_close(swr_);
      swr_init(swr_);
    }
  }

 private:
  bool convertChunk(const uint8_t* src, uint32_t frames) {
    const int sc = source_.channels, dc = destination_.channels;
    const int bytes = source_.bits / 8;
    mixed_.resize(static_cast<size_t>(frames) * dc);
    for (uint32_t i = 0; i < frames; ++i) {
      const uint8_t* in = src + static_cast<size_t>(i) * source_.blockAlign;
      float* out = mixed_.data() + static_cast<size_t>(i) * dc;
      if (sc == dc) {
        for (int c = 0; c < sc; ++c) out[c] = readSample(in + c * bytes, source_);
      } else if (dc == 1) {
        float sum = 0;
        for (int c = 0; c < sc; ++c) sum += readSample(in + c * bytes, source_);
        out[0] = sum / static_cast<float>(sc);
      } else {
        for (int c = 0; c < dc; ++c) out[c] = readSample(in + (c % sc) * bytes, source_);
      }
    }
    if (!swr_) {
      emit(mixed_.data(), static_cast<int>(frames));
      return true;
    }
    const int room = swr_get_out_samples(swr_, static_cast<int>(frames));
    resampled_.resize(static_cast<size_t>(std::max(room, 1)) * dc);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(resampled_.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(mixed_.data())};
    const int got = swr_convert(swr_, out, room, in, static_cast<int>(frames));
    if (got < 0) return false;
    emit(resampled_.data(), got);
    return true;
  }

  void emit(const float* frames, int count) {
    const int dc = destination_.channels, bytes = destination_.bits / 8;
    const size_t base = pending_.size();
    pending_.resize(base + static_cast<size_t>(count) * destination_.blockAlign);
    uint8_t* p = pending_.data() + base;
    for (int i = 0; i < count * dc; ++i, p += bytes) writeSample(p, frames[i], destination_);
  }

  SwrContext* swr_ = nullptr;
  std::vector<float> mixed_, resampled_, flushed_;
  std::vector<uint8_t> pending_;
  size_t head_ = 0;
};

// --- 16-bit PCM to a codec ---------------------------------------------------------

class EncoderStream final : public CodecStream {
 public:
  bool init(const CodecFormat& s, const CodecFormat& d) {
    source_ = s;
    destination_ = d;
    const AVCodec* codec = encoderOf(d.tag);
    if (!codec) return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    ctx_->sample_rate = static_cast<int>(d.rate);
    av_channel_layout_default(&ctx_->ch_layout, d.channels);
    ctx_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) {
        ctx_->sample_fmt = *f;
        break;
      }
    }
    if (d.tag == kWaveTagMpegLayer3 || d.tag == kWaveTagWmaV2)
      ctx_->bit_rate = static_cast<int64_t>(d.avgBytesPerSec) * 8;
    if (d.tag == kWaveTagImaAdpcm || d.tag == kWaveTagMsAdpcm)
      av_opt_set_int(ctx_->priv_data, "block_size", d.blockAlign, 0);
    if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
    frameSize_ = ctx_->frame_size > 0 ? ctx_->frame_size : 1024;
    fixedFrame_ = ctx_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    if ((d.tag == kWaveTagImaAdpcm || d.tag == kWaveTagMsAdpcm || d.tag == kWaveTagWmaV2) &&
        ctx_->block_align != d.blockAlign)
      return false;
    spb_ = d.tag == kWaveTagMpegLayer3 ? 1152 : samplesPerBlock(d);
    return true;
  }
  ~EncoderStream() override {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
  }

  uint32_t size(uint32_t bytes, StreamSizeMode mode) const override {
    const uint32_t ba = source_.blockAlign;
    if (destination_.tag == kWaveTagMpegLayer3) {
      const double perFrame = static_cast<double>(destination_.avgBytesPerSec) / destination_.rate;
      if (mode == StreamSizeMode::Source)
        return static_cast<uint32_t>((bytes / ba) * perFrame * 1.25 + 7200);
      return perFrame > 0 ? static_cast<uint32_t>(bytes / perFrame) / ba * ba : 0;
    }
    if (spb_ <= 0) return 0;
    if (mode == StreamSizeMode::Source)
      return static_cast<uint32_t>((bytes / ba / spb_ + 2) * destination_.blockAlign);
    return static_cast<uint32_t>((bytes + destination_.blockAlign - 1) / destination_.blockAlign *
                                 spb_ * ba);
  }

  bool convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t cap, unsigned flags,
               uint32_t* consumed, uint32_t* produced) override {
    const uint32_t ba = source_.blockAlign;
    const uint32_t frames = srcBytes / ba;
    uint32_t done = 0;
    while (done < frames && pending_.size() - head_ < cap) {
      const uint32_t n = std::min<uint32_t>(frames - done, static_cast<uint32_t>(frameSize_));
      input_.insert(input_.end(), src + static_cast<size_t>(done) * ba,
                    src + static_cast<size_t>(done + n) * ba);
      done += n;
      while (input_.size() >= static_cast<size_t>(frameSize_) * ba)
        if (!sendFrame(frameSize_)) return false;
    }
    if ((flags & kConvertEnd) && done == frames) {
      const int rest = static_cast<int>(input_.size() / ba);
      if (rest > 0) {
        if (fixedFrame_) input_.resize(static_cast<size_t>(frameSize_) * ba, 0);
        if (!sendFrame(fixedFrame_ ? frameSize_ : rest)) return false;
      }
      if (!ended_) {
        ended_ = true;
        avcodec_send_frame(ctx_, nullptr);
        receive();
      }
    }
    *consumed = done * ba;
    *produced = drain(pending_, head_, dst, cap);
    return true;
  }

  void reset() override {
    input_.clear();
    pending_.clear();
    head_ = 0;
    if (!ended_) avcodec_flush_buffers(ctx_);
  }

 private:
  bool sendFrame(int samples) {
    const int ch = destination_.channels;
    frame_->nb_samples = samples;
    frame_->format = ctx_->sample_fmt;
    av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
    frame_->sample_rate = ctx_->sample_rate;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    const auto* in = reinterpret_cast<const int16_t*>(input_.data());
    const bool planar = av_sample_fmt_is_planar(ctx_->sample_fmt);
    const AVSampleFormat packed = av_get_packed_sample_fmt(ctx_->sample_fmt);
    for (int i = 0; i < samples; ++i) {
      for (int c = 0; c < ch; ++c) {
        int16_t v;
        std::memcpy(&v, in + i * ch + c, 2);
        const int plane = planar ? c : 0;
        const int index = planar ? i : i * ch + c;
        if (packed == AV_SAMPLE_FMT_S16)
          reinterpret_cast<int16_t*>(frame_->extended_data[plane])[index] = v;
        else if (packed == AV_SAMPLE_FMT_S32)
          reinterpret_cast<int32_t*>(frame_->extended_data[plane])[index] = v * 65536;
        else if (packed == AV_SAMPLE_FMT_FLT)
          reinterpret_cast<float*>(frame_->extended_data[plane])[index] = v / 32768.0f;
      }
    }
    frame_->pts = pts_;
    pts_ += samples;
    const size_t bytes = static_cast<size_t>(samples) * source_.blockAlign;
    input_.erase(input_.begin(),
                 input_.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, input_.size())));
    const int sent = avcodec_send_frame(ctx_, frame_);
    av_frame_unref(frame_);
    if (sent < 0) return false;
    receive();
    return true;
  }
  void receive() {
    while (avcodec_receive_packet(ctx_, packet_) == 0) {
      pending_.insert(pending_.end(), packet_->data, packet_->data + packet_->size);
      av_packet_unref(packet_);
    }
  }

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int frameSize_ = 1024;
  bool fixedFrame_ = false;
  bool ended_ = false;
  int spb_ = 0;
  int64_t pts_ = 0;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> pending_;
  size_t head_ = 0;
};

// --- A codec to 16-bit PCM ---------------------------------------------------------

class DecoderStream final : public CodecStream {
 public:
  bool init(const CodecFormat& s, const CodecFormat& d) {
    source_ = s;
    destination_ = d;
    const AVCodec* codec = decoderOf(s.tag);
    if (!codec || s.channels < 1 || s.channels > 2 || s.rate == 0 || s.blockAlign == 0)
      return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    ctx_->sample_rate = static_cast<int>(s.rate);
    av_channel_layout_default(&ctx_->ch_layout, s.channels);
    ctx_->block_align = s.blockAlign;
    ctx_->bits_per_coded_sample = s.bits;
    ctx_->bit_rate = static_cast<int64_t>(s.avgBytesPerSec) * 8;
    if (!s.extra.empty() && s.tag != kWaveTagMpegLayer3) {
      ctx_->extradata =
          static_cast<uint8_t*>(av_mallocz(s.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx_->extradata) return false;
      std::memcpy(ctx_->extradata, s.extra.data(), s.extra.size());
      ctx_->extradata_size = static_cast<int>(s.extra.size());
    }
    if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
    if (s.tag == kWaveTagMpegLayer3) {
      parser_ = av_parser_init(AV_CODEC_ID_MP3);
      if (!parser_) return false;
    }
    spb_ = s.tag == kWaveTagMpegLayer3 ? 1152 : samplesPerBlock(s);
    // A-law and u-law blocks are one frame: feed them in packets of 1024.
    packetBytes_ = s.blockAlign;
    if (s.tag == kWaveTagALaw || s.tag == kWaveTagMuLaw) packetBytes_ = s.blockAlign * 1024u;
    return spb_ > 0;
  }
  ~DecoderStream() override {
    if (parser_) av_parser_close(parser_);
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
  }

  uint32_t size(uint32_t bytes, StreamSizeMode mode) const override {
    const uint32_t oba = destination_.blockAlign;
    if (source_.tag == kWaveTagMpegLayer3) {
      if (source_.avgBytesPerSec == 0) return 0;
      const double framesPerByte = static_cast<double>(source_.rate) / source_.avgBytesPerSec;
      if (mode == StreamSizeMode::Source)
        return static_cast<uint32_t>(std::min((bytes * framesPerByte + 2 * 1152) * oba, 4.0e9));
      return static_cast<uint32_t>((bytes / oba) / framesPerByte) + 1;
    }
    const uint32_t iba = source_.blockAlign;
    if (mode == StreamSizeMode::Source)
      return static_cast<uint32_t>(std::min(static_cast<double>(bytes / iba) * spb_ * oba, 4.0e9));
    const uint32_t frames = bytes / oba;
    return static_cast<uint32_t>((frames + spb_ - 1) / spb_ * iba);
  }

  bool convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t cap, unsigned flags,
               uint32_t* consumed, uint32_t* produced) override {
    uint32_t done = 0;
    if (parser_) {
      while (done < srcBytes && pending_.size() - head_ < cap) {
        uint8_t* data = nullptr;
        int size = 0;
        const int used =
            av_parser_parse2(parser_, ctx_, &data, &size, src + done,
                             static_cast<int>(std::min<uint32_t>(srcBytes - done, 4096)),
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) return false;
        done += static_cast<uint32_t>(used);
        if (size > 0) decodePacket(data, size);
        if (used == 0 && size == 0) break;
      }
      if ((flags & kConvertEnd) && done == srcBytes) {
        uint8_t* data = nullptr;
        int size = 0;
        av_parser_parse2(parser_, ctx_, &data, &size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                         0);
        if (size > 0) decodePacket(data, size);
      }
    } else {
      while (srcBytes - done >= source_.blockAlign && pending_.size() - head_ < cap) {
        uint32_t n = std::min<uint32_t>(packetBytes_, srcBytes - done);
        n -= n % source_.blockAlign;
        decodePacket(src + done, static_cast<int>(n));
        done += n;
      }
    }
    *consumed = done;
    *produced = drain(pending_, head_, dst, cap);
    return true;
  }

  void reset() override {
    pending_.clear();
    head_ = 0;
    avcodec_flush_buffers(ctx_);
    if (parser_) {
      av_parser_close(parser_);
      parser_ = av_parser_init(AV_CODEC_ID_MP3);
    }
  }

 private:
  void decodePacket(const uint8_t* data, int size) {
    scratch_.assign(data, data + size);
    scratch_.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = scratch_.data();
    packet_->size = size;
    // A damaged block is skipped: it gives no output, never a failure.
    if (avcodec_send_packet(ctx_, packet_) < 0) return;
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      const int ch = frame_->ch_layout.nb_channels;
      if (ch == destination_.channels) appendFrameS16(frame_, ch, pending_);
      av_frame_unref(frame_);
    }
  }

  AVCodecContext* ctx_ = nullptr;
  AVCodecParserContext* parser_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int spb_ = 0;
  uint32_t packetBytes_ = 0;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> pending_;
  size_t head_ = 0;
};

enum class StreamKind { None, Pcm, Encode, Decode };

StreamKind kindOf(CodecDriverId driver, const CodecFormat& s, const CodecFormat& d) {
  if (isPcmShape(s) && isPcmShape(d) && d.tag != kWaveTagExtensible) {
    return (driver == 0 || driver == kIdPcm) ? StreamKind::Pcm : StreamKind::None;
  }
  if (isPcm16(s) && codecIdOf(d.tag) != AV_CODEC_ID_NONE) {
    if (driver != 0 && driver != driverForTag(d.tag)) return StreamKind::None;
    if (s.rate != d.rate || s.channels != d.channels) return StreamKind::None;
    return StreamKind::Encode;
  }
  if (codecIdOf(s.tag) != AV_CODEC_ID_NONE && isPcm16(d)) {
    if (driver != 0 && driver != driverForTag(s.tag)) return StreamKind::None;
    if (s.rate != d.rate || s.channels != d.channels) return StreamKind::None;
    return StreamKind::Decode;
  }
  return StreamKind::None;
}

// The Windows Media Audio formats: each shape of the table as the encoder
// opens it (its block size and extra bytes: the frame length, then the
// encoder's option flags). Shapes the encoder refuses (below 24 kbit/s) are
// not offered.
std::vector<CodecFormat> makeWmaFormats() {
  std::vector<CodecFormat> list;
  const AVCodec* codec = encoderOf(kWaveTagWmaV2);
  if (!codec) return list;
  static const struct {
    int rate, channels, bitRate;
  } kShapes[] = {{22050, 1, 24000},  {22050, 2, 32000},  {32000, 2, 40000},  {44100, 1, 32000},
                 {44100, 1, 48000},  {44100, 2, 32000},  {44100, 2, 48000},  {44100, 2, 64000},
                 {44100, 2, 80000},  {44100, 2, 96000},  {44100, 2, 128000}, {44100, 2, 160000},
                 {44100, 2, 192000}, {48000, 2, 128000}, {48000, 2, 192000}};
  for (const auto& shape : kShapes) {
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) break;
    ctx->sample_rate = shape.rate;
    av_channel_layout_default(&ctx->ch_layout, shape.channels);
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = shape.bitRate;
    if (avcodec_open2(ctx, codec, nullptr) == 0 && ctx->block_align > 0 && ctx->frame_size > 0) {
      CodecFormat f;
      f.tag = kWaveTagWmaV2;
      f.channels = static_cast<uint16_t>(shape.channels);
      f.rate = static_cast<uint32_t>(shape.rate);
      f.avgBytesPerSec = static_cast<uint32_t>(shape.bitRate / 8);
      f.blockAlign = static_cast<uint16_t>(ctx->block_align);
      f.bits = 16;
      put32(f.extra, static_cast<uint32_t>(ctx->frame_size));
      const uint16_t options = ctx->extradata_size >= 6 ? le16(ctx->extradata + 4) : 1;
      put16(f.extra, options);
      put32(f.extra, 0);
      list.push_back(std::move(f));
    }
    avcodec_free_context(&ctx);
  }
  return list;
}

const std::vector<CodecFormat>& wmaFormats() {
  static const std::vector<CodecFormat> formats = makeWmaFormats();
  return formats;
}

}  // namespace

// --- Formats -------------------------------------------------------------------------

int codecSamplesPerBlock(const CodecFormat& format) {
  return format.tag == kWaveTagALaw || format.tag == kWaveTagMuLaw ? 1 : samplesPerBlock(format);
}

CodecFormat CodecFormat::fromBytes(const uint8_t* b, size_t length) {
  CodecFormat f;
  if (!b || length < 16) return f;
  f.tag = le16(b);
  f.channels = le16(b + 2);
  f.rate = le32(b + 4);
  f.avgBytesPerSec = le32(b + 8);
  f.blockAlign = le16(b + 12);
  f.bits = le16(b + 14);
  if (length >= 18 && f.tag != kWaveTagPcm) {
    const size_t extra = std::min<size_t>(le16(b + 16), length - 18);
    f.extra.assign(b + 18, b + 18 + extra);
  }
  return f;
}

size_t CodecFormat::toBytes(uint8_t* out, size_t capacity) const {
  std::vector<uint8_t> v;
  put16(v, tag);
  put16(v, channels);
  put32(v, rate);
  put32(v, avgBytesPerSec);
  put16(v, blockAlign);
  put16(v, bits);
  put16(v, static_cast<uint16_t>(extra.size()));
  v.insert(v.end(), extra.begin(), extra.end());
  const size_t n = std::min(capacity, v.size());
  std::memcpy(out, v.data(), n);
  return n;
}

// --- Drivers -------------------------------------------------------------------------

const std::vector<CodecDriverDetails>& codecDrivers() {
  static const std::vector<CodecDriverDetails> drivers = [] {
    quietLog();
    std::vector<CodecDriverDetails> list;
    list.push_back({kIdPcm, "MS-PCM", "PCM Converter", {kWaveTagPcm}});
    auto add = [&](CodecDriverId id, const char* shortName, const char* longName,
                   std::vector<uint16_t> tags) {
      for (uint16_t t : tags)
        if (!encoderOf(t) || !decoderOf(t)) return;
      list.push_back({id, shortName, longName, std::move(tags)});
    };
    add(kIdMsAdpcm, "MS-ADPCM", "Microsoft ADPCM CODEC", {kWaveTagMsAdpcm});
    add(kIdIma, "IMA ADPCM", "IMA ADPCM CODEC", {kWaveTagImaAdpcm});
    add(kIdGsm, "GSM 6.10", "GSM 6.10 Audio CODEC", {kWaveTagGsm610});
    add(kIdG711, "CCITT G.711", "CCITT G.711 A-Law and u-Law CODEC", {kWaveTagALaw, kWaveTagMuLaw});
    add(kIdMp3, "MPEG Layer-3", "MPEG Layer-3 Codec", {kWaveTagMpegLayer3});
    add(kIdWma, "WMAudio", "Windows Media Audio Codec", {kWaveTagWmaV2});
    return list;
  }();
  return drivers;
}

const CodecDriverDetails* findCodecDriver(CodecDriverId id) {
  for (const auto& d : codecDrivers())
    if (d.id == id) return &d;
  return nullptr;
}

CodecDriverId findCodecDriverByName(const std::string& shortName) {
  for (const auto& d : codecDrivers())
    if (d.shortName == shortName) return d.id;
  return 0;
}

CodecDriverId findCodecDriverForTag(uint16_t tag) {
  const CodecDriverId id = driverForTag(tag);
  return findCodecDriver(id) ? id : 0;
}

CodecDriver* openCodecDriver(CodecDriverId id) {
  if (!findCodecDriver(id)) return nullptr;
  return new CodecDriver{id};
}

void closeCodecDriver(CodecDriver* driver) { delete driver; }

bool codecFormatTagDetails(CodecDriverId driver, uint16_t tag, CodecFormatTagDetails* out) {
  const uint16_t lookup = tag == kWaveTagFloat ? kWaveTagPcm : tag;
  const CodecDriverId id = findCodecDriverForTag(lookup);
  const char* name = tagName(lookup);
  if (!id || !name || (driver && driver != id)) return false;
  if (out) {
    out->tag = lookup;
    out->driver = id;
    out->name = name;
    out->formatBytes = lookup == kWaveTagMsAdpcm      ? 50
                       : lookup == kWaveTagMpegLayer3 ? 30
                       : lookup == kWaveTagWmaV2      ? 28
                                                      : 20;
  }
  return true;
}

std::vector<CodecFormat> codecFormats(CodecDriverId driver, uint16_t tag) {
  std::vector<CodecFormat> list;
  if (!codecFormatTagDetails(driver, tag, nullptr) || tag == kWaveTagFloat) return list;
  const int rates[] = {8000, 11025, 22050, 44100};
  switch (tag) {
    case kWaveTagPcm:
      for (int rate : {8000, 11025, 22050, 44100, 48000})
        for (int bits : {8, 16})
          for (int ch : {1, 2}) list.push_back(makePcm(rate, ch, bits));
      break;
    case kWaveTagGsm610:
      list.push_back(makeCodecFormat(tag, 8000, 1));
      break;
    case kWaveTagWmaV2:
      list = wmaFormats();
      break;
    case kWaveTagMpegLayer3:
      for (int ch : {1, 2})
        for (int rate : {22050, 44100, 48000})
          for (int kbps : {32, 56, 64, 96, 128, 160, 192, 256, 320}) {
            if (rate < 32000 ? kbps > 64 : kbps < 64) continue;
            if (ch == 1 && kbps > 160) continue;
            list.push_back(makeCodecFormat(tag, rate, ch, kbps));
          }
      break;
    default:
      for (int rate : rates)
        for (int ch : {1, 2}) list.push_back(makeCodecFormat(tag, rate, ch));
      break;
  }
  return list;
}

bool suggestCodecFormat(CodecDriverId driver, const CodecFormat& source, CodecFormat* suggested) {
  if (!suggested) return false;
  const uint16_t want = suggested->tag;
  if (want == kWaveTagPcm) {
    if (isPcmShape(source)) {
      if (driver && driver != kIdPcm) return false;
      *suggested = makePcm(static_cast<int>(source.rate), source.channels, 16);
      return true;
    }
    const CodecDriverId id = findCodecDriverForTag(source.tag);
    if (!id || (driver && driver != id) || source.channels < 1 || source.channels > 2 ||
        source.rate == 0)
      return false;
    *suggested = makePcm(static_cast<int>(source.rate), source.channels, 16);
    return true;
  }
  const CodecDriverId id = findCodecDriverForTag(want);
  if (!id || (driver && driver != id) || !isPcmShape(source)) return false;
  const auto list = codecFormats(id, want);
  const CodecFormat* best = nullptr;
  int64_t bestScore = 0;
  for (const auto& f : list) {
    const int64_t score = (f.channels == source.channels ? 0 : 1000000) +
                          std::llabs(static_cast<int64_t>(f.rate) - source.rate);
    if (!best || score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  if (!best) return false;
  *suggested = *best;
  return true;
}

// --- Streams -------------------------------------------------------------------------

bool CodecStream::query(CodecDriverId driver, const CodecFormat& source,
                        const CodecFormat& destination) {
  return kindOf(driver, source, destination) != StreamKind::None &&
         CodecStream::open(driver, source, destination) != nullptr;
}

std::unique_ptr<CodecStream> CodecStream::open(CodecDriverId driver, const CodecFormat& source,
                                               const CodecFormat& destination) {
  quietLog();
  if (driver && !findCodecDriver(driver)) return nullptr;
  switch (kindOf(driver, source, destination)) {
    case StreamKind::Pcm: {
      auto s = std::make_unique<PcmConverterStream>();
      if (s->init(source, destination)) return s;
      return nullptr;
    }
    case StreamKind::Encode: {
      if (!findCodecDriverForTag(destination.tag)) return nullptr;
      auto s = std::make_unique<EncoderStream>();
      if (s->init(source, destination)) return s;
      return nullptr;
    }
    case StreamKind::Decode: {
      if (!findCodecDriverForTag(source.tag)) return nullptr;
      auto s = std::make_unique<DecoderStream>();
      if (s->init(source, destination)) return s;
      return nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace plat
