#include "core/SampleStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/RiffFile.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/WaveHeader.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"

namespace {

constexpr const char* kSource = "INTERN";
constexpr MemType kMemBlockMemory = 11;
constexpr MemType kMemSmallText = 8;
constexpr int64_t kMmioLimit = 0x7FFF0000;

void report(const char* text, int line) { ReportInternalFailure(text, kSource, line, nullptr); }

BlockEntry* asBlock(ListNode* n) { return reinterpret_cast<BlockEntry*>(n); }

int resizeFileDefault(SampleInfo* s, int64_t newSize);
SampleFileResizeFunction g_resize = &resizeFileDefault;

// The file's data end for a new size, under the page-access lock.
int resizeFileDefault(SampleInfo* s, int64_t newSize) {
  SampleExtension* ext = s->si_Extension;
  if (!ext) return 0;
  if (s->si_Flags & kSiCompressed) {
    // A reader source: its reader takes the new length and cuts or grows
    // its file, so a read-only source (a file opened for import) is never
    // resized; without a reader nothing is resized.
    if (s->si_Flags2 & kSiReadOnly) return 0;
    SampleReaderHooks& readers = sampleReaderHooks();
    const int channels = s->si_Channels > 0 ? s->si_Channels : 1;
    return ext->se_Reader && readers.setLength ? readers.setLength(s, newSize / channels) : 0;
  }
  CPageAccess lock;
  const int64_t bytes = newSize * FileBytesPerValue(s);
  const int64_t end = ext->se_DataOffset + bytes;
  if (s->si_Flags & kSiRF64Handle) {
    if (!OpenSampleFile(s, 0)) return 0;
    return ext->se_Handle->resize(end) ? 1 : 0;
  }
  if (ext->se_SplitParts > 1 || end > kMmioLimit) {
    // Split waves grow part by part; cutting deletes the parts behind the
    // new end and cuts the one it falls into.
    const int64_t old = s->si_Size * FileBytesPerValue(s);
    return bytes >= old ? ExtendLargeWave(s, bytes, 1, 1) : SetLargeWaveSize(s, bytes);
  }
  return SetFileLength(&ext->se_Mmio, end, 0, ext->se_Path, 0) == end ? 1 : 0;
}

// The file's last-write time, kept so that closing the sample gives it back
// (0 when the file is missing).
void keepFileTime(SampleExtension* ext) {
  ext->se_FileTime = 0;
  if (const auto times = plat::fileTimes(ext->se_Path)) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(times->lastWrite.time_since_epoch());
    ext->se_FileTime = ns.count() ? ns.count() : 1;
  }
}

void restoreFileTime(const char* path, int64_t time) {
  if (!time) return;
  const plat::FileTime when{
      std::chrono::duration_cast<plat::FileTime::duration>(std::chrono::nanoseconds(time))};
  if (!plat::setLastWriteTime(path, when))
    plat::log(plat::LogLevel::Warning, "The last-write time of %s could not be restored", path);
}

// An existing WAVE file with room for RF64 (or beyond 2 GiB) is held on the
// 64-bit handle: read and write, or read only (marked) on request or when
// writing is refused. 1 when the handle holds the file at its data chunk.
int openOnHandle(SampleInfo* s, SampleExtension* ext, bool readOnly) {
  if (!HasRF64Reserve(ext->se_Path, 1)) return 0;
  auto* file = new plat::File;
  bool open = !readOnly && file->open(ext->se_Path, plat::FileAccess::ReadWrite,
                                      plat::FileDisposition::OpenExisting);
  bool marked = readOnly;
  if (!open) {
    open = file->open(ext->se_Path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
    marked = true;
  }
  int64_t size = 0;
  if (!open || !FindWaveChunk(file, kFccData, &size, 0)) {
    delete file;
    return 0;
  }
  // A kind the store cannot hold is not opened here either; the header
  // reader refuses it with its message.
  if (!ReadWaveFormatOfHandle(ext, file)) {
    delete file;
    return 0;
  }
  uint8_t form[4] = {};
  ext->se_KeepRF64 = file->readAt(form, 4, 0) == 4 && GetLE32(form) == kFccRf64 ? 1 : 0;
  ext->se_Handle = file;
  ext->se_DataOffset = static_cast<uint32_t>(file->position());
  if (marked) s->si_Flags2 |= kSiReadOnly;
  return 1;
}

uint8_t* allocBlockMemory(int64_t bytes) {
  auto* m =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kMemBlockMemory));
  if (m) std::memset(m, 0, static_cast<size_t>(bytes));
  return m;
}

// Appends blocks for `bytes` more bytes; RAM blocks get memory. 0 when a
// block or its memory is missing (what was appended stays).
int appendBlocks(SampleInfo* s, int width, int64_t bytes, bool ram, const char* noBlock,
                 const char* noMemory, bool box) {
  BlockEntry* last = FindLastBlockEntry(s);
  int64_t start = last ? last->be_End : 0;
  int64_t byteStart = last ? last->be_ByteEnd : 0;
  while (bytes > 0) {
    const int64_t n = std::min<int64_t>(kPageSize, bytes);
    BlockEntry* b = CreateBlockEntry();
    if (!b) {
      if (box)
        report(noBlock, __LINE__);
      else
        report(noBlock, __LINE__);
      return 0;
    }
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    if (ram) {
      b->be_Memory = allocBlockMemory(n);
      if (!b->be_Memory) {
        if (noMemory) report(noMemory, __LINE__);
        FreeBlockEntry(b);
        return 0;
      }
      b->be_MemBytes = static_cast<int32_t>(n);
      b->be_Flags = kBeRam;
    }
    b->be_Start = start;
    b->be_End = start + n / width;
    b->be_ByteStart = byteStart;
    b->be_ByteEnd = byteStart + n;
    ListAddTail(&s->si_BlockList, &b->be_Node, &s->si_Blocks, 0);
    s->si_Size += n / width;
    start = b->be_End;
    byteStart = b->be_ByteEnd;
    bytes -= n;
  }
  return 1;
}

void freeBlockStorage(SampleInfo* s, BlockEntry* b) {
  if ((b->be_Flags & kBeRam) && b->be_Memory) {
    MyGlobalFreeMemPtr(b->be_Memory, static_cast<unsigned>(b->be_MemBytes), kMemBlockMemory);
    b->be_Memory = nullptr;
  } else if (PageEntry* page = PageOfBlock(s, b)) {
    page->pe_Flags &= ~kPageDirty;
    if (page->pe_UseCount == 0) page->pe_Owner = nullptr;
  }
}

// Cursors standing on blocks that go away are moved to the new last value
// (or unmapped when nothing is left).
void moveCursorsBelow(SampleInfo* s, int64_t newSize) {
  for (ListNode* n = ListFirst(&s->si_Cursors); n; n = ListNext(n)) {
    auto* vp = reinterpret_cast<VPointer*>(n);
    if (!vp->vp_Block || vp->vp_Block->be_End <= newSize) continue;
    if (vp->vp_Block->be_Start < newSize) continue;  // its block is cut, not freed
    if (newSize > 0 && MovePointer(vp, newSize - 1)) continue;
    FreePage(vp);
    vp->vp_Block = nullptr;
    vp->vp_Ptr = vp->vp_PageStart = vp->vp_PageEnd = nullptr;
  }
}

void freeSmallText(SampleInfo* s) {
  if (s->si_MidiName) MyGlobalFreeMemPtr(s->si_MidiName, 3, kMemSmallText);
  s->si_MidiName = nullptr;
}

// Pages that still name the sample let go of it (its cursors are gone).
void detachPages(SampleInfo* s) {
  if (!SysBase) return;
  CPageAccess lock;
  for (ListNode* n = ListFirst(&SysBase->sb_Pages); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<PageEntry*>(n);
    if (p->pe_Owner != s) continue;
    p->pe_Owner = nullptr;
    p->pe_Flags = 0;
    p->pe_UseCount = 0;
  }
}

}  // namespace

void SetSampleFileResizeForTesting(SampleFileResizeFunction f) {
  g_resize = f ? f : &resizeFileDefault;
}

int BitsToSampleBytes(int bits) {
  if (bits < 0 || bits > 32) {
    report("Bad bit resolution", __LINE__);
    return 0;
  }
  return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

int BitsToFileBytes(int bits) {
  if (bits < 0 || bits > 32) {
    report("Bad bit resolution", __LINE__);
    return 0;
  }
  return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
}

void SetSampleWidth(SampleInfo* s, int bits, int width) {
  if (!s) return;
  s->si_SampleBytes = width;
  s->si_FileBytes = width;
  s->si_Bits = bits;
  if (bits >= 32) {
    s->si_MinValue = -8388608;
    s->si_MaxValue = 8388607;
  } else if (bits > 0) {
    s->si_MinValue = -(1 << (bits - 1));
    s->si_MaxValue = (1 << (bits - 1)) - 1;
  }
}

BlockEntry* FindLastBlockEntry(SampleInfo* s) {
  return s ? asBlock(ListLast(&s->si_BlockList)) : nullptr;
}

ProjektInfo* FindProjectOfSample(const SampleInfo* s) {
  if (!s || !SysBase) return nullptr;
  for (ListNode* p = ListFirst(&SysBase->sb_Projekts); p; p = ListNext(p)) {
    auto* project = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
      if (reinterpret_cast<const SampleInfo*>(n) == s) return project;
    }
  }
  return nullptr;
}

int AllocSampleMem(SampleInfo* s, int64_t length, int bits, const char*, unsigned flags) {
  if (!s) return 0;
  const int width = BitsToSampleBytes(bits);
  if (!width || length < 0) return 0;
  s->si_Flags = flags & ~4u;
  s->si_Channels = (flags & kSiStereo) ? 2 : 1;
  if (flags & kSiNoMemory) {
    s->si_Size = length;
  } else if (!appendBlocks(s, width, length * width, true, "No BE in AllocSampleMem", nullptr,
                           false)) {
    ReleaseSampleStorage(s, nullptr);
    return 0;
  }
  SetSampleWidth(s, bits, width);
  return 1;
}

int AllocSampleBlocks(SampleInfo* s, int width, int64_t length) {
  if (!s || width <= 0) return 0;
  if (length <= 0) return 1;
  return appendBlocks(s, width, length * width, false, "No BlockEntry in AllocSampleMem", nullptr,
                      true);
}

int FileSampleInfo(ProjektInfo* project, SampleInfo* s, int64_t length, int bits, char* path,
                   unsigned flags, SampleCreateParams* request) {
  if (!s || !path) return 0;
  const int fileWidth = BitsToFileBytes(bits);
  const int memWidth = BitsToSampleBytes(bits);
  if (!fileWidth || !memWidth || length < 0) return 0;
  if (flags & kSiCompressed) {
    report("No decoder in FileSampleInfo", __LINE__);
    return 0;
  }
  const int64_t bytes = static_cast<int64_t>(fileWidth) * length;
  SampleExtension* ext = AllocSampleExtension();
  if (!ext) {
    report("Error in FileSampleInfo", __LINE__);
    return 0;
  }
  std::snprintf(ext->se_Path, kPathBytes, "%s", path);
  // A new file is the program's own: its header is always written.
  ext->se_Changed = 1;
  ext->se_FileKind = bits != 32 ? 1 : (request && request->np_FileKind == 1) ? 1 : 3;
  s->si_Extension = ext;
  s->si_Flags = flags & ~4u;
  s->si_Channels = (flags & kSiStereo) ? 2 : 1;
  auto fail = [&]() {
    FreeSampleExtension(ext);
    s->si_Extension = nullptr;
    FreeBlockEntryList(&s->si_BlockList, &s->si_Blocks);
    s->si_Size = 0;
    return 0;
  };
  if ((flags & kSiKeepFileTime) && (flags & kSiWaveFile)) {
    // The file is replaced in place: opened through mmio, never on the
    // 64-bit handle, and created only when it is missing after all.
    keepFileTime(ext);
    flags &= ~kSiRF64Handle;
    s->si_Flags = flags & ~4u;
    ext->se_Mmio = MyMmioOpen(ext->se_Path, MMIO_READWRITE, 0);
  }
  if (!ext->se_Mmio && !OpenSampleFile(s, 1)) {
    report("Error in FileSampleInfo", __LINE__);
    return fail();
  }
  if (project) project->pi_State |= kPiStateOverviewPending;
  if (!AllocSampleBlocks(s, memWidth, bytes / fileWidth)) return fail();
  SetSampleWidth(s, bits, memWidth);
  s->si_FileBytes = fileWidth;
  ext->se_DataOffset = 0;
  int64_t end = bytes;
  if (flags & kSiWaveFile) {
    if (flags & kSiRF64Handle) {
      if (!CreateRF64SampleFile(s)) return fail();
    } else {
      CreateWaveHeader(s, ext->se_Mmio, ext->se_Path);
      if (bytes > kLargeWavePartSize && !InitLargeWave(s, bytes, 1, 0)) return fail();
    }
    end = ext->se_DataOffset + std::min<int64_t>(bytes, kLargeWavePartSize);
  }
  const bool presize = !(request && (request->np_Access & 2));
  if (presize) {
    int ok;
    if (flags & kSiRF64Handle)
      ok = ext->se_Handle->resize(ext->se_DataOffset + bytes) ? 1 : 0;
    else if (bytes > kLargeWavePartSize)
      ok = ExtendLargeWave(s, bytes, 1, 1);
    else
      ok = SetFileLength(&ext->se_Mmio, end, 0, ext->se_Path, 0) == end ? 1 : 0;
    if (!ok) return fail();
  }
  return 1;
}

namespace {

// A sample read through an audio reader: the reader comes with the request
// or is opened again for the file; no file handle of the sample's own, and
// nothing is ever written.
int openReaderSample(ProjektInfo* project, SampleInfo* s, int64_t length, int bits, char* path,
                     unsigned flags, SampleCreateParams* request) {
  SampleReaderHooks& hooks = sampleReaderHooks();
  if (!hooks.readBlock) {
    report("No decoder in OpenSampleFileInfo", __LINE__);
    return 0;
  }
  SampleExtension* ext = AllocSampleExtension();
  if (!ext) {
    report("No SI->si_Extension", __LINE__);
    return 0;
  }
  std::snprintf(ext->se_Path, kPathBytes, "%s", path);
  s->si_Extension = ext;
  s->si_Flags = flags & ~(4u | kSiRF64Handle);
  s->si_Flags2 |= kSiReadOnly;
  s->si_Channels = (flags & kSiStereo) ? 2 : 1;
  SetSampleWidth(s, bits, BitsToSampleBytes(bits));
  s->si_FileBytes = BitsToFileBytes(bits);
  if (request && request->np_Reader) {
    ext->se_Reader = request->np_Reader;
    ext->se_ReaderKind = request->np_ReaderKind;
    request->np_Reader = nullptr;  // the sample owns it now
  } else if (hooks.reopen) {
    hooks.reopen(project, s, path);
  }
  if (!ext->se_Reader || !AllocSampleBlocks(s, BitsToSampleBytes(bits), length)) {
    if (hooks.release) hooks.release(s);
    FreeSampleExtension(ext);
    s->si_Extension = nullptr;
    FreeBlockEntryList(&s->si_BlockList, &s->si_Blocks);
    s->si_Size = 0;
    return 0;
  }
  return 1;
}

}  // namespace

int OpenSampleFileInfo(ProjektInfo* project, SampleInfo* s, int64_t length, int bits, char* path,
                       unsigned flags, SampleCreateParams* request) {
  if (!s || !path) return 0;
  const int fileWidth = BitsToFileBytes(bits);
  const int memWidth = BitsToSampleBytes(bits);
  if (!fileWidth || !memWidth || length < 0) return 0;
  if (flags & kSiCompressed) return openReaderSample(project, s, length, bits, path, flags, request);
  SampleExtension* ext = AllocSampleExtension();
  if (!ext) {
    report("No SI->si_Extension", __LINE__);
    return 0;
  }
  std::snprintf(ext->se_Path, kPathBytes, "%s", path);
  s->si_Extension = ext;
  if (flags & kSiWaveFile) keepFileTime(ext);
  const bool readOnly = request && (request->np_Access & 1);
  const bool onHandle = (flags & kSiWaveFile) && openOnHandle(s, ext, readOnly);
  if (!onHandle) {
    ext->se_Mmio = readOnly ? nullptr : MyMmioOpen(path, MMIO_READWRITE, 0);
    if (!ext->se_Mmio) {
      ext->se_Mmio = MyMmioOpen(path, MMIO_READ, 0);
      s->si_Flags2 |= kSiReadOnly;
    }
    if (!ext->se_Mmio) {
      FreeSampleExtension(ext);
      s->si_Extension = nullptr;
      return 0;
    }
  }
  s->si_Flags = (flags & ~(4u | kSiRF64Handle)) | (onHandle ? kSiRF64Handle : 0);
  if (project) {
    if (onHandle)
      project->pi_Flags |= kSiRF64Handle;
    else
      project->pi_Flags &= ~kSiRF64Handle;
  }
  s->si_Channels = (flags & kSiStereo) ? 2 : 1;
  SetSampleWidth(s, bits, memWidth);
  s->si_FileBytes = fileWidth;
  if ((flags & kSiWaveFile) && !onHandle &&
      !ReadWaveHeader(s, ext->se_Mmio, path, !(request && (request->np_Access & 4)))) {
    FreeSampleExtension(ext);
    s->si_Extension = nullptr;
    return 0;
  }
  if (!AllocSampleBlocks(s, memWidth, length)) {
    FreeSampleExtension(ext);
    s->si_Extension = nullptr;
    FreeBlockEntryList(&s->si_BlockList, &s->si_Blocks);
    s->si_Size = 0;
    return 0;
  }
  return 1;
}

SampleInfo* CreateSample(ProjektInfo* project, SampleCreateParams* r, char* fileName) {
  if (!r) return nullptr;
  SampleInfo* s = AllocSampleRecord();
  if (!s) {
    report("No SI in CreateSample", __LINE__);
    return nullptr;
  }
  s->si_MidiOutDevice = MainSettings.MidiOutDevice;
  s->si_MidiInDevice = MainSettings.MidiInDevice;
  if ((s->si_MidiName = MyGlobalAllocMemPtr(3, kMemSmallText)))
    std::memcpy(s->si_MidiName, "--", 3);
  s->si_Identity = static_cast<uint32_t>(std::time(nullptr));
  const int64_t length = (r->np_SampleFlags & kSiStereo) ? r->np_Length * 2 : r->np_Length;
  const uint32_t kind = r->np_SampleFlags & kStorageKindMask;
  int ok = 0;
  switch (kind) {
    case kStorageRam:
      ok = AllocSampleMem(s, length, r->np_Bits, fileName, r->np_SampleFlags);
      break;
    case kStorageNewFile:
      ok = FileSampleInfo(project, s, length, r->np_Bits, fileName, r->np_SampleFlags, r);
      break;
    case kStorageExistingFile:
      ok = OpenSampleFileInfo(project, s, length, r->np_Bits, fileName, r->np_SampleFlags, r);
      break;
    case kStorageStub:
    case kStorageStubDoubled:
      ok = AllocSampleMem(s, 100, r->np_Bits, fileName, r->np_SampleFlags);
      if (ok) s->si_Size = kind == kStorageStub ? r->np_Length : length;
      break;
    default:
      report("Bad storage kind in CreateSample", __LINE__);
      break;
  }
  if (!ok) {
    ReleaseSampleStorage(s, project);
    freeSmallText(s);
    FreeSampleRecord(s);
    return nullptr;
  }
  return s;
}

int SetSampleSize(SampleInfo* s, int64_t newSize, int touchWhenEqual, int keepFile) {
  if (!s) return 0;
  if (newSize < 0) {
    report("NewSize<0 in SetSampleSize", __LINE__);
    return 0;
  }
  const int64_t levelSize =
      (s->si_OverviewLevel && (s->si_State & 0x4000000)) ? newSize * 2 : newSize;
  int ok = 1;
  if (levelSize > s->si_Size)
    ok = SetSampleSizeAdd(s, levelSize, keepFile);
  else if (levelSize < s->si_Size)
    ok = SetSampleSizeSub(s, levelSize, keepFile);
  else if (touchWhenEqual)
    ok = SetSampleSizeAdd(s, levelSize, keepFile);
  if (ok && s->si_Overview)
    ok = SetSampleSize(s->si_Overview, newSize / 128, touchWhenEqual, keepFile);
  return ok;
}

int SetSampleSizeAdd(SampleInfo* s, int64_t newSize, int keepFile) {
  if (!s) return 0;
  const int width = s->si_SampleBytes;
  if (width <= 0) return 0;
  const int64_t oldSize = s->si_Size;
  if (newSize < oldSize) return SetSampleSizeSub(s, newSize, keepFile);
  const bool ram = !(s->si_Flags & kSiDisk);
  int64_t bytes = (newSize - oldSize) * width;
  auto rollBack = [&]() {
    if (s->si_Size > oldSize) SetSampleSizeSub(s, oldSize, 1);
    return 0;
  };
  BlockEntry* last = FindLastBlockEntry(s);
  if (last && bytes > 0 && last->be_ByteEnd - last->be_ByteStart < kPageSize) {
    const int64_t have = last->be_ByteEnd - last->be_ByteStart;
    const int64_t grow = std::min(kPageSize - have, bytes);
    bool growLast = true;
    if (!ram) {
      CPageAccess lock;
      if (PageEntry* page = PageOfBlock(s, last)) {
        if (page->pe_UseCount > 0) {
          // A cursor works on the page: the block keeps its size and the
          // growth goes into new blocks, so the cursor's page stays valid.
          report("SetSampleSizeAdd: Page in use", __LINE__);
          growLast = false;
        } else {
          if ((page->pe_Flags & kPageDirty) && !WritePageChain(page)) return 0;
          if (page->pe_Flags & kPageDirty) {
            report("SetSampleSizeAdd: Page not written", __LINE__);
            return 0;
          }
          page->pe_Owner = nullptr;
        }
      }
    } else {
      uint8_t* memory = allocBlockMemory(have + grow);
      if (!memory) return 0;
      std::memcpy(memory, last->be_Memory, static_cast<size_t>(have));
      MyGlobalFreeMemPtr(last->be_Memory, static_cast<unsigned>(last->be_MemBytes),
                         kMemBlockMemory);
      last->be_Memory = memory;
      last->be_MemBytes = static_cast<int32_t>(have + grow);
    }
    if (growLast) {
      last->be_End += grow / width;
      last->be_ByteEnd += grow;
      s->si_Size += grow / width;
      bytes -= grow;
    }
  }
  if (!appendBlocks(s, width, bytes, ram, "No BE in SetSampleSizeAdd",
                    "Not enough memory in SetSampleSizeAdd", false))
    return rollBack();
  if (!ram && s->si_Extension && !keepFile && !g_resize(s, newSize)) return rollBack();
  if (s->si_Extension && newSize != oldSize) s->si_Extension->se_Changed = 1;
  s->si_Size = newSize;
  return 1;
}

int SetSampleSizeSub(SampleInfo* s, int64_t newSize, int keepFile) {
  if (!s || newSize < 0) return 0;
  if (newSize >= s->si_Size)
    return newSize == s->si_Size ? 1 : SetSampleSizeAdd(s, newSize, keepFile);
  BlockEntry* b = FindBlockEntry(s, newSize);
  if (!b) {
    report("No FindBlockRntry in SetSampleSizeSub", __LINE__);
    return 0;
  }
  const bool disk = (s->si_Flags & kSiDisk) != 0;
  // The file goes first: when it cannot be cut, nothing has changed.
  if (disk && s->si_Extension && !keepFile) {
    if (!g_resize(s, newSize)) return 0;
    s->si_Extension->se_FileTime = 0;
  }
  if (s->si_Extension) s->si_Extension->se_Changed = 1;
  moveCursorsBelow(s, newSize);
  CListAccess guard(1, 0);
  BlockEntry* firstFreed;
  if (newSize == b->be_Start) {
    firstFreed = b;
  } else {
    const int64_t keepBytes = (newSize - b->be_Start) * s->si_SampleBytes;
    if (b->be_Flags & kBeRam) {
      if (uint8_t* m = allocBlockMemory(keepBytes)) {
        std::memcpy(m, b->be_Memory, static_cast<size_t>(keepBytes));
        MyGlobalFreeMemPtr(b->be_Memory, static_cast<unsigned>(b->be_MemBytes), kMemBlockMemory);
        b->be_Memory = m;
        b->be_MemBytes = static_cast<int32_t>(keepBytes);
      }
    } else if (PageEntry* page = PageOfBlock(s, b)) {
      page->pe_End = newSize;
      page->pe_PhysEnd = b->be_ByteStart + keepBytes;
    }
    b->be_End = newSize;
    b->be_ByteEnd = b->be_ByteStart + keepBytes;
    firstFreed = asBlock(ListNext(&b->be_Node));
  }
  while (firstFreed) {
    BlockEntry* next = asBlock(ListNext(&firstFreed->be_Node));
    freeBlockStorage(s, firstFreed);
    ListRemove(&firstFreed->be_Node, &s->si_Blocks, -2);
    FreeBlockEntry(firstFreed);
    firstFreed = next;
  }
  s->si_Size = newSize;
  return 1;
}

void ReleaseSampleStorage(SampleInfo* s, ProjektInfo* project) {
  if (!s) return;
  for (ListNode* n = ListFirst(&s->si_BlockList); n; n = ListNext(n)) {
    BlockEntry* b = asBlock(n);
    if ((b->be_Flags & kBeRam) && b->be_Memory) {
      MyGlobalFreeMemPtr(b->be_Memory, static_cast<unsigned>(b->be_MemBytes), kMemBlockMemory);
      b->be_Memory = nullptr;
    }
  }
  if (s->si_Extension && s->si_Extension->se_Reader && sampleReaderHooks().release)
    sampleReaderHooks().release(s);
  if ((s->si_Flags & kSiDisk) && s->si_Extension) {
    SaveWaveHeader(s, project, -1);
    if (s->si_Flags & kSiHasSplitParts) FinishLargeWaveParts(s, project);
    CloseLargeWaveParts(s);
    detachPages(s);
    // The time goes back once every handle is closed (closing writes).
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", s->si_Extension->se_Path);
    const int64_t time = (s->si_Flags & kSiWaveFile) ? s->si_Extension->se_FileTime : 0;
    FreeSampleExtension(s->si_Extension);
    s->si_Extension = nullptr;
    restoreFileTime(path, time);
  }
  s->si_Size = 0;
  FreeBlockEntryList(&s->si_BlockList, &s->si_Blocks);
}

void DeleteSample(ProjektInfo* project, SampleInfo* s, unsigned flags) {
  if (!s) {
    report("No SampleInfo in DeleteSample", __LINE__);
    return;
  }
  while (ListNode* n = ListFirst(&s->si_Cursors)) {
    report("Cursor still open in DeleteSample", __LINE__);
    FreeVPointer(reinterpret_cast<VPointer*>(n), __FILE__, __LINE__);
  }
  // The disk cache keys its tables by the record: it lets go before the
  // record can be reused for another sample.
  if (auto release = sampleStoreHooks().releaseSampleFromDiskCache) release(s);
  if (s->si_Flags & kSiDisk) {
    if (!project || !(s->si_Flags2 & kSiReadOnly)) WriteAllPagesForSI(project, s, 1);
    FreeAllPagesForSI(s);
    detachPages(s);
  }
  freeSmallText(s);
  FreePlayList(&s->si_Objects, &s->si_ObjectCount, flags);
  if (project && project->pi_MasterSettings == static_cast<void*>(s))
    project->pi_MasterSettings = nullptr;
  ReleaseSampleStorage(s, project);
  FreeSampleRecord(s);
}

void DeleteOneSample(ProjektInfo* project, SampleInfo* s, unsigned flags) {
  if (!s) {
    report("List Error in DeleteOneSample", __LINE__);
    return;
  }
  s->si_State |= kSiStateBeingDeleted;
  LockSample(s);
  if (SampleInfo* level1 = s->si_Overview) {
    if (level1->si_Overview) DeleteSample(project, level1->si_Overview, 0);
    level1->si_Overview = nullptr;
    DeleteSample(project, level1, 0);
  }
  s->si_Overview = nullptr;
  DeleteSample(project, s, flags);
}
