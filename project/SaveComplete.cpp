#include "project/SaveComplete.h"

#include "AudioEffects/EffectFiles.h"

#include <strings.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FileRequester.h"
#include "core/FolderHelpers.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/UndoCopies.h"
#include "project/ObjectSources.h"
#include "platform/base/Log.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

std::string g_lastFolder;  // path id 42

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

std::string withSlash(std::string f) {
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

std::vector<ProjektInfo*> usedWaves(ProjektInfo* vip, bool disk) {
  std::vector<ProjektInfo*> out;
  if (!SysBase) return out;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* w = asProject(n);
    if (!ProjectUsesSample(vip, w)) continue;
    if (disk == ((w->pi_Flags & kSiDisk) != 0)) out.push_back(w);
  }
  return out;
}

std::string uniqueIn(const std::string& folder, const std::string& name) {
  std::error_code ec;
  std::string target = folder + name;
  const fs::path n(name);
  for (int i = 1; fs::exists(target, ec) && i < 1000; ++i)
    target = folder + n.stem().string() + "_" + std::to_string(i) + n.extension().string();
  return target;
}

// Objects of the VIP that play `from` play `to` instead, channel by channel.
void repoint(ProjektInfo* vip, ProjektInfo* from, ProjektInfo* to) {
  std::vector<SampleInfo*> channels;
  for (ListNode* s = ListFirst(&to->pi_Samples); s; s = ListNext(s))
    if (asSample(s)->si_OverviewLevel == 0) channels.push_back(asSample(s));
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
      auto* e = reinterpret_cast<PlayListEntry*>(o);
      if (e->ple_Kind != kEntryObject || e->ple_Project != from) continue;
      int index = 0;
      for (ListNode* s = ListFirst(&from->pi_Samples); s && asSample(s) != e->ple_Sample;
           s = ListNext(s))
        if (asSample(s)->si_OverviewLevel == 0) ++index;
      if (index >= static_cast<int>(channels.size())) continue;
      UnLockSample(e->ple_Sample);
      e->ple_Project = to;
      e->ple_Sample = channels[static_cast<size_t>(index)];
      LockSample(e->ple_Sample);
    }
}

}  // namespace

int64_t GetFreeDiskSpaceForPath(const char* path) {
  struct statvfs fsInfo {};
  if (!path || ::statvfs(path, &fsInfo) != 0) return -1;
  return static_cast<int64_t>(fsInfo.f_bavail) * static_cast<int64_t>(fsInfo.f_frsize);
}

int64_t ComputeProjectDiskSize(ProjektInfo* vip) {
  int64_t total = 0;
  std::error_code ec;
  for (ProjektInfo* w : usedWaves(vip, true)) {
    const std::string audio = ProjectAudioFilePath(w);
    if (!audio.empty()) total += static_cast<int64_t>(fs::file_size(audio, ec));
  }
  return total;
}

std::string ExistingFilesText(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size() && i < 3; ++i) list += names[i] + "\n";
  if (names.size() > 3) list += "...\n";
  return FormatTextArgs(LoadTextById(1017,
                                     "Folgende Dateien existieren bereits:\n%sWollen Sie diese "
                                     "Dateien überschreiben?"),
                        {list});
}

void TargetFolderForProjectFile(ProjektInfo* vip, ProjektInfo* wave, const char* target, char* out,
                                int intoClipStore) {
  std::string folder = withSlash(target);
  const std::string vipFolder = withSlash(vip->pi_Path);
  const std::string waveFolder = withSlash(wave->pi_Path);
  if (waveFolder.size() > vipFolder.size() &&
      strncasecmp(waveFolder.c_str(), vipFolder.c_str(), vipFolder.size()) == 0) {
    const std::string sub = waveFolder.substr(vipFolder.size());
    const bool freeze = strncasecmp(sub.c_str(), "FreezeData/", 11) == 0;
    if (freeze || !(MainSettings.Flags6 & 0x100)) {
      folder += sub;
      CreateDirectoryPath(folder.c_str());
    }
  }
  if (intoClipStore) {
    folder += "ClipStore/";
    CreateDirectoryPath(folder.c_str());
  }
  std::snprintf(out, kPathBytes, "%s", folder.c_str());
}

int SaveVipWithAllFiles(ProjektInfo* vip, const char* target, int convert, int askOverwrite,
                        int saveVip, int skipExisting, int noFreezeRecursion, int flag) {
  (void)convert;
  (void)noFreezeRecursion;
  (void)flag;
  if (!vip || vip->pi_Kind != kProjektKindVip || !target) return 0;
  ClearUndoList(vip, 1, 0);
  const std::string folder = withSlash(target);
  const int64_t need = ComputeProjectDiskSize(vip);
  const int64_t free = GetFreeDiskSpaceForPath(folder.c_str());
  if (free < 0) {
    const std::string q = FormatTextArgs(
        LoadTextById(21446,
                     "Warnung!\nDie Größe des freien Speichers auf Laufwerk '%c:' konnte nicht "
                     "bestimmt werden, das neue Projekt benötigt %s.\nMöchten Sie das Projekt "
                     "trotzdem auf dieses Laufwerk speichern?"),
        {"/", std::to_string(need)});
    if (!TwoReq(q.c_str(), 21247, 21368, nullptr, 0)) return 0;
  } else if (need + 1000 > free) {
    const std::string q = FormatTextArgs(
        LoadTextById(21407,
                     "Warnung!\nAuf Laufwerk '%c:' sind nur noch %s frei, \ndas neue "
                     "Wave-Projekt benötigt jedoch %s.\n\nMöchten Sie das Wave-Projekt auf ein "
                     "anderes Laufwerk speichern?"),
        {"/", std::to_string(free), std::to_string(need)});
    return TwoReq(q.c_str(), 120, 21368, nullptr, 0) ? -1 : 0;
  }
  // The disk wave projects that move, and the files already in the way.
  std::vector<ProjektInfo*> moving;
  std::vector<std::string> existing;
  std::error_code ec;
  for (ProjektInfo* w : usedWaves(vip, true)) {
    char to[kPathBytes];
    TargetFolderForProjectFile(vip, w, folder.c_str(), to, 0);
    if (strcasecmp(withSlash(w->pi_Path).c_str(), to) == 0) continue;
    moving.push_back(w);
    const std::string audio = ProjectAudioFilePath(w);
    const std::string file = std::string(to) + fs::path(audio).filename().string();
    fs::path header = file;
    header.replace_extension(".HDP");
    if (!(MainSettings.Flags3 & 1)) {
      if (fs::exists(file, ec))
        existing.push_back(file);
      else if (fs::exists(header, ec))
        existing.push_back(header.string());
    }
  }
  if (askOverwrite && !existing.empty()) {
    int check = 1;
    if (!TwoReq(ExistingFilesText(existing).c_str(), 333, 21368, &check, 0)) return 0;
    if (!check) MainSettings.Flags3 |= 1;
  }
  char vipTarget[kPathBytes];
  JoinPath(folder.c_str(), vip->pi_Name, vipTarget);
  if (askOverwrite && fs::exists(vipTarget, ec)) {
    const std::string q = FormatTextArgs(
        LoadTextById(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"),
        {vipTarget});
    if (!TwoReq(q.c_str(), 333, 21368, nullptr, 0)) return 0;
  }
  CreateDirectoryPath(folder.c_str());
  // RAM wave projects are written into the target.
  for (ProjektInfo* w : usedWaves(vip, false)) {
    if (!(w->pi_Flags & kSiRam)) continue;
    std::snprintf(w->pi_Path, sizeof w->pi_Path, "%s", folder.c_str());
    if (!SaveWaveProjectFile(w, 0)) return 0;
    w->pi_HasFileName = 1;
  }
  // Disk wave projects: their audio file copied, the objects pointed at
  // the copy, the old project closed when nothing else uses it.
  uiHook().beginProgress("", LoadTextById(21371, "Projekt kopieren"), true);
  bool cancelled = false;
  int done = 0;
  for (ProjektInfo* w : moving) {
    const std::string audio = ProjectAudioFilePath(w);
    char to[kPathBytes];
    TargetFolderForProjectFile(vip, w, folder.c_str(), to, 0);
    const std::string name = fs::path(audio).filename().string();
    std::string file = std::string(to) + name;
    const bool overwrite = !askOverwrite || !existing.empty() || (MainSettings.Flags3 & 1);
    if (fs::exists(file, ec) && !overwrite) file = uniqueIn(to, name);
    uiHook().updateProgress(static_cast<double>(done) / static_cast<double>(moving.size()), file);
    if (!(skipExisting && fs::exists(file, ec))) {
      if (audio.empty() || !CopyFileChecked(audio.c_str(), file.c_str(), 0)) {
        uiHook().endProgress();
        MessageBoxText(FormatTextArgs("Die Datei\n%s\nkann nicht kopiert werden!", {file}).c_str(),
                       0);
        return 0;
      }
    }
    ProjektInfo* copy = LoadWaveFileAsProject(file.c_str());
    if (!copy) {
      uiHook().endProgress();
      return 0;
    }
    FlushWaveProjectHeader(copy);
    repoint(vip, w, copy);
    ++done;
    if (uiHook().progressCancelled()) {
      cancelled = true;
      break;
    }
  }
  uiHook().endProgress();
  for (ProjektInfo* w : moving)
    if (IsWaveProject(w) && !FindVIPUsingProject(w)) CloseProject(w, 0);
  if (cancelled) return 0;
  // The effects' sample files (the vocoders' carriers) go along.
  if (!CopyProjectEffectFiles(vip, folder.c_str()))
    plat::log(plat::LogLevel::Warning, "not every effect file was copied to %s", folder.c_str());
  // The VIP now lives in the target.
  const std::string oldFolder = vip->pi_Path;
  std::snprintf(vip->pi_Path, sizeof vip->pi_Path, "%s", folder.c_str());
  if (!saveVip) return 1;
  if (!SaveVipProject(vip, 1, nullptr, 0)) return 0;
  vip->pi_Changes = 0;
  char oldAsc[kPathBytes], newAsc[kPathBytes];
  JoinPath(oldFolder.c_str(), vip->pi_Name, oldAsc);
  JoinPath(folder.c_str(), vip->pi_Name, newAsc);
  SetExtASC(oldAsc, 1);
  SetExtASC(newAsc, 1);
  if (fs::exists(oldAsc, ec)) CopyFileChecked(oldAsc, newAsc, 0);
  SetActiveProject(vip);
  return 1;
}

void SaveCompleteVIP(ProjektInfo* vip) {
  if (!vip) return;
  if (sampleStoreHooks().stopPlayback) sampleStoreHooks().stopPlayback(17);
  MainSettings.Flags6 &= ~0x20000;
  const std::string size = FormatTextArgs(
      "%s: %s", {LoadTextById(1046, "Projekt"), std::to_string(ComputeProjectDiskSize(vip))});
  for (;;) {
    char folder[kPathBytes];
    std::snprintf(folder, sizeof folder, "%s", g_lastFolder.c_str());
    if (!BrowseForFolder(1032, folder, size.c_str())) return;
    g_lastFolder = folder;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      const std::string q = FormatTextArgs(
          LoadTextById(166,
                       "Das Verzeichnis \n%s \nexistiert nicht! \nSoll es jetzt angelegt werden?"),
          {folder});
      if (!TwoReq(q.c_str(), 167, 21368, nullptr, 0)) return;
      if (!CreateDirectoryPath(folder)) {
        const std::string m = FormatTextArgs(
            LoadTextById(168, "Das Verzeichnis\n%s\nkann nicht erstellt werden!"), {folder});
        MessageBoxText(m.c_str(), 0);
        return;
      }
    } else if (!fs::is_directory(folder, ec)) {
      return;
    }
    const int r = SaveVipWithAllFiles(vip, folder, 0, 1, 1, 0, 0, MainSettings.Flags9 & 1);
    if (r != -1) return;
  }
}
