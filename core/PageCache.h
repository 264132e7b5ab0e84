// The paged sample memory: a small shared cache of 256 KiB pages through
// which the blocks of disk samples are reached.
//
// A sample cursor (core/SampleCursor.h) maps the block under it into a page
// (AllocPage), reading it from the file unless the block is marked no-read,
// and works on the page memory in place. Written pages are dirty and go back
// to the file in ascending byte order (WritePageChain) before they are
// reused or when the sample is flushed. RAM samples never use the cache.
//
// Pages hold values in the sample's memory form: 8-bit files store unsigned
// bytes (pages signed); 24-bit files store packed 3-byte values, pages one
// float per value (value / 2^23), written back rounded to the nearest step
// and clipped to the 24-bit range. Block and page byte positions count
// memory bytes; the file offset of a 24-bit page is 3/4 of its memory one.
//
// The page list lives in SystemBase (core/SystemBase.h): count, limit (8 at
// start-up, then the setting MaxBlockNumber) and the age counter. Pages may
// grow to twice the limit when none can be reused; beyond that mapping fails.
//
// Guarantees beyond the plain cache:
// - Bytes whose file read failed are never written back: a page whose read
//   failed writes only the contiguous span its cursors wrote, and nothing
//   when they wrote with gaps (the sample then carries the I/O-error state).
// - A page in use by a live cursor is never detached or reused.
//
// Main thread or one worker at a time; the operations that change the cache
// hold CPageAccess, the page list changes under list lock 0. The playback
// and disk-cache threads never use these pages.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr int32_t kPageSize = 262144;
constexpr uint32_t kPageDirty = 2;

struct PageEntry {
  ListNode pe_Node;
  uint8_t* pe_Memory;
  int32_t pe_Size;
  SampleInfo* pe_Owner;  // null: free
  uint32_t pe_Flags;
  int32_t pe_UseCount;
  int64_t pe_Start;  // the mapped block's positions, end exclusive
  int64_t pe_End;
  uint32_t pe_Age;
  BlockEntry* pe_Block;
  int64_t pe_PhysStart;  // the block's bytes in the file, end exclusive
  int64_t pe_PhysEnd;
  // Set when the last file read into the page failed: only the written span
  // [pe_WriteLo, pe_WriteHi) may go back, and nothing when pe_WriteGap.
  int32_t pe_ReadFailed;
  int32_t pe_WriteLo;
  int32_t pe_WriteHi;
  int32_t pe_WriteGap;
};

struct VPointer;
struct ProjektInfo;

PageEntry* NewPageEntry(int force);
void FreePageEntry(PageEntry* page);
PageEntry* GetPage();
int AllocPage(VPointer* cursor);
void FreePage(VPointer* cursor);
PageEntry* FindthisPage(VPointer* cursor);
int WritePage(PageEntry* page);
int WritePageWithPredecessors(PageEntry* page);
int WritePageChain(PageEntry* page);
int FreeAllPagesForSI(SampleInfo* sample);
int FreeAllPagesForProject(ProjektInfo* project);
int WriteAllPagesForSI(ProjektInfo* project, SampleInfo* sample, int writeHeader);
int WriteAllPagesForProject(ProjektInfo* project);
int ReReadAllPagesForSI(SampleInfo* sample, int64_t newSize);
BlockEntry* FindBlockEntry(SampleInfo* sample, int64_t position);
void MarkNoReadInRange(SampleInfo* sample, int64_t first, int64_t last);
void ClearNoReadInRange(SampleInfo* sample, int64_t first, int64_t last);
void MarkBlocksInRangeForProject(ProjektInfo* project, int64_t firstFrame, int64_t lastFrame);
void RestoreUneditedChannel(VPointer* cursor);

// The page a block is mapped into, or null when its page went to another
// block meanwhile.
PageEntry* PageOfBlock(SampleInfo* sample, BlockEntry* block);
// Frees idle free pages until at most `keep` pages are left (dirty or used
// pages stay).
void ShrinkPageCache(int keep);
// Notes a write at byte offset `offset` of `bytes` bytes into the page (only
// needed for pages whose read failed; cursors call it).
void NotePageWrite(PageEntry* page, int32_t offset, int32_t bytes);

// si_State bits of channel-restricted editing.
constexpr uint32_t kSiStateEditLeftOnly = 0x1000;
constexpr uint32_t kSiStateEditRightOnly = 0x2000;
constexpr uint32_t kPiStateNoPageWork = 0x10;

// For tests: the file read the cache uses (ReadPosition unless set; null
// restores it).
using PageReadFunction = int (*)(SampleInfo* sample, void* buffer, int length, int64_t position);
void SetPageReadForTesting(PageReadFunction function);
// For tests: the file write the cache uses (WritePosition unless set).
using PageWriteFunction = int (*)(SampleInfo* sample, const void* buffer, int length,
                                  int64_t position);
void SetPageWriteForTesting(PageWriteFunction function);
