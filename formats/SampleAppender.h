// Appends bytes of the storage form to a new sample in order, up to the
// sample's length: disk pages by position, RAM blocks in list order. The
// imports fill the samples of their new wave projects with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"

class SampleAppender {
 public:
  explicit SampleAppender(SampleInfo* s) : s_(s) {}
  bool append(const uint8_t* bytes, int n) {
    if (!s_ || n <= 0) return n == 0;
    const int64_t limit = sampleBytes();
    if (pos_ + n > limit) n = static_cast<int>(std::max<int64_t>(limit - pos_, 0));
    if (s_->si_Flags & kSiDisk) {
      if (n && WritePosition(s_, bytes, n, pos_) != 1) return false;
      pos_ += n;
      return true;
    }
    int64_t at = 0;
    for (ListNode* node = ListFirst(&s_->si_BlockList); node && n > 0; node = ListNext(node)) {
      auto* b = reinterpret_cast<BlockEntry*>(node);
      const int64_t size = b->be_ByteEnd - b->be_ByteStart;
      if (pos_ < at + size) {
        const int k = static_cast<int>(std::min<int64_t>(n, at + size - pos_));
        std::memcpy(static_cast<uint8_t*>(b->be_Memory) + (pos_ - at), bytes,
                    static_cast<size_t>(k));
        bytes += k;
        n -= k;
        pos_ += k;
      }
      at += size;
    }
    return true;
  }

 private:
  int64_t sampleBytes() const {
    int64_t total = 0;
    for (ListNode* node = ListFirst(&s_->si_BlockList); node; node = ListNext(node)) {
      auto* b = reinterpret_cast<BlockEntry*>(node);
      total += b->be_ByteEnd - b->be_ByteStart;
    }
    return total;
  }
  SampleInfo* s_;
  int64_t pos_ = 0;
};
