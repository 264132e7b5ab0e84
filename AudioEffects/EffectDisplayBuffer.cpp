#include "AudioEffects/EffectDisplayBuffer.h"

#include <cstring>

int CEffectDisplayBuffer::Open(unsigned flags, int bytes) {
  if (bytes < 1 || bytes > kMaxBytes) return -8;
  flags_ = flags;
  bytes_ = bytes;
  std::memset(data_, 0, sizeof data_);
  open_.store(true);
  return 0;
}

uint8_t* CEffectDisplayBuffer::GetData(int* bytes) {
  if (!open_.load()) return nullptr;
  if (bytes) *bytes = bytes_;
  return data_;
}
