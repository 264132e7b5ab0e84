#include "engine/RenderWorkerCounters.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_counters[kRenderWorkerCounters];
}  // namespace

void CountRenderWorkerFailure(int which) {
  if (which < 0 || which >= kRenderWorkerCounters) return;
  g_counters[which].fetch_add(1, std::memory_order_relaxed);
}

void ClearRenderWorkerFailureCounters() {
  for (int i = 0; i < kRenderWorkerCounters - 1; ++i)
    g_counters[i].store(0, std::memory_order_relaxed);
}

std::array<uint32_t, kRenderWorkerCounters> RenderWorkerFailureCounters() {
  std::array<uint32_t, kRenderWorkerCounters> out{};
  for (int i = 0; i < kRenderWorkerCounters; ++i)
    out[static_cast<size_t>(i)] = g_counters[i].load(std::memory_order_relaxed);
  return out;
}
