// The periodic timer at 1 ms resolution that drives the MIDI clock and the
// other multimedia-timer users.
//
// One timer thread (started with the first event, ended when the last one is
// killed or at program end) serves every event. It sleeps on absolute
// CLOCK_MONOTONIC deadlines, so periods do not drift, and asks for real-time
// priority (best effort, see Thread.h). Callbacks run on the timer thread,
// one at a time: a callback that blocks delays every other event. A callback
// that overruns its period does not get a burst of catch-up calls; the ticks
// it missed are skipped and the event keeps its original phase.
//
// Starting and killing are thread-safe from any thread, including from inside
// a callback.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

constexpr uint32_t kMaxTimerPeriodMs = 1'000'000;

// Calls `callback` every `periodMs` (or once, after `periodMs`, when not
// periodic; a one-shot event is gone after its call). Answers the event's
// id, never 0, or 0 with a warning for a period of 0 or above
// kMaxTimerPeriodMs, an empty callback, or a timer thread that cannot start.
uint32_t startTimerEvent(uint32_t periodMs, std::function<void()> callback, bool periodic = true);

// Stops an event. Once it returns the callback is not running and never runs
// again; it may wait for a call in progress, so do not call it while holding
// a lock that the callback takes. Called from inside the event's own
// callback, it returns at once and the current call is the last. False (with
// a warning) for an unknown id, including a one-shot event that has fired.
bool killTimerEvent(uint32_t id);

}  // namespace plat
