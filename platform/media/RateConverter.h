// A sample-rate converter of interleaved float frames on libswresample, with
// a chosen filter length. Output is produced as input arrives; flush()
// drains the filter's delay. One object is used by one thread at a time.
#pragma once

#include <cstdint>

struct SwrContext;

namespace plat {

class RateConverter {
 public:
  RateConverter() = default;
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  bool init(int fromRate, int toRate, int channels, int filterLength);
  void release();
  bool isOpen() const { return swr_ != nullptr; }
  // The most frames converting `frames` frames can give.
  int outputFrames(int frames) const;
  // Frames written to out (at most capacity), -1 on failure.
  int convert(const float* in, int frames, float* out, int capacity);
  int flush(float* out, int capacity);

 private:
  SwrContext* swr_ = nullptr;
  int channels_ = 0;
};

}  // namespace plat
