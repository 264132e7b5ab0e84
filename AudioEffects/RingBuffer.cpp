#include "AudioEffects/RingBuffer.h"

#include <cstring>

#include "AudioEffects/EffectMemory.h"

CRingBuffer::~CRingBuffer() { Free(); }

int CRingBuffer::Allocate(uint32_t size) {
  if (size == 0) return 0;
  Free();
  // The effect heap counts in int: a size beyond that cannot be had.
  if (size > 0x7FFFFFFFu) return 0;
  auto* data = static_cast<uint8_t*>(AllocEffectMemory(static_cast<int>(size)));
  if (!data) return 0;
  data_ = data;
  size_ = size;
  Rewind(true);
  return 1;
}

void CRingBuffer::Free() {
  if (data_) FreeEffectMemory(data_, static_cast<int>(size_));
  size_ = 0;
  data_ = end_ = position_ = nullptr;
}

void CRingBuffer::Rewind(bool clear) {
  position_ = data_;
  end_ = data_ ? data_ + size_ : nullptr;
  if (clear && data_) std::memset(data_, 0, size_);
}
