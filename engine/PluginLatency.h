// Plug-in latency compensation. Before playback and before every bounce
// the engine computes how late each track's signal is at each point of
// its channel strip, how long each bus waits for its slowest source, the
// output alignment of every unit, and the project's plug-in latency. The
// renderer pre-renders that many frames, extends play-once regions by it,
// delays each track's output to meet the slowest track, and writes sends
// and bus inputs into delay lines at the offsets derived from it.
//
// Main thread (or the bounce set-up), while the project is not rendered.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The largest latency, offset or chain delay taken from a project or a
// plug-in (frames); larger values are cut to it.
constexpr int kMaxLatencyFrames = 1 << 20;

// pi_Options bit: latency compensation off.
constexpr uint32_t kPiOptionNoLatencyCompensation = 0x1;
// pi_State bit: prepared for playback.
constexpr uint32_t kPiStatePrepared = 0x20;

// Recomputes the latency records of every track of the project's render
// set, every unit's minLatency and the project's plug-in latency, and sets
// the status text. Clears the first seven render worker failure counters
// (engine/RenderWorkerCounters.h).
void ComputePluginLatency(ProjektInfo* project);

// The status text of the last computation ("" when the latency is 0).
const char* PluginLatencyStatusText(ProjektInfo* project);
