#include "engine/PlayUnit.h"

PlayUnit PlayUnits[kPlayUnitCount];

std::atomic<int> PlaybackRunning{0};
std::atomic<int> RecordingRunning{0};
std::atomic<int> PlaybackStartPending{0};
std::atomic<int> PlaybackEndReached{0};

std::atomic<ProjektInfo*> PlayProject{nullptr};

ProjektInfo* GetPlayProject() { return PlayProject.load(std::memory_order_acquire); }

ProjektInfo* SetPlayProject(ProjektInfo* project) {
  return PlayProject.exchange(project, std::memory_order_acq_rel);
}
