#include "formats/EffectSampleProjects.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "DSP/ProjectResample.h"
#include "core/SampleFileIO.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "formats/FileKinds.h"
#include "formats/SampleLookup.h"
#include "formats/SoundFileImport.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextFileMissing = 151;
constexpr uint32_t kTextWrongFormat = 21270;

constexpr unsigned kMarkAsEffectOwn = 1;
constexpr unsigned kOpenAsWaveProject = 4;
constexpr unsigned kNoRamQuestion = 8;

// OpenSoundFileAsProject's flags: 1 show the window, 2 test the kind, 8 the
// destination question (not asked for RAM projects), 0x10 a RAM project,
// 0x20 no RAM size question.
constexpr unsigned kAsProjectShow = 1;
constexpr unsigned kAsProjectTestKind = 2;
constexpr unsigned kAsProjectRamKinds = 0x18;
constexpr unsigned kAsProjectNoRamQuestion = 0x20;

ProjektInfo* findOpen(const std::string& path) {
  return FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, path.c_str());
}

std::string filePathOf(ProjektInfo* project) {
  char path[kPathBytes] = {};
  if (!GetProjectFilePathBuf(project, path, sizeof path, 0)) return {};
  return path;
}

// The copy's name in the folder of the file, and in the temporary files
// folder for a file whose folder cannot be written.
std::string copyBeside(const std::string& path, int rate) {
  const fs::path p(path);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "#%02dkHz", rate / 1000);
  return (p.parent_path() / (p.stem().string() + suffix + p.extension().string())).string();
}

std::string copyInTempFolder(const std::string& path, int rate) {
  const char* temp = GetTempFilesFolder();
  if (!temp || !*temp) return {};
  return (fs::path(temp) / fs::path(copyBeside(path, rate)).filename()).string();
}

}  // namespace

ProjektInfo* OpenEffectSampleProject(const char* path, ProjektInfo* into, ProjektInfo* owner,
                                     int sampleRate, unsigned flags) {
  if (!path || !*path) return nullptr;
  ProjektInfo* project = findOpen(path);
  if (!project) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      if (owner) MessageBoxId(kTextFileMissing, kMbOk | kMbIconError);
      return nullptr;
    }
    char local[kPathBytes];
    std::snprintf(local, sizeof local, "%s", path);
    HMMIO file = MyMmioOpen(local, MMIO_READ, 0);
    const int kind = file ? CheckFile(&file, local, 1, 0) : kFileKindNone;
    if (file) MyMmioClose(file);
    int purpose = 0;
    switch (kind) {
      case kFileKindWave24Stereo:
      case kFileKindWave24Mono:
      case kFileKindWave:
      case kFileKindReader:
        purpose = kLoadSoundAndMidi;
        break;
      case kFileKindLegacyHdWave:
      case kFileKindHdWaveFile:
        purpose = kLoadHdAndSoundFiles;
        break;
      case kFileKindLegacyRamWave:
      case kFileKindRamWaveFile:
        purpose = kLoadRamProjects;
        break;
      default:
        if (owner) MessageBoxId(kTextWrongFormat, kMbOk | kMbIconError);
        return nullptr;
    }
    const bool ramProjectFile = kind == kFileKindLegacyRamWave || kind == kFileKindRamWaveFile;
    if ((flags & kOpenAsWaveProject) && !ramProjectFile) {
      // A RAM project: the samples are read into memory and the file
      // itself is never written.
      const unsigned as = (into ? kAsProjectRamKinds | kAsProjectShow : kAsProjectRamKinds) |
                          ((flags & kNoRamQuestion) ? kAsProjectNoRamQuestion : 0) |
                          kAsProjectTestKind;
      project = OpenSoundFileAsProject(into, local, nullptr, 0, as);
    } else {
      project = LoadSoundFile(local, 0, purpose, owner ? 1 : 0, nullptr, nullptr, nullptr, 0, 0, 0);
    }
    if (!project) return nullptr;
    if (flags & kMarkAsEffectOwn) project->pi_UsageMark = 1;
  }
  if (IsProjectLoaded(project) && sampleRate > 0 && sampleRate != project->pi_SampleRate)
    return ResampleEffectSampleProject(project, sampleRate, false, (flags & kMarkAsEffectOwn) != 0);
  return project;
}

ProjektInfo* ResampleEffectSampleProject(ProjektInfo* project, int sampleRate, bool closeOld,
                                         bool markTemporary) {
  if (!project) return nullptr;
  if (sampleRate <= 0 || sampleRate == project->pi_SampleRate) return project;
  const std::string source = filePathOf(project);
  if (source.empty()) return nullptr;
  const std::string candidates[2] = {copyBeside(source, sampleRate),
                                     copyInTempFolder(source, sampleRate)};
  ProjektInfo* copy = nullptr;
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    if ((copy = findOpen(name))) break;
  }
  const unsigned reopen =
      kOpenAsWaveProject | kNoRamQuestion | (markTemporary ? kMarkAsEffectOwn : 0);
  for (const std::string& name : candidates) {
    std::error_code ec;
    if (copy || name.empty() || !fs::is_regular_file(name, ec)) continue;
    copy = OpenEffectSampleProject(name.c_str(), nullptr, nullptr, 0, reopen);
  }
  if (!copy) {
    for (const std::string& name : candidates) {
      if (name.empty()) continue;
      const fs::path where(name);
      std::error_code ec;
      if (fs::exists(where, ec)) continue;  // an earlier copy that did not open
      const std::string folder = where.parent_path().string() + "/";
      if (::access(folder.c_str(), W_OK) != 0) continue;
      copy = ResampleProject(project, where.filename().c_str(), folder.c_str(), 0, 0, sampleRate, 3,
                             0, 0);
      if (copy) break;
    }
    if (copy && markTemporary) copy->pi_UsageMark = 1;
  }
  if (copy && copy->pi_SampleRate != sampleRate) {
    CloseProject(copy, 1);
    copy = nullptr;
  }
  if (copy && closeOld && copy != project) CloseProject(project, 1);
  return copy;
}
