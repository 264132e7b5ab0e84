#include "core/ProjectLifecycle.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"

#include <strings.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FailureReport.h"
#include "core/FileNames.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLayouts.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"

void ClearProjectPointers(ProjektInfo* p);

namespace {

constexpr const char* kSource = "INTERN";
constexpr int kSwitchDisableAsymmetricWaveform = 58;
constexpr uint32_t kPiStateUnlisted = 0x40000;
constexpr int kMasterSettingsBytes = 512;
constexpr uint32_t kPiFlags3OwnMaster = 1;

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string extensionOf(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot ? std::string(dot) : std::string();
}

std::string titleOf(const char* name) {
  std::string t = name ? name : "";
  const size_t dot = t.rfind('.');
  if (dot != std::string::npos) t.resize(dot);
  return t;
}

std::string folderWithSlash(const char* folder) {
  char f[kPathBytes];
  std::snprintf(f, sizeof f, "%s", folder ? folder : "");
  SetTrailingBackslash(f, 0);
  return f;
}

// Disk channels need a file name; RAM and stub channels do without.
bool needsFile(uint32_t sampleFlags) {
  const uint32_t kind = sampleFlags & kStorageKindMask;
  return kind == kStorageNewFile || kind == kStorageExistingFile;
}

int checkDiskSpace(const NewProjektParams* r) {
  if (sampleStoreHooks().checkDiskSpaceForWave) return sampleStoreHooks().checkDiskSpaceForWave(r);
  struct statvfs fs;
  const std::string folder = r->np_Folder && *r->np_Folder ? r->np_Folder : ".";
  if (statvfs(folder.c_str(), &fs) != 0) return 1;
  const long double need = static_cast<long double>(r->np_Length) * BitsToFileBytes(r->np_Bits) *
                           (r->np_Tracks > 0 ? r->np_Tracks : 1) *
                           ((r->np_SampleFlags & kSiStereo) ? 2 : 1);
  return static_cast<long double>(fs.f_bavail) * fs.f_frsize >= need ? 1 : 2;
}

// The two overview levels of a wave-project channel.
bool makeOverviews(ProjektInfo* p, SampleInfo* channel, const NewProjektParams& channelRequest,
                   int i) {
  const uint32_t kind = channelRequest.np_SampleFlags & 7;
  if (kind != 1 && kind != 2 && kind != 6) return true;
  if (channel->si_Flags2 & kSiReadOnly) p->pi_State |= kPiStateNoPageWork;
  const bool pairs = GetIniValue(kSwitchDisableAsymmetricWaveform) == 0;
  NewProjektParams r = channelRequest;
  r.np_Length = channelRequest.np_Length / 128 * (pairs ? 2 : 1);
  r.np_Access &= ~1;
  r.np_SampleFlags &= 0x8AA03FDFu;
  char name[kPathBytes];
  if (!BuildOverviewFileName(name, p->pi_Path, p->pi_Name, p->pi_Flags, pairs ? i + 2 : i) &&
      kind != 1) {
    ReportInternalFailure("Overview file name too long", kSource, __LINE__, nullptr);
    return false;
  }
  SampleInfo* level1 = nullptr;
  if (kind == 6 && CheckOverviewFile(channel, name)) {
    level1 = CreateSample(p, &r, name);
  }
  if (!level1) {
    if (kind == 6) p->pi_State |= kPiStateOverviewPending;
    r.np_SampleFlags =
        (r.np_SampleFlags & ~kStorageKindMask) | (kind == 1 ? kStorageRam : kStorageNewFile);
    level1 = CreateSample(p, &r, name);
    if (!level1) return false;
    if (kind == 6 && sampleStoreHooks().buildSubSample &&
        sampleStoreHooks().buildSubSample(channel))
      p->pi_State &= ~kPiStateOverviewPending;
  }
  NewProjektParams r2 = r;
  r2.np_SampleFlags = (r.np_SampleFlags & ~kStorageKindMask) | kStorageRam;
  r2.np_Length = channelRequest.np_Length / 128 / 128 * (pairs ? 2 : 1);
  SampleInfo* level2 = CreateSample(p, &r2, name);
  if (!level2) {
    DeleteSample(p, level1, 0);
    return false;
  }
  channel->si_OverviewLevel = 0;
  level1->si_OverviewLevel = 1;
  level2->si_OverviewLevel = 2;
  if (pairs) {
    channel->si_State |= 0x4000000;
    level1->si_State |= 0x4000000;
    level2->si_State |= 0x4000000;
  }
  level1->si_SampleRate = level2->si_SampleRate = p->pi_SampleRate;
  channel->si_Overview = level1;
  level1->si_Overview = level2;
  return true;
}

void deleteOwnFile(const std::string& path) {
  if (path.empty() || !IsOwnTemporaryFile(path.c_str())) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

bool IsOwnTemporaryFile(const char* path) {
  if (!path || !*path) return false;
  const std::string p = path;
  const std::string temp = SysBase ? SysBase->sb_TempPath : "";
  if (!temp.empty() && p.compare(0, temp.size(), temp) == 0) return true;
  if (IsInCentralHdpFolder(path)) return true;
  if (MainSettings.TempFilePath[0] &&
      p.compare(0, std::strlen(MainSettings.TempFilePath), MainSettings.TempFilePath) == 0)
    return true;
  const std::string ext = extensionOf(path);
  auto hexTail = [&](size_t from) {
    if (ext.size() <= from || ext.size() > from + 1) return false;
    return std::strchr("0123456789abcdefABCDEF", ext[from]) != nullptr;
  };
  if (ext.size() >= 3 && (ext[1] == 'S' || ext[1] == 's') && hexTail(2)) return true;
  if (ext.size() >= 3 && (ext[1] == 'H' || ext[1] == 'h')) {
    if (hexTail(2)) return true;
    if (ext.size() == 4 && std::strchr("MAGPFmagpf", ext[2]) && hexTail(3)) return true;
  }
  return titleOf(std::filesystem::path(p).filename().c_str()).find("_FX") != std::string::npos;
}

ProjektInfo* FindLoadedWaveProject(NewProjektParams* r) {
  if (!r || !SysBase || !r->np_Name) return nullptr;
  std::string name = r->np_Name;
  const std::string src = extensionOf(r->np_SourceName);
  static const char* kMap[][2] = {
      {".wav", ".HDP"}, {".mp3", ".HMP"}, {".ogg", ".HGP"}, {".aif", ".HAP"}};
  for (auto& m : kMap) {
    if (strcasecmp(src.c_str(), m[0]) == 0) name = titleOf(name.c_str()) + m[1];
  }
  const std::string folder = folderWithSlash(r->np_Folder);
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* p = asProject(n);
    if (strcasecmp(p->pi_Path, folder.c_str()) != 0) continue;
    if (strcasecmp(p->pi_Name, name.c_str()) == 0) return p;
    if (strcasecmp(name.c_str(), "clip.hdp") == 0 && strcasecmp(p->pi_Name, "clip") == 0) return p;
  }
  return nullptr;
}

void SetTrackLabel(ProjektInfo*, SampleInfo* t, int index, int refreshOnly, int number) {
  if (!t) return;
  t->si_TrackIndex = index;
  t->si_TrackNumber = number == -1 ? index : number;
  const int n = t->si_TrackNumber;
  if (t->si_TrackKind & (kTrackKindBus | 4)) {
    if (refreshOnly) return;
    if (t->si_TrackKind & kTrackKindMaster)
      std::snprintf(t->si_Label, sizeof t->si_Label, "Master");
    else if (t->si_TrackKind & kTrackKindBus)
      std::snprintf(t->si_Label, sizeof t->si_Label, "Bus %2ld", static_cast<long>(n + 1));
    else
      std::snprintf(t->si_Label, sizeof t->si_Label, "AUX %2ld", static_cast<long>(n + 1));
    return;
  }
  const char* prefix = (t->si_Flags & kSiStereo) ? "S: "
                       : (t->si_Flags & 0x200)   ? "M: "
                       : (t->si_Flags & 0x800)   ? "L: "
                       : (t->si_Flags & 0x1000)  ? "R: "
                                                 : nullptr;
  if (refreshOnly) {
    static const char* kPrefixes[] = {"F: ", "S: ", "M: ", "L: ", "R: "};
    bool ours = false;
    for (const char* k : kPrefixes) ours = ours || std::strncmp(t->si_Label, k, 3) == 0;
    if (!ours) return;
  }
  if (prefix)
    std::snprintf(t->si_Label, sizeof t->si_Label, "%s%2ld", prefix, static_cast<long>(n + 1));
  else
    std::snprintf(t->si_Label, sizeof t->si_Label, "Igitt: %2ld", static_cast<long>(n));
}

int CheckOverviewFile(SampleInfo* s, const char* path) {
  if (!s || !path || s->si_FileBytes <= 0 || s->si_Channels <= 0) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return 0;
  const int64_t have = static_cast<int64_t>(size) / s->si_FileBytes / s->si_Channels;
  int64_t expected = s->si_Size / s->si_Channels / 128;
  if (s->si_State & 0x4000000) expected *= 2;
  if (have >= expected) return 1;
  return (s->si_Flags & kSiCompressed) && expected - have <= 100 ? 1 : 0;
}

ProjektInfo* GlobalNewProjekt(NewProjektParams* r) {
  if (!r || !SysBase) return nullptr;
  if (r->np_Tracks > kMaxProjectTracks) r->np_Tracks = kMaxProjectTracks;
  if (r->np_Tracks < 0) r->np_Tracks = 0;
  if (r->np_SampleFlags & kSiDisk) {
    if (ProjektInfo* loaded = FindLoadedWaveProject(r)) return loaded;
  }
  const bool vip = r->np_Kind == kProjektKindVip;
  const bool diskWave = !vip && (r->np_SampleFlags & kSiDisk) && !(r->np_SampleFlags & 4) &&
                        !(r->np_SampleFlags & 0x10000000) && !(r->np_Options & 0x800);
  // Without the shell's name request a project that does not fit is not made.
  if (diskWave && checkDiskSpace(r) != 1) return nullptr;
  ProjektInfo* p = AllocProjektRecord();
  if (!p) return nullptr;
  int tracks = r->np_Tracks;
  int master = -1;
  if (vip && !(r->np_Options & 0x102)) {
    master = r->np_MasterTrack - 1;
    if (r->np_MasterTrack < 1 || master >= tracks) {
      master = tracks;
      ++tracks;
    }
  } else if (vip) {
    p->pi_MasterSettings = MyGlobalAllocMemPtr(kMasterSettingsBytes, 7);
    if (p->pi_MasterSettings) {
      std::memset(p->pi_MasterSettings, 0, kMasterSettingsBytes);
      p->pi_Flags3 |= kPiFlags3OwnMaster;
    }
  }
  p->pi_SampleRate = r->np_SampleRate;
  p->pi_CurrentDisplay = 0;
  for (float& f : p->pi_DisplayScale) f = 32767.0f;
  p->pi_Kind = r->np_Kind;
  p->pi_BeatsPerBar = 4;
  p->pi_BeatUnit = 4;
  p->pi_Tempo = r->np_Tempo < 1.0 ? 120.0 : r->np_Tempo;
  p->pi_TicksPerQuarter = r->np_TicksPerQuarter ? r->np_TicksPerQuarter : 384;
  p->pi_Tuning = 440.0f;
  for (int d = 0; d < 3; ++d) {
    p->pi_VisibleStartChannels[d] = 0;
    p->pi_VisibleEndChannels[d] = r->np_Tracks;
  }
  if (sampleStoreHooks().initProjectMidi) sampleStoreHooks().initProjectMidi(p);
  p->pi_SampleBytes = BitsToSampleBytes(r->np_Bits);
  p->pi_CreatedTime = p->pi_ChangedTime = static_cast<uint32_t>(std::time(nullptr));
  const std::string srcExt = extensionOf(r->np_SourceName);
  r->np_SampleFlags |= GetFormatFlagsFromExt(r->np_SourceName);
  p->pi_Flags = r->np_SampleFlags & ~4u;
  p->pi_Displays = 1;
  p->pi_State = (r->np_Options & 4) ? 0x30 : 0;
  std::snprintf(p->pi_Path, kPathBytes, "%s", folderWithSlash(r->np_Folder).c_str());
  std::snprintf(p->pi_Name, kPathBytes, "%s", r->np_Name ? r->np_Name : "");
  // A header file name of a compressed source names the project after the
  // source itself.
  static const struct {
    const char* header;
    const char* source;
  } kHeaderToSource[] = {
      {".HMP", ".mp3"}, {".HAP", ".aif"}, {".HGP", ".ogg"}, {".HPP", ".mpg"}, {".HFP", ".flac"}};
  for (const auto& e : kHeaderToSource) {
    if (endsWithNoCase(p->pi_Name, e.header)) {
      const std::string title = std::string(p->pi_Name, std::strlen(p->pi_Name) - 4);
      std::snprintf(p->pi_Name, kPathBytes, "%s%s", title.c_str(), e.source);
      break;
    }
  }
  std::string name = p->pi_Name;
  if (!vip) {
    p->pi_TimeFormat = 3;
    p->pi_SamplesPerBeat = p->pi_SampleRate * 60.0 / p->pi_Tempo;
    if (!(r->np_Options & 0x10))
      ListAddTail(&SysBase->sb_Projekts, &p->pi_Node, &SysBase->sb_ProjektCount, 0);
    else
      p->pi_State |= kPiStateUnlisted;
    if ((p->pi_Flags & kSiDisk) && endsWithNoCase(name, "wav"))
      std::snprintf(p->pi_Name, kPathBytes, "%s.HDP", titleOf(name.c_str()).c_str());
    const char* audio = (p->pi_Flags & 1)   ? ".RAP"
                        : (p->pi_Flags & 8) ? ".MID"
                        : !srcExt.empty()   ? srcExt.c_str()
                                            : ".wav";
    std::snprintf(p->pi_AudioExt, sizeof p->pi_AudioExt, "%s", audio);
    if (p->pi_Flags & kSiCompressed) p->pi_State |= 0x30;
    if (p->pi_State & 0x10) r->np_Access |= 1;
  } else {
    if (r->np_Options & 2) p->pi_State |= kPiStateWaveMode;
    p->pi_TimeFormat = 1;
    ListAddTail(&SysBase->sb_PLProjekts, &p->pi_Node, &SysBase->sb_PLProjektCount, 0);
    p->pi_Template = const_cast<ProjectLayout*>(GetProjectLayout(r->np_Template));
    p->pi_TemplateIndex = r->np_Template;
    std::snprintf(p->pi_AudioExt, sizeof p->pi_AudioExt, ".VIP");
  }
  for (int i = 0; i < tracks; ++i) {
    NewProjektParams tr = *r;
    if (vip) {
      tr.np_SampleFlags = GetLayoutTrackFlags(r->np_Template, i) | kSiNoMemory;
      if (!(tr.np_SampleFlags & kStorageKindMask)) tr.np_SampleFlags |= kSiRam;
      tr.np_Length = 10;
    }
    char file[kPathBytes];
    if (!BuildChannelFileName(file, p->pi_Path, p->pi_Name, tr.np_SampleFlags, tracks, i,
                              p->pi_AudioExt, nullptr) &&
        needsFile(tr.np_SampleFlags)) {
      ReportInternalFailure("Channel file name too long", kSource, __LINE__, nullptr);
      DeleteProjekt(p);
      return nullptr;
    }
    SampleInfo* s = CreateSample(p, &tr, file);
    if (!s) {
      DeleteProjekt(p);
      return nullptr;
    }
    ListAddTail(&p->pi_Samples, &s->si_Node, &p->pi_Mode, 0);
    s->si_SampleRate = p->pi_SampleRate;
    s->si_TrackId = i + 1;
    if (vip) std::snprintf(s->si_Name, kPathBytes, "%s %d", titleOf(p->pi_Name).c_str(), i + 1);
    if (i == master) {
      s->si_TrackKind |= kTrackKindBus | kTrackKindMaster;
      p->pi_MasterSettings = s;
    }
    SetTrackLabel(p, s, i, 0, i);
    const uint32_t kind = tr.np_SampleFlags & kStorageKindMask;
    if (!vip && kind != kStorageStub && kind != kStorageStubDoubled &&
        !makeOverviews(p, s, tr, i)) {
      DeleteProjekt(p);
      return nullptr;
    }
  }
  if (!vip) {
    p->pi_Length = r->np_Length;
  } else {
    if (!(r->np_Options & 0x80)) MakeProjectId(p);
    const int64_t minimum = static_cast<int64_t>(p->pi_SampleRate) * 180;
    p->pi_Length = r->np_Length > minimum ? r->np_Length : minimum;
  }
  if (!(r->np_Options & 0x2000) && sampleStoreHooks().attachProjectToMixer)
    sampleStoreHooks().attachProjectToMixer(p, (r->np_Options & 0x208) ? -2 : -1);
  // After the mixer reset its records: the master's default effect chain.
  if (vip && sampleStoreHooks().initProjectEffects) sampleStoreHooks().initProjectEffects(p);
  if (!vip && (p->pi_Flags & kSiDisk) && !(p->pi_Flags & 4) && sampleStoreHooks().saveProject)
    sampleStoreHooks().saveProject(p);
  return p;
}

namespace {

// A normal VIP going away takes with it the wave projects that nothing uses
// any more, unless they are kept on purpose (pi_Flags2 0x20000000) or the
// user can see them. Not while recording, and not for the clipboard project.
void closeUnusedWaveProjects(ProjektInfo* vip) {
  SampleStoreHooks& hooks = sampleStoreHooks();
  if (!SysBase || (vip->pi_State & kPiStateWaveMode)) return;
  if (hooks.isClipboardProject && hooks.isClipboardProject(vip)) return;
  if (hooks.isRecording && hooks.isRecording()) return;
  std::vector<ProjektInfo*> unused;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* w = asProject(n);
    if (IsProjectInUse(w) || (w->pi_Flags2 & kPiFlags2KeepOpen)) continue;
    const bool window = hooks.hasProjectWindow && hooks.hasProjectWindow(w);
    const bool shown = window && (!hooks.isProjectWindowVisible || hooks.isProjectWindowVisible(w));
    if (!shown) unused.push_back(w);
  }
  // Closing one may close others through the window layer: each is checked
  // again before it is closed.
  for (ProjektInfo* w : unused)
    if (IsWaveProject(w)) CloseProject(w, 0);
}

}  // namespace

void DeleteProjekt(ProjektInfo* p) {
  if (!p) {
    ReportInternalFailure("No PI in DeleteProjekt", kSource, __LINE__, nullptr);
    return;
  }
  SampleStoreHooks& hooks = sampleStoreHooks();
  const bool inWaveList = IsWaveProject(p) != 0;
  const bool listed = !(p->pi_State & kPiStateUnlisted) || inWaveList;
  if (hooks.clearPlayProject) hooks.clearPlayProject(p);
  if (p->pi_LockFile && hooks.releaseProjectLock) hooks.releaseProjectLock(p);
  ClearProjectPointers(p);
  if (SysBase) {
    if (SysBase->sb_CurrentProjekt == p) SysBase->sb_CurrentProjekt = nullptr;
    SysBase->sb_DeletingProjekt = p;
  }
  const bool waveMode = (p->pi_State & kPiStateWaveMode) != 0;
  if (p->pi_Kind == kProjektKindVip && waveMode && hooks.handBackWaveMode)
    hooks.handBackWaveMode(p);
  p->pi_Flags2 |= kPiFlags2BeingDeleted;
  p->pi_UseLock = 1;
  // Its samples are about to go: no overview may still be read from them.
  if (hooks.releaseFromOverviewWorker) hooks.releaseFromOverviewWorker(p);
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    asSample(n)->si_State |= kSiStateBeingDeleted;

  std::vector<std::string> toDelete;
  std::string folderToRemove;
  if (p->pi_Kind == kProjektKindWave && (p->pi_Flags2 & 0x200000)) {
    // The project's ".VIP" companion goes at once when the program made it
    // (temporary or central folder); a VIP of the user's stays.
    // Compared in normal form, so "..", or a name with folders from a
    // project file, cannot lead out of those folders.
    const std::string project =
        std::filesystem::path(std::string(p->pi_Path) + p->pi_Name).lexically_normal().string();
    char vipPath[kPathBytes];
    if (project.size() < sizeof vipPath && p->pi_Name[0]) {
      std::memcpy(vipPath, project.c_str(), project.size() + 1);
      SetExtVIP(vipPath, 1);
      const std::string temp = SysBase ? SysBase->sb_TempPath : "";
      const bool inTemp = !temp.empty() && project.compare(0, temp.size(), temp) == 0;
      if (inTemp || IsInCentralHdpFolder(vipPath)) {
        std::error_code ec;
        std::filesystem::remove(vipPath, ec);
      }
    }
    folderToRemove = std::filesystem::path(p->pi_Path).lexically_normal().string();
  }
  const bool marks =
      p->pi_Kind == kProjektKindWave &&
      ((p->pi_Flags2 & 0x200000) || ((p->pi_Flags2 & 2) && ListFirst(&p->pi_Samples) &&
                                     (asSample(ListFirst(&p->pi_Samples))->si_Flags & kSiDisk)));
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asSample(n);
    if (marks && s->si_Extension && IsOwnTemporaryFile(s->si_Extension->se_Path))
      toDelete.push_back(s->si_Extension->se_Path);
    if ((marks || (p->pi_State & kPiStateOverviewPending)) && s->si_Overview &&
        s->si_Overview->si_Extension)
      toDelete.push_back(s->si_Overview->si_Extension->se_Path);
  }
  if (hooks.releaseProjectEffects) hooks.releaseProjectEffects(p);
  if (hooks.releaseProjectFromMixer) hooks.releaseProjectFromMixer(p);
  if (hooks.removeProjectPlugins) hooks.removeProjectPlugins(p, 0x2000000E);
  if (hooks.broadcastProjectEvent) hooks.broadcastProjectEvent(p, 2);
  DeleteAllUndoCopies(p);
  // The wave undo copies are keyed by the project: none may outlive it.
  if (auto discard = undoServices().discardWaveUndo) discard(p);

  while (ListNode* n = ListRemHead(&p->pi_Samples, &p->pi_Mode, 0))
    DeleteOneSample(p, asSample(n), 0x40000000);

  if (SysBase) {
    if (p->pi_Kind == kProjektKindVip) {
      if (IsVIPProject(p)) ListRemove(&p->pi_Node, &SysBase->sb_PLProjektCount, 0);
    } else if (inWaveList) {
      ListRemove(&p->pi_Node, &SysBase->sb_ProjektCount, 0);
    }
  }
  if (waveMode && hooks.releaseLinkedWaveProject) hooks.releaseLinkedWaveProject(p);
  if (p->pi_Kind == kProjektKindVip) closeUnusedWaveProjects(p);
  if (hooks.freeProjectMidi) hooks.freeProjectMidi(p);
  // An arrangement's MIDI source projects go with it (its objects are gone).
  while (p->midiSourceCount > 0) {
    ProjektInfo* source = p->midiSources[--p->midiSourceCount];
    if (source && source != p) DeleteProjekt(source);
  }
  while (ListNode* n = ListRemHead(&p->pi_OwnedProjects, &p->pi_OwnedCount, -2)) {
    if (asProject(n) != p) DeleteProjekt(asProject(n));
  }
  FreeProjectExtData(p);
  if ((p->pi_Flags3 & kPiFlags3OwnMaster) && p->pi_MasterSettings)
    MyGlobalFreeMemPtr(p->pi_MasterSettings, kMasterSettingsBytes, 7);
  p->pi_MasterSettings = nullptr;
  FreeProjektRecord(p);
  if (SysBase) {
    if (SysBase->sb_DeletingProjekt == p) SysBase->sb_DeletingProjekt = nullptr;
    if (listed && SysBase->sb_ProjektCount == 0 && SysBase->sb_PLProjektCount == 0)
      ShrinkPageCache(2);
  }
  for (const std::string& f : toDelete) deleteOwnFile(f);
  // Only an emptied folder inside the program's temporary folder goes.
  const std::string temp = SysBase ? SysBase->sb_TempPath : "";
  if (!temp.empty() && folderToRemove.size() > temp.size() &&
      folderToRemove.compare(0, temp.size(), temp) == 0) {
    std::error_code ec;
    if (std::filesystem::is_empty(folderToRemove, ec) && !ec)
      std::filesystem::remove(folderToRemove, ec);
  }
}
