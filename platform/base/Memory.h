// Memory: page-aligned buffers in the role of committed virtual memory, the
// usable size of a heap block, and the machine's memory status.
//
// Callable from any thread. Aligned buffers come back zero-filled, as freshly
// committed pages do, and suit O_DIRECT transfers with the default alignment.
// Failures return null or an empty optional and log; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat {

constexpr size_t kPageSize = 4096;

// A zero-filled buffer aligned to `alignment` (a power of two; smaller values
// are raised to the pointer size). Null for zero bytes, a bad alignment or
// when memory is exhausted. Release with freeAligned.
void* allocAligned(size_t bytes, size_t alignment = kPageSize);
void freeAligned(void* block);

// The usable size of a block from malloc/new (at least the size asked for);
// 0 for null.
size_t heapBlockSize(const void* block);

struct MemoryStatus {
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;  // MemAvailable: what can be had without swapping
  uint64_t totalPageFile = 0;      // swap stands in for the page file
  uint64_t availablePageFile = 0;
  uint32_t memoryLoadPercent = 0;  // share of physical memory in use, 0..100
};

// From /proc/meminfo, else sysinfo(). Empty only when both fail.
std::optional<MemoryStatus> memoryStatus();

}  // namespace plat
