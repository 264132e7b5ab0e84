#include "core/PageCache.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SystemBase.h"
#include "core/WaveHeader.h"

namespace {

constexpr const char* kSource = "PRIM";
constexpr MemType kMemPageEntry = 5;
constexpr MemType kMemPageMemory = 6;
constexpr MemType kMemTemp = 12;

PageReadFunction g_read = &ReadPosition;
PageWriteFunction g_write = &WritePosition;

void report(const char* text, int line) { ReportInternalFailure(text, kSource, line, nullptr); }

PageEntry* firstPage() {
  return SysBase ? reinterpret_cast<PageEntry*>(ListFirst(&SysBase->sb_Pages)) : nullptr;
}
PageEntry* nextPage(PageEntry* page) {
  return reinterpret_cast<PageEntry*>(ListNext(&page->pe_Node));
}

bool isIdleDirtyOf(const PageEntry* page, const SampleInfo* owner) {
  return page->pe_Owner == owner && page->pe_UseCount == 0 && (page->pe_Flags & kPageDirty);
}

// Files of 8 bits or fewer store unsigned bytes; memory holds them signed.
void flipSign(uint8_t* bytes, int64_t count) {
  for (int64_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x80);
}

// 24-bit files hold packed 3-byte values; their pages hold one float per
// value (value / 2^23, the float width cursors work in).
bool packed24(const SampleInfo* s) { return s->si_FileBytes == 3 && s->si_SampleBytes == 4; }

// The file byte of a byte offset in the sample's memory layout.
int64_t fileOffsetOf(const SampleInfo* s, int64_t memoryOffset) {
  return packed24(s) ? memoryOffset / 4 * 3 : memoryOffset;
}

void unpack24(uint8_t* memory, int64_t values) {
  // From the top down: value i moves from 3i to 4i, above every unread one.
  for (int64_t i = values - 1; i >= 0; --i) {
    const uint8_t* in = memory + 3 * i;
    int32_t v = in[0] | (in[1] << 8) | (in[2] << 16);
    if (v & 0x800000) v -= 0x1000000;
    const float f = static_cast<float>(v) / 8388608.0f;
    std::memcpy(memory + 4 * i, &f, 4);
  }
}

void pack24(uint8_t* memory, int64_t values) {
  for (int64_t i = 0; i < values; ++i) {
    float f;
    std::memcpy(&f, memory + 4 * i, 4);
    double d = std::isnan(f) ? 0.0 : std::floor(static_cast<double>(f) * 8388608.0 + 0.5);
    d = d < -8388608.0 ? -8388608.0 : d > 8388607.0 ? 8388607.0 : d;
    const int32_t v = static_cast<int32_t>(d);
    uint8_t* out = memory + 3 * i;
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
  }
}

// Fills `bytes` bytes of page memory (the sample's memory layout) from the
// file bytes behind memory offset `start`, in memory form. The memory is
// zero where the read failed.
int readPageMemory(SampleInfo* s, uint8_t* memory, int64_t bytes, int64_t start) {
  if (packed24(s)) {
    const int64_t values = bytes / 4;
    const int ok = g_read(s, memory, static_cast<int>(values * 3), fileOffsetOf(s, start));
    unpack24(memory, values);
    return ok;
  }
  const int ok = g_read(s, memory, static_cast<int>(bytes), start);
  if (s->si_Bits <= 8) flipSign(memory, bytes);
  return ok;
}

// Writes page memory [lo, hi) (memory offsets) to the file; the page keeps
// its memory form (24-bit values as the file holds them afterwards).
int writePageMemory(SampleInfo* s, PageEntry* page, int64_t lo, int64_t hi) {
  uint8_t* memory = page->pe_Memory;
  if (packed24(s)) {
    const int64_t values = (page->pe_PhysEnd - page->pe_PhysStart) / 4;
    pack24(memory, values);
    const int64_t first = lo / 4 * 3;
    const int ok = g_write(s, memory + first, static_cast<int>(hi / 4 * 3 - first),
                           fileOffsetOf(s, page->pe_PhysStart) + first);
    unpack24(memory, values);
    return ok;
  }
  const bool eightBit = s->si_Bits <= 8;
  if (eightBit) flipSign(memory + lo, hi - lo);
  const int ok = g_write(s, memory + lo, static_cast<int>(hi - lo), page->pe_PhysStart + lo);
  if (eightBit) flipSign(memory + lo, hi - lo);
  return ok;
}

void resetReadState(PageEntry* page) {
  page->pe_ReadFailed = 0;
  page->pe_WriteLo = INT32_MAX;
  page->pe_WriteHi = 0;
  page->pe_WriteGap = 0;
}

}  // namespace

void SetPageReadForTesting(PageReadFunction function) {
  g_read = function ? function : &ReadPosition;
}

void SetPageWriteForTesting(PageWriteFunction function) {
  g_write = function ? function : &WritePosition;
}

PageEntry* NewPageEntry(int force) {
  if (!SysBase) return nullptr;
  const int32_t limit = SysBase->sb_PageLimit;
  if (SysBase->sb_PageCount >= (force ? 2 * limit : limit)) return nullptr;
  auto* page = static_cast<PageEntry*>(MyGlobalAllocMemPtr(sizeof(PageEntry), kMemPageEntry));
  if (!page) {
    report("No memory for PE", __LINE__);
    return nullptr;
  }
  std::memset(page, 0, sizeof *page);
  page->pe_Memory = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kPageSize, kMemPageMemory));
  if (!page->pe_Memory) {
    if (force) report("No memory for PageMemory!", __LINE__);
    MyGlobalFreeMemPtr(page, sizeof(PageEntry), kMemPageEntry);
    return nullptr;
  }
  page->pe_Size = kPageSize;
  resetReadState(page);
  ListAddTail(&SysBase->sb_Pages, &page->pe_Node, &SysBase->sb_PageCount, 0);
  return page;
}

void FreePageEntry(PageEntry* page) {
  if (!page) return;
  if (page->pe_Memory) MyGlobalFreeMemPtr(page->pe_Memory, kPageSize, kMemPageMemory);
  MyGlobalFreeMemPtr(page, sizeof(PageEntry), kMemPageEntry);
  if (SysBase) --SysBase->sb_PageCount;
}

PageEntry* GetPage() {
  if (!SysBase) return nullptr;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (!p->pe_Owner && p->pe_UseCount == 0) return p;
  }
  if (PageEntry* fresh = NewPageEntry(0)) return fresh;
  PageEntry* oldest = nullptr;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p->pe_UseCount == 0 && (!oldest || p->pe_Age < oldest->pe_Age)) oldest = p;
  }
  if (oldest && (oldest->pe_Flags & kPageDirty) && !WritePageChain(oldest)) oldest = nullptr;
  if (oldest) {
    oldest->pe_Owner = nullptr;
    oldest->pe_Flags = 0;
    return oldest;
  }
  return NewPageEntry(1);
}

PageEntry* FindthisPage(VPointer* cursor) {
  if (!cursor) {
    report("No BP in FindthisPage", __LINE__);
    return nullptr;
  }
  const BlockEntry* block = cursor->vp_Block;
  if (!block) return nullptr;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p->pe_Owner == cursor->vp_Sample && p->pe_Start == block->be_Start &&
        p->pe_End == block->be_End)
      return p;
  }
  return nullptr;
}

PageEntry* PageOfBlock(SampleInfo* sample, BlockEntry* block) {
  // The block's page word may name a page freed since: only pages of the
  // list are looked at.
  if (!block || !block->be_Page) return nullptr;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p == block->be_Page) return p->pe_Owner == sample && p->pe_Block == block ? p : nullptr;
  }
  return nullptr;
}

int AllocPage(VPointer* cursor) {
  if (!cursor) {
    report("No BP in AllocPage", __LINE__);
    return 0;
  }
  SetRandomDitherStart(cursor);
  cursor->vp_Page = nullptr;
  BlockEntry* block = cursor->vp_Block;
  SampleInfo* sample = cursor->vp_Sample;
  if (!block || !sample) return 0;
  if (block->be_Flags & kBeRam) return 1;
  const int64_t bytes = block->be_ByteEnd - block->be_ByteStart;
  if (bytes < 0 || bytes > kPageSize ||
      (sample->si_FileBytes != sample->si_SampleBytes && !packed24(sample))) {
    report("No Page", __LINE__);
    return 0;
  }
  CPageAccess lock;
  PageEntry* page = FindthisPage(cursor);
  if (!page) {
    page = GetPage();
    if (!page) {
      report("No GetPage in AllocPage", __LINE__);
      return 0;
    }
    resetReadState(page);
    page->pe_Flags = 0;
    if (!(block->be_Flags & kBeNoRead) && bytes > 0) {
      if (!readPageMemory(sample, page->pe_Memory, bytes, block->be_ByteStart)) {
        block->be_Flags |= kBeReadError;
        page->pe_ReadFailed = 1;
      }
    }
    page->pe_Owner = sample;
    page->pe_Start = block->be_Start;
    page->pe_End = block->be_End;
    page->pe_PhysStart = block->be_ByteStart;
    page->pe_PhysEnd = block->be_ByteEnd;
    page->pe_Block = block;
  }
  block->be_Memory = page->pe_Memory;
  block->be_Page = page;
  page->pe_Block = block;
  ++page->pe_UseCount;
  page->pe_Flags |= cursor->vp_Access;
  cursor->vp_Page = page;
  return 1;
}

void FreePage(VPointer* cursor) {
  if (!cursor) {
    report("No BP in FreePage", __LINE__);
    return;
  }
  if (!cursor->vp_Block) {
    report("FreePage: BlockEntry Pointer is Zero", __LINE__);
    return;
  }
  PageEntry* page = cursor->vp_Page;
  if ((cursor->vp_Block->be_Flags & kBeRam) || !page) return;
  CPageAccess lock;
  cursor->vp_Page = nullptr;
  if (page->pe_UseCount > 0 && --page->pe_UseCount == 0 && SysBase) {
    page->pe_Age = SysBase->sb_PageAge++;
  }
}

void NotePageWrite(PageEntry* page, int32_t offset, int32_t bytes) {
  if (!page || !page->pe_ReadFailed) return;
  const int32_t end = offset + bytes;
  if (page->pe_WriteLo >= page->pe_WriteHi) {
    page->pe_WriteLo = offset;
    page->pe_WriteHi = end;
  } else if (offset > page->pe_WriteHi || end < page->pe_WriteLo) {
    page->pe_WriteGap = 1;
  } else {
    if (offset < page->pe_WriteLo) page->pe_WriteLo = offset;
    if (end > page->pe_WriteHi) page->pe_WriteHi = end;
  }
}

int WritePage(PageEntry* page) {
  if (!page) {
    report("No PageEntry in WritePage", __LINE__);
    return 0;
  }
  SampleInfo* sample = page->pe_Owner;
  if (!sample) return 0;
  int64_t lo = 0;
  int64_t hi = page->pe_PhysEnd - page->pe_PhysStart;
  if (page->pe_ReadFailed) {
    // Only what the cursors wrote may replace the file's bytes: the rest of
    // the page holds zeros where the read failed.
    if (page->pe_WriteGap) {
      if (!(sample->si_State & (kSiStateIoError | kSiStateErrorsExpected)))
        report("Page with failed read not written in WritePage", __LINE__);
      sample->si_State |= kSiStateIoError;
      page->pe_Flags &= ~kPageDirty;
      return 0;
    }
    if (page->pe_WriteLo >= page->pe_WriteHi) {
      page->pe_Flags &= ~kPageDirty;
      return 1;
    }
    lo = page->pe_WriteLo;
    hi = page->pe_WriteHi < hi ? page->pe_WriteHi : hi;
  }
  int ok = 1;
  if (hi > lo) ok = writePageMemory(sample, page, lo, hi);
  if (!ok) {
    if (!(sample->si_State & (kSiStateIoError | kSiStateErrorsExpected)))
      report("WritePosition in WritePage", __LINE__);
    sample->si_State |= kSiStateIoError;
    return 0;
  }
  page->pe_Flags &= ~kPageDirty;
  if (PageOfBlock(sample, page->pe_Block) == page) page->pe_Block->be_Flags &= ~kBeNoRead;
  return 1;
}

int WritePageWithPredecessors(PageEntry* page) {
  if (!page) return WritePage(page);
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p != page && isIdleDirtyOf(p, page->pe_Owner) && p->pe_PhysEnd == page->pe_PhysStart) {
      if (!WritePageWithPredecessors(p)) return 0;
      break;
    }
  }
  return WritePage(page);
}

int WritePageChain(PageEntry* page) {
  if (!WritePageWithPredecessors(page)) return 0;
  PageEntry* last = page;
  for (;;) {
    PageEntry* next = nullptr;
    for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
      if (p != last && isIdleDirtyOf(p, last->pe_Owner) && p->pe_PhysStart == last->pe_PhysEnd) {
        next = p;
        break;
      }
    }
    if (!next) return 1;
    if (!WritePage(next)) return 0;
    last = next;
  }
}

int FreeAllPagesForSI(SampleInfo* sample) {
  if (!sample) {
    report("No SI in FreeAllPagesForSI", __LINE__);
    return 0;
  }
  CPageAccess lock;
  int result = 1;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p->pe_Owner != sample) continue;
    if (p->pe_UseCount > 0) {
      // A live cursor works on this page: it stays with its sample so that
      // it is neither reused nor found empty by another cursor.
      report("Page used in FreeAllPagesForSI", __LINE__);
      result = 0;
      continue;
    }
    if (p->pe_Flags & kPageDirty) {
      report("Page not written in FreeAllPagesForSI", __LINE__);
      return 0;
    }
    p->pe_Owner = nullptr;
  }
  return result;
}

int FreeAllPagesForProject(ProjektInfo* project) {
  if (!project) return 0;
  if (project->pi_State & kPiStateNoPageWork) return 1;
  int result = 1;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    if (!FreeAllPagesForSI(s)) result = 0;
    if (s->si_Overview && !FreeAllPagesForSI(s->si_Overview)) result = 0;
  }
  return result;
}

int WriteAllPagesForSI(ProjektInfo* project, SampleInfo* sample, int writeHeader) {
  if (!sample) {
    ReportInternalFailure("No SI in WriteAllPagesForSI", kSource, __LINE__, "");
    return 0;
  }
  if (!(sample->si_Flags & kSiDisk)) return 1;
  CPageAccess lock;
  for (;;) {
    PageEntry* dirty = nullptr;
    for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
      if (isIdleDirtyOf(p, sample)) {
        dirty = p;
        break;
      }
    }
    if (!dirty) break;
    if (!WritePageChain(dirty)) return 0;
  }
  if (writeHeader && sample->si_Extension) {
    SaveWaveHeader(sample, project, -1);
    if (sample->si_Flags & kSiHasSplitParts) FinishLargeWaveParts(sample, project);
  }
  return 1;
}

int WriteAllPagesForProject(ProjektInfo* project) {
  if (!project) return 0;
  int result = 1;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    s->si_SampleRate = project->pi_SampleRate;
    if (!(project->pi_State & kPiStateNoPageWork) && !WriteAllPagesForSI(project, s, 1)) result = 0;
    if (s->si_Overview && !WriteAllPagesForSI(project, s->si_Overview, 1)) result = 0;
  }
  return result;
}

int ReReadAllPagesForSI(SampleInfo* sample, int64_t newSize) {
  if (!sample) {
    report("No SI in ReReadAllPagesForSI", __LINE__);
    return 0;
  }
  CPageAccess lock;
  FreeAllPagesForSI(sample);
  if (!(sample->si_Flags & kSiDisk)) return 1;
  if (sample->si_Extension && sample->si_Size != newSize) sample->si_Extension->se_Changed = 1;
  sample->si_Size = newSize;
  for (PageEntry* p = firstPage(); p; p = nextPage(p)) {
    if (p->pe_Owner != sample) continue;
    if (p->pe_UseCount > 0) report("Page used in ReReadAllPagesForSI", __LINE__);
    const int64_t bytes = p->pe_PhysEnd - p->pe_PhysStart;
    if (bytes <= 0) continue;
    resetReadState(p);
    if (!readPageMemory(sample, p->pe_Memory, bytes, p->pe_PhysStart)) {
      p->pe_ReadFailed = 1;
      p->pe_WriteGap = 1;  // whatever was written before is mixed with zeros now
      return 0;
    }
  }
  return 1;
}

BlockEntry* FindBlockEntry(SampleInfo* sample, int64_t position) {
  if (!sample || position < 0 || position >= sample->si_Size) return nullptr;
  int steps = 0;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n && steps < sample->si_Blocks;
       n = ListNext(n), ++steps) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    if (b->be_End > position) return b;
  }
  return nullptr;
}

void MarkNoReadInRange(SampleInfo* sample, int64_t first, int64_t last) {
  if (!sample) return;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    if (b->be_Start >= first && b->be_End - 1 <= last) b->be_Flags |= kBeNoRead;
  }
}

void ClearNoReadInRange(SampleInfo* sample, int64_t first, int64_t last) {
  if (!sample) return;
  for (ListNode* n = ListFirst(&sample->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    if (b->be_Start <= last && b->be_End - 1 >= first) b->be_Flags &= ~kBeNoRead;
  }
}

void MarkBlocksInRangeForProject(ProjektInfo* project, int64_t firstFrame, int64_t lastFrame) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    MarkNoReadInRange(s, firstFrame * s->si_Channels, lastFrame * s->si_Channels);
  }
}

void RestoreUneditedChannel(VPointer* cursor) {
  if (!cursor || !cursor->vp_Sample || !cursor->vp_Block || !cursor->vp_Page) return;
  SampleInfo* s = cursor->vp_Sample;
  if (!(s->si_State & (kSiStateEditLeftOnly | kSiStateEditRightOnly)) || s->si_Channels != 2)
    return;
  if (cursor->vp_Block->be_Flags & kBeRam) return;
  PageEntry* page = cursor->vp_Page;
  const int64_t bytes = page->pe_PhysEnd - page->pe_PhysStart;
  if (bytes <= 0) return;
  auto* temp = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kMemTemp));
  if (!temp) {
    // Without the file's copy the other channel cannot be restored: the page
    // must not reach the file.
    page->pe_ReadFailed = 1;
    page->pe_WriteGap = 1;
    return;
  }
  std::memset(temp, 0, static_cast<size_t>(bytes));
  const uint32_t expected = s->si_State & kSiStateErrorsExpected;
  s->si_State |= kSiStateErrorsExpected;
  const int ok = readPageMemory(s, temp, bytes, page->pe_PhysStart);
  s->si_State = (s->si_State & ~kSiStateErrorsExpected) | expected;
  if (!ok) {
    page->pe_ReadFailed = 1;
    page->pe_WriteGap = 1;
  } else {
    const int width = s->si_SampleBytes;
    const int64_t keepParity = (s->si_State & kSiStateEditLeftOnly) ? 1 : 0;
    const int64_t values = bytes / width;
    for (int64_t j = 0; j < values; ++j) {
      if (((page->pe_Start + j) & 1) == keepParity)
        std::memcpy(page->pe_Memory + j * width, temp + j * width, static_cast<size_t>(width));
    }
  }
  MyGlobalFreeMemPtr(temp, static_cast<unsigned>(bytes), kMemTemp);
}

void ShrinkPageCache(int keep) {
  if (!SysBase) return;
  CPageAccess lock;
  PageEntry* p = firstPage();
  while (p && SysBase->sb_PageCount > keep) {
    PageEntry* next = nextPage(p);
    if (p->pe_UseCount == 0 && !(p->pe_Flags & kPageDirty)) {
      ListRemove(&p->pe_Node, nullptr, 0);
      FreePageEntry(p);
    }
    p = next;
  }
}
