// The first audio stream of any file libavformat and libavcodec can read,
// decoded to 16-bit interleaved PCM at the stream's rate: the audio media
// stream of the media framework, with its duration and seekable mark.
//
// The source is only read. One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

struct MediaAudioFormat {
  int rate = 0;
  int channels = 0;
  int bitsPerSample = 0;  // 16
};

class MediaAudioStream {
 public:
  enum OpenResult {
    kOpened = 0,
    kNoAudio = 1,      // the file opens but no audio stream can be decoded
    kCannotOpen = -1,  // no container libavformat knows
  };

  MediaAudioStream();
  ~MediaAudioStream();
  MediaAudioStream(const MediaAudioStream&) = delete;
  MediaAudioStream& operator=(const MediaAudioStream&) = delete;

  // Opens the file's first audio stream. maxChannels > 0 mixes wider streams
  // down to that many channels. A container that reports no duration has its
  // stream decoded once to count the frames, so durationHns() is known.
  OpenResult open(const std::string& path, int maxChannels = 0);
  void close();
  bool isOpen() const;

  const MediaAudioFormat& format() const { return format_; }
  // The stream's duration in units of 100 ns; 0 when it cannot be told.
  int64_t durationHns() const { return durationHns_; }
  bool seekable() const { return seekable_; }

  // Fills up to `bytes` bytes (whole frames) with the next output; the bytes
  // written, 0 at the end of the stream, -1 when decoding fails.
  int read(void* buffer, int bytes);

 private:
  OpenResult openStream(const std::string& path, int maxChannels, bool countUnknownLength);

  struct State;
  std::unique_ptr<State> s_;
  MediaAudioFormat format_;
  int64_t durationHns_ = 0;
  bool seekable_ = false;
};

}  // namespace plat
