// The mixdown loop that renders a virtual project's range offline through
// the engine's device-less unit: one SyncUnitRegion and RenderUnitBuffer
// per block, the float mix handed to a sink. Main thread (the bounce
// set-up) or a bounce thread; nothing else may play meanwhile.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Receives frames interleaved stereo float frames; 0 stops the bounce.
using BounceSink = int (*)(void* user, const float* frames, int count);

// Renders [start, end) of the project (plug-in latency compensated: the
// first frame handed over is the project's frame `start`). 1 done, 0 when
// the unit could not be prepared, a block failed or the sink stopped.
int BouncingIntern(ProjektInfo* project, int64_t start, int64_t end, BounceSink sink, void* user);
