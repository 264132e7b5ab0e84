#include "record/RecordMarkerQueue.h"

#include <atomic>

namespace {

// A bounded queue of many producers and one consumer: a producer claims the
// next write position, fills its slot and publishes it through the slot's
// sequence; the consumer takes slots in position order once published.
struct Slot {
  std::atomic<uint64_t> sequence;
  QueuedRecordMarker marker;
};

struct Queue {
  Queue() {
    for (uint64_t i = 0; i < kRecordMarkerQueueSlots; ++i) slots[i].sequence.store(i);
  }
  Slot slots[kRecordMarkerQueueSlots];
  std::atomic<uint64_t> writePosition{0};
  uint64_t readPosition = 0;  // consumer only
  std::atomic<int64_t> dropped{0};
};

Queue g_queue;

}  // namespace

bool QueueRecordMarker(ProjektInfo* project, const char* name, int64_t position) {
  uint64_t at = g_queue.writePosition.load(std::memory_order_relaxed);
  Slot* slot = nullptr;
  for (;;) {
    slot = &g_queue.slots[at % kRecordMarkerQueueSlots];
    const uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
    if (sequence == at) {
      if (g_queue.writePosition.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) break;
    } else if (sequence < at) {
      g_queue.dropped.fetch_add(1, std::memory_order_relaxed);
      return false;  // the slot still holds a marker the main thread has not taken
    } else {
      at = g_queue.writePosition.load(std::memory_order_relaxed);
    }
  }
  slot->marker.project = project;
  slot->marker.position = position;
  int n = 0;
  for (; name && name[n] && n + 1 < kRecordMarkerNameLength; ++n) slot->marker.name[n] = name[n];
  slot->marker.name[n] = '\0';
  slot->sequence.store(at + 1, std::memory_order_release);
  return true;
}

int TakeQueuedRecordMarkers(void (*add)(const QueuedRecordMarker& marker, void* user), void* user) {
  int taken = 0;
  for (;;) {
    const uint64_t at = g_queue.readPosition;
    Slot& slot = g_queue.slots[at % kRecordMarkerQueueSlots];
    if (slot.sequence.load(std::memory_order_acquire) != at + 1) break;
    const QueuedRecordMarker marker = slot.marker;
    slot.sequence.store(at + kRecordMarkerQueueSlots, std::memory_order_release);
    g_queue.readPosition = at + 1;
    if (add) add(marker, user);
    ++taken;
  }
  return taken;
}

int64_t DroppedRecordMarkers() { return g_queue.dropped.load(); }
