#include "core/SampleCursor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/KeyState.h"
#include "core/Memory.h"
#include "core/Overview.h"
#include "core/PageCache.h"
#include "core/Progress.h"

namespace {

constexpr const char* kSource = "PRIM";
constexpr MemType kMemCursor = 10;

float g_dither[kDitherTableSize];

void report(const char* text, int line) { ReportInternalFailure(text, kSource, line, nullptr); }

BlockEntry* nextBlock(BlockEntry* b) {
  return reinterpret_cast<BlockEntry*>(ListNext(&b->be_Node));
}
BlockEntry* prevBlock(BlockEntry* b) {
  return reinterpret_cast<BlockEntry*>(ListPrev(&b->be_Node));
}

// Page bounds from the current block's memory; no memory leaves them empty
// (reads give 0, writes do nothing).
void setBounds(VPointer* vp) {
  BlockEntry* b = vp->vp_Block;
  const bool mapped = b && b->be_Memory && ((b->be_Flags & kBeRam) || vp->vp_Page);
  if (!mapped) {
    vp->vp_PageStart = vp->vp_PageEnd = vp->vp_Ptr = nullptr;
    return;
  }
  vp->vp_PageStart = b->be_Memory;
  vp->vp_PageEnd = b->be_Memory + (b->be_End - b->be_Start) * vp->vp_ElemSize;
}

void reportProgress(VPointer* vp) {
  const int64_t first = vp->vp_Block->be_Start;
  if (vp->vp_Reporter)
    vp->vp_Reporter->Update(first);
  else if (vp->vp_ProgressFlag)
    UpdateProgress(first, 1, 0);
}

void cancelCheck() {
  if (processingCancelState().cancellable.load() && !processingCancelState().questionGuard.load())
    CheckCancelDuringPageWalk(false);
}

void releaseCursor(VPointer* vp) {
  ListRemove(&vp->vp_Node, &vp->vp_Sample->si_CursorCount, 2);
  MyGlobalFreeMemPtr(vp, sizeof(VPointer), kMemCursor);
}

double readOwn(const VPointer* vp) {
  switch (vp->vp_ElemSize) {
    case 1:
      return *reinterpret_cast<const int8_t*>(vp->vp_Ptr);
    case 2: {
      int16_t v;
      std::memcpy(&v, vp->vp_Ptr, 2);
      return v;
    }
    default: {
      float v;
      std::memcpy(&v, vp->vp_Ptr, 4);
      return v;
    }
  }
}

double scale16(const VPointer* vp) {
  return vp->vp_ElemSize == 1 ? 256.0 : vp->vp_ElemSize == 4 ? 32768.0 : 1.0;
}

double clip(double v, double lo, double hi) {
  if (std::isnan(v)) return 0.0;
  return v < lo ? lo : v > hi ? hi : v;
}

void writeOwn(VPointer* vp, double v, bool dither) {
  if (!vp->vp_Ptr) return;
  const int32_t offset = static_cast<int32_t>(vp->vp_Ptr - vp->vp_PageStart);
  switch (vp->vp_ElemSize) {
    case 1:
      *reinterpret_cast<int8_t*>(vp->vp_Ptr) = static_cast<int8_t>(clip(v, -128.0, 127.0));
      break;
    case 2: {
      if (dither && vp->vp_Dither)
        v = std::floor(v + vp->vp_Dither[(offset / 2) % 32768] / 256.0 + 0.5);
      const int16_t s = static_cast<int16_t>(clip(v, -32768.0, 32767.0));
      std::memcpy(vp->vp_Ptr, &s, 2);
      break;
    }
    default: {
      const float f = static_cast<float>(v);
      std::memcpy(vp->vp_Ptr, &f, 4);
      break;
    }
  }
  if (vp->vp_Page && vp->vp_Page->pe_ReadFailed)
    NotePageWrite(vp->vp_Page, offset, vp->vp_ElemSize);
}

void stepForward(VPointer* vp) {
  if (!vp->vp_Ptr) return;
  vp->vp_Ptr += vp->vp_ElemSize;
  if (vp->vp_Ptr >= vp->vp_PageEnd) NextPage(vp);
}

void stepBack(VPointer* vp) {
  if (!vp->vp_Ptr) return;
  if (vp->vp_Ptr > vp->vp_PageStart)
    vp->vp_Ptr -= vp->vp_ElemSize;
  else
    PrevPage(vp);
}

}  // namespace

float* DitherNoiseTable() { return g_dither; }

void SetRandomDitherStart(VPointer* cursor) {
  if (!cursor) return;
  const int start = static_cast<int>(static_cast<int64_t>(std::rand() % 32768) * 40000 / 32767);
  cursor->vp_Dither = g_dither + start;
}

VPointer* CreateVPointer(SampleInfo* sample, int64_t position, uint32_t access, int elemSize,
                         const char* file, int line, int quiet) {
  if (!sample) return nullptr;
  if (position >= sample->si_Size && sample->si_Size > 0 && position <= sample->si_Size + 1 &&
      position != 0)
    position = sample->si_Size - 1;
  if (position < 0 || position >= sample->si_Size) {
    if (quiet != 1) {
      char text[96];
      std::snprintf(text, sizeof text, "AdressError in CreateVPointer %ld",
                    static_cast<long>(static_cast<int32_t>(position)));
      ReportInternalFailure(text, file, line, nullptr);
    }
    return nullptr;
  }
  auto* vp = static_cast<VPointer*>(MyGlobalAllocMemPtr(sizeof(VPointer), kMemCursor));
  if (!vp) {
    report("No memory for VPointer !", __LINE__);
    return nullptr;
  }
  std::memset(vp, 0, sizeof *vp);
  vp->vp_Sample = sample;
  ListAddTail(&sample->si_Cursors, &vp->vp_Node, &sample->si_CursorCount, 2);
  BlockEntry* block = FindBlockEntry(sample, position);
  if (!block) {
    report("No FindBlockEntry for adress in CreateVPointer", __LINE__);
    releaseCursor(vp);
    return nullptr;
  }
  block->be_Flags &= ~kBeReadError;
  vp->vp_Block = block;
  vp->vp_Access = access;
  vp->vp_ElemSize = elemSize;
  if (!AllocPage(vp)) {
    releaseCursor(vp);
    return nullptr;
  }
  setBounds(vp);
  if (vp->vp_PageStart) vp->vp_Ptr = vp->vp_PageStart + (position - block->be_Start) * elemSize;
  vp->vp_Quiet = quiet;
  (void)AsyncKeyState(kVkEscape);
  sample->si_State &= ~kSiStateIoError;
  return vp;
}

static VPointer* createOfWidth(SampleInfo* s, int64_t pos, uint32_t access, int width,
                               const char* text, const char* file, int line, int quiet) {
  if (!s || s->si_SampleBytes != width) {
    report(text, __LINE__);
    return nullptr;
  }
  return CreateVPointer(s, pos, access, width, file, line, quiet);
}

VPointer* CreateBytePointer(SampleInfo* s, int64_t pos, uint32_t access, const char* file, int line,
                            int quiet) {
  return createOfWidth(s, pos, access, 1, "Cannot allocate BytePointer for other sample", file,
                       line, quiet);
}
VPointer* CreateShortPointer(SampleInfo* s, int64_t pos, uint32_t access, const char* file,
                             int line, int quiet) {
  return createOfWidth(s, pos, access, 2, "Cannot allocate ShortPointer for other sample", file,
                       line, quiet);
}
VPointer* CreateFloatPointer(SampleInfo* s, int64_t pos, uint32_t access, const char* file,
                             int line, int quiet) {
  return createOfWidth(s, pos, access, 4, "Cannot allocate FloatPointer for other sample", file,
                       line, quiet);
}
VPointer* CreateSamplePointer(SampleInfo* s, int64_t pos, uint32_t access, const char* file,
                              int line, int quiet) {
  if (!s) return nullptr;
  return CreateVPointer(s, pos, access, s->si_SampleBytes, file, line, quiet);
}

void FreeVPointer(VPointer* vp, const char*, int) {
  if (!vp || !vp->vp_Sample) return;
  RestoreUneditedChannel(vp);
  BuildSubSampleForPage(vp, 1);
  if (vp->vp_Overview) {
    FreeVPointer(vp->vp_Overview, __FILE__, __LINE__);
    vp->vp_Overview = nullptr;
  }
  if (vp->vp_Block) FreePage(vp);
  const bool progress = vp->vp_ProgressFlag != 0;
  releaseCursor(vp);
  if (progress) EndProgress();
}

int NextPage(VPointer* vp) {
  if (!vp) {
    report("No BP in NextPage", __LINE__);
    return 0;
  }
  cancelCheck();
  BlockEntry* b = vp->vp_Block;
  if (!b) return 0;
  BlockEntry* next = nextBlock(b);
  if (next && (b->be_Flags & kBeRam) && (next->be_Flags & kBeRam)) {
    BuildSubSampleForPage(vp, 1);
    vp->vp_Block = next;
    SetRandomDitherStart(vp);
    reportProgress(vp);
    setBounds(vp);
    vp->vp_Ptr = vp->vp_PageStart;
    return 1;
  }
  if (next) {
    CPageAccess lock;
    RestoreUneditedChannel(vp);
    BuildSubSampleForPage(vp, 1);
    FreePage(vp);
    vp->vp_Block = next;
    if (!AllocPage(vp)) {
      setBounds(vp);
      return 0;
    }
    reportProgress(vp);
    setBounds(vp);
    vp->vp_Ptr = vp->vp_PageStart;
    return 1;
  }
  if (vp->vp_PageStart) vp->vp_Ptr = vp->vp_PageEnd - vp->vp_ElemSize;
  ++vp->vp_Overruns;
  return 0;
}

int PrevPage(VPointer* vp) {
  if (!vp) {
    report("No BP in PrevPage", __LINE__);
    return 0;
  }
  cancelCheck();
  CPageAccess lock;
  BlockEntry* b = vp->vp_Block;
  if (!b) return 0;
  BlockEntry* prev = prevBlock(b);
  if (!prev) {
    if (vp->vp_PageStart) vp->vp_Ptr = vp->vp_PageStart;
    ++vp->vp_Overruns;
    return 0;
  }
  RestoreUneditedChannel(vp);
  BuildSubSampleForPage(vp, 1);
  FreePage(vp);
  vp->vp_Block = prev;
  if (!AllocPage(vp)) {
    setBounds(vp);
    return 0;
  }
  reportProgress(vp);
  setBounds(vp);
  vp->vp_Ptr = vp->vp_PageEnd - vp->vp_ElemSize;
  return 1;
}

int MovePointer(VPointer* vp, int64_t position) {
  if (!vp || !vp->vp_Sample) return 0;
  if (position > vp->vp_Sample->si_Size || position < 0) {
    report("AdressError in MovePointer", __LINE__);
    return 0;
  }
  BlockEntry* b = FindBlockEntry(vp->vp_Sample, position);
  if (!b) {
    report("No BlockEntry for adress in MovePointer", __LINE__);
    return 0;
  }
  CPageAccess lock;
  if (vp->vp_Block) FreePage(vp);
  vp->vp_Block = b;
  if (!AllocPage(vp)) {
    setBounds(vp);
    return 0;
  }
  setBounds(vp);
  vp->vp_Ptr = vp->vp_PageStart + (position - b->be_Start) * vp->vp_ElemSize;
  return 1;
}

int64_t CursorPosition(const VPointer* vp) {
  if (!vp || !vp->vp_Block || !vp->vp_Ptr) return -1;
  return vp->vp_Block->be_Start + (vp->vp_Ptr - vp->vp_PageStart) / vp->vp_ElemSize;
}

double GetSampleValue(VPointer* vp) { return vp && vp->vp_Ptr ? readOwn(vp) : 0.0; }
double GetSampleValue16(VPointer* vp) { return vp && vp->vp_Ptr ? readOwn(vp) * scale16(vp) : 0.0; }

double GetNextSampleAtEdge(VPointer* vp) {
  if (!vp || !vp->vp_Ptr) return 0.0;
  const double v = readOwn(vp);
  stepForward(vp);
  return v;
}
double GetNextSample16AtEdge(VPointer* vp) {
  if (!vp || !vp->vp_Ptr) return 0.0;
  const double v = readOwn(vp) * scale16(vp);
  stepForward(vp);
  return v;
}
int64_t ReadNextSamples(VPointer* vp, void* out, int64_t count) {
  if (!vp || !out || count <= 0) return 0;
  const int32_t size = vp->vp_ElemSize;
  if (size != 1 && size != 2 && size != 4) return 0;
  auto* dst = static_cast<uint8_t*>(out);
  int64_t left = count;
  while (left > 0) {
    if (!vp->vp_Ptr) {
      std::memset(dst, 0, static_cast<size_t>(left) * static_cast<size_t>(size));
      break;
    }
    // Every value before the block's last one is a plain step.
    const int64_t inside = (vp->vp_PageEnd - vp->vp_Ptr) / size - 1;
    if (inside > 0) {
      const int64_t n = inside < left ? inside : left;
      const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(size);
      std::memcpy(dst, vp->vp_Ptr, bytes);
      vp->vp_Ptr += bytes;
      dst += bytes;
      left -= n;
      continue;
    }
    // The block's last value, then the step through the page code.
    std::memcpy(dst, vp->vp_Ptr, static_cast<size_t>(size));
    stepForward(vp);
    dst += size;
    --left;
  }
  return count;
}

double GetPrevSample(VPointer* vp) {
  if (!vp || !vp->vp_Ptr) return 0.0;
  const double v = readOwn(vp);
  stepBack(vp);
  return v;
}
double GetPrevSample16(VPointer* vp) {
  if (!vp || !vp->vp_Ptr) return 0.0;
  const double v = readOwn(vp) * scale16(vp);
  stepBack(vp);
  return v;
}

void PutNextSample(VPointer* vp, double v) {
  if (!vp) return;
  writeOwn(vp, v, false);
  stepForward(vp);
}
void PutNextSample16(VPointer* vp, double v) {
  if (!vp) return;
  writeOwn(vp, v / scale16(vp), false);
  stepForward(vp);
}
void PutPrevSample(VPointer* vp, double v) {
  if (!vp) return;
  writeOwn(vp, v, false);
  stepBack(vp);
}
void PutSampleDithered(VPointer* vp, double v) {
  if (vp) writeOwn(vp, v, true);
}
void PutNextSampleDithered(VPointer* vp, double v) {
  if (!vp) return;
  writeOwn(vp, v, true);
  stepForward(vp);
}
void PutPrevSampleDithered(VPointer* vp, double v) {
  if (!vp) return;
  writeOwn(vp, v, true);
  stepBack(vp);
}
void SkipNextSample(VPointer* vp) {
  if (vp) stepForward(vp);
}
void SkipPrevSample(VPointer* vp) {
  if (vp) stepBack(vp);
}
