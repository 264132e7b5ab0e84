#include "record/RecordProjects.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/FileNames.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"

namespace {

namespace fs = std::filesystem;

ProjektInfo* openProjectNamed(const char* name) {
  if (!SysBase || !name || !name[0]) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (p->pi_Kind == kProjektKindWave && strcasecmp(p->pi_Name, name) == 0) return p;
  }
  return nullptr;
}

std::string trimmedFolder(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

// Opens one record file silently. A file that exists but does not open is
// left as it is; its path goes to the log.
ProjektInfo* openRecordFile(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return nullptr;
  ProjektInfo* p = OpenProjectSource(path.c_str(), 0, nullptr, nullptr);
  if (!p) {
    char line[kPathBytes + 96];
    std::snprintf(line, sizeof line,
                  "FindPhysicalProjectForThisMultiTrack: cannot open record file %s, left as it is",
                  path.c_str());
    shellHook().WriteLogEntry(line, true, nullptr, nullptr);
  }
  return p;
}

}  // namespace

int CheckRecordProjectMode(ProjektInfo* record, uint32_t sampleFlags) {
  if (!record) return 1;
  const uint32_t differ = (record->pi_Flags ^ sampleFlags) & kRecordModeCompareMask;
  const auto ask = [&](int id, const char* fallback) {
    char text[kPathBytes + 400];
    std::snprintf(text, sizeof text, LoadTextById(id, fallback), record->pi_Name);
    MessageBoxText(text, kMbOk | kMbIconWarning);
    return 0;
  };
  if (differ & kRecordModeChannelBits)
    return ask(21418,
               "Das Projekt '%s' und die \nmarkierte(n) Aufnahmespure(n) sind nicht im \n"
               "gleichen Mono-/Stereomodus. Soll ein\nneues Projekt angelegt werden?");
  if (differ & kRecordModeStorageBits)
    return ask(21420,
               "Das Projekt '%s' und die \nmarkierte(n) Aufnahmespure(n) sind nicht im \n"
               "gleichen RAM-/HD-Wavemodus. Soll ein\nneues Projekt angelegt werden?");
  if (differ & kRecordModeWaveBit)
    MessageBoxText("Warnung Modus ge\xC3\xA4ndert, anderes Wave", kMbOk | kMbIconWarning);
  return 1;
}

ProjektInfo* FindPhysicalProjectForThisMultiTrack(ProjektInfo* project, int, int index, int,
                                                  uint32_t sampleFlags, int stereo, int open,
                                                  int* loaded) {
  if (loaded) *loaded = 0;
  const std::string folder = GetTakeRecordFolder(project);
  // The track's record project open under its own name in the record
  // folder: while it is open the lookup name below carries a take number.
  char plain[kPathBytes];
  if (!folder.empty() && MakeRecordProjectName(project, plain, index, sampleFlags, stereo))
    if (ProjektInfo* p = openProjectNamed(plain);
        p && strcasecmp(trimmedFolder(p->pi_Path).c_str(), trimmedFolder(folder).c_str()) == 0)
      return p;
  char name[kPathBytes];
  if (!MakeTakeFileName(project, name, index, sampleFlags, stereo, kTakeNameLookup)) return nullptr;
  if (ProjektInfo* p = openProjectNamed(name)) return p;
  if (!open) return nullptr;
  if (folder.empty()) return nullptr;
  RunFlags.fetch_or(kRunFlagsSilentOpen);
  char path[2 * kPathBytes];
  std::snprintf(path, sizeof path, "%s%s", folder.c_str(), name);
  ProjektInfo* p = openRecordFile(path);
  if (!p) {
    SetExtWAV(path, 1);
    p = openRecordFile(path);
  }
  RunFlags.fetch_and(~kRunFlagsSilentOpen);
  if (p && loaded) *loaded = 1;
  return p;
}

ProjektInfo* OpenRecordFileQuietly(const char* path) {
  if (!path || !path[0]) return nullptr;
  RunFlags.fetch_or(kRunFlagsSilentOpen);
  char name[2 * kPathBytes];
  std::snprintf(name, sizeof name, "%s", path);
  ProjektInfo* p = openRecordFile(name);
  if (!p) {
    SetExtWAV(name, 1);
    p = openRecordFile(name);
  }
  RunFlags.fetch_and(~kRunFlagsSilentOpen);
  return p;
}

int IsRecordProjectReusable(ProjektInfo* wave, int rate, int stereo, int bits, const char* folder) {
  if (!wave || wave->pi_Kind != kProjektKindWave) return 0;
  if (wave->pi_SampleRate != rate) return 0;
  if (((wave->pi_Flags & kSiStereo) != 0) != (stereo != 0)) return 0;
  const auto* first = reinterpret_cast<const SampleInfo*>(ListFirst(&wave->pi_Samples));
  if (!first) return 0;
  // The sample's width in the file: 24-bit PCM for 24-bit takes, 32 bits
  // (float) for 32-bit takes, 16 bits otherwise.
  const int fileBits = first->si_FileBytes == 3 ? 24 : first->si_Bits;
  if (fileBits != bits) return 0;
  if (folder &&
      strcasecmp(trimmedFolder(wave->pi_Path).c_str(), trimmedFolder(folder).c_str()) != 0)
    return 0;
  if (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4EveryTakeNewFile) return 0;
  return 1;
}

int WriteTakeProjectFile(ProjektInfo* wave, const char* projectName) {
  if (!wave || wave->pi_Kind != kProjektKindWave || !projectName || !projectName[0]) return 0;
  std::snprintf(wave->pi_Name, sizeof wave->pi_Name, "%s", projectName);
  // A compressed take's project file keeps its format's extension (".HMP").
  if (!IsHDPFileName(wave->pi_Name)) SetExtHDP(wave->pi_Name, 1);
  wave->pi_Flags = (wave->pi_Flags & ~kSiRam) | kSiDisk;
  wave->pi_HasFileName = 1;
  return SaveWaveProjectFile(wave, 0);
}
