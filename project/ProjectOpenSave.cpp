#include "project/ProjectOpenSave.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/FailureReport.h"
#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FileRequester.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/WaveMode.h"
#include "core/WaveProjectFiles.h"
#include "project/LegacyProjectFiles.h"
#include "project/ObjectSources.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectLock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "LoadSave";

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

std::string projectPath(const ProjektInfo* p) {
  char path[kPathBytes];
  JoinPath(p->pi_Path, p->pi_Name, path);
  return path;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string text(uint32_t id, const char* fallback) {
  const char* t = LoadTextById(id, fallback);
  return t && *t ? t : fallback;
}

// "%s" slots of a catalogue text filled in order.
std::string formatText(uint32_t id, const char* fallback,
                       std::initializer_list<std::string_view> a) {
  return FormatTextArgs(text(id, fallback), a);
}

bool isMidiProject(const ProjektInfo* p) { return p && (p->pi_Flags & 8); }

// Drops a lock that did not end up in a project.
void dropLock(void* handle, const char* lockPath) {
  if (!handle) return;
  ProjektInfo scratch{};
  scratch.pi_LockFile = handle;
  std::snprintf(scratch.pi_LockPath, sizeof scratch.pi_LockPath, "%s", lockPath);
  ReleaseProjectLock(&scratch);
}

void storeLock(ProjektInfo* p, void* handle, const char* lockPath) {
  if (p->pi_LockFile && p->pi_LockFile != handle) ReleaseProjectLock(p);
  p->pi_LockFile = handle;
  std::snprintf(p->pi_LockPath, sizeof p->pi_LockPath, "%s", handle ? lockPath : "");
}

// The VIP save's question when no audio can be referred to.
bool hasOnlyNonMidiObjects(ProjektInfo* vip) {
  int objects = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (e->ple_Kind != kEntryObject) continue;
      if (e->ple_MidiObject || isMidiProject(e->ple_Project)) return false;
      ++objects;
    }
  return objects > 0;
}

}  // namespace

ProjectOpenSaveHooks& projectOpenSaveHooks() {
  static ProjectOpenSaveHooks hooks;
  return hooks;
}

std::string& LastProjectWritePath() {
  static std::string path;
  return path;
}

std::string ProjectAudioFilePath(const ProjektInfo* cp) {
  auto* p = const_cast<ProjektInfo*>(cp);
  if (!p || p->pi_Kind != kProjektKindWave) return {};
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    const SampleInfo* s = asSample(n);
    if (s->si_OverviewLevel == 0 && s->si_Extension && s->si_Extension->se_Path[0])
      return s->si_Extension->se_Path;
  }
  return {};
}

bool CheckPathAccess(const char* folder) {
  if (projectOpenSaveHooks().checkPathAccess) return projectOpenSaveHooks().checkPathAccess(folder);
  if (!folder || !*folder) return false;
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder, W_OK) == 0;
}

int CheckFile(const char* path) {
  if (projectOpenSaveHooks().checkFile) return projectOpenSaveHooks().checkFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return kFileKindUnknown;
  uint8_t head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize n = in.gcount();
  if (n < 8) return kFileKindUnknown;
  if (std::memcmp(head, "KPRX", 4) == 0) {
    if (std::memcmp(head + 4, "PLAY", 4) == 0) return kFileKindPlay;
    if (std::memcmp(head + 4, "VIP ", 4) == 0) return kFileKindVip;
    if (std::memcmp(head + 4, "VIP2", 4) == 0) return kFileKindVip2;
    if (std::memcmp(head + 4, "VIP3", 4) == 0) return kFileKindVip3;
    return kFileKindUnknown;
  }
  if (n >= 16 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "KPRX", 4) == 0) {
    if (std::memcmp(head + 12, "SOBJ", 4) == 0) return kFileKindObjectFile;
    if (std::memcmp(head + 12, "SMIX", 4) == 0) return kFileKindMixerPreset;
    if (std::memcmp(head + 12, "TMIX", 4) == 0) return kFileKindTrackPreset;
    return kFileKindRiffProject;
  }
  if (n >= 24 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
      std::memcmp(head + 8, "WAVE", 4) == 0 && IsMultichannelWave(path))
    return kFileKindMultichannelWave;
  return kFileKindUnknown;
}

int ProjectUsesSample(ProjektInfo* vip, ProjektInfo* wave) {
  if (!vip || !wave) return 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o))
      if (asObject(o)->ple_Kind == kEntryObject && asObject(o)->ple_Project == wave) return 1;
  return 0;
}

ProjektInfo* FindProjectByFile(const char* path, ProjektInfo* except) {
  if (!SysBase || !path) return nullptr;
  for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
      ProjektInfo* p = asProject(n);
      if (p == except || !p->pi_Name[0]) continue;
      if (strcasecmp(projectPath(p).c_str(), path) == 0) return p;
      const std::string audio = ProjectAudioFilePath(p);
      if (!audio.empty() && strcasecmp(audio.c_str(), path) == 0) return p;
    }
  return nullptr;
}

ProjektInfo* OpenProjectFile(const char* path, int legacyValue, int addToRecent, int prepare,
                             uint32_t openFlags) {
  ProjectOpenSaveHooks& hooks = projectOpenSaveHooks();
  if (!path || !*path) return nullptr;
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      if (!(openFlags & kOpenNoReport)) {
        const std::string msg =
            FormatTextArgs("Die Datei\n%s\nkann nicht geöffnet werden!", {path});
        MessageBoxText(msg.c_str(), 0);
      }
      return nullptr;
    }
  }
  int kind = CheckFile(path);
  if (kind == kFileKindHdWaveProject || kind == kFileKindRamWaveProject)
    kind = kFileKindRiffProject;
  if (kind != kFileKindPlay && kind != kFileKindVip && kind != kFileKindVip2 &&
      kind != kFileKindVip3 && kind != kFileKindRiffProject) {
    MessageBoxText(text(21270, "Falsches Datei-Format!").c_str(), 0);
    return nullptr;
  }
  void* lock = nullptr;
  char lockPath[kPathBytes] = "";
  if (!(openFlags & kOpenNoLock)) {
    int declined = 0;
    lock = OpenProjectLock(path, lockPath, 1, &declined);
    if (declined) return nullptr;
  }
  ProjektInfo* project = nullptr;
  if (kind == kFileKindPlay) {
    project = ReadLegacyPlayFile(path, legacyValue);
  } else if (kind != kFileKindRiffProject) {
    project = ReadLegacyVipFile(path, legacyValue);
  } else {
    if (SysBase)
      for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
        asProject(n)->pi_SourceNumber = -1;
    for (MissingSource& m : MissingSourceList()) m.number = -1;
    openFlags |= 0x20;
    if (!projectFileReadHooks().openSource) InstallProjectSourceOpener();
    project = ReadProjectFile(path, nullptr, (openFlags & kOpenQuiet) ? 0 : 1, nullptr, 0, 0, 0,
                              &openFlags);
    if (project && hooks.loadCancelled && hooks.loadCancelled()) {
      storeLock(project, lock, lockPath);
      CloseProject(project, 0);
      return nullptr;
    }
    if (project && prepare && hooks.prepareVip && project->pi_Kind == kProjektKindVip)
      hooks.prepareVip(project, openFlags);
  }
  if (!project) {
    dropLock(lock, lockPath);
    return nullptr;
  }
  storeLock(project, lock, lockPath);
  if (addToRecent && hooks.addToRecentFileList) hooks.addToRecentFileList(path);
  if (!(openFlags & kOpenQuiet)) SetActiveProject(project);
  if (hooks.broadcastProjectEvent) hooks.broadcastProjectEvent(project, 1);
  if ((openFlags & kOpenPathChanged) && !(MainSettings.Flags6 & 128)) {
    const std::string msg = formatText(
        413,
        "Hinweis:  Der ursprüngliche Dateipfad des Projektes\n\"%s\"\nwurde manuell verändert.\n\n"
        "Alle Referenzen auf Wave Dateien im gleichen Ordner wurden auf das neue Verzeichnis "
        "angepasst!",
        {project->pi_SavedPath});
    int check = 1;
    const int ok = TwoReq(msg.c_str(), 1067, 405, &check, 0);
    if (!check) MainSettings.Flags6 |= 128;
    if (!ok && hooks.postMainFrameCommand) hooks.postMainFrameCommand(33928);
  }
  if (openFlags & kOpenWarnOutside) WarnWaveProjectsOutsideFolder(project, 0, 0);
  return project;
}

int SaveWaveProjectFile(ProjektInfo* wave, unsigned flags) {
  if (!wave || wave->pi_Kind != kProjektKindWave) return 0;
  if (projectOpenSaveHooks().saveWaveProjectHeader)
    return projectOpenSaveHooks().saveWaveProjectHeader(wave, flags);
  char path[kPathBytes];
  JoinPath(wave->pi_Path, wave->pi_Name, path);
  if (!path[0]) return 0;
  if (wave->pi_Flags & kSiDisk)
    SetExtHDP(path, 1);
  else if (wave->pi_Flags & kSiRam)
    SetExtRAP(path, 1);
  return WriteProjectFile(wave, path, 1, 0, nullptr, flags, nullptr);
}

int FlushWaveProjectHeader(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave) return 0;
  if (project->pi_Flags & kSiDisk) {
    if (!SaveWaveProjectFile(project, 0)) return 0;
    project->pi_Changes = 0;
  }
  return 1;
}

int SaveVipProject(ProjektInfo* p, int interactive, void* context, unsigned saveFlags) {
  if (!p || p->pi_Kind != kProjektKindVip) {
    if (interactive) MessageBoxText(text(21226, "Nur mit wirklichem Projekt!").c_str(), 0);
    return 0;
  }
  const bool noWaves = !SysBase || SysBase->sb_ProjektCount == 0;
  if (noWaves && MissingSourceList().empty() && hasOnlyNonMidiObjects(p)) {
    if (!interactive) return 0;
    if (!TwoReq("No physical project is loaded in VIP !\nAll file references are empty !\n\n"
                "Would you continue saving?",
                21247, 21368, nullptr, 0))
      return 0;
  }
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
      if (asProject(n)->pi_Flags) asProject(n)->pi_HasFileName = 1;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (e->ple_Kind != kEntryObject || !e->ple_Project) continue;
      ProjektInfo* src = e->ple_Project;
      if (src->pi_HasFileName || isMidiProject(src)) continue;
      if (interactive && (src->pi_Flags & kSiRam) && SaveProjectCommand(src)) continue;
      return 0;
    }
  const std::string target = projectPath(p);
  if (target.empty()) return 0;
  std::string writePath = target;
  if (exists(target)) {
    const fs::path t(target);
    writePath = (t.parent_path() / (t.stem().string() + "~" + t.extension().string())).string();
  }
  std::snprintf(LastFileBuffer(), kPathBytes, "%s", target.c_str());
  LastProjectWritePath() = writePath;
  const bool relock = p->pi_LockFile && !(saveFlags & (kSaveCopy | kSaveKeepLock));
  std::string oldFile;
  if (relock) {
    oldFile = p->pi_LockPath;
    ReleaseProjectLock(p);
  }
  int ok =
      WriteProjectFile(p, writePath.c_str(), 1, interactive, context, saveFlags, target.c_str());
  if (ok && writePath != target &&
      MoveFileAskOverwrite(writePath.c_str(), target.c_str(), 1, 1) != -1) {
    ReportInternalFailure("Cannot replace the project file", kSource, __LINE__, nullptr);
    std::error_code ec;
    fs::remove(writePath, ec);
    ok = 0;
  }
  if (relock) {
    // Back on the written file, or on the old one when nothing was written.
    std::string lockOn = target;
    if (!ok && !exists(target)) lockOn.clear();
    if (lockOn.empty() && !oldFile.empty()) {
      char old[kPathBytes];
      std::snprintf(old, sizeof old, "%s", oldFile.c_str());
      SetFileExtension(old, ".VIP", 1);
      for (const char* ext : {".VIP", ".vip"}) {
        SetFileExtension(old, ext, 1);
        if (exists(old)) lockOn = old;
      }
    }
    if (!lockOn.empty()) {
      char lockPath[kPathBytes] = "";
      void* h = OpenProjectLock(lockOn.c_str(), lockPath, 0, nullptr);
      storeLock(p, h, lockPath);
    }
  }
  return ok;
}

int SaveProject(ProjektInfo* p, int interactive, int addToRecent, int noFollowUp,
                unsigned saveFlags) {
  ProjectOpenSaveHooks& hooks = projectOpenSaveHooks();
  if (!p) return 0;
  int ok = 0;
  if (p->pi_Kind == kProjektKindWave) {
    if (p->pi_State & kPiStatePlainFile)
      ok = hooks.saveSoundFileProject ? hooks.saveSoundFileProject(p) : 0;
    else
      ok = SaveWaveProjectFile(p, saveFlags);
  } else if (p->pi_State & kPiStateWaveMode) {
    if (p->pi_Changes)
      ok = WriteBackWaveModeVip(p, nullptr, 0);
    else {
      SyncWaveModeToWaveProject(p);
      ok = 1;
    }
  } else {
    ok = SaveVipProject(p, interactive, nullptr, saveFlags);
    if (!noFollowUp) {
      if (p->pi_Flags2 & kPiFlags2BounceBack) {
        if (hooks.writeBackVipToWaveFile) hooks.writeBackVipToWaveFile(p);
        addToRecent = 0;
      } else if (p->pi_Flags2 & kPiFlags2OfferTrackBounce) {
        if (hooks.offerTrackBounceWriteBack) hooks.offerTrackBounceWriteBack(p);
        addToRecent = 0;
      } else if (ok && WarnWaveProjectsOutsideFolder(p, 1, 0)) {
        return 0;
      }
    }
  }
  if (!ok) return 0;
  if (addToRecent && hooks.addToRecentFileList) hooks.addToRecentFileList(GetProjectFilePath(p, 0));
  if (saveFlags & kSaveCopy) return 1;
  p->pi_Changes = 0;
  for (ListNode* n = ListFirst(&p->pi_UndoList); n; n = ListNext(n))
    if (asProject(n)->pi_Changes < 1) asProject(n)->pi_Changes = 1;
  if (hooks.updateProjectTitle) hooks.updateProjectTitle(p);
  return 1;
}

std::string DateStampedName(const std::string& name, const std::tm& when, bool dayFirst) {
  const fs::path n(name);
  std::string base = n.stem().string();
  const std::string ext = n.extension().string();
  const size_t len = base.size();
  if (len > 20 && base[len - 20] == '_' &&
      std::isdigit(static_cast<unsigned char>(base[len - 19])) && base[len - 3] == '-')
    base.resize(len - 20);
  char stamp[64];
  const int first = dayFirst ? when.tm_mday : when.tm_mon + 1;
  const int second = dayFirst ? when.tm_mon + 1 : when.tm_mday;
  std::snprintf(stamp, sizeof stamp, "_%02d-%02d-%04d_%02d-%02d-%02d", first, second,
                when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
  return base + stamp + ext;
}

int SaveProjectAs(ProjektInfo* p, int addToRecent, const char* newName, const char* suffix,
                  unsigned flags, char* out, int outSize) {
  ProjectOpenSaveHooks& hooks = projectOpenSaveHooks();
  if (!p) return 0;
  char name[kPathBytes];
  char folder[kPathBytes];
  std::snprintf(name, sizeof name, "%s", newName ? newName : p->pi_Name);
  std::snprintf(folder, sizeof folder, "%s", p->pi_Path);
  if (!CheckPathAccess(folder)) folder[0] = 0;
  const bool waveMode = p->pi_Kind == kProjektKindVip && (p->pi_State & kPiStateWaveMode);
  const bool hd = p->pi_Kind == kProjektKindWave && (p->pi_Flags & kSiDisk);
  std::string filter;
  if (p->pi_Kind == kProjektKindWave) {
    if (p->pi_State & kPiStatePlainFile || hd)
      filter = text(21265, "WAVE-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||");
    else if (isMidiProject(p))
      filter = text(361, "MIDI Dateien (*.mid)|*.mid|Alle Dateien (*.*)|*.*||");
    else
      filter = text(21263, "RAM-Wave-Projekte (*.rap)|*.rap|Alle Dateien (*.*)|*.*||");
  } else if (waveMode) {
    filter = text(21265, "WAVE-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||");
  } else {
    filter = text(21429,
                  "Virtuellle Projekte (*.vip)|*.vip|Virtuelle Projekte V2.x (*.vip)|*.vip|Alle "
                  "Dateien (*.*)|*.*||");
  }
  const bool dateStamp = p->pi_Kind == kProjektKindVip && (flags & kSaveAsDateStamp);
  if (dateStamp) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const char* lang = LoadTextById(96, "");
    std::snprintf(name, sizeof name, "%s",
                  DateStampedName(name, local, lang && (lang[0] == 'D' || lang[0] == 'd')).c_str());
  }
  if (!FileRequester(21293, folder, name, FilterText(filter.c_str()), kFileReqSave, nullptr,
                     nullptr))
    return 0;
  if (!CheckPathAccess(folder)) return 0;
  if (suffix && *suffix && !std::strstr(fs::path(name).stem().c_str(), suffix)) {
    const fs::path n(name);
    std::snprintf(name, sizeof name, "%s%s%s", n.stem().c_str(), suffix, n.extension().c_str());
  }
  char target[kPathBytes];
  JoinPath(folder, name, target);
  if (!target[0]) return 0;
  if (hd) {
    SetExtHDP(target, 1);
  } else if (isMidiProject(p)) {
    return 0;  // the MIDI file writer belongs to the MIDI engine
  } else if (p->pi_Kind == kProjektKindWave) {
    SetExtRAP(target, 1);
  } else if (waveMode) {
    SetFileExtension(target, fs::path(p->pi_Name).extension().c_str(), 1);
  } else {
    SetExtVIP(target, 1);
  }
  const std::string current = projectPath(p);
  if (strcasecmp(target, current.c_str()) != 0 && FindProjectByFile(target, p)) {
    const std::string msg =
        std::string(target) + "\n\n" +
        text(21384, "Das Projekt ist noch geöffnet und kann nicht gelöscht werden!");
    MessageBoxText(msg.c_str(), 0);
    return 0;
  }
  if (exists(target)) {
    const std::string msg = formatText(
        607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?", {target});
    if (!TwoReq(msg.c_str(), 333, 21368, nullptr, 0)) return 0;
  }
  auto copyOut = [&](const char* path) {
    if (out && outSize > 0) std::snprintf(out, static_cast<size_t>(outSize), "%s", path);
  };
  if (waveMode) {
    p->pi_HasFileName = 1;
    return WriteBackWaveModeVip(p, target, dateStamp ? 1 : 0);
  }
  if (hd) {
    p->pi_HasFileName = 1;
    ProjektInfo* copy = hooks.copyWaveProjectTo ? hooks.copyWaveProjectTo(p, target) : nullptr;
    if (!copy) return 0;
    copyOut(target);
    return 1;
  }
  const fs::path t(target);
  if (!(flags & (kSaveAsTemplate | kSaveAsDateStamp)) &&
      (p->pi_Kind == kProjektKindVip || (p->pi_Flags & kSiRam)))
    RenameVipCompanions(p, t.filename().c_str());
  char oldAsc[kPathBytes], newAsc[kPathBytes];
  std::snprintf(oldAsc, sizeof oldAsc, "%s", current.c_str());
  std::snprintf(newAsc, sizeof newAsc, "%s", target);
  SetExtASC(oldAsc, 1);
  SetExtASC(newAsc, 1);
  char oldFolder[kPathBytes], oldName[kPathBytes];
  std::snprintf(oldFolder, sizeof oldFolder, "%s", p->pi_Path);
  std::snprintf(oldName, sizeof oldName, "%s", p->pi_Name);
  const int oldHasFile = p->pi_HasFileName;
  std::string newFolder = t.parent_path().string();
  if (!newFolder.empty() && newFolder.back() != '/') newFolder += '/';
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", newFolder.c_str());
  std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", t.filename().c_str());
  p->pi_HasFileName = 1;
  const int ok = SaveProject(p, 1, addToRecent, 0, flags);
  if (ok && oldAsc[0] && exists(oldAsc)) CopyFileChecked(oldAsc, newAsc, 0);
  if (!ok || dateStamp) {
    std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", oldFolder);
    std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", oldName);
    if (!ok) p->pi_HasFileName = oldHasFile;
  }
  if (!ok) return 0;
  copyOut(target);
  if (hooks.updateProjectTitle) hooks.updateProjectTitle(p);
  if (hooks.broadcastProjectEvent) hooks.broadcastProjectEvent(p, 3);
  return 1;
}

int SaveProjectCommand(ProjektInfo* p) {
  if (projectOpenSaveHooks().commitMixerNameEdit) projectOpenSaveHooks().commitMixerNameEdit(p);
  if (!p) return 0;
  const bool waveModeReadOnly =
      p->pi_Kind == kProjektKindVip && (p->pi_State & kPiStateWaveMode) && IsProjectReadOnly(p);
  if (!p->pi_HasFileName || !CheckPathAccess(p->pi_Path) || waveModeReadOnly)
    return SaveProjectAs(p, 1, nullptr, nullptr, 0, nullptr, 0);
  return SaveProject(p, 1, 1, 0, 0);
}

int CheckProjectStateForSave(ProjektInfo* p) {
  if (!p) return 0;
  return SaveProjectCommand(p);
}

int WarnWaveProjectsOutsideFolder(ProjektInfo* vip, int perProject, int force) {
  if (!vip) return 0;
  const int bit = perProject ? 32 : 16;
  if (perProject && (vip->pi_Flags2 & kPiFlags2OutsideNoticeShown)) return 0;
  if (!(MainSettings.Flags6 & bit) && !force) return 0;
  std::string folder = vip->pi_Path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  int count = 0;
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      ProjektInfo* w = asProject(n);
      if (!(w->pi_Flags & kSiDisk) || !ProjectUsesSample(vip, w)) continue;
      std::string wf = w->pi_Path;
      if (!wf.empty() && wf.back() != '/') wf += '/';
      if (strncasecmp(wf.c_str(), folder.c_str(), folder.size()) != 0) ++count;
    }
  if (!count) return 0;
  const std::string tail =
      "\n\nUm eine optimale Datensicherheit zu gewährleisten, wird empfohlen, alle Audiodaten "
      "eines Projektes in einem gemeinsamen Ordner zu sammeln.";
  const std::string msg =
      count == 1 ? text(411, ("Hinweis:  1 Wave-Projekt befindet sich außerhalb des "
                              "Projektordners." +
                              tail)
                                 .c_str())
                 : formatText(404,
                              ("Hinweis:  %d Wave-Projekte befinden sich außerhalb des "
                               "Projektordners." +
                               tail)
                                  .c_str(),
                              {std::to_string(count)});
  if (perProject) vip->pi_Flags2 |= kPiFlags2OutsideNoticeShown;
  int check = 1;
  const int ok = TwoReq(msg.c_str(), 1067, 405, &check, 0);
  if (!check) MainSettings.Flags6 &= ~bit;
  if (ok) return 0;
  if (projectOpenSaveHooks().postMainFrameCommand)
    projectOpenSaveHooks().postMainFrameCommand(33928);
  return 1;
}

int64_t PeekProjectFileHeader(const char* path, int query) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "KPRX", 4) != 0)
    return 0;
  const uint64_t formEnd = 8 + static_cast<uint64_t>(GetLE32(head + 4));
  uint64_t pos = 12;
  while (pos + 8 <= formEnd) {
    uint8_t ch[8];
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(ch), 8)) return 0;
    const uint32_t size = GetLE32(ch + 4);
    const bool wave = std::memcmp(ch, "SRAP", 4) == 0 || std::memcmp(ch, "SHDP", 4) == 0;
    if (wave || std::memcmp(ch, "SVIP", 4) == 0) {
      uint8_t rec[824] = {};
      if (wave)
        PutLE32(rec + 8, 1);
      else
        PutLE32(rec + 8, 2);
      const size_t take = std::min<size_t>(size, wave ? 824 : 440);
      if (!in.read(reinterpret_cast<char*>(rec), static_cast<std::streamsize>(take))) return 0;
      if (query == 1) return static_cast<int32_t>(GetLE32(rec + 8));
      if (wave && query == 2) return static_cast<int32_t>(GetLE32(rec + 12));
      if (wave && query == 3) return static_cast<int64_t>(GetLE64(rec));
      return 0;
    }
    pos += 8 + size + (size & 1);
  }
  return 0;
}
