#include "record/Bouncing.h"

#include <algorithm>

#include "DSP/Dither.h"
#include "core/ProjectRecords.h"
#include "engine/BounceUnit.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/RenderCore.h"

int BouncingIntern(ProjektInfo* project, int64_t start, int64_t end, BounceSink sink, void* user) {
  if (!project || !sink || end <= start || MixFormat.load() != kMixFormatFloat) return 0;
  const RangeInfo savedRange = project->pi_RangeInfo;
  const uint32_t savedPlayMode = project->pi_PlayMode;
  project->pi_RangeInfo.ri_Left = start;
  project->pi_RangeInfo.ri_Right = end;
  project->pi_PlayMode = (project->pi_PlayMode & ~kPiPlayModeReverse) | kPlayReverseStops;
  int result = 0;
  if (PrepareBounceUnit(project, 0, 0)) {
    PlayUnit* unit = &PlayUnits[0];
    result = SyncUnitRegion(unit, nullptr);
    unit->readPosition = unit->unitPosition = unit->loopStart;
    unit->countdown = 0;
    for (int64_t done = start; result && done < end;) {
      SyncUnitRegion(unit, nullptr);
      if (!RenderUnitBuffer(unit, 0, -1, 0, 1)) {
        result = 0;
        break;
      }
      const int n = static_cast<int>(std::min<int64_t>(unit->framesPerBuffer, end - done));
      if (!sink(user, unit->mixBuffer, n)) result = 0;
      done += n;
    }
    ReleaseBounceUnit(project);
  }
  project->pi_RangeInfo = savedRange;
  project->pi_PlayMode = savedPlayMode;
  return result;
}
