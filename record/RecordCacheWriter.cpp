#include "record/RecordCacheWriter.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "core/AccessLocks.h"
#include "core/DeferredMessages.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "engine/DiskCache.h"
#include "engine/SectorAlignedFile.h"
#include "platform/base/Log.h"
#include "platform/base/Memory.h"
#include "platform/base/Paths.h"
#include "platform/base/Sync.h"
#include "platform/base/Time.h"
#include "record/RecordBuffers.h"
#include "record/RecordCacheLink.h"
#include "record/RecordUnit.h"

namespace {

constexpr int kNodeMemType = 22;
constexpr int64_t kBypassLimit = 0x8000000;
constexpr int64_t kDiskReserve = 0x1000000;
constexpr int64_t kWriteThreshold = 0x80000;
constexpr size_t kMinPage = 0x200000;
constexpr int kRecordCacheList = 4;
constexpr uint32_t kStatusTextMessage = 1144;
constexpr uint32_t kNode24Bit = 1;
constexpr uint32_t kNodeRest = 2;

struct RecordCacheNode {
  ListNode node;
  int32_t reserved;
  SampleInfo* sample;
  int32_t length;
  uint32_t flags;
  int64_t position;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct RecordCacheState {
  ListHead pending{};
  int32_t pendingCount = 0;
  ListHead spare{};
  int32_t spareCount = 0;
  uint8_t* page = nullptr;
  size_t pageSize = 0;
  std::atomic<int64_t> pendingBytes{0};
  std::atomic<int64_t> writeTime{0};
  std::atomic<int> diskLoad{0};
  std::atomic<int> backgroundEnabled{1};
  int blockSize = 0x10000;
  std::atomic<int> freeBlocks{1000};
  bool initialised = false;
  bool warned24 = false;
  CacheMemoryDefaults memoryDefaults;
};

RecordCacheState g_cache;
plat::CriticalSection g_recordCacheLock;
std::mutex g_registryMutex;
std::map<SampleInfo*, SampleRecordInfo*> g_registry;
RecordCacheThreadLink g_link;

void ensureLists() {
  if (g_cache.initialised) return;
  ListInitRaw(&g_cache.pending, &g_cache.pendingCount);
  ListInitRaw(&g_cache.spare, &g_cache.spareCount);
  g_cache.initialised = true;
}

unsigned nodeSize(int length) { return static_cast<unsigned>(sizeof(RecordCacheNode) + length); }

void freeNode(RecordCacheNode* node) {
  MyGlobalFreeMemPtr(node, nodeSize(node->length), kNodeMemType);
}

void logText(const char* text, bool header) {
  shellHook().WriteLogEntry(text, header, nullptr, nullptr);
}

int64_t defaultSampleWriter(SampleRecordInfo* info, const void* data, int64_t position, int bytes) {
  if (!info->buffered) {
    info->buffered = std::make_unique<plat::File>();
    if (!info->buffered->open(info->path, plat::FileAccess::ReadWrite,
                              plat::FileDisposition::OpenAlways)) {
      info->buffered.reset();
      return -1;
    }
  }
  return info->buffered->writeAt(data, static_cast<size_t>(bytes), info->dataOffset + position);
}

int64_t writeSample(SampleRecordInfo* info, const void* data, int64_t position, int bytes) {
  if (bytes <= 0) return 0;
  return info->sampleWriter ? info->sampleWriter(info, data, position, bytes)
                            : defaultSampleWriter(info, data, position, bytes);
}

// A failed write of recorded data: the Part's log line, the writer's error
// count, and the recorder's write-error handling, which ends the take.
void writeFailed(SampleRecordInfo* info, const char* what, int64_t length, int64_t written,
                 int64_t bytePosition) {
  char text[600];
  std::snprintf(text, sizeof text,
                "WriteRecordCacheForSI - %s failed:  Len %" PRId64 "  Written %" PRId64
                "  BytePos %" PRId64 "  Path %s",
                what, length, written, bytePosition, info->path.c_str());
  logText(text, false);
  info->errorCount.fetch_add(1);
  ReportRecordWriteError(info->path.c_str(), length, written < 0 ? 0 : written);
}

int64_t freeSpace(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

uint32_t alignmentFor(SampleRecordInfo* info, size_t pageSize) {
  uint32_t a = info->unbuffered && info->unbuffered->isUnbuffered()
                   ? info->unbuffered->sectorSize()
                   : GetSectorSize(info->path.c_str());
  if (a < 32 || a > pageSize / 2) a = 512;
  return a;
}

// Inserts a rest node before the first node of its sample at a higher
// position (at the end when there is none). Caller holds list lock 4.
void insertRest(RecordCacheNode* rest) {
  for (ListNode* n = ListFirst(&g_cache.pending); n; n = ListNext(n)) {
    auto* node = reinterpret_cast<RecordCacheNode*>(n);
    if (node->sample == rest->sample && node->position > rest->position) {
      ListInsert(&g_cache.pending, &rest->node, ListPrev(n), &g_cache.pendingCount, -2);
      return;
    }
  }
  ListAddTail(&g_cache.pending, &rest->node, &g_cache.pendingCount, -2);
}

bool hasPendingBytes(SampleInfo* sample) {
  std::lock_guard lock(g_registryMutex);
  auto it = g_registry.find(sample);
  return it != g_registry.end() && it->second->cachedBytes.load() > 0;
}

}  // namespace

void SetRecordCacheThreadLink(const RecordCacheThreadLink& link) { g_link = link; }
const RecordCacheThreadLink& GetRecordCacheThreadLink() { return g_link; }

void RegisterRecordSample(SampleInfo* sample, SampleRecordInfo* info) {
  std::lock_guard lock(g_registryMutex);
  g_registry[sample] = info;
}

void UnregisterRecordSample(SampleInfo* sample) {
  // The writer lock first (the order WriteRecordCacheForSI takes them in):
  // a run in flight for this sample finishes before its record goes away.
  plat::CriticalSectionLock writerLock(g_recordCacheLock);
  std::lock_guard lock(g_registryMutex);
  g_registry.erase(sample);
}

SampleRecordInfo* GetRecordInfo(SampleInfo* sample) {
  std::lock_guard lock(g_registryMutex);
  auto it = g_registry.find(sample);
  return it == g_registry.end() ? nullptr : it->second;
}

void InitRecordCacheLists() {
  CListAccess access(1, kRecordCacheList);
  if (!g_cache.initialised || (g_cache.pendingCount == 0 && g_cache.spareCount == 0)) {
    g_cache.initialised = false;
    ensureLists();
  }
}

int AddToRecordCache(RecordUnit* unit, SampleInfo* sample, const void* data, int bytes,
                     int64_t position) {
  if (!sample || !data || bytes <= 0) return 0;
  SampleRecordInfo* info = GetRecordInfo(sample);
  if (!info) return 0;
  if (unit && unit->clockMaster) {
    const int64_t space = freeSpace(info->path);
    if (space >= 0 && g_cache.pendingBytes.load() + bytes > space - kDiskReserve) {
      RecordDiskFullFlag.store(1);
      return 0;
    }
  }
  if (g_cache.pendingBytes.load() > kBypassLimit) {
    if (info->formatWriter) {
      RecordAbortFlag.store(1);
      RecordAbortFlag2.store(1);
      return 0;
    }
    const int64_t written = writeSample(info, data, position, bytes);
    if (written != bytes) {
      ReportRecordWriteError(info->path.c_str(), bytes, written < 0 ? 0 : written);
      return 0;
    }
    // With earlier blocks still cached, the file has a gap before this one:
    // the cache reports it once it has written them.
    const int64_t end = position + bytes;
    if (info->cachedBytes.load() == 0) {
      info->writtenFrames.store(end / info->frameBytes);
      if (info->pageWritten) info->pageWritten(info, end);
    } else {
      int64_t seen = info->bypassEnd.load();
      while (end > seen && !info->bypassEnd.compare_exchange_weak(seen, end)) {
      }
    }
    return 1;
  }
  RecordCacheNode* node = nullptr;
  bool reused = false;
  {
    CListAccess access(1, kRecordCacheList);
    ensureLists();
    if (ListNode* first = ListFirst(&g_cache.spare)) {
      auto* spare = reinterpret_cast<RecordCacheNode*>(first);
      ListRemoveRaw(first, &g_cache.spareCount, -2);
      if (spare->length == bytes) {
        node = spare;
        reused = true;
      } else {
        freeNode(spare);
      }
    }
  }
  if (!node)
    node = static_cast<RecordCacheNode*>(MyGlobalAllocMemPtr(nodeSize(bytes), kNodeMemType));
  if (!node) {
    logText("Record Abort - No Memory for RecordCache", true);
    return 0;
  }
  (void)reused;
  node->sample = sample;
  node->length = bytes;
  node->position = position;
  node->flags = info->bits == 24 ? kNode24Bit : 0;
  std::memcpy(node->data(), data, static_cast<size_t>(bytes));
  {
    CListAccess access(1, kRecordCacheList);
    ListAddTail(&g_cache.pending, &node->node, &g_cache.pendingCount, -2);
    info->cachedBytes.fetch_add(bytes);
    g_cache.pendingBytes.fetch_add(bytes);
  }
  if (g_link.wake) g_link.wake();
  return 1;
}

int WriteFullestRecordCache(int force) {
  const int64_t start = plat::highResCounter();
  SampleInfo* fullest = nullptr;
  int64_t most = 0;
  {
    std::lock_guard lock(g_registryMutex);
    for (auto& [sample, info] : g_registry) {
      const int64_t cached = info->cachedBytes.load();
      if (cached > most) {
        most = cached;
        fullest = sample;
      }
    }
  }
  int result = 0;
  if (fullest && (force || most >= kWriteThreshold || g_cache.freeBlocks.load() <= 16))
    result = WriteRecordCacheForSI(fullest, force);
  g_cache.writeTime.fetch_add((plat::highResCounter() - start) / 1000000);
  return result;
}

int WriteRecordCacheForSI(SampleInfo* sample, int flush) {
  plat::CriticalSectionLock writerLock(g_recordCacheLock);
  ensureLists();
  if (!sample) return 0;
  {
    // The recorder appends to the list under its lock meanwhile.
    CListAccess access(1, kRecordCacheList);
    if (g_cache.pendingCount == 0) return 0;
  }
  SampleRecordInfo* info = GetRecordInfo(sample);
  if (!info) return 0;

  // 1. The page buffer.
  const size_t needed = std::max(kMinPage, static_cast<size_t>(2) * g_cache.blockSize);
  if (g_cache.page && g_cache.pageSize < static_cast<size_t>(2) * g_cache.blockSize) {
    plat::freeAligned(g_cache.page);
    g_cache.page = nullptr;
  }
  if (!g_cache.page) {
    g_cache.page = static_cast<uint8_t*>(plat::allocAligned(needed));
    if (!g_cache.page) {
      logText("WriteRecordCacheForSI - g_pRecordCachePage allocation failed", true);
      return 0;
    }
    g_cache.pageSize = needed;
  }
  if (!info->unbuffered && !info->formatWriter && !info->reader24) {
    // Created by the recorder beforehand; opened once, on the first write.
    info->unbuffered = OpenUnbufferedFile(info->path.c_str(), 1);
  }
  const uint32_t a = alignmentFor(info, g_cache.pageSize);
  const int64_t room = static_cast<int64_t>(g_cache.pageSize) - a;

  // 3. Without flush: at least two sectors of this sample's first run.
  if (!flush) {
    CListAccess access(1, kRecordCacheList);
    int64_t run = 0, end = -1;
    int steps = 0;
    for (ListNode* n = ListFirst(&g_cache.pending); n && steps < 2 * g_cache.pendingCount;
         n = ListNext(n), ++steps) {
      auto* node = reinterpret_cast<RecordCacheNode*>(n);
      if (node->sample != sample) continue;
      if (end >= 0 && node->position != end) break;
      run += node->length;
      end = node->position + node->length;
    }
    if (run < 2 * static_cast<int64_t>(a)) return 0;
  }

  // 4.-6. Gathering one contiguous run into the page.
  int64_t firstPosition = -1, end = -1;
  int64_t head = 0;
  int64_t pageStart = 0;  // page offset of the run's first byte
  int64_t gathered = 0;
  uint32_t firstFlags = 0;
  {
    CListAccess access(1, kRecordCacheList);
    int steps = 0;
    const int limit = 2 * g_cache.pendingCount;
    ListNode* n = ListFirst(&g_cache.pending);
    while (n && steps++ < limit) {
      ListNode* next = ListNext(n);
      auto* node = reinterpret_cast<RecordCacheNode*>(n);
      if (node->sample != sample) {
        n = next;
        continue;
      }
      if (end >= 0 && node->position != end) break;
      if (firstPosition < 0) {
        const int64_t fileOffset = info->dataOffset + node->position;
        const int64_t aligned = (fileOffset + a - 1) / a * a;
        head = aligned - fileOffset;
        pageStart = a - head;
        firstPosition = node->position;
        firstFlags = node->flags;
      }
      if (pageStart + gathered + node->length > static_cast<int64_t>(g_cache.pageSize) ||
          gathered + node->length > room + head)
        break;
      ListRemoveRaw(n, &g_cache.pendingCount, -2);
      info->cachedBytes.fetch_sub(node->length);
      g_cache.pendingBytes.fetch_sub(node->length);
      if (info->buildPeaks && info->writeOverview && node->length > 2 * static_cast<int>(a)) {
        const int frames = node->length / info->frameBytes;
        const int peakBytes =
            info->buildPeaks(info, node->data(), frames, g_cache.page + pageStart + gathered);
        if (peakBytes > 0) {
          info->writeOverview(info, g_cache.page + pageStart + gathered, peakBytes,
                              info->overviewWritten);
          info->overviewWritten += peakBytes;
        }
      }
      std::memcpy(g_cache.page + pageStart + gathered, node->data(),
                  static_cast<size_t>(node->length));
      gathered += node->length;
      end = node->position + node->length;
      if (node->flags & kNodeRest) {
        freeNode(node);
      } else {
        ListAddTail(&g_cache.spare, &node->node, &g_cache.spareCount, -2);
      }
      n = next;
    }
  }
  if (gathered == 0) return 0;

  // 7. Writing.
  const int64_t firstFrame = firstPosition / info->frameBytes;
  int64_t writtenEnd = firstPosition;  // data bytes known to be on disk
  bool failed = false;
  const uint8_t* run = g_cache.page + pageStart;
  if (info->formatWriter) {
    const int frames = static_cast<int>(gathered / info->frameBytes);
    const int written = info->formatWriter(info, run, frames);
    if (written < frames) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "WriteRecordCacheForSI - FormatWriting failed: WriteLen %d  Written %d  "
                    "SamplePos %d",
                    frames, written, static_cast<int>(firstFrame));
      logText(text, false);
      info->errorCount.fetch_add(1);
      ReportRecordWriteError(info->path.c_str(), frames, written);
      failed = true;
      writtenEnd += static_cast<int64_t>(std::max(written, 0)) * info->frameBytes;
    } else {
      writtenEnd += gathered;
    }
  } else {
    const bool unaligned24 = info->bits == 24 && !info->reader24;
    if (unaligned24 && !g_cache.warned24) {
      logText("WriteRecordCacheForSI - 24Bit Recording - No ReaderInterface", true);
      g_cache.warned24 = true;
    }
    const bool pastLimit =
        info->limitCount > 0 && info->dataOffset + firstPosition + gathered > info->alignedLimit;
    bool backup = info->reader24 || unaligned24 || !info->unbuffered || pastLimit;
    int64_t tailStart = gathered;
    if (!backup) {
      const int64_t h = std::min(head, gathered);
      if (h > 0) {
        const int64_t w = writeSample(info, run, firstPosition, static_cast<int>(h));
        if (w != h) {
          writeFailed(info, "unaligned writing", h, w, firstPosition);
          failed = true;
        } else {
          writtenEnd += h;
        }
      }
      const int64_t aligned = (gathered - h) / a * a;
      if (!failed && aligned > 0) {
        const int64_t offset = info->dataOffset + firstPosition + h;
        const int64_t w = info->unbuffered->writeAt(run + h, static_cast<size_t>(aligned), offset);
        if (w != aligned) {
          writeFailed(info, "aligned writing", aligned, w, firstPosition + h);
          failed = true;
        } else {
          writtenEnd += aligned;
        }
      }
      tailStart = h + aligned;
    }
    if (backup && !failed) {
      (void)firstFlags;
      const int64_t w = writeSample(info, run, firstPosition, static_cast<int>(gathered));
      if (w != gathered) {
        writeFailed(info, "backup writing", gathered, w, firstPosition);
        failed = true;
      } else {
        writtenEnd += gathered;
      }
    }
    const int64_t tail = gathered - tailStart;
    if (!backup && !failed && tail > 0) {
      const int64_t tailPosition = firstPosition + tailStart;
      if (flush) {
        const int64_t w = writeSample(info, run + tailStart, tailPosition, static_cast<int>(tail));
        if (w != tail) {
          writeFailed(info, "flush writing", tail, w, tailPosition);
          failed = true;
        } else {
          writtenEnd += tail;
        }
      } else {
        auto* rest = static_cast<RecordCacheNode*>(
            MyGlobalAllocMemPtr(nodeSize(static_cast<int>(tail)), kNodeMemType));
        if (!rest) {
          logText("WriteRecordCacheForSI - Record Abort - No Memory for RecordCache - RestBytes",
                  true);
          info->errorCount.fetch_add(1);
          RecordAbortFlag.store(1);
          RecordAbortFlag2.store(1);
          return 0;
        }
        rest->sample = sample;
        rest->length = static_cast<int32_t>(tail);
        rest->position = tailPosition;
        rest->flags = kNodeRest | (firstFlags & kNode24Bit);
        std::memcpy(rest->data(), run + tailStart, static_cast<size_t>(tail));
        CListAccess access(1, kRecordCacheList);
        insertRest(rest);
        info->cachedBytes.fetch_add(tail);
        g_cache.pendingBytes.fetch_add(tail);
      }
    }
  }
  // Only what reached the file counts as written; with nothing of the
  // sample left in the cache, blocks written past it follow without a gap.
  if (!failed && info->cachedBytes.load() == 0)
    writtenEnd = std::max(writtenEnd, info->bypassEnd.load());
  info->writtenFrames.store(writtenEnd / info->frameBytes);
  if (info->pageWritten && writtenEnd > firstPosition) info->pageWritten(info, writtenEnd);
  if (failed) return 0;
  return 1;
}

void FlushRecordCache() {
  const int enabled = g_cache.backgroundEnabled.exchange(0);
  if (g_link.waitIdle) {
    int64_t before = g_cache.pendingBytes.load();
    while (!g_link.waitIdle(20000)) {
      const int64_t now = g_cache.pendingBytes.load();
      if (now >= before) break;  // not shrinking: give up waiting
      before = now;
    }
  }
  int rounds = 0;
  while (WriteFullestRecordCache(1) && ++rounds < 1000000) {
  }
  {
    plat::CriticalSectionLock writerLock(g_recordCacheLock);
    plat::freeAligned(g_cache.page);
    g_cache.page = nullptr;
    g_cache.pageSize = 0;
  }
  {
    CListAccess access(1, kRecordCacheList);
    ensureLists();
    while (ListNode* n = ListRemHeadRaw(&g_cache.spare, &g_cache.spareCount, -2))
      freeNode(reinterpret_cast<RecordCacheNode*>(n));
  }
  g_cache.backgroundEnabled.store(enabled);
  if (enabled && g_link.wake) g_link.wake();
}

void FlushProjectRecordCache(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave) return;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* sample = reinterpret_cast<SampleInfo*>(n);
    int rounds = 0;
    while (g_cache.pendingCount > 0 && hasPendingBytes(sample) && ++rounds < 100000 &&
           WriteRecordCacheForSI(sample, 1) == 1) {
    }
  }
}

int UpdateDiskLoadDisplay(int intervalMs) {
  if (intervalMs <= 0) intervalMs = 1;
  const int64_t writeTime = g_cache.writeTime.exchange(0);
  int load = static_cast<int>(writeTime * 100 / intervalMs) / 2 + g_cache.diskLoad.load() / 2;
  if (load > 100 || g_cache.pendingBytes.load() > kBypassLimit || RecordOverflowMemSize.load() > 0)
    load = 100;
  g_cache.diskLoad.store(load);
  if (load >= 0) {
    static char text[32];
    std::snprintf(text, sizeof text, "Disk: %d %%", load);
    if (WindowHandle frame = shellHook().MainFrame())
      PostMessageDeferred(frame, kStatusTextMessage, 0, reinterpret_cast<intptr_t>(text));
  }
  return load;
}

CacheMemoryDefaults SetCacheMemoryDefaults(uint64_t totalPhysical) {
  if (totalPhysical == 0) {
    if (auto status = plat::memoryStatus()) totalPhysical = status->totalPhysical;
  }
  static constexpr uint64_t kClasses[] = {2, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192};
  const uint64_t m = (totalPhysical + totalPhysical / 128) / 0x200000;
  int i = 14;
  for (int k = 0; k < 14; ++k) {
    if (kClasses[k] >= m) {
      i = k;
      break;
    }
  }
  CacheMemoryDefaults d;
  d.memoryClass = i;
  d.cacheMem8Tracks = 1;
  d.cacheMem16Tracks = std::max(i - 6, 0);
  d.cacheMem32Tracks = std::max(i - 4, 0);
  d.cacheMem64Tracks = std::max(i - 2, 0);
  g_cache.memoryDefaults = d;
  return d;
}

const CacheMemoryDefaults& GetCacheMemoryDefaults() { return g_cache.memoryDefaults; }

std::filesystem::path DumpCacheContent(const std::filesystem::path& folder) {
  std::filesystem::path dir = folder.empty() ? plat::dataFolder() : folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path path = dir / "CacheContent.log";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    plat::log(plat::LogLevel::Warning, "cannot write %s", path.c_str());
    return {};
  }
  if (g_link.dumpDiskCache) g_link.dumpDiskCache(file);
  CListAccess access(1, kRecordCacheList);
  ensureLists();
  std::fprintf(file, "RecordCache %d Entries  %d KB\n", g_cache.pendingCount,
               static_cast<int>(g_cache.pendingBytes.load() / 1024));
  ListNode* n = ListFirst(&g_cache.pending);
  while (n) {
    ListNode* next = ListNext(n);
    auto* node = reinterpret_cast<RecordCacheNode*>(n);
    SampleRecordInfo* info = GetRecordInfo(node->sample);
    if (info) {
      std::fprintf(file, "Page: %d Bytes   Complete: %d Bytes   %s\n", node->length,
                   static_cast<int>(info->cachedBytes.load()), info->path.c_str());
    } else {
      std::fprintf(file, "Remove Page - invalid SI - Page: %d Bytes\n", node->length);
      ListRemoveRaw(n, &g_cache.pendingCount, -2);
      g_cache.pendingBytes.fetch_sub(node->length);
      freeNode(node);
    }
    n = next;
  }
  std::fclose(file);
  return path;
}

int32_t RecordCachePendingCount() { return g_cache.pendingCount; }
int64_t RecordCachePendingBytes() { return g_cache.pendingBytes.load(); }
int32_t RecordCacheSpareCount() { return g_cache.spareCount; }
int RecordCacheDiskLoad() { return g_cache.diskLoad.load(); }
void SetRecordBlockSize(int bytes) { g_cache.blockSize = bytes > 0 ? bytes : 0x10000; }
void SetRecorderFreeBlocks(int count) { g_cache.freeBlocks.store(count); }

void InstallRecordCacheOnDiskCache() {
  RecordCacheThreadLink link;
  link.wake = &WakeDiskCacheThread;
  link.waitIdle = &WaitDiskCacheIdle;
  link.dumpDiskCache = &DumpDiskCacheSegments;
  SetRecordCacheThreadLink(link);
  DiskCacheRecordHooks& hooks = diskCacheRecordHooks();
  hooks.recording = []() -> int {
    return RecordingRunning.load() && g_cache.backgroundEnabled.load() ? 1 : 0;
  };
  hooks.writeFullest = &WriteFullestRecordCache;
  hooks.pendingBytes = &RecordCachePendingBytes;
  hooks.flushProject = &FlushProjectRecordCache;
}
