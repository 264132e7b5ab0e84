// The sample overview builders: fill a sample's first overview (one entry
// per 128 frames) from the sample, and its second (one per 128 entries) from
// the first, in the pairs layout (maximum, minimum per channel) or the
// peaks layout (one value per channel), by the block rules of
// core/Overview.h.
//
// A build stops between blocks when the overview continue flag is cleared
// (Escape with "&Abbruch" during a project build) or a stop request is set
// (code that waits for a background build to end). Both are atomics; the
// builders run on the main thread or on the overview worker's thread, never
// two on one sample at once.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Source range in element positions of the sample; count -1: to its end.
void BuildSubSample(SampleInfo* sample, int64_t start, int64_t count, int showProgress,
                    void* progressOwner, int background);
void BuildProjectSubSamples(ProjektInfo* project, int64_t start, int64_t count);
void BuildSubSubSample(SampleInfo* sample, int64_t start, unsigned count, int showProgress);
void BuildProjectSubSubSamples(ProjektInfo* project, int64_t start, int count, int showProgress);

// The overview continue flag (1 at the start of every build) and the stop
// request. Any thread.
int OverviewContinueFlag();
void SetOverviewContinueFlag(int value);
void RequestOverviewStop(bool stop);
bool OverviewStopRequested();
// Set while BuildProjectSubSamples runs.
bool OverviewBuildBusy();

// Installs the builders into the sample store and the overview worker.
void InstallSubSampleHooks();
