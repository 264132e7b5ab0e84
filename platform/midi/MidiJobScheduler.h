// Timed MIDI jobs: events at ms offsets from a job start, played in time
// order on the engine's timer.
//
// Events are kept in one heap ordered by due time, then by the order they
// were added, so events of one time leave in the order the jobs gave them.
// playDue() hands every event due at a position to the sink; the timer thread
// (startThread) calls it every millisecond with the clock's position, and
// tests call it themselves with positions of their choosing.
//
// addJob() and flush() may be called from any thread; playDue() from one
// thread at a time (the timer thread while it runs). addJob() takes no lock:
// events go into a bounded lock-free queue that the taking side (playDue,
// flush, pending) moves into the heap under its own lock, so the render
// thread never waits for the timer. The sink is called without that lock
// held, so it may add jobs. A flush drops what has not been handed to the
// sink yet; up to kBatch events taken off just before it may still be
// played.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/midi/MidiEngineEvent.h"

namespace plat {

class MidiEventSink {
 public:
  virtual ~MidiEventSink() = default;
  // Called on the thread that runs playDue(). Should not block for long.
  virtual void playScheduled(uint8_t port, const MidiEngineEvent& event) = 0;
  // A SysEx event of a job that carried its body (addJob with bodies); the
  // body is the whole message. Sinks that play no SysEx drop it.
  virtual void playScheduledSysEx(uint8_t port, const MidiEngineEvent& event, const uint8_t* data,
                                  size_t size) {
    (void)port, (void)event, (void)data, (void)size;
  }
};

// The body of a SysEx event of a job: the event's message is 0xF0 | id << 8.
struct MidiSysExBody {
  int32_t id = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

class MidiJobScheduler {
 public:
  static constexpr size_t kBatch = 64;

  explicit MidiJobScheduler(MidiEventSink& sink, size_t reserve = 4096);
  ~MidiJobScheduler();
  MidiJobScheduler(const MidiJobScheduler&) = delete;
  MidiJobScheduler& operator=(const MidiJobScheduler&) = delete;

  // Queues `count` events, each due at jobStartMs + its own time, for
  // `port`. Events already due play at the next playDue(). False (with a
  // log line) for a null array with a count above 0. The queue holds
  // `reserve` events and never grows (a job may come from the render
  // thread): events beyond it are dropped, counted in dropped(), and the
  // answer is false.
  bool addJob(uint32_t jobStartMs, const MidiEngineEvent* events, size_t count, uint8_t port);
  // The same for a job whose SysEx events name bodies of `bodies`: each
  // named body is copied here, so the caller's list need outlive the call
  // only. A SysEx event whose id is not among them is queued without body.
  bool addJob(uint32_t jobStartMs, const MidiEngineEvent* events, size_t count, uint8_t port,
              const MidiSysExBody* bodies, size_t bodyCount);
  // Plays every event due at or before nowMs; answers how many.
  size_t playDue(uint32_t nowMs);
  void flush();
  size_t pending() const;
  // Events dropped because the queue was full, in the scheduler's life.
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Runs playDue(position()) every 1 ms on the periodic timer's thread.
  // False when the timer cannot start. stopThread() returns once no call
  // runs.
  bool startThread(std::function<uint32_t()> position);
  void stopThread();

 private:
  struct Entry {
    uint32_t due = 0;
    uint8_t port = 0;
    uint64_t order = 0;
    MidiEngineEvent event{};
    std::shared_ptr<const std::vector<uint8_t>> body;  // SysEx events only
  };
  // One cell of the incoming queue; seq says whose turn the cell is.
  struct Cell {
    std::atomic<size_t> seq{0};
    Entry entry;
  };
  static bool later(const Entry& a, const Entry& b);
  bool push(Entry&& entry);
  bool pop(Entry& entry) const;  // the taking side, under jobsMutex_
  // Moves what came in into the heap; the caller holds jobsMutex_.
  void takeIncoming() const;

  MidiEventSink& sink_;
  const size_t capacity_;
  // Events queued and not yet handed to the sink or flushed: the producers
  // reserve room here before they push, so neither the queue nor the heap
  // can overflow.
  std::atomic<size_t> queued_{0};
  std::unique_ptr<Cell[]> cells_;
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> tail_{0};
  alignas(64) mutable std::atomic<size_t> head_{0};
  std::atomic<uint64_t> nextOrder_{0};
  mutable std::mutex jobsMutex_;  // guards heap_ and the taking side of the queue
  mutable std::vector<Entry> heap_;
  std::atomic<uint64_t> dropped_{0};
  uint32_t timerId_ = 0;
};

}  // namespace plat
