#include "engine/MasterRecordingQueue.h"

#include <algorithm>
#include <cstring>

#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "platform/base/Log.h"

static_assert((kMasterBlockPool & (kMasterBlockPool - 1)) == 0);

void MasterRecordingQueue::Ring::init(bool full) {
  for (uint32_t i = 0; i < kMasterBlockPool; ++i) {
    cells[i].sequence.store(full ? i + 1 : i, std::memory_order_relaxed);
    cells[i].value = i;
  }
  head.store(0, std::memory_order_relaxed);
  tail.store(full ? kMasterBlockPool : 0, std::memory_order_relaxed);
}

bool MasterRecordingQueue::Ring::push(uint32_t value) {
  uint64_t pos = tail.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells[pos & (kMasterBlockPool - 1)];
    const uint64_t seq = cell->sequence.load(std::memory_order_acquire);
    const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos);
    if (diff == 0) {
      if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = tail.load(std::memory_order_relaxed);
    }
  }
  cell->value = value;
  cell->sequence.store(pos + 1, std::memory_order_release);
  return true;
}

bool MasterRecordingQueue::Ring::pop(uint32_t* value) {
  uint64_t pos = head.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells[pos & (kMasterBlockPool - 1)];
    const uint64_t seq = cell->sequence.load(std::memory_order_acquire);
    const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos + 1);
    if (diff == 0) {
      if (head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // empty, or the next value is still being queued
    } else {
      pos = head.load(std::memory_order_relaxed);
    }
  }
  *value = cell->value;
  cell->sequence.store(pos + kMasterBlockPool, std::memory_order_release);
  return true;
}

MasterRecordingQueue::MasterRecordingQueue() {
  free_.init(true);
  ready_.init(false);
}

bool MasterRecordingQueue::Push(ProjektInfo* project, const float* frames, int count) {
  while (count > 0) {
    uint32_t index = 0;
    if (!free_.pop(&index)) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    MasterRecordingBlock& b = blocks_[index];
    const int n = std::min(count, kMasterBlockFrames);
    b.project = project;
    b.frames = n;
    std::memcpy(b.data, frames, sizeof(float) * 2 * static_cast<size_t>(n));
    ready_.push(index);  // cannot fail: a block out of the pool has its place
    frames += 2 * n;
    count -= n;
  }
  return true;
}

MasterRecordingBlock* MasterRecordingQueue::Pop() {
  uint32_t index = 0;
  return ready_.pop(&index) ? &blocks_[index] : nullptr;
}

void MasterRecordingQueue::Release(MasterRecordingBlock* block) {
  if (!block) return;
  free_.push(static_cast<uint32_t>(block - blocks_));
}

MasterRecordingQueue& MainMasterRecordingQueue() {
  static MasterRecordingQueue queue;
  return queue;
}

MasterRecordingServices& masterRecordingServices() {
  static MasterRecordingServices services;
  return services;
}

int AppendMasterRecordingBlock(ProjektInfo* project, SampleInfo* firstTrack, const float* data,
                               int frames, int64_t* runningLength, int64_t* runningTrackLength) {
  const auto write = masterRecordingServices().writeTrackFrames;
  if (!project || !firstTrack || !data || frames <= 0 || !runningLength || !runningTrackLength ||
      !write)
    return 0;
  if (!write(project, firstTrack, data, frames, *runningTrackLength)) return 0;
  project->pi_Length = *runningLength + frames;
  *runningLength += frames;
  *runningTrackLength += frames;
  return 1;
}

namespace {

struct DrainState {
  std::atomic<int> lock{0};
  float staging[2 * kMasterStagingFrames];
  int stagingFrames = 0;
  ProjektInfo* target = nullptr;
  bool targetLoaded = false;
  int64_t runningLength = 0, runningTrackLength = 0;
};
DrainState& drainState() {
  static DrainState s;
  return s;
}

bool loaded(ProjektInfo* p) { return p && (IsVIPProject(p) || IsProjectLoaded(p)); }
SampleInfo* firstTrack(ProjektInfo* p) {
  return reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
}

// Writes the staging buffer to its project (when that is still loaded).
int flush(DrainState& s, int* result) {
  if (s.stagingFrames == 0) return 0;
  if (loaded(s.target)) {
    *result = AppendMasterRecordingBlock(s.target, firstTrack(s.target), s.staging, s.stagingFrames,
                                         &s.runningLength, &s.runningTrackLength);
    if (!*result)
      plat::log(plat::LogLevel::Warning, "master recording: %d frames could not be written",
                s.stagingFrames);
  }
  s.stagingFrames = 0;
  return *result;
}

}  // namespace

int DrainMasterRecording(int keepRemainder) {
  DrainState& s = drainState();
  // One attempt, no spinning: a drain already running keeps the queue.
  if (s.lock.exchange(1, std::memory_order_acquire)) return 0;
  int result = 0;
  // The target may have closed since the last drain.
  s.targetLoaded = loaded(s.target);
  MasterRecordingQueue& q = MainMasterRecordingQueue();
  while (MasterRecordingBlock* b = q.Pop()) {
    if (b->project != s.target) {
      // A new target: what is staged belongs to the previous one.
      flush(s, &result);
      s.target = b->project;
      s.targetLoaded = loaded(s.target);
      if (s.targetLoaded) {
        SampleInfo* t = firstTrack(s.target);
        s.runningLength = s.target->pi_Length;
        s.runningTrackLength = t ? t->si_Size : 0;
      } else {
        plat::log(plat::LogLevel::Info, "master recording: a block for a closed project dropped");
      }
    }
    if (s.targetLoaded) {
      if (s.stagingFrames + b->frames > kMasterStagingFrames) flush(s, &result);
      std::memcpy(s.staging + 2 * s.stagingFrames, b->data,
                  sizeof(float) * 2 * static_cast<size_t>(b->frames));
      s.stagingFrames += b->frames;
    }
    q.Release(b);
  }
  if (!keepRemainder) flush(s, &result);
  s.lock.store(0, std::memory_order_release);
  return result;
}
