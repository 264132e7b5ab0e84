#include "platform/media/VideoFrames.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace plat {

bool OpenVideoPin(const std::string& path, VideoPin* pin) {
  if (!pin) return false;
  *pin = VideoPin{};
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
  bool found = false;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      const AVStream* s = ctx->streams[index];
      const AVCodecParameters* par = s->codecpar;
      pin->connected = true;
      pin->hasFormatBlock = true;
      switch (par->codec_id) {
        case AV_CODEC_ID_MPEG1VIDEO:
          pin->formatType = VideoFormatType::MpegVideo;
          break;
        case AV_CODEC_ID_MPEG2VIDEO:
          pin->formatType = VideoFormatType::Mpeg2Video;
          break;
        default:
          pin->formatType = VideoFormatType::VideoInfo;
          break;
      }
      pin->width = par->width;
      pin->height = par->height;
      AVRational rate = s->avg_frame_rate;
      if (rate.num <= 0 || rate.den <= 0) rate = s->r_frame_rate;
      if (rate.num > 0 && rate.den > 0)
        pin->avgTimePerFrame = av_rescale(10000000, rate.den, rate.num);
      found = true;
    }
  }
  avformat_close_input(&ctx);
  return found;
}

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the call that set the buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegNoMessage(j_common_ptr) {}

// The decompressor over the image in memory, its header read. The caller
// sets the jump buffer first.
void beginDecompress(jpeg_decompress_struct* d, JpegError* err, const void* jpeg, size_t bytes) {
  d->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpegErrorExit;
  err->mgr.output_message = jpegNoMessage;
  jpeg_create_decompress(d);
  jpeg_mem_src(d, static_cast<const unsigned char*>(jpeg), static_cast<unsigned long>(bytes));
  jpeg_read_header(d, TRUE);
}

}  // namespace

bool ReadJpegSize(const void* jpeg, size_t bytes, int* width, int* height) {
  if (!jpeg || bytes == 0 || !width || !height) return false;
  jpeg_decompress_struct d{};
  JpegError err{};
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  beginDecompress(&d, &err, jpeg, bytes);
  *width = static_cast<int>(d.image_width);
  *height = static_cast<int>(d.image_height);
  jpeg_destroy_decompress(&d);
  return true;
}

bool DecodeJpegBgr(const void* jpeg, size_t bytes, uint8_t* pixels, int width, int height,
                   int stride) {
  if (!jpeg || bytes == 0 || !pixels || width <= 0 || height <= 0 || stride < width * 3)
    return false;
  jpeg_decompress_struct d{};
  JpegError err{};
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  beginDecompress(&d, &err, jpeg, bytes);
  if (static_cast<int>(d.image_width) != width || static_cast<int>(d.image_height) != height) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(d.output_scanline) * static_cast<size_t>(stride);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

}  // namespace plat
