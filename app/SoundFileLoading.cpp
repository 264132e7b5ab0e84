#include "app/SoundFileLoading.h"

#include <strings.h>

#include <atomic>

#include <cstdio>
#include <cstring>

#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "formats/FileListImport.h"
#include "formats/SampleLookup.h"
#include "formats/SoundFileImport.h"
#include "formats/VipPlacement.h"
#include "project/ProjectOpenSave.h"

ProjektInfo* LoadAudioFile(ProjektInfo* target, int, const char* path, int intoProject, unsigned,
                           unsigned importFlags) {
  if (!path) return nullptr;
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  const bool into = target && intoProject;
  return LoadSoundFile(buffer, into ? 0 : 1, kLoadSoundAndMidi | kLoadHdAndSoundFiles, 1, nullptr,
                       into ? target : nullptr, nullptr, into ? 1 : 0, importFlags, 0);
}

ProjektInfo* OpenFileByType(const char* path, unsigned) {
  if (!path) return nullptr;
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  // A virtual project file opens as the project it holds.
  const size_t n = std::strlen(buffer);
  if (n > 4 && ::strcasecmp(buffer + n - 4, ".vip") == 0)
    return OpenProjectFile(buffer, 0, 0, 1, 0);
  // Any wave project file opens: HD and RAM ones, older ones of both kinds
  // and sound files.
  return LoadSoundFile(buffer, 1, kLoadRamProjects | kLoadHdAndSoundFiles, 1, nullptr, nullptr,
                       nullptr, 0, 0, 0);
}

namespace {

ProjektInfo* openProject(const char* path, unsigned flags) {
  return OpenProjectFile(path, 0, 1, 1, flags);
}

// The audio output runs and plays this project.
bool playsProject(ProjektInfo* project) {
  return project && PlaybackRunning.load() && GetPlayOrActiveProject() == project;
}

// The running play position (the one heard last) while the project plays,
// else the left edge of its range.
int64_t playPosOrRangeLeft(ProjektInfo* project) {
  if (!project) return 0;
  if (!playsProject(project)) return project->pi_RangeInfo.ri_Left;
  const int64_t heard = std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).load();
  return heard >= 0 ? heard : GetPlayCursor(project);
}

// The play cursor to a position, playback relocated and the range text
// refreshed.
void movePlayCursor(ProjektInfo* project, int64_t position) {
  SetPlayCursor(project, position, 3, -1);
}

}  // namespace

void InstallSoundFileLoadingHooks() {
  FileImportHooks& hooks = fileImportHooks();
  hooks.loadAudioFile = &LoadAudioFile;
  hooks.openFileByType = &OpenFileByType;
  hooks.openProjectFile = &openProject;
  // The cue sheet import stops playback before it loads and moves the play
  // cursor to each file's place.
  hooks.stopPlayback = [] { StopPlayback(0x11); };
  hooks.setPlayCursor = &movePlayCursor;
  VipPlacementHooks& placement = vipPlacementHooks();
  placement.isPlaying = &playsProject;
  placement.playPosition = &playPosOrRangeLeft;
  placement.setPlayCursor = &movePlayCursor;
  sampleLookupHooks().openFileByType = &OpenFileByType;
}
