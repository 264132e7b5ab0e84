// What the project tools of the destructive processing (normalize and
// loudness, channel swap, split and merge, sample-format conversion, the
// generators and the noise print finder) need of the tiers above them.
//
// The program's start-up installs them (app/ProjectToolWiring.cpp). An
// unset entry answers as a program without that part: the new-project
// command falls back to GlobalNewProjekt (the same request, no window),
// closing deletes the project record only, nothing plays or stops, no
// master effect is found, the stretch factor is 1, the effect preset folder
// is the program's data folder "Presets". Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PlayListEntry;
struct NewProjektParams;

struct ProjectToolHooks {
  // CCor4App::OnNewProjekt: creates the project of the pending request;
  // null when creation failed.
  ProjektInfo* (*newProject)(NewProjektParams* request) = nullptr;
  // CloseProjectAndDeleteTempFiles: closes the project and deletes the
  // files it made. 1 when closed.
  int (*closeAndDeleteTempFiles)(ProjektInfo* project) = nullptr;
  // CloseProject of the document layer (its window, its record).
  int (*closeProject)(ProjektInfo* project, int flag) = nullptr;
  // StopPlayback with the engine's stop flags.
  void (*stopPlayback)(unsigned flags) = nullptr;
  // Whether the transport plays or is about to start.
  int (*isPlaying)() = nullptr;
  // FindMasterEffect: the VIP's master effect of that type id, or null;
  // clearMasterEffectOptions clears option bits of such an effect.
  void* (*findMasterEffect)(ProjektInfo* vip, int typeId) = nullptr;
  void (*clearMasterEffectOptions)(void* effect, unsigned bits) = nullptr;
  // GetObjectTempoFactor: the object's stretch factor (1: not stretched).
  double (*objectTempoFactor)(PlayListEntry* object) = nullptr;
  // GetFxPresetFolder: the effect preset folder, with a trailing '/'.
  const char* (*fxPresetFolder)() = nullptr;
  // RecordUsageEvent.
  void (*recordUsageEvent)(const char* name) = nullptr;
  // ActivateProject, UpdateProjectTitle, ResetProjectView,
  // MarkCurrentDisplayOnTracks.
  void (*activateProject)(ProjektInfo* project, int flags) = nullptr;
  void (*updateProjectTitle)(ProjektInfo* project) = nullptr;
  void (*resetProjectView)(ProjektInfo* project) = nullptr;
  void (*markCurrentDisplay)(ProjektInfo* project) = nullptr;
  // The insertion position of a VIP (its play cursor).
  int64_t (*currentPosition)(ProjektInfo* vip) = nullptr;
};

ProjectToolHooks& projectToolHooks();

// The calls through the hooks, with the fallbacks described above.
ProjektInfo* NewProjectFromRequest(NewProjektParams* request);
int CloseAndDeleteTempFiles(ProjektInfo* project);
int CloseToolProject(ProjektInfo* project);
void StopTransport(unsigned flags);
int TransportPlaying();
double ObjectTempoFactor(PlayListEntry* object);
const char* FxPresetFolder();
void ToolUsageEvent(const char* name);
void ToolActivateProject(ProjektInfo* project);
void ToolUpdateTitle(ProjektInfo* project);
void ToolResetView(ProjektInfo* project);
void ToolMarkCurrentDisplay(ProjektInfo* project);
int64_t ToolCurrentPosition(ProjektInfo* vip);
