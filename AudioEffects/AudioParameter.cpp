#include "AudioEffects/AudioParameter.h"

#include <algorithm>
#include <cstring>
#include <new>

CAudioParameterBuffer::CAudioParameterBuffer(int kind, int effectType, int id, const char* name,
                                             int count, const void* data, unsigned flags)
    : CAudioParameter(effectType, id, name, flags),
      kind_(kind == kFloatKind ? kFloatKind : kByteKind) {
  if (count > 0) {
    current_.assign(static_cast<size_t>(count) * GetElementSize(), 0);
    if (data) std::memcpy(current_.data(), data, current_.size());
  }
}

void* CAudioParameterBuffer::GetData(int count, int which) {
  std::vector<uint8_t>& buffer = Buffer(which);
  const size_t want = count > 0 ? static_cast<size_t>(count) * GetElementSize() : 0;
  try {
    if (buffer.size() < want) buffer.resize(want, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return buffer.data();
}

int CAudioParameterBuffer::GrowBy(int bytes) {
  if (bytes > 0) {
    try {
      current_.resize(current_.size() + static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
    }
  }
  return GetSize();
}

int CAudioParameterBuffer::SetData(const void* src, unsigned length, bool resize, int which) {
  std::vector<uint8_t>& buffer = Buffer(which);
  try {
    if (resize || buffer.size() < length) buffer.resize(length, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (src && length) std::memcpy(buffer.data(), src, length);
  return src ? static_cast<int>(length) : 0;
}

int CAudioParameterBuffer::ReadData(void* dst, unsigned dstLength) const {
  const size_t n = std::min<size_t>(dstLength, current_.size());
  if (dst && n) std::memcpy(dst, current_.data(), n);
  return dst ? static_cast<int>(n) : 0;
}

void CAudioParameterBuffer::ClearData() {
  std::fill(current_.begin(), current_.end(), 0);
  std::fill(second_.begin(), second_.end(), 0);
}
