#include "DSP/ProjectToolHooks.h"

#include <string>

#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"

ProjectToolHooks& projectToolHooks() {
  static ProjectToolHooks hooks;
  return hooks;
}

ProjektInfo* NewProjectFromRequest(NewProjektParams* request) {
  if (!request) return nullptr;
  if (auto f = projectToolHooks().newProject) return f(request);
  return GlobalNewProjekt(request);
}

int CloseAndDeleteTempFiles(ProjektInfo* project) {
  if (!project) return 0;
  if (auto f = projectToolHooks().closeAndDeleteTempFiles) return f(project);
  DeleteProjekt(project);
  return 1;
}

int CloseToolProject(ProjektInfo* project) {
  if (!project) return 0;
  if (auto f = projectToolHooks().closeProject) return f(project, 0);
  DeleteProjekt(project);
  return 1;
}

void StopTransport(unsigned flags) {
  if (auto f = projectToolHooks().stopPlayback) f(flags);
}

int TransportPlaying() {
  auto f = projectToolHooks().isPlaying;
  return f ? f() : 0;
}

double ObjectTempoFactor(PlayListEntry* object) {
  auto f = projectToolHooks().objectTempoFactor;
  return f && object ? f(object) : 1.0;
}

const char* FxPresetFolder() {
  if (auto f = projectToolHooks().fxPresetFolder) return f();
  static std::string folder;
  folder = UserDataFolderPath();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "Presets/";
  return folder.c_str();
}

void ToolUsageEvent(const char* name) {
  if (auto f = projectToolHooks().recordUsageEvent) f(name);
}
void ToolActivateProject(ProjektInfo* project) {
  if (auto f = projectToolHooks().activateProject) f(project, 0);
}
void ToolUpdateTitle(ProjektInfo* project) {
  if (auto f = projectToolHooks().updateProjectTitle) f(project);
}
void ToolResetView(ProjektInfo* project) {
  if (auto f = projectToolHooks().resetProjectView) f(project);
}
void ToolMarkCurrentDisplay(ProjektInfo* project) {
  if (auto f = projectToolHooks().markCurrentDisplay) f(project);
}
int64_t ToolCurrentPosition(ProjektInfo* vip) {
  auto f = projectToolHooks().currentPosition;
  return f && vip ? f(vip) : 0;
}
