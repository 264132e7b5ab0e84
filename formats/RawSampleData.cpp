#include "formats/RawSampleData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Lists.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "engine/DeviceFormats.h"
#include "formats/SampleFunctions.h"

namespace {

constexpr int kMemTypeTemp = 12;

BlockEntry* asBlock(ListNode* n) { return reinterpret_cast<BlockEntry*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

bool isPaged(const SampleInfo* s) { return (s->si_Flags & kSiDisk) != 0; }

int blockBytes(const BlockEntry* b) {
  const int64_t n = b->be_ByteEnd - b->be_ByteStart;
  return n > 0 && n <= 0x7FFFFFFF ? static_cast<int>(n) : 0;
}

// A temporary buffer of the typed allocator, freed on scope exit.
class TempBuffer {
 public:
  explicit TempBuffer(unsigned bytes)
      : bytes_(bytes),
        data_(bytes ? static_cast<uint8_t*>(MyGlobalAllocMemPtr(bytes, kMemTypeTemp)) : nullptr) {}
  ~TempBuffer() {
    if (data_) MyGlobalFreeMemPtr(data_, bytes_, kMemTypeTemp);
  }
  TempBuffer(const TempBuffer&) = delete;
  TempBuffer& operator=(const TempBuffer&) = delete;
  uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  unsigned bytes_;
  uint8_t* data_;
};

// The progress bar over the block count, started only when none runs yet.
class BlockProgress {
 public:
  BlockProgress(int blocks, uint32_t textId) : owner_(!IsProgressActive()) {
    if (owner_) StartProgress(0, blocks, textId, 0, 0, 0);
  }
  ~BlockProgress() {
    if (owner_) EndProgress();
  }
  // False when the user asked to stop.
  bool step(int index) {
    UpdateProgress(index, 0, 0);
    CheckCancelDuringProcessing();
    return processingCancelState().goOn.load() != 0;
  }

 private:
  bool owner_;
};

// Reads n bytes (a short read is retried once for the rest), clearing what
// the file did not fill. The bytes read.
int64_t readBlock(HMMIO file, uint8_t* dst, int64_t n) {
  int64_t got = mmioRead(file, dst, n);
  if (got < 0) got = 0;
  if (got < n) {
    const int64_t more = mmioRead(file, dst + got, n - got);
    if (more > 0) got += more;
  }
  if (got < n) std::memset(dst + got, 0, static_cast<size_t>(n - got));
  return got;
}

void int32ToFloat(void* data, int bytes) {
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i + 4 <= bytes; i += 4) {
    int32_t v;
    std::memcpy(&v, p + i, 4);
    const float f = static_cast<float>(v) * (1.0f / 2147483648.0f);
    std::memcpy(p + i, &f, 4);
  }
}

void interleave16(const int16_t* left, const int16_t* right, int16_t* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

}  // namespace

// --- Kernels ----------------------------------------------------------------------------

void SwapBytes16(void* data, int bytes) {
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

int SwapByteOrder(void* data, int bytes, int count, int size) {
  if (!data || count < 0 || size <= 0 || static_cast<int64_t>(count) * size != bytes) return 0;
  if (size != 2 && size != 3 && size != 4 && size != 8) return 1;
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i < count; ++i) std::reverse(p + i * size, p + (i + 1) * size);
  return 1;
}

void Packed24ToFloat(float* out, const unsigned char* in, int bytes, int littleEndian) {
  const int n = bytes > 0 ? bytes / 3 : 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char* p = in + 3 * i;
    const uint32_t u =
        littleEndian ? (p[0] | p[1] << 8 | p[2] << 16) : (p[2] | p[1] << 8 | p[0] << 16);
    const int32_t v = static_cast<int32_t>(u << 8) >> 8;
    out[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
  }
}

void Packed24LEToFloat(float* out, const unsigned char* in, int bytes) {
  Packed24ToFloat(out, in, bytes, 1);
}

void FlipSign8(void* data, int count) {
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(p[i] - 128);
}

void Interleave8(const char* left, const char* right, char* out, int count) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

void Interleave8FlipSign(const char* left, const char* right, char* out, int count) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = static_cast<char>(static_cast<uint8_t>(left[i]) - 128);
    out[2 * i + 1] = static_cast<char>(static_cast<uint8_t>(right[i]) - 128);
  }
}

void ScaleBy16(float* data, int count) { ScaleFloats(data, 16.0f, count); }

void ScaleFloats(float* data, float factor, int count) {
  for (int i = 0; i < count; ++i) data[i] *= factor;
}

// --- Transfers ---------------------------------------------------------------------------

int ReadSampleData(ProjektInfo*, SampleInfo* sample, HMMIO file, const char*, int layout) {
  if (!sample || !file || layout < 0 || layout > 3) return 0;
  const bool paged = isPaged(sample);
  TempBuffer buffer(paged ? kPageSize : 0u);
  if (paged && !buffer) return 0;
  const bool small = sample->si_Bits <= 8;
  BlockProgress progress(sample->si_Blocks, 21319);
  int result = 1;
  int64_t pagePos = 0;
  int index = 0;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n && index < sample->si_Blocks;
       n = ListNext(n), ++index) {
    if (!progress.step(index)) break;
    BlockEntry* b = asBlock(n);
    const int bytes = blockBytes(b);
    if (bytes <= 0) continue;
    if (!paged) {
      if (!b->be_Memory || b->be_MemBytes < bytes) continue;
      readBlock(file, b->be_Memory, bytes);
      if (layout == kLayoutUnsigned8) FlipSign8(b->be_Memory, bytes);
      if (layout == kLayoutBigEndian16) SwapBytes16(b->be_Memory, bytes);
      if (layout == kLayoutInt32) int32ToFloat(b->be_Memory, bytes);
    } else {
      const int chunk = std::min(bytes, kPageSize);
      readBlock(file, buffer.get(), chunk);
      if (layout == kLayoutAsStored && small) FlipSign8(buffer.get(), chunk);
      if (layout == kLayoutBigEndian16) SwapBytes16(buffer.get(), chunk);
      if (layout == kLayoutInt32) int32ToFloat(buffer.get(), chunk);
      if (!WritePosition(sample, buffer.get(), chunk, pagePos)) {
        result = 0;
        break;
      }
    }
    pagePos += bytes;
  }
  return result;
}

int WriteSampleData(ProjektInfo*, SampleInfo* sample, HMMIO file, const char* path, int layout) {
  if (!sample || !file || layout < 0 || layout > 3) return 0;
  const bool paged = isPaged(sample);
  TempBuffer buffer(paged || layout == kLayoutInt32 ? kPageSize : 0u);
  if ((paged || layout == kLayoutInt32) && !buffer) return 0;
  const bool small = sample->si_Bits <= 8;
  BlockProgress progress(sample->si_Blocks, 21318);
  int64_t pagePos = 0;
  int index = 0;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n && index < sample->si_Blocks;
       n = ListNext(n), ++index) {
    if (!progress.step(index)) break;
    BlockEntry* b = asBlock(n);
    const int bytes = blockBytes(b);
    if (bytes <= 0) continue;
    int64_t written;
    if (!paged) {
      if (!b->be_Memory || b->be_MemBytes < bytes) return 0;
      // Converted in place to the file form and back, so no second buffer.
      if (layout == kLayoutUnsigned8) FlipSign8(b->be_Memory, bytes);
      if (layout == kLayoutBigEndian16) SwapBytes16(b->be_Memory, bytes);
      written = MyMmioWrite(file, b->be_Memory, bytes, path, 1);
      if (layout == kLayoutUnsigned8) FlipSign8(b->be_Memory, bytes);
      if (layout == kLayoutBigEndian16) SwapBytes16(b->be_Memory, bytes);
    } else {
      const int chunk = std::min(bytes, kPageSize);
      ReadPosition(sample, buffer.get(), chunk, pagePos);
      if (layout == kLayoutBigEndian16) SwapBytes16(buffer.get(), chunk);
      if (layout == kLayoutAsStored && small) FlipSign8(buffer.get(), chunk);
      written = MyMmioWrite(file, buffer.get(), chunk, path, 1) == chunk ? bytes : 0;
    }
    if (written < bytes) return 0;
    pagePos += bytes;
  }
  return 1;
}

int Read24BitSampleData(SampleInfo* sample, HMMIO file, const char*, int bits, int littleEndian) {
  if (!sample || !file || (bits != 24 && bits != 20)) return 0;
  const bool paged = isPaged(sample);
  TempBuffer raw(kPageSize / 4 * 3);
  TempBuffer floats(paged ? kPageSize : 0u);
  if (!raw || (paged && !floats)) return 0;
  BlockProgress progress(sample->si_Blocks, 21319);
  int result = 1;
  int64_t pagePos = 0;
  int index = 0;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n && index < sample->si_Blocks;
       n = ListNext(n), ++index) {
    if (!progress.step(index)) break;
    BlockEntry* b = asBlock(n);
    const int bytes = std::min(blockBytes(b), kPageSize) & ~3;
    if (bytes <= 0) continue;
    float* out =
        paged ? reinterpret_cast<float*>(floats.get()) : reinterpret_cast<float*>(b->be_Memory);
    if (!paged && (!b->be_Memory || b->be_MemBytes < bytes)) continue;
    const int want = bytes / 4 * 3;
    int64_t got = readBlock(file, raw.get(), want);
    got -= got % 3;
    Packed24ToFloat(out, raw.get(), static_cast<int>(got), littleEndian);
    const int values = static_cast<int>(got / 3);
    std::fill(out + values, out + bytes / 4, 0.0f);
    if (paged && !WritePosition(sample, out, bytes, pagePos)) {
      result = 0;
      break;
    }
    pagePos += blockBytes(b);
  }
  return result;
}

int ImportRawSampleData(ProjektInfo* project, HMMIO file, int kind, const char* path) {
  ListNode* first = project ? ListFirst(&project->pi_Samples) : nullptr;
  SampleInfo* s = first ? asSample(first) : nullptr;
  int layout = -1;
  switch (kind) {
    case kRaw8Mono:
    case kRaw16Stereo:
    case kRaw16Mono:
    case kRaw8SignedStereo:
    case kRaw8SignedMono:
    case kRawFloatStereo:
    case kRawFloatMono:
      layout = kLayoutAsStored;
      break;
    case kRaw16BigStereo:
    case kRaw16BigMono:
    case kRaw16BigStereo2:
      layout = kLayoutBigEndian16;
      break;
    case kRaw8UnsignedStereo:
    case kRaw8UnsignedMono:
      layout = kLayoutUnsigned8;
      break;
    case kRawInt32Stereo:
    case kRawInt32Mono:
      layout = kLayoutInt32;
      break;
    case kRaw24Stereo:
    case kRaw24Mono:
      return s ? Read24BitSampleData(s, file, path, 24, 1) : 0;
    case kRaw20Stereo:
    case kRaw20Mono:
      return s ? Read24BitSampleData(s, file, path, 20, 1) : 0;
    case kRaw24BigStereo:
    case kRaw24BigMono:
      return s ? Read24BitSampleData(s, file, path, 24, 0) : 0;
    default: {
      char text[80];
      std::snprintf(text, sizeof text, "Import for file type %d is not possible!", kind);
      MessageBoxText(text, kMbOk | kMbIconError);
      return 0;
    }
  }
  return s ? ReadSampleData(project, s, file, path, layout) : 0;
}

namespace {

// The interleaving kinds: the project's first two tracks, left and right.
int writeInterleaved(ProjektInfo* project, HMMIO file, int kind, const char* path) {
  ListNode* ln = ListFirst(&project->pi_Samples);
  ListNode* rn = ln ? ListNext(ln) : nullptr;
  if (!ln || !rn) return 0;
  SampleInfo* left = asSample(ln);
  SampleInfo* right = asSample(rn);
  const bool paged = isPaged(left);
  TempBuffer out(2u * kPageSize);
  TempBuffer lbuf(paged ? kPageSize : 0u), rbuf(paged ? kPageSize : 0u);
  if (!out || (paged && (!lbuf || !rbuf))) return 0;
  BlockProgress progress(left->si_Blocks, 21318);
  int64_t pagePos = 0;
  int index = 0;
  ListNode* r = ListFirst(&right->si_BlockList);
  for (ListNode* l = ListFirst(&left->si_BlockList); l && index < left->si_Blocks;
       l = ListNext(l), r = r ? ListNext(r) : nullptr, ++index) {
    if (!progress.step(index)) break;
    const int bytes = std::min(blockBytes(asBlock(l)), kPageSize);
    if (bytes <= 0) continue;
    const uint8_t* a;
    const uint8_t* c;
    if (paged) {
      ReadPosition(left, lbuf.get(), bytes, pagePos);
      if (!ReadPosition(right, rbuf.get(), bytes, pagePos))
        std::memset(rbuf.get(), 0, static_cast<size_t>(bytes));
      a = lbuf.get();
      c = rbuf.get();
    } else {
      BlockEntry* lb = asBlock(l);
      BlockEntry* rb = r ? asBlock(r) : nullptr;
      if (!lb->be_Memory || !rb || !rb->be_Memory || rb->be_MemBytes < bytes) return 0;
      a = lb->be_Memory;
      c = rb->be_Memory;
    }
    auto* o = out.get();
    switch (kind) {
      case kRaw16Stereo:
        interleave16(reinterpret_cast<const int16_t*>(a), reinterpret_cast<const int16_t*>(c),
                     reinterpret_cast<int16_t*>(o), bytes / 2);
        break;
      case kRaw16BigStereo:
        InterleaveSwap16(reinterpret_cast<int16_t*>(o), reinterpret_cast<const int16_t*>(a),
                         reinterpret_cast<const int16_t*>(c), bytes);
        break;
      case kRaw8SignedStereo:
        (paged ? Interleave8FlipSign : Interleave8)(reinterpret_cast<const char*>(a),
                                                    reinterpret_cast<const char*>(c),
                                                    reinterpret_cast<char*>(o), bytes);
        break;
      case kRaw8UnsignedStereo:
        (paged ? Interleave8 : Interleave8FlipSign)(reinterpret_cast<const char*>(a),
                                                    reinterpret_cast<const char*>(c),
                                                    reinterpret_cast<char*>(o), bytes);
        break;
      case kRawFloatStereo:
        Interleave32(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(c),
                     reinterpret_cast<int32_t*>(o), bytes / 4);
        break;
      default:
        return 0;
    }
    if (MyMmioWrite(file, o, 2 * bytes, path, 1) != 2 * bytes) return 0;
    pagePos += bytes;
  }
  return 1;
}

}  // namespace

int WriteRawSampleData(ProjektInfo* project, HMMIO file, int kind, const char* path) {
  ListNode* first = project ? ListFirst(&project->pi_Samples) : nullptr;
  if (!first || !file) return 0;
  SampleInfo* s = asSample(first);
  switch (kind) {
    case kRaw8Mono:
    case kRaw16Mono:
    case kRaw8SignedMono:
    case kRawFloatMono:
      return WriteSampleData(project, s, file, path, kLayoutAsStored);
    case kRaw16BigMono:
      return WriteSampleData(project, s, file, path, kLayoutBigEndian16);
    case kRaw8UnsignedMono:
      return WriteSampleData(project, s, file, path, kLayoutUnsigned8);
    case kRaw8TwoChannels: {
      if (!WriteSampleData(project, s, file, path, kLayoutAsStored)) return 0;
      ListNode* second = ListNext(first);
      return second ? WriteSampleData(project, asSample(second), file, path, kLayoutAsStored) : 0;
    }
    case kRaw16Stereo:
    case kRaw8SignedStereo:
    case kRaw16BigStereo:
    case kRaw8UnsignedStereo:
    case kRawFloatStereo:
      return writeInterleaved(project, file, kind, path);
    default:
      MessageBoxText("NOT YET IMPLEMENTED", kMbOk);
      return 0;
  }
}
