#include "app/ProjectToolWiring.h"

#include "DSP/ProjectToolHooks.h"
#include "core/ProjectLifecycle.h"
#include "core/UsageStatistics.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "formats/SampleLookup.h"

namespace {
NewProjektParams* g_pending = nullptr;
ProjektInfo* g_created = nullptr;
}  // namespace

void SetPendingNewProjektRequest(NewProjektParams* request) { g_pending = request; }

void OnNewProjektCommand() {
  NewProjektParams* request = g_pending;
  g_pending = nullptr;
  g_created = request ? GlobalNewProjekt(request) : nullptr;
}

ProjektInfo* TakeCreatedProject() {
  ProjektInfo* p = g_created;
  g_created = nullptr;
  return p;
}

ProjektInfo* OnNewProjektRequest(NewProjektParams* request) {
  SetPendingNewProjektRequest(request);
  OnNewProjektCommand();
  return TakeCreatedProject();
}

void InstallProjectToolHooks() {
  ProjectToolHooks& h = projectToolHooks();
  h.newProject = &OnNewProjektRequest;
  h.closeAndDeleteTempFiles = &CloseProjectAndDeleteTempFiles;
  h.closeProject = &CloseProject;
  h.stopPlayback = &StopPlayback;
  h.isPlaying = [] { return PlaybackRunning.load() || PlaybackStartPending.load() ? 1 : 0; };
  h.recordUsageEvent = &RecordUsageEvent;
}
