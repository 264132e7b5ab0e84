#include "platform/midi/MidiJobScheduler.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/PeriodicTimer.h"

namespace plat {

MidiJobScheduler::MidiJobScheduler(MidiEventSink& sink, size_t reserve) : sink_(sink) {
  heap_.reserve(std::max<size_t>(reserve, 1));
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
  size_t dropped = 0;
  {
    std::lock_guard lock(jobsMutex_);
    for (size_t i = 0; i < count; ++i) {
      // The heap never grows here: what does not fit is dropped and counted.
      if (heap_.size() >= heap_.capacity()) {
        dropped = count - i;
        break;
      }
      heap_.push_back({jobStartMs + midiEventTimeMs(events[i]), port, nextOrder_++, events[i],
                       copies.empty() ? nullptr : std::move(copies[i])});
      std::push_heap(heap_.begin(), heap_.end(), &MidiJobScheduler::later);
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
      while (taken < kBatch && !heap_.empty() && heap_.front().due <= nowMs) {
        std::pop_heap(heap_.begin(), heap_.end(), &MidiJobScheduler::later);
        batch[taken++] = heap_.back();
        heap_.pop_back();
      }
    }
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
  heap_.clear();
}

size_t MidiJobScheduler::pending() const {
  std::lock_guard lock(jobsMutex_);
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
