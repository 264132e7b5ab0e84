#include "record/RecordThread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/DeferredMessages.h"
#include "core/Memory.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "engine/DeviceLayer.h"
#include "platform/base/Log.h"
#include "platform/base/RealTime.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"
#include "record/RecordBuffers.h"

std::atomic<int32_t> OutstandingRecordHeaders{0};

namespace {

constexpr int kDeviceHeaderMemType = 13;
constexpr int kReturnEntries = kDeviceRecordHeaders * kMaxRecordUnits;
constexpr uint32_t kStatusTextMessage = 1144;

struct QueueEntry {
  RecordUnit* unit;
  plat::WAVEHDR* header;
};

// The record queue and, beside it, the headers whose data an overrun
// dropped: the thread gives those back to their device without copying.
struct RecordQueue {
  plat::CriticalSection lock;  // the queue lock, taken on the driver thread too
  QueueEntry entries[kRecordQueueEntries];
  int count = 0;
  QueueEntry returns[kReturnEntries];
  int returnCount = 0;
};

RecordQueue g_queue;
RecordThreadHooks g_hooks;
RecordThreadStats g_stats;
plat::Event* g_workEvent = nullptr;
plat::Event* g_idleEvent = nullptr;
plat::Thread* g_thread = nullptr;
std::atomic<bool> g_threadExists{false};
std::atomic<bool> g_quit{false};
// Each thread's body runs for one generation: a thread left behind by a stop
// that timed out ends at its next wake-up instead of taking a later thread's
// entries.
std::atomic<uint32_t> g_generation{0};
// Set by the body when it returns (also after an exception).
plat::Event* g_finishedEvent = nullptr;
constexpr uint32_t kStopWaitMs = 1000;

// Threads a stop gave up waiting for, with their finished events; kept
// reachable and collected once they have ended.
struct AbandonedThread {
  plat::Thread* thread;
  plat::Event* finished;
};
std::vector<AbandonedThread> g_abandoned;

void collectAbandoned() {
  for (auto it = g_abandoned.begin(); it != g_abandoned.end();) {
    if (it->finished->wait(0)) {
      it->thread->join();
      delete it->thread;
      delete it->finished;
      it = g_abandoned.erase(it);
    } else {
      ++it;
    }
  }
}

bool quitting(uint32_t generation) {
  return g_quit.load() || g_generation.load() != generation;
}

bool unitRunning(const RecordUnit* unit) {
  return UnitState(unit) == kRecordUnitStarted && (UnitFlags(unit) & (kRuStopped | kRuReset)) == 0 &&
         !g_quit.load();
}

void giveBack(RecordUnit* unit, plat::WAVEHDR* header) {
  header->dwBytesRecorded = 0;
  std::atomic_ref<plat::DWORD>(header->dwFlags).fetch_and(~plat::WHDR_DONE);
  header->dwLoops = 0;
  OutstandingRecordHeaders.fetch_add(1);
  if (plat::waveInAddBuffer(unit->deviceHandle, header, sizeof *header) != 0) {
    OutstandingRecordHeaders.fetch_sub(1);
  } else {
    g_stats.headersGivenBack.fetch_add(1);
  }
}

void copyIntoFillBuffers(RecordUnit* unit, plat::WAVEHDR* header) {
  const auto* src = reinterpret_cast<const uint8_t*>(header->lpData);
  int rest = static_cast<int>(header->dwBytesRecorded);
  if (g_hooks.meterInput) g_hooks.meterInput(unit, src, rest);
  while (rest > 0) {
    int room = 0;
    uint8_t* dst = IO_GetRecordFillBuffer(unit, &room);
    if (!dst || room <= 0) break;
    const int n = room < rest ? room : rest;
    std::memcpy(dst, src, static_cast<size_t>(n));
    IO_ReturnRecordFillBuffer(unit, dst, n);
    src += n;
    rest -= n;
  }
  if (rest > 0) g_stats.bytesDropped.fetch_add(rest);
}

void handleEntry(const QueueEntry& entry, bool withData) {
  RecordUnit* unit = entry.unit;
  std::lock_guard lock(DeviceLock());
  if (!unitRunning(unit)) {
    plat::waveInUnprepareHeader(unit->deviceHandle, entry.header, sizeof *entry.header);
    return;
  }
  if (withData) {
    if ((unit->flags & (kRuGroupOpened | kRuGroupOpened2)) && g_hooks.splitGroupInput)
      g_hooks.splitGroupInput(unit, entry.header);
    else
      copyIntoFillBuffers(unit, entry.header);
  }
  giveBack(unit, entry.header);
}

void recordThreadBody(uint32_t generation, plat::Event* finished) {
  try {
    for (;;) {
      g_idleEvent->set();
      g_workEvent->wait();
      if (g_generation.load() != generation) {
        g_workEvent->set();  // the wake-up was meant for the thread after this one
        break;
      }
      if (g_quit.load()) break;
      g_idleEvent->reset();
      for (;;) {
        QueueEntry entry{};
        bool withData = true;
        {
          std::lock_guard lock(g_queue.lock);
          if (g_queue.count > 0) {
            entry = g_queue.entries[0];
            for (int i = 1; i < g_queue.count; ++i) g_queue.entries[i - 1] = g_queue.entries[i];
            --g_queue.count;
          } else if (g_queue.returnCount > 0) {
            entry = g_queue.returns[--g_queue.returnCount];
            withData = false;
          } else {
            break;
          }
        }
        handleEntry(entry, withData);
        if (quitting(generation)) break;
      }
    }
  } catch (...) {
    plat::log(plat::LogLevel::Error, "record thread ended by an exception");
    // The thread is gone: the callback no longer queues for it, and the next
    // device open starts a new one.
    if (g_generation.load() == generation) {
      g_threadExists.store(false);
      if (g_idleEvent) g_idleEvent->set();
    }
  }
  finished->set();
}

void postStatus(int done, int errors) {
  // Several device threads post: each text has a slot of its own until the
  // main thread has shown it.
  static char texts[16][64];
  static std::atomic<unsigned> next{0};
  char* text = texts[next.fetch_add(1, std::memory_order_relaxed) % 16];
  std::snprintf(text, 64, "Record Buf: %d/%d   Err: %d", done, kDeviceRecordHeaders,
                errors);
  if (WindowHandle frame = shellHook().MainFrame())
    PostMessageDeferred(frame, kStatusTextMessage, 0x40001, reinterpret_cast<intptr_t>(text));
}

}  // namespace

RecordThreadHooks& recordThreadHooks() { return g_hooks; }
RecordThreadStats& recordThreadStats() { return g_stats; }

int AllocDeviceRecordHeaders(RecordUnit* unit, plat::HWAVEIN handle,
                             const plat::WAVEFORMATEX* format) {
  if (!unit || !format || format->nBlockAlign == 0) return 0;
  const uint32_t chunk = format->nBlockAlign * static_cast<uint32_t>(kDeviceHeaderFrames);
  if (unit->deviceHeaders && unit->deviceHeaders->chunkBytes == chunk) return 1;
  FreeDeviceRecordHeaders(unit);
  const unsigned size = static_cast<unsigned>(sizeof(DeviceRecordHeaders)) + chunk * 6;
  void* memory = MyGlobalAllocMemPtr(size, kDeviceHeaderMemType);
  if (!memory) return 0;
  auto* set = new (memory) DeviceRecordHeaders{};
  set->chunkBytes = chunk;
  set->data = reinterpret_cast<uint8_t*>(set + 1);
  unit->deviceHeaders = set;
  for (int i = 0; i < kDeviceRecordHeaders; ++i) {
    plat::WAVEHDR& h = set->headers[i];
    h.lpData = reinterpret_cast<char*>(set->data + i * chunk);
    h.dwBufferLength = chunk;
    h.dwUser = static_cast<plat::DWORD_PTR>(i);
    if (plat::waveInPrepareHeader(handle, &h, sizeof h) != 0) return 0;
    OutstandingRecordHeaders.fetch_add(1);
    if (plat::waveInAddBuffer(handle, &h, sizeof h) != 0) {
      OutstandingRecordHeaders.fetch_sub(1);
      return 0;
    }
  }
  return 1;
}

void FreeDeviceRecordHeaders(RecordUnit* unit) {
  if (!unit || !unit->deviceHeaders) return;
  const unsigned size =
      static_cast<unsigned>(sizeof(DeviceRecordHeaders)) + unit->deviceHeaders->chunkBytes * 6;
  MyGlobalFreeMemPtr(unit->deviceHeaders, size, kDeviceHeaderMemType);
  unit->deviceHeaders = nullptr;
}

int StartRecordThread() {
  if (!g_workEvent) g_workEvent = new plat::Event(plat::Event::Reset::Auto);
  if (!g_idleEvent) g_idleEvent = new plat::Event(plat::Event::Reset::Manual);
  EmptyRecordQueue();
  collectAbandoned();
  if (g_thread && !g_threadExists.load()) {
    // The previous thread ended after an exception: collect it.
    if (g_finishedEvent->wait(kStopWaitMs)) {
      g_thread->join();
      delete g_thread;
      delete g_finishedEvent;
    } else {
      g_abandoned.push_back({g_thread, g_finishedEvent});
    }
    g_thread = nullptr;
    g_finishedEvent = nullptr;
  }
  if (!g_thread) {
    g_quit.store(false);
    const uint32_t generation = g_generation.fetch_add(1) + 1;
    // One finished event per thread: a thread left behind keeps its own.
    g_finishedEvent = new plat::Event(plat::Event::Reset::Manual);
    plat::Event* finished = g_finishedEvent;
    g_threadExists.store(true);
    g_thread = new plat::Thread(
        "RecordThread", [generation, finished] { recordThreadBody(generation, finished); },
        plat::ThreadPriority::TimeCritical);
  }
  return 1;
}

bool RecordThreadRunning() { return g_threadExists.load(); }

bool WaitRecordThreadIdle(uint32_t ms) { return !g_idleEvent || g_idleEvent->wait(ms); }

void EmptyRecordQueue() {
  std::lock_guard lock(g_queue.lock);
  g_queue.count = 0;
  g_queue.returnCount = 0;
}

void StopRecordThread() {
  if (g_thread) {
    g_quit.store(true);
    g_threadExists.store(false);
    g_workEvent->set();
    if (g_finishedEvent->wait(kStopWaitMs)) {
      g_thread->join();
      delete g_thread;
      delete g_finishedEvent;
    } else {
      // A thread stuck in a driver call: it is left to end by itself (its
      // generation is over) and never joined, so the exit does not hang.
      plat::log(plat::LogLevel::Error, "record thread did not end within %u ms",
                static_cast<unsigned>(kStopWaitMs));
      g_generation.fetch_add(1);
      g_abandoned.push_back({g_thread, g_finishedEvent});
    }
    g_thread = nullptr;
    g_finishedEvent = nullptr;
  }
  // Threads left behind earlier that have ended since are collected here too.
  collectAbandoned();
  if (!RecordingRunning.load()) {
    for (int i = 0; i < kMaxRecordUnits; ++i) {
      RecordUnit* unit = GetRecordUnit(i);
      if (!unit->deviceHandle) continue;
      plat::waveInStop(unit->deviceHandle);
      plat::waveInReset(unit->deviceHandle);
      plat::waveInClose(unit->deviceHandle);
      unit->deviceHandle = nullptr;
      SetUnitState(unit, 0);
      FreeDeviceRecordHeaders(unit);
    }
  }
  EmptyRecordQueue();
  // The events stay: a device callback that is still running may set one.
  if (g_workEvent) g_workEvent->reset();
  if (g_idleEvent) g_idleEvent->set();  // no thread: nothing is busy
}

void WaveInDeviceCallback(plat::HWAVEIN, plat::UINT message, plat::DWORD_PTR instance,
                          plat::DWORD_PTR param1, plat::DWORD_PTR) CORVADYNE_NONBLOCKING {
  if (message != plat::WIM_DATA) return;
  OutstandingRecordHeaders.fetch_sub(1);
  auto* unit = reinterpret_cast<RecordUnit*>(instance);
  auto* header = reinterpret_cast<plat::WAVEHDR*>(param1);
  if (!IsRecordUnit(unit) || !header) return;
  if (g_threadExists.load()) {
    std::lock_guard lock(g_queue.lock);
    if (g_queue.count < kRecordQueueEntries) {
      g_queue.entries[g_queue.count++] = {unit, header};
    } else {
      unit->errorCount.fetch_add(1);
      g_stats.queueOverruns.fetch_add(1);
      g_stats.bytesDropped.fetch_add(header->dwBytesRecorded);
      if (g_queue.returnCount < kReturnEntries)
        g_queue.returns[g_queue.returnCount++] = {unit, header};
    }
    g_workEvent->set();
  }
  if (RecordingRunning.load() && unit->deviceHeaders && UnitState(unit) == kRecordUnitStarted &&
      (UnitFlags(unit) & (kRuStopped | kRuReset)) == 0) {
    int done = 0;
    for (plat::WAVEHDR& h : unit->deviceHeaders->headers)
      if (std::atomic_ref<plat::DWORD>(h.dwFlags).load(std::memory_order_acquire) &
          plat::WHDR_DONE)
        ++done;
    if (done > 1) {
      if (done == kDeviceRecordHeaders) {
        unit->errorCount.fetch_add(1);
        const bool quiet = (MainSettings.Flags & 4) != 0;
        if (!quiet && g_hooks.addOverrunMarker) {
          char name[24];
          std::snprintf(name, sizeof name, "E%ld", static_cast<long>(unit->overrunMarkerCounter++));
          g_hooks.addOverrunMarker(unit, name, unit->recordPosition);
        }
      }
      postStatus(done, unit->errorCount.load());
    }
  }
}
