#include "platform/base/Memory.h"

#include <malloc.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/Log.h"

namespace plat {
namespace {

std::string errorText(int error) {
  char buf[128];
  return ::strerror_r(error, buf, sizeof buf);
}

}  // namespace

void* allocAligned(size_t bytes, size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (bytes == 0 || (alignment & (alignment - 1)) != 0) {
    log(LogLevel::Warning, "allocAligned: bad request (%zu bytes, alignment %zu)", bytes,
        alignment);
    return nullptr;
  }
  void* block = nullptr;
  if (int err = ::posix_memalign(&block, alignment, bytes); err != 0) {
    log(LogLevel::Warning, "allocAligned: %zu bytes failed: %s", bytes, errorText(err).c_str());
    return nullptr;
  }
  std::memset(block, 0, bytes);
  return block;
}

void freeAligned(void* block) { std::free(block); }

size_t heapBlockSize(const void* block) {
  return block ? ::malloc_usable_size(const_cast<void*>(block)) : 0;
}

namespace {

uint32_t loadPercent(uint64_t total, uint64_t available) {
  if (total == 0 || available >= total) return 0;
  return static_cast<uint32_t>((total - available) * 100 / total);
}

std::optional<MemoryStatus> fromMeminfo() {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return std::nullopt;
  uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0, swapTotal = 0, swapFree = 0;
  bool haveTotal = false, haveAvailable = false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    char name[64];
    unsigned long long kib = 0;
    if (std::sscanf(line, "%63[^:]: %llu", name, &kib) != 2) continue;
    uint64_t bytes = static_cast<uint64_t>(kib) * 1024;
    if (std::strcmp(name, "MemTotal") == 0) {
      total = bytes;
      haveTotal = true;
    } else if (std::strcmp(name, "MemAvailable") == 0) {
      available = bytes;
      haveAvailable = true;
    } else if (std::strcmp(name, "MemFree") == 0) {
      free = bytes;
    } else if (std::strcmp(name, "Buffers") == 0) {
      buffers = bytes;
    } else if (std::strcmp(name, "Cached") == 0) {
      cached = bytes;
    } else if (std::strcmp(name, "SwapTotal") == 0) {
      swapTotal = bytes;
    } else if (std::strcmp(name, "SwapFree") == 0) {
      swapFree = bytes;
    }
  }
  std::fclose(f);
  if (!haveTotal) return std::nullopt;
  // Kernels before 3.14 lack MemAvailable; free plus caches is the old estimate.
  if (!haveAvailable) available = free + buffers + cached;
  if (available > total) available = total;
  MemoryStatus s;
  s.totalPhysical = total;
  s.availablePhysical = available;
  s.totalPageFile = swapTotal;
  s.availablePageFile = swapFree;
  s.memoryLoadPercent = loadPercent(total, available);
  return s;
}

}  // namespace

std::optional<MemoryStatus> memoryStatus() {
  if (auto s = fromMeminfo()) return s;
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) {
    log(LogLevel::Warning, "memoryStatus: neither /proc/meminfo nor sysinfo answered: %s",
        errorText(errno).c_str());
    return std::nullopt;
  }
  const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  MemoryStatus s;
  s.totalPhysical = info.totalram * unit;
  s.availablePhysical = (info.freeram + info.bufferram) * unit;
  if (s.availablePhysical > s.totalPhysical) s.availablePhysical = s.totalPhysical;
  s.totalPageFile = info.totalswap * unit;
  s.availablePageFile = info.freeswap * unit;
  s.memoryLoadPercent = loadPercent(s.totalPhysical, s.availablePhysical);
  return s;
}

}  // namespace plat
