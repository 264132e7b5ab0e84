#include "platform/midi/MidiJobScheduler.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/PeriodicTimer.h"

namespace plat {

MidiJobScheduler::MidiJobScheduler(MidiEventSink& sink, size_t reserve) : sink_(sink) {
  heap_.reserve(reserve);
}

MidiJobScheduler::~MidiJobScheduler() { stopThread(); }

bool MidiJobScheduler::later(const Entry& a, const Entry& b) {
  return a.due != b.due ? a.due > b.due : a.order > b.order;
}

bool MidiJobScheduler::addJob(uint32_t jobStartMs, const MidiEngineEvent* events, size_t count,
                              uint8_t port) {
  if (events == nullptr && count > 0) {
    log(LogLevel::Warning, "MIDI job of %zu events without events; ignored", count);
    return false;
  }
  std::lock_guard lock(jobsMutex_);
  for (size_t i = 0; i < count; ++i) {
    heap_.push_back({jobStartMs + midiEventTimeMs(events[i]), port, nextOrder_++, events[i]});
    std::push_heap(heap_.begin(), heap_.end(), &MidiJobScheduler::later);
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
    for (size_t i = 0; i < taken; ++i) sink_.playScheduled(batch[i].port, batch[i].event);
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
