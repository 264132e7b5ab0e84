#include "core/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>


#include "core/AccessLocks.h"
#include "core/CpuFeatures.h"
#include "core/FailureReport.h"
#include "core/Lists.h"
#include "core/Requesters.h"
#include "core/ShellHooks.h"
#include "core/SystemQueries.h"
#include "platform/base/Log.h"
#include "platform/base/Memory.h"
#include "platform/base/Sync.h"

namespace {

constexpr char kSource[] = "PRIM";
constexpr int kPoolLock = 0;

int64_t g_memTypeBytes[kMemTypeCount] = {};
int64_t g_untypedBytes = 0;
std::atomic<HeapAllocFunction> g_heapAlloc{nullptr};

constexpr bool kZeroFill[kMemTypeCount] = {
    // 0..9
    true, false, false, true, true, true, false, true, true, true,
    // 10..19
    true, false, true, true, false, false, false, true, true, false,
    // 20..29
    false, false, false, false, false, false, true, false, false, false,
    // 30..39
    false, false, false, true, true, true, false, false, false, false,
    // 40..49
    false, false, false, false, true, false, false, false, false, false,
    // 50..54
    true, false, true, false, false};

bool validMemType(MemType memType) { return memType >= 0 && memType < kMemTypeCount; }

bool negativeAsInt32(unsigned size) { return static_cast<int32_t>(size) < 0; }

void* heapAlloc(size_t bytes) {
  HeapAllocFunction function = g_heapAlloc.load(std::memory_order_acquire);
  return function ? function(bytes) : std::malloc(bytes);
}

// --- The out-of-memory report ------------------------------------------------

// The user's notice of a failed allocation.
void ShowMemoryAllocationFailedBox() {
  MessageBoxText(
      "Memory Allocation failed !\n\nPlease check your system settings for Virtual Memory and "
      "restart the program",
      0);
}

// Builds its lines in fixed buffers where it can: memory is short.
void ReportOutOfMemory() {
  ShellHook& shell = shellHook();
  shell.WriteLogEntry("************* No Memory in MyGlobalAlloc *************", true, nullptr,
                      nullptr);
  char line[128];
  for (int type = 0; type < kMemTypeCount; ++type) {
    std::snprintf(line, sizeof line, "  MemType %02d:  %lld Bytes\n", type,
                  static_cast<long long>(MemTypeBytes(type)));
    shell.WriteLogEntry(line, false, nullptr, nullptr);
  }

  CpuFeatures features = cpuFeatures();
  CpuInfo processor;
  features.GetCpuInfo(&processor);
  const std::string system = OperatingSystemReportText();
  const std::optional<plat::MemoryStatus> status = plat::memoryStatus();
  const int freeMb = status ? static_cast<int>(status->availablePageFile >> 20) : 0;
  char systemLine[512];
  std::snprintf(systemLine, sizeof systemLine,
                "\r\n%s (%s)  %s%s\r\n%s\r%cFree Virtual Memory: %d MB\r\n", processor.name,
                processor.vendor, processor.mmx ? "MMX " : "", processor.sse ? "SIMD" : "",
                system.c_str(), '\n', freeMb);
  shell.WriteLogEntry(systemLine, false, nullptr, nullptr);

  ShowMemoryAllocationFailedBox();
}

// --- The common pools ----------------------------------------------------------

struct ChunkDescriptor {
  ListNode node;
  char* memory;
  char* end;
  uint32_t elementSize;
  int32_t memType;
};

struct CommonPool {
  ListHead chunks;
  int32_t chunkCount;
  ListHead freeElements;
  int32_t freeCount;
  // The element stride, fixed by the first chunk: a free list only ever
  // holds elements of one size. 0 while the pool has no chunk.
  uint32_t elementSize;
};

struct CommonPoolTable {
  CommonPool pools[kMemTypeCount];

  CommonPoolTable() {
    for (CommonPool& pool : pools) {
      ListInitRaw(&pool.chunks, &pool.chunkCount);
      ListInitRaw(&pool.freeElements, &pool.freeCount);
      pool.elementSize = 0;
    }
  }
};

CommonPoolTable& commonPools() {
  static CommonPoolTable table;
  return table;
}

// Elements hold their list node while free and keep the heap's alignment.
uint32_t strideFor(unsigned elementSize) {
  constexpr uint64_t kAlign = alignof(std::max_align_t);
  uint64_t size = elementSize < sizeof(ListNode) ? sizeof(ListNode) : elementSize;
  size = (size + kAlign - 1) / kAlign * kAlign;
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

}  // namespace

// --- Allocator -----------------------------------------------------------------

void* MyGlobalAllocMemPtr(unsigned size, MemType memType, void*) {
  if (negativeAsInt32(size)) {
    ReportInternalFailure("Negative memory allocation!", kSource, __LINE__, nullptr);
    return nullptr;
  }
  if (size == 0) {
    ReportInternalFailure("Zero size memory allocation!", kSource, __LINE__, nullptr);
    return nullptr;
  }
  void* memory = heapAlloc(size);
  if (!memory) {
    ReportOutOfMemory();
    return nullptr;
  }
  if (!validMemType(memType)) {
    ReportInternalFailure("Bad MemType", kSource, __LINE__, nullptr);
    return memory;
  }
  plat::interlockedExchangeAdd(&g_memTypeBytes[memType], static_cast<int64_t>(size));
  if (kZeroFill[memType]) std::memset(memory, 0, size);
  return memory;
}

void MyGlobalFreeMemPtr(void* memory, unsigned size, MemType memType) {
  if (!memory) return;
  if (negativeAsInt32(size)) {
    ReportInternalFailure("Negative memory free!", kSource, __LINE__, nullptr);
    return;
  }
  std::free(memory);
  if (!validMemType(memType)) {
    ReportInternalFailure("Bad MemType", kSource, __LINE__, nullptr);
    return;
  }
  plat::interlockedExchangeAdd(&g_memTypeBytes[memType], -static_cast<int64_t>(size));
}

size_t MyGetMemSize(const void* memory) {
  if (!memory) {
    ReportInternalFailure("Crash in MyGetMemSize", kSource, __LINE__, nullptr);
    return 0;
  }
  return plat::heapBlockSize(memory);
}

void* MyMalloc(size_t size, const char*, int, MemType memType) {
  void* memory = heapAlloc(size);
  // The block's real size, as MyFree subtracts it.
  if (memory && memType == -1) {
    plat::interlockedExchangeAdd(&g_untypedBytes,
                                 static_cast<int64_t>(plat::heapBlockSize(memory)));
  }
  return memory;
}

void MyFree(void* memory) {
  if (!memory) return;
  plat::interlockedExchangeAdd(&g_untypedBytes, -static_cast<int64_t>(plat::heapBlockSize(memory)));
  std::free(memory);
}

int64_t MemTypeBytes(MemType memType) {
  if (!validMemType(memType)) return 0;
  return std::atomic_ref(g_memTypeBytes[memType]).load();
}

int64_t UntypedMemBytes() { return std::atomic_ref(g_untypedBytes).load(); }

bool IsZeroFillMemType(MemType memType) { return validMemType(memType) && kZeroFill[memType]; }

void SetHeapAllocForTesting(HeapAllocFunction function) { g_heapAlloc.store(function); }

// --- Common pools ----------------------------------------------------------------

bool CreateCommonPool(MemType memType, unsigned elementSize) {
  if (!validMemType(memType)) {
    plat::log(plat::LogLevel::Warning, "CreateCommonPool: bad memory type %d", memType);
    return false;
  }
  const uint32_t wanted = strideFor(elementSize);
  if (elementSize == 0 || wanted == 0 ||
      static_cast<uint64_t>(wanted) * kCommonPoolChunkElements > INT32_MAX) {
    plat::log(plat::LogLevel::Warning, "CreateCommonPool: bad element size %u", elementSize);
    return false;
  }
  CommonPool& pool = commonPools().pools[memType];
  uint32_t stride = 0;
  {
    CListAccess guard(1, kPoolLock);
    if (pool.elementSize == 0) pool.elementSize = wanted;
    stride = pool.elementSize;
  }
  if (elementSize > stride) {
    plat::log(plat::LogLevel::Warning,
              "CreateCommonPool: type %d holds elements of %u bytes, %u asked for", memType, stride,
              elementSize);
    return false;
  }

  auto* descriptor = static_cast<ChunkDescriptor*>(MyGlobalAllocMemPtr(sizeof(ChunkDescriptor), 4));
  if (!descriptor) return false;
  const unsigned chunkBytes = stride * kCommonPoolChunkElements;
  auto* chunk = static_cast<char*>(MyGlobalAllocMemPtr(chunkBytes, memType));
  if (!chunk) {
    MyGlobalFreeMemPtr(descriptor, sizeof(ChunkDescriptor), 4);
    return false;
  }
  descriptor->memory = chunk;
  descriptor->end = chunk + chunkBytes;
  descriptor->elementSize = stride;
  descriptor->memType = memType;

  CListAccess guard(1, kPoolLock);
  ListAddTail(&pool.chunks, &descriptor->node, &pool.chunkCount, -2);
  for (char* element = chunk; element < descriptor->end; element += stride) {
    ListAddTail(&pool.freeElements, reinterpret_cast<ListNode*>(element), &pool.freeCount, -2);
  }
  return true;
}

namespace {
// Clears [p, p + bytes). Elements are small: up to 64 bytes it is two
// overlapping stores of a fixed width, inline, instead of a call.
inline void zeroElement(void* p, unsigned bytes) {
  auto* b = static_cast<unsigned char*>(p);
  if (bytes > 64) {
    std::memset(b, 0, bytes);
  } else if (bytes >= 32) {
    std::memset(b, 0, 32);
    std::memset(b + bytes - 32, 0, 32);
  } else if (bytes >= 16) {
    std::memset(b, 0, 16);
    std::memset(b + bytes - 16, 0, 16);
  } else if (bytes >= 8) {
    std::memset(b, 0, 8);
    std::memset(b + bytes - 8, 0, 8);
  } else {
    for (unsigned i = 0; i < bytes; ++i) b[i] = 0;
  }
}
}  // namespace

void* AllocElement(MemType memType, unsigned elementSize, const char* file, int line) {
  if (!validMemType(memType) || elementSize == 0) {
    ReportInternalFailure("Error in CreateCommonPool", file, line, nullptr);
    return nullptr;
  }
  CommonPool& pool = commonPools().pools[memType];
  // The check and the take happen under one hold of the lock, so two threads
  // never both count on the last free element.
  for (;;) {
    ListNode* element = nullptr;
    bool listError = false;
    {
      CListAccess guard(1, kPoolLock);
      if (pool.freeCount > 0) {
        if (elementSize > pool.elementSize) {
          guard.Unlock();
          plat::log(plat::LogLevel::Warning,
                    "AllocElement: type %d holds elements of %u bytes, %u asked for", memType,
                    pool.elementSize, elementSize);
          ReportInternalFailure("Error in CreateCommonPool", file, line, nullptr);
          return nullptr;
        }
        element = ListRemHeadRaw(&pool.freeElements, &pool.freeCount, -2);
        listError = element == nullptr;
      }
    }
    if (listError) {
      ReportInternalFailure("List error in AllocElement", file, line, nullptr);
      return nullptr;
    }
    if (element) {
      zeroElement(element, elementSize);
      return element;
    }
    // No free element: grow outside the lock (the heap and its failure
    // report may take long), then take again.
    if (!CreateCommonPool(memType, elementSize)) {
      ReportInternalFailure("Error in CreateCommonPool", file, line, nullptr);
      return nullptr;
    }
  }
}

void FreeElement(MemType memType, void* element) {
  if (!element) return;
  if (!validMemType(memType)) {
    plat::log(plat::LogLevel::Warning, "FreeElement: bad memory type %d", memType);
    return;
  }
  CommonPool& pool = commonPools().pools[memType];
  ListAddHead(&pool.freeElements, static_cast<ListNode*>(element), &pool.freeCount, kPoolLock);
}

int32_t CommonPoolFreeElements(MemType memType) {
  if (!validMemType(memType)) return 0;
  CListAccess guard(1, kPoolLock);
  return commonPools().pools[memType].freeCount;
}

int32_t CommonPoolChunks(MemType memType) {
  if (!validMemType(memType)) return 0;
  CListAccess guard(1, kPoolLock);
  return commonPools().pools[memType].chunkCount;
}
