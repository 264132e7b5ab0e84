// A ring of published snapshots with one reader: the writer publishes into
// the slot after the one written last, skipping the slot the reader holds,
// and frees what stood there before; the reader takes the slot written
// last and marks it held until it lets go. Neither side locks; the reader
// never allocates, never frees and never waits for the writer.
//
// One writer thread (the main thread) and one reader thread per ring.
#pragma once

#include <atomic>

template <typename Snapshot, int Slots>
class TempoSnapshotRing {
 public:
  using FreeFunction = void (*)(Snapshot*);

  explicit TempoSnapshotRing(FreeFunction release) : release_(release) {}

  // Writer: `snapshot` becomes the one written last; the ring owns it.
  void publish(Snapshot* snapshot) {
    int next = (lastWritten_.load() + 1) % Slots;
    if (next == held_.load()) next = (next + 1) % Slots;
    if (Snapshot* old = slots_[next].exchange(nullptr)) release_(old);
    slots_[next].store(snapshot);
    lastWritten_.store(next);
  }

  // Reader: the snapshot written last, now held (null when none).
  const Snapshot* acquire() {
    for (;;) {
      const int slot = lastWritten_.load();
      if (slot < 0) return nullptr;
      held_.store(slot);
      // The writer may have moved on between the load and the mark: keep
      // the slot only when it is still the one written last, so that the
      // writer has seen the mark before it could come round to it again.
      if (lastWritten_.load() == slot) return slots_[slot].load();
    }
  }
  void release() { held_.store(-1); }

  // Writer: frees every slot that is not held.
  void clear() {
    const int held = held_.load();
    for (int i = 0; i < Slots; ++i) {
      if (i == held) continue;
      if (Snapshot* old = slots_[i].exchange(nullptr)) release_(old);
    }
    if (held < 0) lastWritten_.store(-1);
  }

 private:
  FreeFunction release_;
  std::atomic<Snapshot*> slots_[Slots] = {};
  std::atomic<int> lastWritten_{-1};
  std::atomic<int> held_{-1};
};
