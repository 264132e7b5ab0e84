#include "record/PlayBounds.h"

#include <algorithm>
#include <cmath>

#include "core/ProjectRecords.h"
#include "core/SampleTime.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"

std::atomic<int64_t> ExplicitRecordStartPosition{-1};

namespace {

constexpr int kLoopRangeModeId = 126;
std::atomic<int64_t> g_storedStart{0};
std::atomic<int64_t> g_storedLength{0};

// The cut play time (the pre-roll setting in milliseconds) in samples.
int64_t cutPlaySamples(const ProjektInfo* project) {
  return static_cast<int64_t>(MsToSamplesExact(project, MainSettings.PreRollMillis));
}

}  // namespace

void ComputePlayBounds(ProjektInfo* project, int64_t L, int64_t R, unsigned playMode,
                       int64_t* start, int64_t* end, int playCount) {
  if (!project || !start || !end) return;
  if (R < 0) {
    if (const RangeInfo* r = GetEditRange(project, -1)) {
      L = r->ri_Left;
      R = r->ri_Right;
    } else {
      L = project->pi_RangeInfo.ri_Left;
      R = project->pi_RangeInfo.ri_Right;
    }
  }
  const int64_t length = project->pi_Length;
  const int64_t lo = std::min(L, R), hi = std::max(L, R);
  const bool loopRange = GetIniValue(kLoopRangeModeId) != 0;
  if (playMode & 0x40) {
    if (playMode & 0x10) {
      *start = hi;
      *end = length;
      return;
    }
    const int64_t s = loopRange ? project->pi_RangeInfo.ri_Left : g_storedStart.load();
    if (s <= lo) {
      *start = s;
      *end = lo;
    } else if (s <= hi) {
      *start = s;
      *end = hi;
    } else {
      *start = 0;
      *end = lo;
    }
    return;
  }
  const int64_t v = cutPlaySamples(project);
  switch (playMode) {
    case 0:
      if (L == R && loopRange && playCount <= 1) {
        *start = 0;
        *end = length;
        return;
      }
      break;
    case 1:
      *start = 0;
      *end = length;
      return;
    case 128:
      *start = L;
      *end = std::min(L + v, length);
      return;
    case 256:
      *start = hi;
      *end = std::min(R + v, length);
      return;
    case 512:
    case 2048:
      *start = std::max<int64_t>(L - v, 0);
      *end = lo;
      return;
    case 1024:
      *start = std::max<int64_t>(R - v, 0);
      *end = R;
      return;
    case 0x2000000:
      *start = std::max<int64_t>(L - v, 0);
      *end = std::min(R + v, length);
      return;
    case 0x8000000:
    case 0x8000008:
    case 0x8400000:
    case 0x8400008: {
      int64_t s = lo;
      const int64_t explicitStart = ExplicitRecordStartPosition.load();
      if (explicitStart >= 0) {
        s = explicitStart;
        if (PlaybackRunning.load()) {
          const int64_t pos = GetPlayCursor(project);
          if (pos > 0 && pos > L) ExplicitRecordStartPosition.store(-1);
        }
      }
      *start = s;
      *end = hi;
      return;
    }
    default:
      break;
  }
  *start = lo;
  *end = hi;
}

void StorePlayStartState(int64_t start, int64_t projectLength) {
  g_storedStart.store(start);
  g_storedLength.store(projectLength);
}
int64_t GetStoredPlayStart() { return g_storedStart.load(); }
int64_t GetStoredPlayLength() { return g_storedLength.load(); }

void InstallPlayBoundsService() { engineServices().computeRunRegion = &ComputePlayBounds; }
