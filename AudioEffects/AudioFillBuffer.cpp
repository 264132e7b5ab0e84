#include "AudioEffects/AudioFillBuffer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

bool IsStateGroup(uint32_t kind) {
  return kind == kTAEMarkerBeat || kind == kTAEMarkerDataEnd || kind == kTAEMarkerLoopEnd;
}

}  // namespace

AudioFillBuffer::AudioFillBuffer(int capacity) {
  if (capacity > 0) Allocate(capacity);
}

AudioFillBuffer::~AudioFillBuffer() { Clear(); }

int AudioFillBuffer::Allocate(int size) {
  if (storage_ || size <= 0) return 0;
  if (capacity_ < size) capacity_ = size;
  storage_ = new (std::nothrow) uint8_t[static_cast<size_t>(capacity_)];
  if (storage_ == nullptr) return -2;
  size_ = capacity_;
  return ResetPointers();
}

int AudioFillBuffer::Reserve(int capacity) {
  if (storage_ == nullptr) return Allocate(capacity);
  return size_ >= capacity ? 0 : Grow(capacity);
}

int AudioFillBuffer::ResetPointers() {
  head_ = read_ = end_ = 0;
  lastReadOffset_ = -1;
  lastReadBytes_ = 0;
  status_ = (status_ & ~0xEu) | kFillStatusValid;
  return 0;
}

void AudioFillBuffer::FreeStorage() {
  lastReadOffset_ = -1;
  lastReadBytes_ = 0;
  delete[] storage_;
  storage_ = nullptr;
  size_ = 0;
  head_ = read_ = end_ = 0;
}

void AudioFillBuffer::Clear() {
  FreeStorage();
  written_ = bytesRead_ = 0;
  tracking_ = false;
  releaseStart_ = releaseEnd_ = 0;
  markerCount_ = 0;
}

void AudioFillBuffer::Discard() {
  ResetPointers();
  written_ = bytesRead_ = 0;
  tracking_ = false;
  tracked_ = -1;
  releaseStart_ = releaseEnd_ = 0;
  carry_ = 0.0;
  markerCount_ = 0;
}

void AudioFillBuffer::Compact() {
  if (head_ == 0) return;
  const int run = end_ - head_;
  if (run > 0) std::memmove(storage_, storage_ + head_, static_cast<size_t>(run));
  if (lastReadOffset_ >= 0) lastReadOffset_ -= head_;
  read_ -= head_;
  end_ -= head_;
  head_ = 0;
}

int AudioFillBuffer::Grow(int minimum) {
  const int run = end_ - head_;
  int target = size_ > run ? size_ : run;
  if (minimum > target || capacity_ > target) target = capacity_ > minimum ? capacity_ : minimum;
  if (target <= size_) {
    Compact();
    return 0;
  }
  int newSize = target;
  if (storage_ && target > capacity_) {
    int capacity = capacity_ > 0 ? capacity_ : (target / 2 > 0 ? target / 2 : 1);
    while (capacity < target) capacity *= 2;
    capacity_ = newSize = capacity;
  } else if (capacity_ < newSize) {
    capacity_ = newSize;
  }
  auto* grown = new (std::nothrow) uint8_t[static_cast<size_t>(newSize)];
  if (grown == nullptr) {
    FreeStorage();
    return -2;
  }
  if (storage_ && run > 0) std::memcpy(grown, storage_ + head_, static_cast<size_t>(run));
  delete[] storage_;
  storage_ = grown;
  size_ = newSize;
  if (lastReadOffset_ >= 0) lastReadOffset_ -= head_;
  read_ -= head_;
  end_ -= head_;
  head_ = 0;
  status_ |= kFillStatusValid;
  return 0;
}

uint8_t* AudioFillBuffer::GetWritePointer(int bytes, int minimum, IAudioHost*) {
  if (bytes < 1 || storage_ == nullptr) return nullptr;
  const int reserve = (tracking_ && tracked_ != 0) || minimum < bytes ? bytes : minimum;
  if (end_ == head_ && bytes <= size_) {
    head_ = read_ = end_ = 0;
    lastReadOffset_ = -1;
    lastReadBytes_ = 0;
    return storage_;
  }
  if (size_ - end_ < bytes) {
    if (head_ + (size_ - end_) >= bytes)
      Compact();
    else if (Grow((end_ - head_) + reserve) < 0 || size_ - end_ < bytes)
      return nullptr;
  }
  return storage_ + end_;
}

int AudioFillBuffer::CommitWrite(const uint8_t* pointer, int bytes) {
  if (storage_ == nullptr || pointer != storage_ + end_ || bytes < 1) return 0;
  const int room = size_ - end_;
  const int committed = bytes < room ? bytes : room;
  end_ += committed;
  written_ += committed;
  if (tracking_) tracked_ = (tracked_ < 0 ? 0 : tracked_) + committed;
  return committed;
}

int AudioFillBuffer::Push(const void* data, int bytes, int value, IAudioHost* host) {
  if (data == nullptr || bytes <= 0) return -3;
  uint8_t* block = GetWritePointer(bytes, 0, host);
  if (block == nullptr) return -2;
  std::memcpy(block, data, static_cast<size_t>(bytes));
  lastPushed_ = value;
  return CommitWrite(block, bytes) < bytes ? -2 : 0;
}

uint8_t* AudioFillBuffer::ReadBlock(int bytes, IAudioHost*) {
  lastReadOffset_ = -1;
  lastReadBytes_ = 0;
  if (storage_ == nullptr || bytes < 1) return nullptr;
  if (end_ - read_ < bytes) {
    status_ |= kFillStatusUnderrun;
    return nullptr;
  }
  uint8_t* block = storage_ + read_;
  lastReadOffset_ = read_;
  lastReadBytes_ = bytes;
  read_ += bytes;
  bytesRead_ += bytes;
  return block;
}

int AudioFillBuffer::PutBack(const uint8_t* pointer, int bytes) {
  if (pointer == nullptr || bytes < 1) return -8;
  if (storage_ == nullptr) return -4;
  if (lastReadOffset_ < 0 || pointer < storage_ + lastReadOffset_ ||
      pointer >= storage_ + lastReadOffset_ + lastReadBytes_)
    return -3;
  const int offset = static_cast<int>(pointer - storage_);
  if (offset < head_ || offset > read_) return -1;
  read_ = offset;
  lastReadBytes_ = offset - lastReadOffset_;
  bytesRead_ = bytesRead_ > bytes ? bytesRead_ - bytes : 0;
  return 0;
}

uint8_t* AudioFillBuffer::GetHeldBlock(int bytes, IAudioHost*) {
  if (storage_ == nullptr || read_ - head_ < bytes) return nullptr;
  return storage_ + head_;
}

int AudioFillBuffer::Consume(int bytes, const AudioSpeedRecord* speed, int alignment) {
  if (storage_ == nullptr) return 0;
  lastReadOffset_ = -1;
  lastReadBytes_ = 0;
  const int held = read_ - head_, readable = end_ - read_;
  releaseStart_ = written_ - readable - held;
  const double factor = speed ? speed->factor : 1.0;
  const bool flag = speed && speed->flag;
  const bool scaled = std::fabs(factor - 1.0) >= 0.000001;
  if (alignment < 1) alignment = 1;
  if (scaled && bytes >= 0) {
    const double amount = factor * bytes + carry_;
    bytes = alignment * static_cast<int>(std::trunc(amount / alignment));
    carry_ = amount - bytes;
    if (bytes < 0) bytes = 0;
  }
  int release = bytes < 0 ? held : (bytes < held + readable ? bytes : held + readable);
  int overshoot = release > held ? release - held : 0;
  if (overshoot > 0 && bytes > 0 && (scaled || flag) && overshoot <= alignment &&
      release > alignment) {
    release -= alignment;
    overshoot = release > held ? release - held : 0;
  }
  head_ += release;
  if (head_ > read_) read_ = head_;
  releaseEnd_ = written_ - (end_ - read_) - (read_ - head_);
  DropMarkersBefore(releaseStart_);
  if (head_ == end_) {
    // The stream restarts at 0: markers of the released data go, later ones
    // keep their place relative to the new start.
    DropMarkersBefore(written_);
    for (int i = 0; i < markerCount_; ++i) markers_[i].position -= written_;
    written_ = bytesRead_ = 0;
    head_ = read_ = end_ = 0;
  }
  return release;
}

int AudioFillBuffer::RewindHeld() {
  if (storage_ == nullptr) return 0;
  const int held = read_ - head_;
  read_ = head_;
  lastReadOffset_ = -1;
  lastReadBytes_ = 0;
  status_ = (status_ & ~kFillStatusUnderrun) | kFillStatusRewound;
  return held;
}

int AudioFillBuffer::Refill(int bytes, IAudioHost* host) {
  if (bytes <= 0) return 0;
  const int readable = end_ - read_;
  const int kept = bytes < readable ? bytes : readable;
  uint8_t* block = GetWritePointer(bytes, 0, host);
  if (block == nullptr) return -1;
  // The newest readable bytes end at the write block.
  std::memcpy(block + (bytes - kept), block - kept, static_cast<size_t>(kept));
  std::memset(block, 0, static_cast<size_t>(bytes - kept));
  const int before = end_;
  CommitWrite(block, bytes);
  // Everything that was there before is read and released.
  bytesRead_ += before - read_;
  head_ = read_ = before;
  releaseEnd_ = written_ - (end_ - read_);
  return bytes - kept;
}

void AudioFillBuffer::BeginTracking() {
  releaseStart_ = written_ - (end_ - head_);
  tracking_ = true;
  tracked_ = 0;
}

void AudioFillBuffer::EndTracking() {
  status_ &= ~kFillStatusRewound;
  tracked_ = -1;
  tracking_ = false;
}

void AudioFillBuffer::DropMarkersBefore(int64_t position) {
  int drop = 0;
  while (drop < markerCount_ && markers_[drop].position < position) ++drop;
  if (drop == 0) return;
  std::memmove(markers_, markers_ + drop, sizeof(TAEMarker) * (markerCount_ - drop));
  markerCount_ -= drop;
}

int AudioFillBuffer::AddMarkers(const uint8_t* writePointer, const TAEMarker* markers, int count) {
  if (storage_ == nullptr || writePointer != storage_ + end_ || markers == nullptr || count < 1)
    return 0;
  int64_t lastState = -1, lastBar = -1, lastQuarter = -1;
  uint32_t lastStateKind = 0;
  int stateIndex = -1;
  for (int i = markerCount_; i-- > 0;) {
    const TAEMarker& m = markers_[i];
    if (stateIndex < 0 && IsStateGroup(m.kind)) {
      stateIndex = i;
      lastState = m.position;
      lastStateKind = m.kind;
    } else if (lastBar < 0 && m.kind == kTAEMarkerBar) {
      lastBar = m.position;
    } else if (lastQuarter < 0 && m.kind == kTAEMarkerQuarter) {
      lastQuarter = m.position;
    }
  }
  // A data-end marker closes the stream.
  if (stateIndex >= 0 && (lastStateKind == kTAEMarkerDataEnd ||
                          (stateIndex > 0 && markers_[stateIndex - 1].kind == kTAEMarkerDataEnd)))
    return 0;
  int taken = 0;
  for (int i = 0; i < count && markerCount_ < kMaxMarkers; ++i) {
    TAEMarker m = markers[i];
    m.position += written_;
    bool take = false;
    if (IsStateGroup(m.kind)) {
      take = m.position > lastState ||
             (m.position == lastState &&
              ((m.kind == kTAEMarkerBeat && lastStateKind != kTAEMarkerBeat) ||
               (taken >= 2 && lastStateKind == kTAEMarkerBeat && m.kind != kTAEMarkerBeat)));
    } else if (m.kind == kTAEMarkerBar) {
      take = m.position > lastBar;
    } else if (m.kind == kTAEMarkerQuarter) {
      take = m.position > lastQuarter;
    } else if (m.kind == kTAEMarkerNamed) {
      take = true;
    }
    if (!take) continue;
    m.name[sizeof m.name - 1] = 0;
    markers_[markerCount_++] = m;
    ++taken;
    if (IsStateGroup(m.kind)) {
      lastState = m.position;
      lastStateKind = m.kind;
      if (m.kind == kTAEMarkerDataEnd) break;
    } else if (m.kind == kTAEMarkerBar) {
      lastBar = m.position;
    } else if (m.kind == kTAEMarkerQuarter) {
      lastQuarter = m.position;
    }
  }
  return taken;
}

int AudioFillBuffer::GetMarkersForRead(const uint8_t* block, TAEMarker* out, int max) const {
  if (storage_ == nullptr || lastReadOffset_ < 0 || block != storage_ + lastReadOffset_) return 0;
  if (out && max > 0) std::memset(static_cast<void*>(out), 0, sizeof(TAEMarker) * max);
  const int64_t from = StreamPosition(lastReadOffset_);
  const int64_t to = from + lastReadBytes_;
  int found = 0;
  for (int i = 0; i < markerCount_; ++i) {
    const TAEMarker& m = markers_[i];
    if (m.position < from || m.position >= to) continue;
    if (out && found < max) {
      out[found] = m;
      out[found].position = m.position - from;
    }
    ++found;
  }
  return found;
}
