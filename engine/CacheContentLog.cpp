#include "engine/CacheContentLog.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/PathTable.h"
#include "engine/DiskCache.h"
#include "platform/base/Log.h"

std::string CacheContentLogPath() {
  const std::filesystem::path crashLog(GetPathByIdStatic(57));
  return (crashLog.parent_path() / "CacheContent.log").string();
}

int DumpCacheContentLog() {
  const std::string path = CacheContentLogPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    plat::log(plat::LogLevel::Warning, "disk cache: %s cannot be written", path.c_str());
    return 0;
  }
  const DiskCacheCounters c = GetDiskCacheCounters();
  std::fprintf(f, "Disk cache %s%s\n", c.active ? "active" : "idle",
               c.synchronous ? ", synchronous" : "");
  std::fprintf(f, "Pages %d, free %d, used %d, committed %d\n", c.pageCount, c.freeCount,
               c.usedCount, c.pagesCommitted);
  std::fprintf(f, "Tracks %d (weight %d), frames per track %d, read chunk %d\n", c.trackCount,
               c.trackWeight, c.framesPerTrack, c.readChunk);
  std::fprintf(f,
               "Read rounds %d, misses %d, play position %" PRId64 ", prefill limit %" PRId64 "\n",
               c.readRounds, c.misses, c.playPosition, c.prefillLimit);
  DumpDiskCacheSegments(f);
  const bool ok = std::fclose(f) == 0;
  return ok ? 1 : 0;
}
