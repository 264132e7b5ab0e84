// A display buffer of an effect's graphic context: the display (the effect
// rack) opens it with flags and a size, the processing writes the data the
// display draws (goniometer sample pairs), the display reads it.
//
// The memory is part of the buffer, so writing never allocates; the
// processing (audio thread) writes while the display (main thread) may read
// a block that is being replaced, which costs at most a torn picture.
#pragma once

#include <atomic>
#include <cstdint>

class CEffectDisplayBuffer {
 public:
  static constexpr int kMaxBytes = 2048;
  // 0; -8 for a size outside 1..kMaxBytes.
  int Open(unsigned flags, int bytes);
  void Close() { open_.store(false); }
  bool IsOpen() const { return open_.load(); }
  unsigned GetFlags() const { return flags_; }
  // Null while closed; *bytes receives the length.
  uint8_t* GetData(int* bytes);

 private:
  std::atomic<bool> open_{false};
  unsigned flags_ = 0;
  int bytes_ = 0;
  alignas(8) uint8_t data_[kMaxBytes] = {};
};
