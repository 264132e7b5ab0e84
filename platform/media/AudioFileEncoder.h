// An audio file written through an encoder and a container of libavcodec
// and libavformat (for example "wmav2" in "asf"): interleaved 16-bit input
// is buffered into the encoder's frames, converted to its sample format and
// muxed. One writer per file, used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class RateConverter;

class AudioFileEncoder {
 public:
  AudioFileEncoder();
  ~AudioFileEncoder();
  AudioFileEncoder(const AudioFileEncoder&) = delete;
  AudioFileEncoder& operator=(const AudioFileEncoder&) = delete;

  // false when the container, the encoder or the file cannot be opened
  // (nothing is left behind then). bitRate in bits per second; tags go
  // into the container's metadata (key, value).
  bool open(const std::string& path, const char* container, const char* encoder, int rate,
            int channels, int bitRate,
            const std::vector<std::pair<std::string, std::string>>& tags = {});
  bool isOpen() const;
  // `frames` interleaved 16-bit frames.
  bool write(const int16_t* samples, int frames);
  // Encodes what is buffered, drains the encoder, writes the trailer and
  // closes the file. false on any failure.
  bool finish();
  // Closes without finishing and removes the file.
  void abandon();
  // Ends a file whose float input goes through `converter` (at `rate`
  // frames a second, `channels` channels): with `ok` the converter's last
  // frames are drained into `scratch` and handed to writeFloat, then the
  // file is finished; without `ok`, or when the drain or the write fails,
  // it is abandoned. The converter is released either way. false unless
  // the file was finished.
  bool finishAfter(RateConverter& converter, std::vector<float>& scratch, int rate, int channels,
                   bool ok, const std::function<bool(const float*, int)>& writeFloat);

  // Whether this build's libraries have the encoder.
  static bool hasEncoder(const char* encoder);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace plat
