#include "core/SyncTrace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/Memory.h"
#include "core/PathTable.h"
#include "core/Texts.h"
#include "platform/base/Log.h"
#include "platform/base/Time.h"

namespace {

constexpr int kTraceMemType = 13;
constexpr size_t kMaxLine = 1024;

struct TraceState {
  std::mutex lock;
  char* buffer = nullptr;  // the lines being gathered
  size_t fill = 0;
  char* second = nullptr;  // the lines being written out by the flush
  std::atomic<uint64_t> busyDrops{0};
  std::string logPath;
  uint32_t start = plat::tickCountMs();
};

TraceState& state() {
  static TraceState s;
  return s;
}

}  // namespace

std::string LogEntryHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[160];
  std::snprintf(when, sizeof when, "%s   %02d.%02d.%d  %02d:%02d", GetProductTitleText(),
                local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min);
  const std::string dashes(70, '-');
  return "\r\n\r\n" + dashes + "\r\n" + when + "\r\n" + dashes + "\r\n";
}

bool SyncTraceInit() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  if (s.buffer && s.second) return true;
  if (!s.buffer) s.buffer = static_cast<char*>(MyGlobalAllocMemPtr(kSyncTraceBytes, kTraceMemType));
  if (!s.second) s.second = static_cast<char*>(MyGlobalAllocMemPtr(kSyncTraceBytes, kTraceMemType));
  if (!s.buffer || !s.second) return false;
  const std::string header = LogEntryHeader();
  std::memcpy(s.buffer, header.data(), header.size());
  s.fill = header.size();
  return true;
}

void AddSyncTrace(const char* text, const uint8_t* data, int count) {
  TraceState& s = state();
  // The line is made before the lock is taken.
  char line[kMaxLine + 3 * 256 + 8];
  int n = std::snprintf(line, kMaxLine + 1, "%08u %s",
                        static_cast<unsigned>(plat::tickCountMs() - s.start), text ? text : "");
  size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), kMaxLine);
  if (data && count > 0) {
    line[len++] = ' ';
    line[len++] = '-';
    for (int i = 0; i < count && len + 4 < sizeof line - 2; ++i)
      len += static_cast<size_t>(std::snprintf(line + len, 4, " %02x", data[i]));
  }
  line[len++] = '\r';
  line[len++] = '\n';
  // A driver thread never waits: while the flush or another tracer holds
  // the lock, the line is dropped and counted.
  std::unique_lock guard(s.lock, std::try_to_lock);
  if (!guard.owns_lock()) {
    s.busyDrops.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!s.buffer) return;  // not started: SyncTraceInit allocates on the main thread
  if (s.fill + len >= kSyncTraceLimit) return;  // dropped until the next flush
  std::memcpy(s.buffer + s.fill, line, len);
  s.fill += len;
}

bool FlushSyncTrace() {
  TraceState& s = state();
  size_t bytes = 0;
  std::string path;
  {
    std::lock_guard guard(s.lock);
    if (!s.buffer || !s.second || s.fill == 0) return false;
    // The filled buffer changes places with the empty one; no copy under
    // the lock.
    std::swap(s.buffer, s.second);
    bytes = s.fill;
    s.fill = 0;
    path = s.logPath.empty() ? std::string(GetPathByIdStatic(58)) : s.logPath;
  }
  // Only the main thread flushes, so the second buffer is ours here.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    plat::log(plat::LogLevel::Warning, "sync log %s cannot be written", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(s.second, 1, bytes, f) == bytes;
  return std::fclose(f) == 0 && ok;
}

std::mutex& SyncTraceLockForTesting() { return state().lock; }

uint64_t SyncTraceBusyDrops() { return state().busyDrops.load(std::memory_order_relaxed); }

size_t SyncTraceFill() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  return s.fill;
}

void SetSyncTraceLogPath(const std::string& path) {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.logPath = path;
}
