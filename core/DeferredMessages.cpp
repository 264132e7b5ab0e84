#include "core/DeferredMessages.h"

#include <atomic>

#include "core/EngineHooks.h"
#include "core/Memory.h"
#include "platform/base/Thread.h"

namespace {

constexpr MemType kRingMemType = 50;
constexpr int kAsioThread = 2;
constexpr int kOtherThread = 0;

struct DeferredMessage {
  WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

constexpr unsigned kRingBytes = sizeof(DeferredMessage) * kDeferredMessageRingEntries;

std::atomic<int> g_setting{0};
std::atomic<DeferredMessage*> g_ring{nullptr};
// Running counts of entries written and read; the slot is the count modulo
// the ring size. The writer owns g_written, the reader g_read.
std::atomic<uint64_t> g_written{0};
std::atomic<uint64_t> g_read{0};
std::atomic<int64_t> g_dropped{0};
// Threads between taking the ring pointer and letting it go; the ring is
// freed only when none is left.
std::atomic<int> g_users{0};
// Set while a flush posts, so that the ring has one reader at a time.
std::atomic<bool> g_flushing{false};

class RingUse {
 public:
  RingUse() {
    g_users.fetch_add(1);
    ring_ = g_ring.load();
  }
  ~RingUse() { g_users.fetch_sub(1); }
  RingUse(const RingUse&) = delete;
  RingUse& operator=(const RingUse&) = delete;
  DeferredMessage* ring() const { return ring_; }

 private:
  DeferredMessage* ring_;
};

bool post(const DeferredMessage& m) {
  return shellHook().PostWindowMessage(m.window, m.message, m.wParam, m.lParam);
}

// Posts the entries up to the write count read once at the start.
void drain(DeferredMessage* ring) {
  const uint64_t written = g_written.load(std::memory_order_acquire);
  for (uint64_t read = g_read.load(std::memory_order_relaxed); read != written; ++read) {
    const DeferredMessage m = ring[read % kDeferredMessageRingEntries];
    g_read.store(read + 1, std::memory_order_release);  // the slot may be written again
    post(m);
  }
}

void flushRing() {
  if (g_flushing.exchange(true, std::memory_order_acquire)) return;  // another reader posts
  {
    RingUse use;
    if (use.ring()) drain(use.ring());
  }
  g_flushing.store(false, std::memory_order_release);
}

}  // namespace

int IndirectAsioPostSetting() { return g_setting.load(); }
void SetIndirectAsioPostSetting(int value) { g_setting.store(value); }

int PostMessageDeferred(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const DeferredMessage m{window, message, wParam, lParam};
  if (g_setting.load(std::memory_order_relaxed) != 0) {
    const int kind = AudioThreadKindOfCaller();
    if (kind == kAsioThread) {
      RingUse use;
      if (DeferredMessage* ring = use.ring()) {
        const uint64_t written = g_written.load(std::memory_order_relaxed);
        if (written - g_read.load(std::memory_order_acquire) >= kDeferredMessageRingEntries) {
          g_dropped.fetch_add(1, std::memory_order_relaxed);
          return 0;
        }
        ring[written % kDeferredMessageRingEntries] = m;
        g_written.store(written + 1, std::memory_order_release);
        return 1;
      }
      // No ring (the driver is not running): post as usual.
    } else if (kind == kOtherThread) {
      FlushDeferredMessages(0);
    }
  }
  return post(m) ? 1 : 0;
}

void FlushDeferredMessages(int mode) {
  const int setting = g_setting.load(std::memory_order_relaxed);
  if (mode == 0 && setting < 2) return;
  if (mode == 2 && setting != 1) return;
  flushRing();
}

bool AllocDeferredMessageRing() {
  if (g_ring.load()) return true;
  auto* ring = static_cast<DeferredMessage*>(MyGlobalAllocMemPtr(kRingBytes, kRingMemType));
  if (!ring) return false;
  // Both counts are equal whenever there is no ring (the last free drained
  // it), so the new ring starts empty.
  DeferredMessage* expected = nullptr;
  if (!g_ring.compare_exchange_strong(expected, ring)) {
    MyGlobalFreeMemPtr(ring, kRingBytes, kRingMemType);  // another thread was quicker
  }
  return true;
}

void FreeDeferredMessageRing() {
  DeferredMessage* ring = g_ring.exchange(nullptr);
  if (!ring) return;
  while (g_users.load() != 0) plat::sleepMs(0);
  // Nobody else reaches the ring now: post what is left, then free it.
  drain(ring);
  MyGlobalFreeMemPtr(ring, kRingBytes, kRingMemType);
}

int64_t DeferredMessagesDropped() { return g_dropped.load(); }

int32_t DeferredMessagesPending() { return static_cast<int32_t>(g_written.load() - g_read.load()); }
