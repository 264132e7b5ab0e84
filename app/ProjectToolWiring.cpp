#include "app/ProjectToolWiring.h"

#include "DSP/ProjectToolHooks.h"
#include "core/ProjectLifecycle.h"
#include "core/UsageStatistics.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "formats/SampleLookup.h"

void InstallProjectToolHooks() {
  ProjectToolHooks& h = projectToolHooks();
  h.newProject = &GlobalNewProjekt;
  h.closeAndDeleteTempFiles = &CloseProjectAndDeleteTempFiles;
  h.closeProject = &CloseProject;
  h.stopPlayback = &StopPlayback;
  h.isPlaying = [] { return PlaybackRunning.load() || PlaybackStartPending.load() ? 1 : 0; };
  h.recordUsageEvent = &RecordUsageEvent;
}
