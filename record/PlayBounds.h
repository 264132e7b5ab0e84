// The play region of a project by its play mode: ComputePlayBounds turns a
// range and the play mode word into the start and end that playback, the
// cursor relocation and every offline render (play mode 8) run between. It
// is the engine's computeRunRegion (engine/EngineServices.h), installed by
// InstallPlayBoundsService at start-up.
//
// StorePlayStartState / GetStoredPlayStart keep where the last loop
// playback started. The explicit record start position is set and cleared
// by the recording code (-1: none).
//
// Main thread, except ComputePlayBounds, which the playback thread may call
// too: it reads settings and atomics only.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;

// rangeRight negative: both ends come from the project's edit range.
void ComputePlayBounds(ProjektInfo* project, int64_t rangeLeft, int64_t rangeRight,
                       unsigned playMode, int64_t* start, int64_t* end, int playCount);

void StorePlayStartState(int64_t start, int64_t projectLength);
int64_t GetStoredPlayStart();
int64_t GetStoredPlayLength();

extern std::atomic<int64_t> ExplicitRecordStartPosition;

// Installs ComputePlayBounds as engineServices().computeRunRegion.
void InstallPlayBoundsService();
