// What the video frame helpers need of a media framework: the picture format
// of a file's video stream as a connected pin reports it (libavformat), and
// JPEG frames decoded into 24-bit rows (libjpeg-turbo). No window code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The format block families of a pin's connection media type.
enum class VideoFormatType {
  None,        // any other format type
  VideoInfo,   // a VIDEOINFOHEADER
  MpegVideo,   // MPEG-1 video, a VIDEOINFOHEADER
  VideoInfo2,  // a VIDEOINFOHEADER2
  Mpeg2Video,  // MPEG-2 video, a VIDEOINFOHEADER2
};

// The output pin of a file's video stream and the media type of its
// connection.
struct VideoPin {
  bool connected = false;  // false: no connection media type to ask for
  VideoFormatType formatType = VideoFormatType::None;
  bool hasFormatBlock = false;
  int64_t avgTimePerFrame = 0;  // 100 ns units; 0 when the rate is unknown
  int32_t width = 0;
  int32_t height = 0;
};

// The first video stream of `path` as a connected pin: MPEG-1 video as
// MpegVideo, MPEG-2 video as Mpeg2Video, any other codec as VideoInfo. false
// (and an unconnected pin) when the file cannot be opened or has no video.
bool OpenVideoPin(const std::string& path, VideoPin* pin);

// The size of the JPEG image held in memory; false when its header cannot
// be read.
bool ReadJpegSize(const void* jpeg, size_t bytes, int* width, int* height);

// Decodes the JPEG image into rows of 3 bytes a pixel in blue, green, red
// order, the top row first, each row `stride` bytes after the one before.
// width and height must be the image's own. false for a damaged image, a
// size that differs, or a stride too short for a row.
bool DecodeJpegBgr(const void* jpeg, size_t bytes, uint8_t* pixels, int width, int height,
                   int stride);

}  // namespace plat
