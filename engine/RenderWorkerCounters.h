// The failure counters of the render workers: eight counters, one per kind
// of step, that a render spreading a block over several processors raises
// when a worker's step fails. The plug-in latency computation clears the
// first seven before every playback and bounce (the eighth runs on over the
// whole session); a bounce reports them when it ends
// (record/Bouncing.h ReportMultiCpuBounceErrors).
//
// The render core of this program renders each block on the calling thread,
// so no worker raises them yet: they read zero unless a render counts a
// failure. Any thread may count; the readers take a snapshot.
#pragma once

#include <array>
#include <cstdint>

constexpr int kRenderWorkerCounters = 8;

// Adds one to counter `which` (0..7; others are ignored).
void CountRenderWorkerFailure(int which);
// Clears the first seven counters (ComputePluginLatency).
void ClearRenderWorkerFailureCounters();
// The eight counters as they stand.
std::array<uint32_t, kRenderWorkerCounters> RenderWorkerFailureCounters();
