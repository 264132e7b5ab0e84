#include "MIDI/MidiInputQueues.h"

#include <atomic>
#include <new>

#include "platform/base/Log.h"

namespace {

struct QueueStore {
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  MidiInputQueue buffers[2]{};
  int filling = 0;
  int handedOut = -1;  // the swapped-out buffer a consumer holds
  MidiInputEntry last{};
  MidiInputChunk* pool = nullptr;
  int poolFree = 0;
  std::atomic<bool> enabled{false};
  std::atomic<int64_t> drops{0};
  int64_t reportedDrops = 0;  // main thread
};
QueueStore g_store;

// Bounded like the capture spin lock of the input layer.
bool lock() {
  for (int i = 0; i < 2000; ++i)
    if (!g_store.lock.test_and_set(std::memory_order_acquire)) return true;
  return false;
}
void unlock() { g_store.lock.clear(std::memory_order_release); }

MidiInputChunk* popPool() {
  MidiInputChunk* c = g_store.pool;
  if (!c) return nullptr;
  g_store.pool = c->next;
  --g_store.poolFree;
  c->next = nullptr;
  c->flags = 0;
  c->count = 0;
  return c;
}
void pushPool(MidiInputChunk* c) {
  c->next = g_store.pool;
  g_store.pool = c;
  ++g_store.poolFree;
}

// Under the lock: the buffer's chunks back to the pool, the buffer empty.
void emptyBuffer(MidiInputQueue& q) {
  for (MidiInputChunk* c = q.first; c;) {
    MidiInputChunk* next = c->next;
    pushPool(c);
    c = next;
  }
  q.first = q.last = q.filling = nullptr;
  q.chunkCount = 0;
}

}  // namespace

void EnableMidiInputQueue(bool on) { g_store.enabled.store(on, std::memory_order_release); }
bool MidiInputQueueEnabled() { return g_store.enabled.load(std::memory_order_acquire); }

bool PushMidiInputEntry(int32_t port, uint32_t message, uint32_t timestamp) {
  if (!g_store.enabled.load(std::memory_order_acquire)) return false;
  if (!lock()) {
    g_store.drops.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  MidiInputQueue& q = g_store.buffers[g_store.filling];
  MidiInputChunk* c = q.filling;
  if (!c || c->count >= kMidiInputChunkEntries || (c->flags & kMidiChunkClosed)) {
    c = popPool();
    if (!c) {
      unlock();
      g_store.drops.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    if (q.last)
      q.last->next = c;
    else
      q.first = c;
    q.last = c;
    ++q.chunkCount;
    q.filling = c;
  }
  const MidiInputEntry entry{port, message, timestamp, kMidiEntryValid};
  c->entries[c->count++] = entry;
  g_store.last = entry;
  unlock();
  return true;
}

MidiInputQueue* GetMidiInputQueue(int kind, MidiInputEntry* last) {
  if (!lock()) return nullptr;
  if (last) *last = g_store.last;
  MidiInputQueue* out = nullptr;
  if (kind == 0) {
    out = &g_store.buffers[g_store.filling];
  } else if (g_store.handedOut < 0) {
    const int old = g_store.filling;
    MidiInputQueue& q = g_store.buffers[old];
    if (q.filling) q.filling->flags |= kMidiChunkClosed;
    q.filling = nullptr;
    g_store.filling = old ^ 1;
    g_store.handedOut = old;
    out = &q;
  }
  unlock();
  return out;
}

void ReleaseMidiInputQueueBuffer(int kind) {
  while (!lock()) {
  }
  if (kind == 0) {
    emptyBuffer(g_store.buffers[g_store.filling]);
  } else if (g_store.handedOut >= 0) {
    emptyBuffer(g_store.buffers[g_store.handedOut]);
    g_store.handedOut = -1;
  }
  unlock();
}

MidiInputChunk* TakeMidiInputChunk() {
  if (!lock()) return nullptr;
  MidiInputChunk* c = popPool();
  unlock();
  return c;
}

void GiveBackMidiInputChunk(MidiInputChunk* chunk) {
  if (!chunk) return;
  while (!lock()) {
  }
  pushPool(chunk);
  unlock();
}

int PrepareMidiInputChunks(int freeChunks) {
  const int64_t drops = g_store.drops.load(std::memory_order_relaxed);
  if (drops != g_store.reportedDrops) {
    plat::log(plat::LogLevel::Warning, "MIDI input queue: %lld entries dropped so far",
              static_cast<long long>(drops));
    g_store.reportedDrops = drops;
  }
  // Allocated outside the lock, linked in under it.
  while (MidiInputChunksFree() < freeChunks) {
    auto* c = new (std::nothrow) MidiInputChunk;
    if (!c) break;
    c->next = nullptr;
    c->flags = 0;
    c->count = 0;
    GiveBackMidiInputChunk(c);
  }
  return MidiInputChunksFree();
}

int MidiInputChunksFree() {
  while (!lock()) {
  }
  const int n = g_store.poolFree;
  unlock();
  return n;
}

void ResetMidiInputQueues() {
  while (!lock()) {
  }
  emptyBuffer(g_store.buffers[0]);
  emptyBuffer(g_store.buffers[1]);
  g_store.filling = 0;
  g_store.handedOut = -1;
  g_store.last = MidiInputEntry{};
  unlock();
}

int64_t MidiInputQueueDrops() { return g_store.drops.load(std::memory_order_relaxed); }

void CountMidiInputQueueDrop(const char*) { g_store.drops.fetch_add(1, std::memory_order_relaxed); }
