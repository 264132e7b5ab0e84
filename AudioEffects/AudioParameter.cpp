#include "AudioEffects/AudioParameter.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Memory.h"

namespace {

// Parameter blocks are counted under their own memory type.
constexpr MemType kParameterMemType = 27;

uint8_t* AllocBlock(int size) {
  if (size <= 0) return nullptr;
  return static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(size), kParameterMemType));
}

void FreeBlock(uint8_t*& block, int& size) {
  if (block != nullptr && size != 0)
    MyGlobalFreeMemPtr(block, static_cast<unsigned>(size), kParameterMemType);
  block = nullptr;
  size = 0;
}

}  // namespace

CAudioParameterBuffer::CAudioParameterBuffer(int ownerType, int id, const char* name, int count,
                                             int elementSize, const void* init, int initCount,
                                             unsigned flags)
    : CAudioParameter(ownerType, id, name, flags), elementSize_(elementSize) {
  if (count <= 0 || elementSize <= 0 || count > INT_MAX / elementSize) return;
  data_ = AllocBlock(count * elementSize);
  if (data_ == nullptr) {
    elementSize_ = 0;
    return;
  }
  dataSize_ = count * elementSize;
  if (init != nullptr && initCount > 0 && initCount <= INT_MAX / elementSize) {
    defaults_ = AllocBlock(initCount * elementSize);
    if (defaults_ != nullptr) {
      defaultsSize_ = initCount * elementSize;
      std::memcpy(defaults_, init, static_cast<size_t>(defaultsSize_));
    }
  }
  ResetToDefaults();
}

CAudioParameterBuffer::~CAudioParameterBuffer() {
  FreeBlock(data_, dataSize_);
  FreeBlock(defaults_, defaultsSize_);
  FreeBlock(staging_, stagingSize_);
}

void* CAudioParameterBuffer::GetData(int count, int which) {
  if (IsStaging(which)) {
    if (count <= 0) return staging_;
    if (elementSize_ <= 0 || count > INT_MAX / elementSize_) return nullptr;
    return stagingSize_ >= count * elementSize_ ? staging_ : nullptr;
  }
  if (count <= 0) return data_;
  if (elementSize_ <= 0 || count > INT_MAX / elementSize_) return nullptr;
  const int want = count * elementSize_;
  if (dataSize_ < want) {
    Resize(want - dataSize_);
    if (dataSize_ != want) return nullptr;
  }
  return data_;
}

int CAudioParameterBuffer::Resize(int delta) {
  const int64_t newSize = static_cast<int64_t>(dataSize_) + delta;
  if (delta == 0 || newSize <= 0 || newSize > INT_MAX) return dataSize_;
  uint8_t* block = AllocBlock(static_cast<int>(newSize));
  if (block == nullptr) {
    if (data_ == nullptr) {
      dataSize_ = 0;
      elementSize_ = 0;
    }
    return dataSize_;
  }
  std::memset(block, 0, static_cast<size_t>(newSize));
  if (data_ != nullptr)
    std::memcpy(block, data_, static_cast<size_t>(std::min<int64_t>(newSize, dataSize_)));
  FreeBlock(data_, dataSize_);
  data_ = block;
  dataSize_ = static_cast<int>(newSize);
  return dataSize_;
}

int CAudioParameterBuffer::SetData(const void* src, int length, int index, int unit, bool resize,
                                   void*, int, int which) {
  const bool staging = IsStaging(which);
  if (staging && staging_ == nullptr && length > 0) {
    staging_ = AllocBlock(length);
    if (staging_ != nullptr) {
      stagingSize_ = length;
      std::memset(staging_, 0, static_cast<size_t>(length));
    }
  }
  if (src == nullptr || length <= 0) return 0;
  uint8_t*& block = staging ? staging_ : data_;
  int& size = staging ? stagingSize_ : dataSize_;
  int64_t offset = 0;
  if (resize || size < length) {
    if (size != length) {
      FreeBlock(block, size);
      block = AllocBlock(length);
      if (block == nullptr) return 0;
      size = length;
    }
  } else {
    offset = static_cast<int64_t>(std::max(index, 0)) * unit;
  }
  if (offset < 0) return 0;
  offset = std::min<int64_t>(offset, size);
  const int64_t n = std::min<int64_t>(size - offset, length);
  if (n <= 0 || block == nullptr) return 0;
  std::memcpy(block + offset, src, static_cast<size_t>(n));
  return static_cast<int>(n);
}

int CAudioParameterBuffer::ReadData(void* dst, int dstLength, int index, int unit) const {
  const int64_t offset = static_cast<int64_t>(index) * unit;
  if (data_ == nullptr || dst == nullptr || dstLength <= 0 || offset < 0) return 0;
  const int64_t from = std::min<int64_t>(offset, dataSize_);
  const int64_t n = std::min<int64_t>(dataSize_ - from, dstLength);
  if (n <= 0) return 0;
  std::memcpy(dst, data_ + from, static_cast<size_t>(n));
  return static_cast<int>(n);
}

void CAudioParameterBuffer::FreeStaging() {
  if (HasStaging()) FreeBlock(staging_, stagingSize_);
}

int CAudioParameterBuffer::SetDefaults(const void* src, int length) {
  if (defaults_ != nullptr && defaultsSize_ > 0 && defaultsSize_ != length)
    FreeBlock(defaults_, defaultsSize_);
  if (defaults_ == nullptr && length > 0) {
    defaults_ = AllocBlock(length);
    if (defaults_ != nullptr) defaultsSize_ = length;
  }
  if (defaults_ == nullptr) return 0;
  std::memset(defaults_, 0, static_cast<size_t>(defaultsSize_));
  if (src == nullptr || length <= 0) return 0;
  const int n = std::min(defaultsSize_, length);
  std::memcpy(defaults_, src, static_cast<size_t>(n));
  return n;
}

void CAudioParameterBuffer::ResetToDefaults() {
  if (data_ == nullptr) return;
  int n = 0;
  if (defaults_ != nullptr && defaultsSize_ > 0) {
    n = std::min(dataSize_, defaultsSize_);
    std::memcpy(data_, defaults_, static_cast<size_t>(n));
  }
  std::memset(data_ + n, 0, static_cast<size_t>(dataSize_ - n));
}

void CAudioParameterBuffer::ClearData() {
  if (data_ != nullptr) std::memset(data_, 0, static_cast<size_t>(dataSize_));
  if (staging_ != nullptr) std::memset(staging_, 0, static_cast<size_t>(stagingSize_));
}
