// The overview worker and the sample block copies.
//
// Callers mark a sample whose waveform overview must be (re)built with
// QueuePeakComputation; a low-priority worker thread builds the overviews of
// all marked samples, project by project, and redraws what shows them. It
// ends after 4 s without work and is started again by the next request.
//
// Closing a project waits (WaitWhileOverviewBusy) until the worker has left
// it, however long the current build takes; the worker skips the rest of a
// project whose close is waiting, so the wait is one build at most.
//
// The marks live in the worker's own table rather than in flag bits of the
// records. Callable from any thread; the build runs without any lock held.
//
// CopySampleBlock and CopySampleBlockBackward move sample data between (or
// inside) sample files in 4 MB steps, for destructive editing. Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

struct OverviewWorkerHooks {
  // Rebuilds the whole overview of a sample (BuildSubSample); 1 on success.
  int (*buildOverview)(ProjektInfo* project, SampleInfo* sample) = nullptr;
  // Redraws the arrangements using a wave project and its window.
  void (*redrawProjectsUsing)(ProjektInfo* project) = nullptr;
  // A project or multichannel file is being loaded: leave samples for later.
  int (*loadingInProgress)() = nullptr;
  // The progress display of background work (text 21314).
  void (*progress)(int64_t done, int64_t total) = nullptr;
  // The copy's abort question (CheckEscapeAbort); true aborts.
  bool (*copyAborted)() = nullptr;
  // Asks a running build to end at once (true) or lets builds run (false).
  void (*requestStop)(bool stop) = nullptr;
};
OverviewWorkerHooks& overviewWorkerHooks();

// 1 when the sample was queued (0: no builder, no project, or closing).
int QueuePeakComputation(ProjektInfo* project, SampleInfo* sample);
int StartOverviewWorker();
// Ends the worker, a build in progress cut short (program exit, tests).
void StopOverviewWorker();
bool IsOverviewPending(SampleInfo* sample);
int64_t PendingOverviewSamples();
// 1 when it had to wait for the worker to leave the project.
int WaitWhileOverviewBusy(ProjektInfo* project);
void RedrawProjectsUsing(ProjektInfo* project);
// True on the worker's own thread.
bool OnOverviewWorkerThread();

int CopySampleBlock(SampleInfo* source, SampleInfo* destination, int64_t sourceStart,
                    int64_t destinationStart, int64_t frames, int textId, int pump);
int CopySampleBlockBackward(SampleInfo* source, SampleInfo* destination, int64_t sourceStart,
                            int64_t destinationStart, int64_t frames, int textId, int pump);
