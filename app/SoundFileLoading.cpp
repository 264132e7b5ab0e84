#include "app/SoundFileLoading.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "formats/FileListImport.h"
#include "formats/SampleLookup.h"
#include "formats/SoundFileImport.h"
#include "formats/VipPlacement.h"
#include "project/ProjectOpenSave.h"

ProjektInfo* LoadAudioFile(ProjektInfo* target, int, const char* path, int intoProject,
                           unsigned, unsigned importFlags) {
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

}  // namespace

void InstallSoundFileLoadingHooks() {
  FileImportHooks& hooks = fileImportHooks();
  hooks.loadAudioFile = &LoadAudioFile;
  hooks.openFileByType = &OpenFileByType;
  hooks.openProjectFile = &openProject;
  sampleLookupHooks().openFileByType = &OpenFileByType;
}
