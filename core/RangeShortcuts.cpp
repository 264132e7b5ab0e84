#include "core/RangeShortcuts.h"

#include <algorithm>
#include <string>

#include "core/ProjectNotifications.h"
#include "core/SystemBase.h"
#include "core/WaveMetadata.h"

RangeShortcutHooks& rangeShortcutHooks() {
  static RangeShortcutHooks hooks;
  return hooks;
}

void ApplyRangeShortcut(ProjektInfo* project, int number) {
  RangeShortcutHooks& hooks = rangeShortcutHooks();
  if (!project || !hooks.findRangeByName) return;
  const std::string name = "F" + std::to_string(number);
  if (MarkerListEntry* entry = hooks.findRangeByName(project, name.c_str()))
    ApplyStoredRange(project, entry);
}

void ApplyStoredRange(ProjektInfo* project, const MarkerListEntry* entry) {
  if (!project || !entry) return;
  RangeShortcutHooks& hooks = rangeShortcutHooks();
  RangeInfo next = project->pi_RangeInfo;
  if (!(entry->mle_Flags & kRangePointMarker)) {
    next.ri_Right =
        std::min(next.ri_Left + (entry->mle_End - entry->mle_Start), project->pi_Length);
  }
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
  if (project->pi_VerticalLock && first) {
    next.ri_Top = first->si_MinValue;
    next.ri_Bottom = first->si_MaxValue;
  } else {
    next.ri_Top = entry->mle_CueId;
    next.ri_Bottom = entry->mle_Number2;
  }
  const RangeInfo before = project->pi_RangeInfo;
  if (hooks.setProjectRange)
    hooks.setProjectRange(project, &project->pi_RangeInfo, &next, 4);
  else
    project->pi_RangeInfo = next;
  MarkWaveRangeChanged(project, before);
  if (hooks.relocatePlayback) hooks.relocatePlayback(project, 0);
  if (SysBase) SysBase->sb_CurrentProjekt = project;
  project->pi_CurrentEntry = nullptr;
  NotifyProjectChanged(project);
}
