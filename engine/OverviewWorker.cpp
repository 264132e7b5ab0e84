#include "engine/OverviewWorker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "platform/base/Log.h"
#include "platform/base/Memory.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"

namespace {

constexpr int64_t kCopyStep = 4 * 1024 * 1024;
constexpr uint32_t kIdleEndMs = 4000;

struct Mark {
  ProjektInfo* project;
  SampleInfo* sample;
};

struct WorkerState {
  std::mutex mutex;  // guards marks, busy, closeWait, thread
  std::condition_variable left;
  std::vector<Mark> marks;
  ProjektInfo* busy = nullptr;
  ProjektInfo* closeWait = nullptr;
  int64_t doneThisPass = 0;
  plat::Thread* thread = nullptr;
  bool running = false;
  bool quit = false;
  plat::Event work{plat::Event::Reset::Auto};
};

WorkerState g;
OverviewWorkerHooks g_hooks;

bool closing(const ProjektInfo* p) { return p && (p->pi_Flags2 & kPiFlags2BeingDeleted); }

thread_local bool t_onWorker = false;

void workerBody() {
  t_onWorker = true;
  for (;;) {
    const bool woken = g.work.wait(kIdleEndMs);
    std::unique_lock lock(g.mutex);
    if (g.quit || (!woken && g.marks.empty())) {
      g.running = false;  // decided under the lock, so a new request starts a new worker
      break;
    }
    g.doneThisPass = 0;
    try {
      while (!g.quit && !g.marks.empty()) {
        ProjektInfo* project = g.marks.front().project;
        g.busy = project;
        bool retry = false;
        for (size_t i = 0; i < g.marks.size();) {
          if (g.marks[i].project != project) {
            ++i;
            continue;
          }
          if (closing(project) || g.closeWait == project) {
            g.marks.erase(g.marks.begin() + static_cast<ptrdiff_t>(i));
            continue;
          }
          if (g_hooks.loadingInProgress && g_hooks.loadingInProgress()) {
            retry = true;
            break;
          }
          SampleInfo* sample = g.marks[i].sample;
          lock.unlock();
          if (g_hooks.buildOverview) g_hooks.buildOverview(project, sample);
          lock.lock();
          // The mark may have moved while the lock was free.
          auto it = std::find_if(g.marks.begin(), g.marks.end(),
                                 [&](const Mark& m) { return m.sample == sample; });
          if (it != g.marks.end()) g.marks.erase(it);
          g.doneThisPass += sample->si_Size;
          if (g_hooks.progress) g_hooks.progress(g.doneThisPass, g.doneThisPass);
          i = 0;
        }
        const bool redraw = g.closeWait != project && !retry;
        g.busy = nullptr;
        g.left.notify_all();
        if (redraw && g_hooks.redrawProjectsUsing) {
          lock.unlock();
          g_hooks.redrawProjectsUsing(project);
          lock.lock();
        }
        if (retry) {
          lock.unlock();
          plat::sleepMs(100);
          lock.lock();
        }
      }
    } catch (...) {
      plat::log(plat::LogLevel::Error, "overview worker: a build failed; marks cleared");
      g.marks.clear();
      g.busy = nullptr;
      g.running = false;
      g.left.notify_all();
      break;
    }
  }
}

ProjektInfo* projectOf(SampleInfo* sample) { return FindProjectOfSample(sample); }

int frameBytes(const SampleInfo* s) { return std::max(1, s->si_Channels) * FileBytesPerValue(s); }

bool copyPrepare(SampleInfo* source, SampleInfo* destination) {
  if (!source || !destination || !source->si_Extension || !destination->si_Extension) return false;
  if (frameBytes(source) != frameBytes(destination)) return false;
  WriteAllPagesForSI(projectOf(source), source, 1);
  if (destination != source) WriteAllPagesForSI(projectOf(destination), destination, 1);
  return true;
}

// Keeps the destination's own channel (single-channel editing of stereo).
void keepChannel(uint8_t* data, const uint8_t* old, int64_t bytes, int valueBytes, int channel) {
  const int frame = 2 * valueBytes;
  for (int64_t i = 0; i + frame <= bytes; i += frame)
    std::memcpy(data + i + channel * valueBytes, old + i + channel * valueBytes,
                static_cast<size_t>(valueBytes));
}

int copyBlock(SampleInfo* source, SampleInfo* destination, int64_t sourceStart,
              int64_t destinationStart, int64_t frames, bool backward) {
  if (!copyPrepare(source, destination)) return 0;
  const int fb = frameBytes(source);
  const int64_t length = frames * fb;
  auto* buffer = static_cast<uint8_t*>(plat::allocAligned(kCopyStep));
  if (!buffer) return 0;
  const uint32_t single = source->si_Flags & 0x3000;
  uint8_t* old = nullptr;
  if (backward && single && source->si_Channels == 2) {
    old = static_cast<uint8_t*>(plat::allocAligned(kCopyStep));
    if (!old) {
      plat::freeAligned(buffer);
      return 0;
    }
  }
  const int64_t src = sourceStart * fb, dst = destinationStart * fb;
  int64_t done = 0;
  int result = 1;
  while (done < length) {
    if (g_hooks.copyAborted && g_hooks.copyAborted()) break;
    const int64_t step = std::min(kCopyStep / fb * fb, length - done);
    const int64_t offset = backward ? length - done - step : done;
    const int n = static_cast<int>(step);
    if (ReadSampleFile(source, buffer, src + offset, n) != n) {
      result = 0;
      break;
    }
    if (old && ReadSampleFile(destination, old, dst + offset, n) == n)
      keepChannel(buffer, old, step, FileBytesPerValue(source), (single & 0x1000) ? 1 : 0);
    if (WriteSampleFile(destination, buffer, dst + offset, n, 0) != n) {
      result = 0;
      break;
    }
    done += step;
    if (g_hooks.progress) g_hooks.progress(done, length);
  }
  plat::freeAligned(buffer);
  plat::freeAligned(old);
  ReReadAllPagesForSI(destination, destination->si_Size);
  return result;
}

}  // namespace

OverviewWorkerHooks& overviewWorkerHooks() { return g_hooks; }

namespace {
void stopAtProcessExit() { StopOverviewWorker(); }
}  // namespace

int QueuePeakComputation(ProjektInfo* project, SampleInfo* sample) {
  if (!sample || !g_hooks.buildOverview) return 0;
  if (!project) project = projectOf(sample);
  if (!project || closing(project)) return 0;
  {
    std::lock_guard lock(g.mutex);
    const bool queued = std::any_of(g.marks.begin(), g.marks.end(),
                                    [&](const Mark& m) { return m.sample == sample; });
    if (!queued) g.marks.push_back({project, sample});
    if (g.closeWait == project) g.closeWait = nullptr;
  }
  StartOverviewWorker();
  g.work.set();
  return 1;
}

int StartOverviewWorker() {
  // A process that ends without StopProgram (a tool, a test) still ends the
  // worker before the state it waits on is destroyed.
  static const bool stopAtExit = [] { return std::atexit(&stopAtProcessExit) == 0; }();
  (void)stopAtExit;
  std::lock_guard lock(g.mutex);
  if (g.running) return 1;
  if (g.thread) {  // a worker that ended after its idle time
    g.thread->join();
    delete g.thread;
    g.thread = nullptr;
  }
  g.quit = false;
  g.running = true;
  g.thread = new plat::Thread("OverviewWorker", workerBody, plat::ThreadPriority::Lowest);
  return 1;
}

void StopOverviewWorker() {
  plat::Thread* thread = nullptr;
  {
    std::lock_guard lock(g.mutex);
    g.quit = true;
    thread = g.thread;
    g.thread = nullptr;
  }
  g.work.set();
  if (thread) {
    // A build waiting for the audio output or a long one ends at once.
    if (g_hooks.requestStop) g_hooks.requestStop(true);
    thread->join();
    delete thread;
    if (g_hooks.requestStop) g_hooks.requestStop(false);
  }
  std::lock_guard lock(g.mutex);
  g.marks.clear();
  g.closeWait = nullptr;
  g.running = false;
}

bool IsOverviewPending(SampleInfo* sample) {
  std::lock_guard lock(g.mutex);
  return std::any_of(g.marks.begin(), g.marks.end(),
                     [&](const Mark& m) { return m.sample == sample; });
}

int64_t PendingOverviewSamples() {
  std::lock_guard lock(g.mutex);
  int64_t total = g.doneThisPass;
  for (const Mark& m : g.marks)
    if (!closing(m.project)) total += m.sample->si_Size;
  return total;
}

int WaitWhileOverviewBusy(ProjektInfo* project) {
  std::unique_lock lock(g.mutex);
  g.marks.erase(std::remove_if(g.marks.begin(), g.marks.end(),
                               [&](const Mark& m) { return m.project == project; }),
                g.marks.end());
  if (g.busy != project || !project) return 0;
  g.closeWait = project;
  g.left.wait(lock, [&] { return g.busy != project; });
  g.closeWait = nullptr;
  return 1;
}

void RedrawProjectsUsing(ProjektInfo* project) {
  if (g_hooks.redrawProjectsUsing) g_hooks.redrawProjectsUsing(project);
}

int CopySampleBlock(SampleInfo* source, SampleInfo* destination, int64_t sourceStart,
                    int64_t destinationStart, int64_t frames, int, int) {
  return copyBlock(source, destination, sourceStart, destinationStart, frames, false);
}

int CopySampleBlockBackward(SampleInfo* source, SampleInfo* destination, int64_t sourceStart,
                            int64_t destinationStart, int64_t frames, int, int) {
  return copyBlock(source, destination, sourceStart, destinationStart, frames, true);
}

bool OnOverviewWorkerThread() { return t_onWorker; }
