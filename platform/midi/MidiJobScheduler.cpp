#include "platform/midi/MidiJobScheduler.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/PeriodicTimer.h"

namespace plat {

MidiJobScheduler::MidiJobScheduler(MidiEventSink& sink, size_t reserve)
    : sink_(sink), capacity_(std::max<size_t>(reserve, 1)) {
  size_t cells = 1;
  while (cells < capacity_) cells <<= 1;
  cells_ = std::make_unique<Cell[]>(cells);
  for (size_t i = 0; i < cells; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  mask_ = cells - 1;
  heap_.reserve(capacity_);
}

bool MidiJobScheduler::push(Entry&& entry) {
  size_t pos = tail_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos & mask_];
    const size_t seq = cell.seq.load(std::memory_order_acquire);
    const auto diff = static_cast<std::ptrdiff_t>(seq - pos);
    if (diff == 0) {
      if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.entry = std::move(entry);
        cell.seq.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = tail_.load(std::memory_order_relaxed);
    }
  }
}

bool MidiJobScheduler::pop(Entry& entry) const {
  size_t pos = head_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos & mask_];
    const size_t seq = cell.seq.load(std::memory_order_acquire);
    const auto diff = static_cast<std::ptrdiff_t>(seq - (pos + 1));
    if (diff == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        entry = std::move(cell.entry);
        cell.seq.store(pos + mask_ + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // empty, or the next cell is still being written
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
}

void MidiJobScheduler::takeIncoming() const {
  Entry entry;
  while (heap_.size() < heap_.capacity() && pop(entry)) {
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), &MidiJobScheduler::later);
  }
}

MidiJobScheduler::~MidiJobScheduler() { stopThread(); }

bool MidiJobScheduler::later(const Entry& a, const Entry& b) {
  return a.due != b.due ? a.due > b.due : a.order > b.order;
}

bool MidiJobScheduler::addJob(uint32_t jobStartMs, const MidiEngineEvent* events, size_t count,
                              uint8_t port) {
  return addJob(jobStartMs, events, count, port, nullptr, 0);
}

bool MidiJobScheduler::addJob(uint32_t jobStartMs, const MidiEngineEvent* events, size_t count,
                              uint8_t port, const MidiSysExBody* bodies, size_t bodyCount) {
  if (events == nullptr && count > 0) {
    log(LogLevel::Warning, "MIDI job of %zu events without events; ignored", count);
    return false;
  }
  // Bodies are copied before the lock is taken: the timer thread never
  // waits for an allocation. A job without bodies allocates nothing: the
  // render thread sends those.
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> copies;
  if (bodies != nullptr && bodyCount > 0) {
    for (size_t i = 0; i < count; ++i) {
      if ((events[i].message & 0xFF) != 0xF0) continue;
      const int32_t id = static_cast<int32_t>(events[i].message >> 8);
      for (size_t b = 0; b < bodyCount; ++b) {
        if (bodies[b].id != id || bodies[b].data == nullptr || bodies[b].length == 0) continue;
        if (copies.empty()) copies.resize(count);
        copies[i] = std::make_shared<const std::vector<uint8_t>>(
            bodies[b].data, bodies[b].data + bodies[b].length);
        break;
      }
    }
  }
  // Room for as many events as fit; what does not fit is dropped and
  // counted, and nothing grows.
  size_t room = 0;
  size_t queued = queued_.load(std::memory_order_relaxed);
  do {
    room = std::min(count, capacity_ - std::min(queued, capacity_));
  } while (room > 0 && !queued_.compare_exchange_weak(queued, queued + room,
                                                      std::memory_order_relaxed));
  const uint64_t firstOrder = nextOrder_.fetch_add(room, std::memory_order_relaxed);
  size_t dropped = count - room;
  for (size_t i = 0; i < room; ++i) {
    Entry entry{jobStartMs + midiEventTimeMs(events[i]), port, firstOrder + i, events[i],
                copies.empty() ? nullptr : std::move(copies[i])};
    if (!push(std::move(entry))) {  // cannot happen while room is reserved
      queued_.fetch_sub(room - i, std::memory_order_relaxed);
      dropped += room - i;
      break;
    }
  }
  if (dropped > 0) {
    dropped_.fetch_add(dropped, std::memory_order_relaxed);
    return false;
  }
  return true;
}

size_t MidiJobScheduler::playDue(uint32_t nowMs) {
  size_t played = 0;
  Entry batch[kBatch];
  for (;;) {
    size_t taken = 0;
    {
      std::lock_guard lock(jobsMutex_);
      takeIncoming();
      while (taken < kBatch && !heap_.empty() && heap_.front().due <= nowMs) {
        std::pop_heap(heap_.begin(), heap_.end(), &MidiJobScheduler::later);
        batch[taken++] = std::move(heap_.back());
        heap_.pop_back();
      }
    }
    queued_.fetch_sub(taken, std::memory_order_relaxed);
    for (size_t i = 0; i < taken; ++i) {
      Entry& entry = batch[i];
      if (entry.body) {
        sink_.playScheduledSysEx(entry.port, entry.event, entry.body->data(), entry.body->size());
        entry.body.reset();
      } else {
        sink_.playScheduled(entry.port, entry.event);
      }
    }
    played += taken;
    if (taken < kBatch) return played;
  }
}

void MidiJobScheduler::flush() {
  std::lock_guard lock(jobsMutex_);
  size_t gone = 0;
  do {
    gone += heap_.size();
    heap_.clear();
    takeIncoming();
  } while (!heap_.empty());
  queued_.fetch_sub(gone, std::memory_order_relaxed);
}

size_t MidiJobScheduler::pending() const {
  std::lock_guard lock(jobsMutex_);
  takeIncoming();
  return heap_.size();
}

bool MidiJobScheduler::startThread(std::function<uint32_t()> position) {
  if (timerId_ != 0) return true;
  if (!position) return false;
  timerId_ = startTimerEvent(1, [this, position = std::move(position)] { playDue(position()); });
  if (timerId_ == 0) {
    log(LogLevel::Error, "MIDI job timer cannot start");
    return false;
  }
  return true;
}

void MidiJobScheduler::stopThread() {
  if (timerId_ == 0) return;
  killTimerEvent(timerId_);
  timerId_ = 0;
}

}  // namespace plat
