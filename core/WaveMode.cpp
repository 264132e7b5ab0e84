#include "core/WaveMode.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveHeader.h"
#include "core/WaveMetadata.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextReadOnly = 21369;
constexpr uint32_t kTextCompressed = 1105;
constexpr int kUndoTextWaveMode = 508;
constexpr uint32_t kPiStateReadOnly = 0x10;
constexpr uint32_t kPiStateSourceBits = 0x30;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
MarkerListEntry* asMarker(ListNode* n) { return reinterpret_cast<MarkerListEntry*>(n); }
SampleInfo* firstChannel(ProjektInfo* p) {
  return p ? asSample(ListFirst(&p->pi_Samples)) : nullptr;
}

bool fileExists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

bool hasWindow(ProjektInfo* p) {
  return sampleStoreHooks().hasProjectWindow && sampleStoreHooks().hasProjectWindow(p);
}

void saveHeader(ProjektInfo* p) {
  if (sampleStoreHooks().saveProject) sampleStoreHooks().saveProject(p);
}

std::string audioPath(ProjektInfo* wave) {
  char path[kPathBytes];
  GetProjectFilePathBuf(wave, path, sizeof path, 0);
  return path;
}

// The central HD-project folder + the path's folders joined with "_" + name.
std::string centralPath(const std::string& path) {
  std::string central = MainSettings.HDDirectory[0] ? MainSettings.HDDirectory : GetPathById(68);
  if (central.empty()) return {};
  CreateDirectoryPath(central.c_str());
  if (central.back() != '/') central += '/';
  const fs::path p(path);
  std::string prefix;
  for (char c : p.parent_path().string()) {
    if (c == ':') continue;
    prefix += c == '/' ? '_' : c;
  }
  while (!prefix.empty() && prefix.front() == '_') prefix.erase(0, 1);
  if (prefix.size() > 128) prefix.resize(128);
  if (!prefix.empty()) prefix += '_';
  const std::string name = p.filename().string();
  const size_t room = kPathBytes - 1 - central.size() - name.size();
  if (central.size() + name.size() >= kPathBytes - 1) return {};
  if (prefix.size() > room) prefix.resize(room);
  return central + prefix + name;
}

void freeMarkerList(ListHead* list, int32_t* count) { FreePlayList(list, count, 0); }

void copyMarkers(ProjektInfo* from, ProjektInfo* to) {
  for (ListNode* m = ListFirst(&from->pi_Markers[0]); m; m = ListNext(m))
    AddMarker(to, asMarker(m)->mle_Start, asMarker(m)->mle_Name);
  for (ListNode* r = ListFirst(&from->pi_Ranges); r; r = ListNext(r))
    AddRange(to, asMarker(r)->mle_Start, asMarker(r)->mle_End, asMarker(r)->mle_Name);
}

// The wave takes the VIP's markers, ranges, INFO texts and range.
void markersBack(ProjektInfo* vip, ProjektInfo* wave) {
  freeMarkerList(&wave->pi_Markers[0], &wave->pi_MarkerCount[0]);
  freeMarkerList(&wave->pi_Ranges, &wave->pi_RangeCount);
  copyMarkers(vip, wave);
  CopyWaveInfoTags(vip, wave);
  wave->pi_RangeInfo.ri_Left = std::clamp<int64_t>(vip->pi_RangeInfo.ri_Left, 0, wave->pi_Length);
  wave->pi_RangeInfo.ri_Right = std::clamp<int64_t>(vip->pi_RangeInfo.ri_Right, 0, wave->pi_Length);
}

// Every file a wave project holds: channel, overview and header files.
std::vector<std::string> projectFiles(ProjektInfo* p) {
  std::vector<std::string> files;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    for (SampleInfo* s = asSample(n); s; s = s->si_Overview)
      if (s->si_Extension && s->si_Extension->se_Path[0]) files.push_back(s->si_Extension->se_Path);
  }
  char header[kPathBytes];
  JoinPath(p->pi_Path, p->pi_Name, header);
  files.push_back(header);
  return files;
}

// Removes every object of the first track. The projects they played that
// nothing uses any more (other than `keep`) are closed; of their files only
// the program's own temporary and edit files are deleted.
bool removeFirstTrackObjects(ProjektInfo* vip, ProjektInfo* keep) {
  WaveProjectServices& services = waveProjectServices();
  SampleInfo* track = GetVipTrack(vip, 0);
  if (!track) return true;
  if (!services.removePlayListEntry) return ListFirst(&track->si_Objects) == nullptr;
  std::vector<ProjektInfo*> sources;
  while (ListNode* n = ListFirst(&track->si_Objects)) {
    PlayListEntry* e = asObject(n);
    if (e->ple_Project &&
        std::find(sources.begin(), sources.end(), e->ple_Project) == sources.end())
      sources.push_back(e->ple_Project);
    if (!services.removePlayListEntry(vip, track, e)) return false;
  }
  for (ProjektInfo* p : sources) {
    if (p == keep || !IsWaveProject(p) || IsProjectInUse(p) || FindVIPUsingProject(p)) continue;
    const std::vector<std::string> files = projectFiles(p);
    CloseProject(p, 0);
    if (IsWaveProject(p)) continue;
    for (const std::string& f : files)
      if (fileExists(f) && IsOwnTemporaryFile(f.c_str())) MyDeleteFile(f.c_str(), 0, 0);
  }
  return true;
}

int64_t firstTrackEnd(ProjektInfo* vip) {
  int64_t end = 0;
  if (SampleInfo* t = GetVipTrack(vip, 0))
    for (ListNode* o = ListFirst(&t->si_Objects); o; o = ListNext(o))
      if (asObject(o)->ple_Kind == kEntryObject) end = std::max(end, asObject(o)->ple_EndZeit);
  return end;
}

// Inserts the wave as the one object of the first track, over its whole
// length, and leaves its own range as it was.
PlayListEntry* insertWaveObject(ProjektInfo* vip, ProjektInfo* wave) {
  ProjektInfo* current = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (!SysBase) return nullptr;
  const RangeInfo range = wave->pi_RangeInfo;
  void* entry = wave->pi_CurrentEntry;
  wave->pi_CurrentEntry = nullptr;
  wave->pi_RangeInfo.ri_Left = 0;
  wave->pi_RangeInfo.ri_Right = wave->pi_Length;
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* e =
      InsertWaveProjectObject(vip, 0, 0, 0xC0C0C0, 0x804000, 0, "", 0, nullptr, 1, 0, 0);
  wave->pi_RangeInfo = range;
  wave->pi_CurrentEntry = entry;
  if (!e) SysBase->sb_CurrentProjekt = current;
  return e;
}

std::string tildePath(const std::string& path) {
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + "~" + p.extension().string())).string();
}

void removeRendered(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (int i = 1; i < kMaxSplitParts; ++i) {
    char part[kPathBytes];
    MakeLargeWavePartName(path.c_str(), i, part, nullptr);
    if (!fs::remove(part, ec)) break;
  }
}

// Renders the first track of the VIP into a new one-channel WAVE file in
// the format of `like`. The file's length, or -1 (nothing left behind).
int64_t renderToFile(ProjektInfo* vip, SampleInfo* like, int rate, const std::string& path) {
  WaveProjectServices& services = waveProjectServices();
  if (!services.renderTrack) return -1;
  const int64_t length = firstTrackEnd(vip);
  SampleCreateParams request;
  request.np_Length = length;
  request.np_Bits = like->si_Bits;
  request.np_SampleFlags = kStorageNewFile | kSiWaveFile | kSiMono;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  SampleInfo* out = CreateSample(nullptr, &request, name);
  if (!out) {
    removeRendered(path);
    return -1;
  }
  out->si_SampleRate = rate;
  const bool ok = services.renderTrack(vip, 0, 0, length, out) && SaveWaveHeader(out, nullptr, -1);
  DeleteSample(nullptr, out, 0);
  if (!ok) {
    removeRendered(path);
    return -1;
  }
  return length;
}

ProjektInfo* loadWave(const std::string& path, int64_t length, int bits, int rate) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = length;
  r.np_Bits = bits;
  r.np_SampleRate = rate;
  r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
  const std::string folder = fs::path(path).parent_path().string();
  const std::string name = fs::path(path).filename().string();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", name.c_str());
  r.np_Name = name.c_str();
  r.np_Folder = folder.c_str();
  return GlobalNewProjekt(&r);
}

}  // namespace

ProjektInfo* GetLinkedWaveProject(ProjektInfo* vip) {
  if (!vip || !vip->pi_LinkedWave) return nullptr;
  return IsProjectLoaded(vip->pi_LinkedWave) ? vip->pi_LinkedWave : nullptr;
}

ProjektInfo* FindVIPOfWaveProject(ProjektInfo* wave) {
  if (!SysBase || !wave) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
    if (asProject(n)->pi_LinkedWave == wave) return asProject(n);
  return nullptr;
}

int GetWaveModeVipPath(ProjektInfo* vip, char* out) {
  if (!out) return 0;
  out[0] = 0;
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  if (!wave) return 0;
  std::string path = centralPath(audioPath(wave));
  if (path.empty()) return 0;
  std::snprintf(out, kPathBytes, "%s", path.c_str());
  SetExtVIP(out, 1);
  return 1;
}

int GetWaveModeEditFileName(ProjektInfo* vip, int number, char* out) {
  if (!out) return 0;
  out[0] = 0;
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  if (!wave || number < 0 || number >= kWaveModeEditFiles) return 0;
  const fs::path p(audioPath(wave));
  std::string title = p.stem().string();
  if (size_t fx = title.find("_FX"); fx != std::string::npos) title.resize(fx);
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s_FX%03d.WAV", title.c_str(), number);
  JoinPath(p.parent_path().c_str(), name, out);
  return out[0] ? 1 : 0;
}

int CopyLinkedWaveFormat(ProjektInfo* vip, WaveFormat* out) {
  SampleInfo* first = firstChannel(GetLinkedWaveProject(vip));
  if (!first || !out) return 0;
  *out = SampleWaveFormat(first);
  return 1;
}

namespace {
int g_waveEditOverride = 0;
}

void SetWaveEditOverride(int on) { g_waveEditOverride = on ? 1 : 0; }

int IsWaveEditWorkspace() {
  return g_waveEditOverride || (static_cast<uint32_t>(MainSettings.Flags3) & 0x40000000u) ? 1 : 0;
}

int IsProjectReadOnly(ProjektInfo* project) {
  if (!project) return 0;
  if (project->pi_Kind == kProjektKindVip && (project->pi_State & kPiStateWaveMode)) {
    ProjektInfo* wave = GetLinkedWaveProject(project);
    if (!wave) return 0;
    const std::string path = audioPath(wave);
    if (GetFileAttributesChecked(path.c_str(), nullptr) != 0) return 0;
    uint32_t attributes = 0;
    GetFileAttributesChecked(path.c_str(), &attributes);
    return (attributes & kFileAttributeReadOnly) || access(path.c_str(), W_OK) != 0 ? 1 : 0;
  }
  return (project->pi_State & kPiStateReadOnly) ? 1 : 0;
}

void InitWaveModeVip(ProjektInfo* vip, ProjektInfo* wave) {
  if (!vip || !wave) return;
  std::snprintf(vip->pi_AudioExt, sizeof vip->pi_AudioExt, "%s", wave->pi_AudioExt);
  const fs::path p(audioPath(wave));
  std::snprintf(vip->pi_Name, kPathBytes, "%s", p.filename().c_str());
  char folder[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", p.parent_path().c_str());
  SetTrailingBackslash(folder, 0);
  std::snprintf(vip->pi_Path, kPathBytes, "%s", folder);
  vip->pi_LinkedWave = wave;
  wave->pi_State |= kPiStateWaveMode;
  vip->pi_State |= kPiStateWaveMode | kPiStateWaveModeVip;
  vip->pi_State &= ~(0x10000u | 0x2000u | 1u);
  vip->pi_OptionSet = 2;
  vip->pi_Displays = 1;
  vip->pi_CurrentDisplay = 0;
  vip->pi_HasFileName = 0;
}

ProjektInfo* CreateVIPForWaveProject(ProjektInfo* wave, ProjektInfo* existing, int keepWindow) {
  if (!wave || !IsWaveProject(wave) || (wave->pi_Flags & (kSiRam | 8))) return nullptr;
  const fs::path p(audioPath(wave));
  const std::string name = p.filename().string();
  const std::string folder = p.parent_path().string();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Length = wave->pi_Length;
  r.np_Bits = 16;
  r.np_Tracks = 1;
  r.np_Name = name.c_str();
  r.np_Folder = folder.c_str();
  r.np_SampleRate = wave->pi_SampleRate;
  r.np_Tempo = wave->pi_Tempo;
  r.np_TicksPerQuarter = wave->pi_TicksPerQuarter;
  r.np_Template = 9;
  r.np_Options = (keepWindow == 0 && !(MainSettings.Flags4 & 0x400)) ? 10 : 2;
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) return nullptr;
  InitWaveModeVip(vip, wave);
  if (!existing) {
    copyMarkers(wave, vip);
    vip->pi_RangeInfo = wave->pi_RangeInfo;
    if (!insertWaveObject(vip, wave)) {
      wave->pi_State &= ~kPiStateWaveMode;
      DeleteProjekt(vip);
      return nullptr;
    }
    vip->pi_Changes = 0;
    CreateUndoProjekt(vip, kUndoTextWaveMode, kUndoKeepChanges, 0, nullptr);
  }
  NotifyProjectChanged(vip);
  return vip;
}

void SyncWaveModeToWaveProject(ProjektInfo* vip) {
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  if (!wave) return;
  markersBack(vip, wave);
  saveHeader(wave);
}

void LeaveWaveMode(ProjektInfo* vip) {
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  if (wave && !hasWindow(wave)) {
    markersBack(vip, wave);
    SampleInfo* first = firstChannel(wave);
    const bool decoder = first && (first->si_Flags & kSiCompressed);
    if (!decoder && access(wave->pi_Path, W_OK) == 0) wave->pi_State &= ~kPiStateSourceBits;
    saveHeader(wave);
  }
  if (vip) ClearUndoList(vip, 1, 0);
  if (vip) removeFirstTrackObjects(vip, wave);
}

void DeleteWaveModeFiles(ProjektInfo* vip) {
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  if (!wave) return;
  char path[kPathBytes];
  // The VIP's own file is the program's: its name is made from the wave's.
  if (GetWaveModeVipPath(vip, path) && fileExists(path)) MyDeleteFile(path, 0, 0);
  for (int n = 0; n < kWaveModeEditFiles; ++n) {
    if (!GetWaveModeEditFileName(vip, n, path) || !fileExists(path)) continue;
    if (IsOwnTemporaryFile(path)) MyDeleteFile(path, 0, 0);
  }
  if (!hasWindow(wave) && !IsProjectInUse(wave) && !FindVIPUsingProject(wave)) {
    vip->pi_LinkedWave = nullptr;
    wave->pi_State &= ~kPiStateWaveMode;
    CloseProject(wave, 0);
  }
}

int WriteBackWaveModeVip(ProjektInfo* vip, const char* target, int toOtherFile) {
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  SampleInfo* first = firstChannel(wave);
  if (!first) return 0;
  if (first->si_Flags & kSiCompressed) {
    MessageBoxId(kTextCompressed, kMbOk | kMbIconWarning);
    return 0;
  }
  const std::string source = audioPath(wave);
  const std::string destination = target && *target ? target : source;
  std::error_code ec;
  const bool onSource =
      destination == source || (fileExists(destination) && fs::equivalent(destination, source, ec));
  if (onSource && IsProjectReadOnly(vip)) {
    MessageBoxId(kTextReadOnly, kMbOk | kMbIconWarning);
    return 0;
  }
  // Replacing the source needs the objects off the track first, and no
  // other arrangement may still play the old file.
  if (onSource && (!waveProjectServices().removePlayListEntry || FindVIPUsingProject(wave)))
    return 0;
  const int bits = first->si_Bits;
  const int rate = wave->pi_SampleRate;
  const std::string rendered = tildePath(destination);
  if (fileExists(rendered)) return 0;
  const int64_t length = renderToFile(vip, first, rate, rendered);
  if (length < 0) return 0;
  // Another file (to another file, or saved elsewhere): the rendered file is
  // the only effect.
  (void)toOtherFile;
  if (!onSource) {
    if (MoveFileAskOverwrite(rendered.c_str(), destination.c_str(), 0, 1) != -1) {
      removeRendered(rendered);
      return 0;
    }
    return 1;
  }
  // The markers and texts of the arrangement go to the wave; the objects
  // and edit files of the VIP go, then the new file replaces the old one.
  markersBack(vip, wave);
  if (!removeFirstTrackObjects(vip, wave)) {
    removeRendered(rendered);
    return 0;
  }
  vip->pi_LinkedWave = nullptr;
  ProjektInfo* keep = AllocProjektRecord();
  if (keep) copyMarkers(wave, keep), CopyWaveInfoTags(wave, keep);
  const RangeInfo range = wave->pi_RangeInfo;
  const int64_t oldLength = wave->pi_Length;
  // The old overviews picture the old file: they go with it, so that the
  // new file gets its own.
  std::vector<std::string> overviews;
  for (ListNode* n = ListFirst(&wave->pi_Samples); n; n = ListNext(n))
    for (SampleInfo* o = asSample(n)->si_Overview; o; o = o->si_Overview)
      if (o->si_Extension && o->si_Extension->se_Path[0] &&
          IsOwnTemporaryFile(o->si_Extension->se_Path))
        overviews.push_back(o->si_Extension->se_Path);
  wave->pi_State &= ~kPiStateWaveMode;
  DeleteProjekt(wave);
  bool replaced = MoveFileAskOverwrite(rendered.c_str(), source.c_str(), 0, 1) == -1;
  for (int i = 1; replaced && i < kMaxSplitParts; ++i) {
    char from[kPathBytes], to[kPathBytes];
    MakeLargeWavePartName(rendered.c_str(), i, from, nullptr);
    MakeLargeWavePartName(source.c_str(), i, to, nullptr);
    if (fileExists(from))
      replaced = MoveFileAskOverwrite(from, to, 0, 1) == -1;
    else if (fileExists(to))
      fs::remove(to, ec);  // a part of the replaced file
  }
  if (!replaced) removeRendered(rendered);
  for (const std::string& f : overviews)
    if (replaced && fileExists(f)) MyDeleteFile(f.c_str(), 0, 0);
  ProjektInfo* fresh = loadWave(source, replaced ? length : oldLength, bits, rate);
  if (!fresh) {
    if (keep) FreeProjektRecord(keep);
    return 0;
  }
  if (keep) {
    copyMarkers(keep, fresh);
    CopyWaveInfoTags(keep, fresh);
    freeMarkerList(&keep->pi_Markers[0], &keep->pi_MarkerCount[0]);
    freeMarkerList(&keep->pi_Ranges, &keep->pi_RangeCount);
    FreeWaveInfoTags(keep);
    FreeProjektRecord(keep);
  }
  fresh->pi_RangeInfo = range;
  if ((fresh->pi_State & kPiStateOverviewPending) && sampleStoreHooks().queuePeakComputation)
    for (ListNode* n = ListFirst(&fresh->pi_Samples); n; n = ListNext(n))
      sampleStoreHooks().queuePeakComputation(fresh, asSample(n));
  InitWaveModeVip(vip, fresh);
  insertWaveObject(vip, fresh);
  vip->pi_Changes = 0;
  CreateUndoProjekt(vip, kUndoTextWaveMode, kUndoKeepChanges, 0, nullptr);
  NotifyProjectChanged(vip);
  return replaced ? 1 : 0;
}

namespace {

std::vector<PlayListEntry*> overlapping(SampleInfo* track, int64_t start, int64_t end) {
  std::vector<PlayListEntry*> found;
  for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
    PlayListEntry* e = asObject(o);
    if (e->ple_Kind == kEntryObject && e->ple_StartZeit < end && e->ple_EndZeit > start)
      found.push_back(e);
  }
  return found;
}

// Renders [start, end) of the first track into the first free numbered edit
// file and puts one object of it in place of what lay there.
PlayListEntry* renderEditObject(ProjektInfo* vip, int64_t start, int64_t end) {
  WaveProjectServices& services = waveProjectServices();
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  SampleInfo* like = firstChannel(wave);
  SampleInfo* track = GetVipTrack(vip, 0);
  if (!like || !track || !services.renderTrack || !services.splitPlayListEntry ||
      !services.removePlayListEntry)
    return nullptr;
  char path[kPathBytes] = "";
  for (int n = 0; n < kWaveModeEditFiles && !path[0]; ++n) {
    char candidate[kPathBytes];
    if (GetWaveModeEditFileName(vip, n, candidate) && !fileExists(candidate))
      std::snprintf(path, sizeof path, "%s", candidate);
  }
  if (!path[0]) return nullptr;
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = end - start;
  r.np_Bits = like->si_Bits;
  r.np_SampleRate = wave->pi_SampleRate;
  r.np_SampleFlags = kStorageNewFile | kSiDisk | kSiWaveFile | kSiMono;
  const std::string folder = fs::path(path).parent_path().string();
  const std::string name = fs::path(path).filename().string();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", name.c_str());
  r.np_Name = name.c_str();
  r.np_Folder = folder.c_str();
  ProjektInfo* edit = GlobalNewProjekt(&r);
  if (!edit) return nullptr;
  // An edit project is the program's own: closing it deletes its files.
  edit->pi_Flags2 |= 0x200000;
  if (!services.renderTrack(vip, 0, start, end, firstChannel(edit)) ||
      !SaveWaveHeader(firstChannel(edit), edit, -1)) {
    DeleteProjekt(edit);
    return nullptr;
  }
  for (PlayListEntry* e : overlapping(track, start, end)) {
    if (e->ple_StartZeit < start) e = services.splitPlayListEntry(vip, track, e, start, 0, 0);
    if (e && e->ple_EndZeit > end) services.splitPlayListEntry(vip, track, e, end, 0, 0);
    if (e) services.removePlayListEntry(vip, track, e);
  }
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = edit;
  edit->pi_RangeInfo.ri_Left = 0;
  edit->pi_RangeInfo.ri_Right = edit->pi_Length;
  PlayListEntry* e =
      InsertWaveProjectObject(vip, start, 0, 0xC0C0C0, 0x804000, 0, "", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = current;
  return e;
}

}  // namespace

int ResolveObjectForWaveEdit(ProjektInfo* vip, unsigned flags, ProjektInfo** outSource,
                             int64_t* outStart, int64_t* outEnd, PlayListEntry** outObject,
                             int64_t start, int64_t end) {
  SampleInfo* track = GetVipTrack(vip, 0);
  if (!track || !SysBase) return 0;
  if (end < 0) {
    start = std::min(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
    end = std::max(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  }
  if (start >= end) {
    start = 0;
    end = std::max(firstTrackEnd(vip), int64_t(0));
  }
  std::vector<PlayListEntry*> found = overlapping(track, start, end);
  if (found.empty()) return 0;
  PlayListEntry* object = nullptr;
  const PlayListEntry* one = found.front();
  const bool whole = one->ple_Project && one->ple_SourceMin == 0 &&
                     one->ple_SourceMax >= one->ple_Project->pi_Length;
  if (found.size() > 1 || !whole ||
      (flags &
       (kWaveEditNoInPlace | kWaveEditLowBits | kWaveEditPartialSource | kWaveEditVipChanged))) {
    start = std::max<int64_t>(start, 0);
    object = renderEditObject(vip, start, end);
  } else {
    object = found.front();
    WaveProjectServices& services = waveProjectServices();
    if (!(flags & kWaveEditNoSplit) && services.splitPlayListEntry) {
      if (object->ple_StartZeit < start) {
        PlayListEntry* right = services.splitPlayListEntry(vip, track, object, start, 0, 0);
        if (right) object = right;
      }
      if (object->ple_EndZeit > end) services.splitPlayListEntry(vip, track, object, end, 0, 0);
    }
  }
  if (!object) return 0;
  object->ple_Flags |= 1 | kWaveEditResultMark;
  ProjektInfo* src = object->ple_Project;
  const double factor = object->ple_RateFactor;
  const int64_t a =
      object->ple_SourceStart + (std::max(start, object->ple_StartZeit) - object->ple_StartZeit);
  const int64_t b =
      a + (std::min(end, object->ple_EndZeit) - std::max(start, object->ple_StartZeit));
  if (src) {
    src->pi_RangeInfo.ri_Left = std::clamp<int64_t>(int64_t(a * factor), 0, src->pi_Length);
    src->pi_RangeInfo.ri_Right = std::clamp<int64_t>(int64_t(b * factor), 0, src->pi_Length);
  }
  if (outSource) *outSource = src;
  if (outStart) *outStart = src ? src->pi_RangeInfo.ri_Left : a;
  if (outEnd) *outEnd = src ? src->pi_RangeInfo.ri_Right : b;
  if (outObject) *outObject = object;
  NotifyObjectSelected(vip, object, 0);
  return 1;
}

void TrimObjectsToWaveLength(ProjektInfo* vip, ProjektInfo* wave) {
  if (!vip || !wave || vip->pi_Kind != kProjektKindVip) return;
  WaveProjectServices& services = waveProjectServices();
  bool referred = false;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = asSample(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o;) {
      PlayListEntry* e = asObject(o);
      o = ListNext(o);
      if (e->ple_Kind != kEntryObject || e->ple_Project != wave) continue;
      referred = true;
      const double factor = e->ple_RateFactor > 0 ? e->ple_RateFactor : 1.0;
      const int64_t limit = static_cast<int64_t>(wave->pi_Length / factor);
      if (e->ple_SourceEnd <= limit) continue;
      if (e->ple_SourceStart >= limit) {
        if (services.removePlayListEntry) services.removePlayListEntry(vip, track, e);
        continue;
      }
      e->ple_EndZeit -= e->ple_SourceEnd - limit;
      e->ple_SourceEnd = limit;
      e->ple_SavedRanges[3] = static_cast<int64_t>(limit * factor);
      ClampObjectFades(e);
    }
  }
  if (referred) NotifyProjectChanged(vip);
}

void TrimObjectsInAllVIPs(ProjektInfo* wave) {
  if (!SysBase) return;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
    TrimObjectsToWaveLength(asProject(n), wave);
}

int AskSaveWaveModeProject(ProjektInfo* vip, int mustSave) {
  if (!vip) return 0;
  constexpr uint32_t kTextMustSave = 1103, kTextChanged = 21280, kButtonSave = 21281,
                     kButtonCancel = 21368, kButtonSaveAs = 1104;
  const std::string text =
      mustSave ? std::string(LoadTextById(kTextMustSave))
               : FormatTextArgs(LoadTextById(kTextChanged), {audioPath(GetLinkedWaveProject(vip))});
  const int answer = ThreeReq(text.c_str(), kButtonSave, kButtonCancel, kButtonSaveAs, 0);
  if (answer == 1) return WriteBackWaveModeVip(vip, nullptr, 0);
  if (answer == 5) {
    WaveProjectServices& services = waveProjectServices();
    return services.saveProjectAs ? services.saveProjectAs(vip) : 0;
  }
  return 0;
}

int SaveWaveModeVipFile(ProjektInfo* vip) {
  WaveProjectServices& services = waveProjectServices();
  char path[kPathBytes];
  if (!GetWaveModeVipPath(vip, path) || !services.saveVipProject) return 0;
  char name[kPathBytes], folder[kPathBytes];
  std::snprintf(name, sizeof name, "%s", vip->pi_Name);
  std::snprintf(folder, sizeof folder, "%s", vip->pi_Path);
  const int saved = services.saveVipProject(vip, path);
  std::snprintf(vip->pi_Name, kPathBytes, "%s", name);
  std::snprintf(vip->pi_Path, kPathBytes, "%s", folder);
  return saved ? 1 : 0;
}

int OpenWaveProjectInVIP(ProjektInfo* project, int toVIP, ProjektInfo** out, uintptr_t command) {
  constexpr uint32_t kTextNotForMidi = 19143;
  constexpr uint32_t kWmCommand = 0x111;
  if (out) *out = nullptr;
  if (!project) return 0;
  ProjektInfo* result = nullptr;
  if (toVIP) {
    if (project->pi_Kind != kProjektKindWave) return 0;
    if (project->pi_Flags & 8) {
      MessageBoxId(kTextNotForMidi, kMbOk | kMbIconWarning);
      return 0;
    }
    // One file, one channel record (an interleaved stereo file is one).
    if (project->pi_Mode != 1) return 0;
    result = FindVIPOfWaveProject(project);
    if (!result) result = CreateVIPForWaveProject(project, nullptr, 0);
    if (!result) return 0;
  } else {
    if (project->pi_Kind != kProjektKindVip || !(project->pi_State & kPiStateWaveMode)) return 0;
    ProjektInfo* wave = GetLinkedWaveProject(project);
    SampleInfo* first = firstChannel(wave);
    if (!first) return 0;
    if (first->si_Flags & kSiCompressed) {
      MessageBoxId(kTextCompressed, kMbOk | kMbIconWarning);
      return 0;
    }
    if (project->pi_Changes && !AskSaveWaveModeProject(project, 1)) return 0;
    wave = GetLinkedWaveProject(project);
    if (!wave) return 0;
    CopyWaveInfoTags(project, wave);
    LeaveWaveMode(project);
    project->pi_LinkedWave = nullptr;
    wave->pi_State &= ~kPiStateWaveMode;
    DeleteProjekt(project);
    result = wave;
  }
  if (out) *out = result;
  if (command) {
    ShellHook& shell = shellHook();
    if (WindowHandle frame = shell.MainFrame())
      shell.PostWindowMessage(frame, kWmCommand, command, 0);
  }
  return 1;
}

namespace {

ProjektInfo* loadedProjectOfFile(const char* path) {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    SampleInfo* first = firstChannel(asProject(n));
    if (first && first->si_Extension && strcasecmp(first->si_Extension->se_Path, path) == 0)
      return asProject(n);
  }
  return nullptr;
}

bool fillSilence(SampleInfo* s, int64_t from, int64_t to) {
  if (from >= to) return true;
  VPointer* w = CreateSamplePointer(s, from, kVpWrite, __FILE__, __LINE__, 1);
  if (!w) return false;
  for (int64_t i = from; i < to; ++i) PutNextSample(w, 0.0);
  FreeVPointer(w, __FILE__, __LINE__);
  return true;
}

}  // namespace

int InsertWaveRegion(ProjektInfo* vip, int64_t pos, int64_t length, int keepObjects, int) {
  WaveProjectServices& services = waveProjectServices();
  ProjektInfo* wave = GetLinkedWaveProject(vip);
  SampleInfo* like = firstChannel(wave);
  SampleInfo* track = GetVipTrack(vip, 0);
  if (!like || !track || pos < 0 || length <= 0 || !services.splitPlayListEntry ||
      !services.removePlayListEntry)
    return 0;
  char path[kPathBytes];
  if (!GetWaveModeEditFileName(vip, 0, path)) return 0;
  ProjektInfo* edit = loadedProjectOfFile(path);
  int64_t first = 0;
  if (edit) {
    SampleInfo* s = firstChannel(edit);
    first = s->si_Size;
    if (!SetSampleSize(s, first + length, 0, 0)) return 0;
    if (!fillSilence(s, first, first + length)) {
      SetSampleSize(s, first, 0, 0);
      return 0;
    }
    edit->pi_Length = s->si_Size;
  } else {
    if (fileExists(path)) return 0;  // not ours to replace
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 1;
    r.np_Length = length;
    r.np_Bits = like->si_Bits;
    r.np_SampleRate = wave->pi_SampleRate;
    r.np_SampleFlags = kStorageNewFile | kSiDisk | kSiWaveFile | kSiMono;
    const std::string folder = fs::path(path).parent_path().string();
    const std::string name = fs::path(path).filename().string();
    std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", name.c_str());
    r.np_Name = name.c_str();
    r.np_Folder = folder.c_str();
    edit = GlobalNewProjekt(&r);
    if (!edit) return 0;
    edit->pi_Flags2 |= 0x200000;  // the program's own: closing deletes its files
    if (!fillSilence(firstChannel(edit), 0, length)) {
      DeleteProjekt(edit);
      return 0;
    }
  }
  SaveWaveHeader(firstChannel(edit), edit, -1);
  // An object across pos is cut there; with keepObjects the new material
  // replaces what lies under it, else everything from pos on moves back.
  for (PlayListEntry* e : overlapping(track, pos, pos + 1))
    if (e->ple_StartZeit < pos) services.splitPlayListEntry(vip, track, e, pos, 0, 0);
  if (!keepObjects) {
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o))
      if (asObject(o)->ple_StartZeit >= pos) {
        asObject(o)->ple_StartZeit += length;
        asObject(o)->ple_EndZeit += length;
      }
  } else {
    for (PlayListEntry* e : overlapping(track, pos, pos + length)) {
      if (e->ple_EndZeit > pos + length)
        services.splitPlayListEntry(vip, track, e, pos + length, 0, 0);
      services.removePlayListEntry(vip, track, e);
    }
  }
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  const RangeInfo range = edit->pi_RangeInfo;
  SysBase->sb_CurrentProjekt = edit;
  edit->pi_RangeInfo.ri_Left = first;
  edit->pi_RangeInfo.ri_Right = first + length;
  PlayListEntry* e =
      InsertWaveProjectObject(vip, pos, 0, 0xC0C0C0, 0x804000, 0, "", 0, nullptr, 1, 0, 0);
  edit->pi_RangeInfo = range;
  SysBase->sb_CurrentProjekt = current;
  if (!e) return 0;
  NotifyProjectChanged(vip);
  return 1;
}

namespace {

// DeleteProjekt: a VIP in wave mode hands its markers back and drops its
// objects before it is taken apart.
void handBackWaveMode(ProjektInfo* vip) { LeaveWaveMode(vip); }

// DeleteProjekt: either side of a wave-mode link forgets the other, so no
// pointer to a deleted project remains. The wave project stays loaded; the
// normal close of unused wave projects decides about it.
void releaseLinkedWaveProject(ProjektInfo* project) {
  if (!project) return;
  if (project->pi_Kind == kProjektKindVip) {
    if (ProjektInfo* wave = GetLinkedWaveProject(project)) wave->pi_State &= ~kPiStateWaveMode;
    project->pi_LinkedWave = nullptr;
    return;
  }
  if (!SysBase) return;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
    if (asProject(n)->pi_LinkedWave == project) asProject(n)->pi_LinkedWave = nullptr;
}

}  // namespace

void InstallWaveModeHooks() {
  SampleStoreHooks& hooks = sampleStoreHooks();
  hooks.linkedWaveProject = GetLinkedWaveProject;
  hooks.handBackWaveMode = handBackWaveMode;
  hooks.releaseLinkedWaveProject = releaseLinkedWaveProject;
}

int ScaleObjectVolumesInRange(ProjektInfo* vip, int64_t start, int64_t end, float factor) {
  SampleInfo* track = vip ? GetVipTrack(vip, 0) : nullptr;
  const WaveProjectServices& services = waveProjectServices();
  if (!track || end <= start || !services.splitPlayListEntry) return 0;
  int scaled = 0;
  for (PlayListEntry* e : overlapping(track, start, end)) {
    if (e->ple_StartZeit < start) e = services.splitPlayListEntry(vip, track, e, start, 0, 0);
    if (!e) continue;
    if (e->ple_EndZeit > end) services.splitPlayListEntry(vip, track, e, end, 0, 0);
    e->ple_Volume = static_cast<int32_t>(
        std::clamp<double>(std::nearbyint(e->ple_Volume * static_cast<double>(factor)), 0.0,
                           INT32_MAX));
    ++scaled;
  }
  if (scaled) ++vip->pi_Changes;
  return scaled;
}
