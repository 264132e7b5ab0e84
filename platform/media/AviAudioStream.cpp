#include "platform/media/AviAudioStream.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace plat {

// The stream's bytes, kept in memory after open (AVI audio is read whole:
// the readers refuse files of a gigabyte or more).
struct AviFileState {
  std::vector<uint8_t> bytes;
  bool open = false;
};

AviAudioStream::AviAudioStream() : file_(std::make_unique<AviFileState>()) {}
AviAudioStream::~AviAudioStream() { close(); }

bool AviAudioStream::isOpen() const { return file_->open; }

void AviAudioStream::close() {
  file_->bytes.clear();
  file_->bytes.shrink_to_fit();
  file_->open = false;
  chunks_.clear();
  totalBytes_ = 0;
  format_ = {};
}

bool AviAudioStream::open(const std::string& path) {
  close();
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* ctx = nullptr;
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi || avformat_open_input(&ctx, path.c_str(), avi, nullptr) < 0) return false;
  int index = -1;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    avformat_close_input(&ctx);
    return false;
  }
  const AVCodecParameters* par = ctx->streams[index]->codecpar;
  format_.tag = static_cast<uint16_t>(par->codec_tag);
  format_.channels = static_cast<uint16_t>(par->ch_layout.nb_channels);
  format_.rate = static_cast<uint32_t>(par->sample_rate);
  format_.blockAlign = static_cast<uint16_t>(par->block_align);
  format_.bits = static_cast<uint16_t>(par->bits_per_coded_sample);
  format_.avgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
  if (format_.tag == kWaveTagPcm || format_.avgBytesPerSec == 0)
    format_.avgBytesPerSec = format_.rate * format_.blockAlign;
  if (par->extradata && par->extradata_size > 0 && par->extradata_size <= 256)
    format_.extra.assign(par->extradata, par->extradata + par->extradata_size);
  if (format_.blockAlign == 0) format_.blockAlign = 1;
  // The byte rate of a block codec follows from its blocks; the container's
  // rate field is not always right for them.
  if (const int spb = codecSamplesPerBlock(format_); spb > 0 && format_.rate > 0)
    format_.avgBytesPerSec =
        static_cast<uint32_t>(static_cast<int64_t>(format_.rate) * format_.blockAlign / spb);

  AVPacket* packet = av_packet_alloc();
  while (packet && av_read_frame(ctx, packet) >= 0) {
    if (packet->stream_index == index && packet->size > 0) {
      chunks_.push_back({totalBytes_, packet->pos, packet->size});
      file_->bytes.insert(file_->bytes.end(), packet->data, packet->data + packet->size);
      totalBytes_ += packet->size;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&ctx);
  file_->open = true;
  return true;
}

int64_t AviAudioStream::lengthSamples() const {
  return format_.blockAlign ? totalBytes_ / format_.blockAlign : 0;
}

int64_t AviAudioStream::sampleToMilliseconds(int64_t sample) const {
  if (!format_.avgBytesPerSec) return 0;
  return sample * format_.blockAlign * 1000 / format_.avgBytesPerSec;
}

int64_t AviAudioStream::read(int64_t sample, void* buffer, int64_t bytes) {
  if (!file_->open) return -1;
  const int64_t start = sample * format_.blockAlign;
  if (start < 0 || bytes < 0) return -1;
  if (start >= totalBytes_) return 0;
  const int64_t n = std::min(bytes, totalBytes_ - start);
  std::memcpy(buffer, file_->bytes.data() + start, static_cast<size_t>(n));
  return n;
}

int64_t AviAudioStream::findSample(int64_t sample) const {
  if (format_.blockAlign == 0 || chunks_.empty()) return 0;
  const int64_t offset = sample * format_.blockAlign;
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                             [](int64_t v, const Chunk& c) { return v < c.streamOffset; });
  if (it == chunks_.begin()) return 0;
  --it;
  return it->streamOffset / format_.blockAlign;
}

}  // namespace plat
