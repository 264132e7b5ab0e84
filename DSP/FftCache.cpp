// The process-wide cache of real-FFT plans for orders 0 ... 15.
//
// Each order has two entries (two sets) with a usage count; a caller claims
// an entry when its atomic increment makes the count 1, so at most two
// callers use the cached entries of an order at a time. FFTW's plans are
// immutable and their new-array executes are re-entrant, so the two sets
// share one plan per order and a caller that finds both entries busy runs
// the same plan unclaimed instead of planning one of its own: below order 16
// no call waits, locks or allocates. Orders 16 to 19 (the longest blocks the
// spectral code uses) are planned by their first call, under the planner
// lock of platform/signal, and kept like the cached ones; later calls run
// them without a lock. Longer orders plan for the call.
#include <array>
#include <atomic>
#include <memory>

#include "DSP/SignalWrappers.h"
#include "platform/signal/RealFft.h"
#include "platform/signal/SignalStatus.h"

namespace {

struct CacheEntry {
  std::atomic<int32_t> usage{0};
};

struct FftCache {
  std::array<std::unique_ptr<plat::RealFft>, kFftCacheOrders> plans;
  CacheEntry entries[2][kFftCacheOrders];
};

FftCache g_cache;
std::atomic<int32_t> g_cacheGuard{0};
// Set once every plan is in place; readers on other threads see the plans
// through it.
std::atomic<bool> g_cacheReady{false};
constexpr int kKeptMaxOrder = 19;
std::atomic<plat::RealFft*> g_kept[kKeptMaxOrder + 1 - kFftCacheOrders];
std::atomic<int64_t> g_busyFallbacks{0};
std::atomic<int64_t> g_privatePlans{0};

int run(const plat::RealFft& fft, float* buffer, bool inverse) {
  return inverse ? fft.inverseInPlace(buffer) : fft.forwardInPlace(buffer);
}

}  // namespace

void InitFftCache() {
  if (g_cacheGuard.fetch_add(1) > 0) return;
  for (int order = 0; order < kFftCacheOrders; ++order) {
    g_cache.plans[static_cast<size_t>(order)] = plat::RealFft::create(order);
    for (auto& set : g_cache.entries) set[order].usage.store(0);
  }
  g_cacheReady.store(true, std::memory_order_release);
}

int FftReal(float* buffer, int order, int direction) {
  if (!buffer) return plat::kSignalNullPtrErr;
  if (order < 0 || order > plat::RealFft::kMaxOrder) return plat::kSignalSizeErr;
  const bool inverse = direction == 2;
  if (order < kFftCacheOrders && g_cacheReady.load(std::memory_order_acquire)) {
    const plat::RealFft* fft = g_cache.plans[static_cast<size_t>(order)].get();
    if (fft) {
      for (int set : {0, 1, 0}) {
        std::atomic<int32_t>& usage = g_cache.entries[set][order].usage;
        if (usage.fetch_add(1, std::memory_order_acquire) + 1 == 1) {
          const int status = run(*fft, buffer, inverse);
          usage.fetch_sub(1, std::memory_order_release);
          return status;
        }
        usage.fetch_sub(1, std::memory_order_release);
      }
      g_busyFallbacks.fetch_add(1, std::memory_order_relaxed);
      return run(*fft, buffer, inverse);
    }
  }
  if (order >= kFftCacheOrders && order <= kKeptMaxOrder) {
    std::atomic<plat::RealFft*>& slot = g_kept[order - kFftCacheOrders];
    plat::RealFft* fft = slot.load(std::memory_order_acquire);
    if (!fft) {
      g_privatePlans.fetch_add(1, std::memory_order_relaxed);
      std::unique_ptr<plat::RealFft> made = plat::RealFft::create(order);
      if (!made) return plat::kSignalMemAllocErr;
      plat::RealFft* expected = nullptr;
      // Two first calls may race; the loser's plan goes.
      if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        fft = made.release();
      else
        fft = expected;
    }
    return run(*fft, buffer, inverse);
  }
  g_privatePlans.fetch_add(1, std::memory_order_relaxed);
  return plat::realFftOnce(buffer, order, inverse);
}

int FftRealInPlace(const FftRequest* request) {
  if (!request) return plat::kSignalNullPtrErr;
  return FftReal(request->buffer, request->order, request->direction);
}

int64_t FftCacheBusyFallbacks() { return g_busyFallbacks.load(); }
int64_t FftCachePrivatePlans() { return g_privatePlans.load(); }
