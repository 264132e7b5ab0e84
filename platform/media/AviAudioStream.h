// The first audio stream of an AVI file, on libavformat: its wave format
// (with the codec's extra bytes), its length in stream samples (blocks of
// nBlockAlign bytes) and in milliseconds, and reads of its bytes by sample
// position, as a stream of the container's audio chunks laid end to end.
//
// open() reads the packet table once; the bytes are read from the file on
// demand. One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/CodecManager.h"

namespace plat {

class AviAudioStream {
 public:
  AviAudioStream();
  ~AviAudioStream();
  AviAudioStream(const AviAudioStream&) = delete;
  AviAudioStream& operator=(const AviAudioStream&) = delete;

  // false when the file is no AVI or has no audio stream.
  bool open(const std::string& path);
  void close();
  bool isOpen() const;

  const CodecFormat& format() const { return format_; }
  // Stream samples: blocks of format().blockAlign bytes.
  int64_t lengthSamples() const;
  int64_t sampleToMilliseconds(int64_t sample) const;
  // Reads up to `bytes` bytes from the stream sample `sample` on; the bytes
  // read (0 past the end), -1 when the file cannot be read.
  int64_t read(int64_t sample, void* buffer, int64_t bytes);
  // The nearest sample at or before `sample` where a read can start.
  int64_t findSample(int64_t sample) const;
  int64_t totalBytes() const { return totalBytes_; }

 private:
  struct Chunk {
    int64_t streamOffset;  // first byte in the stream
    int64_t filePos;       // where its bytes are in the file
    int32_t size;
  };
  CodecFormat format_;
  std::vector<Chunk> chunks_;
  int64_t totalBytes_ = 0;
  std::unique_ptr<struct AviFileState> file_;
};

}  // namespace plat
