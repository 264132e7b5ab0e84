#include "engine/PlayUnit.h"

PlayUnit PlayUnits[kPlayUnitCount];

std::atomic<int> PlaybackRunning{0};
std::atomic<int> RecordingRunning{0};
std::atomic<int> PlaybackStartPending{0};
std::atomic<int> PlaybackEndReached{0};

namespace {
std::atomic<ProjektInfo*> g_playProject{nullptr};
}

ProjektInfo* GetPlayProject() { return g_playProject.load(std::memory_order_acquire); }

ProjektInfo* SetPlayProject(ProjektInfo* project) {
  return g_playProject.exchange(project, std::memory_order_acq_rel);
}
