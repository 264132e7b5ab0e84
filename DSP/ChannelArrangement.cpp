#include "DSP/ChannelArrangement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DSP/DspServices.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/SampleFormatConversion.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSettingsCopy.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/DestructiveWrite.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"

namespace {

constexpr uint32_t kTextNoRoomForWave = 21481;

// Whether `copies` times the new wave project's bytes fit on its folder's
// drive (the drive's free space as the file layer reports it): 1 room or
// unknown (the write itself reports a full drive), 2 too little and the user
// chooses another folder, 0 too little and the user refused. RAM projects
// always fit.
int roomForNewWave(const NewProjektParams& request, int copies) {
  if (request.np_SampleFlags & kStorageRam) return 1;
  auto query = rangeCommandHooks().freeDiskSpace;
  const int64_t free = query ? query(request.np_Folder ? request.np_Folder : ".") : -1;
  if (free < 0) return 1;
  const int channels = (request.np_SampleFlags & kSiStereo) ? 2 : 1;
  const double bytes = static_cast<double>(request.np_Length) * BitsToSampleBytes(request.np_Bits) *
                       channels * std::max(1, request.np_Tracks) * std::max(1, copies);
  if (bytes + (1 << 20) <= static_cast<double>(free)) return 1;
  char text[512];
  std::snprintf(text, sizeof text,
                LoadTextById(kTextNoRoomForWave,
                             "Auf dem Laufwerk ist nicht genug Platz (%.0f MB nötig, %.0f MB "
                             "frei). Anderen Ordner wählen?"),
                bytes / 1048576.0, static_cast<double>(free) / 1048576.0);
  return TwoReqText(text, "&Ordner wählen", "&Abbruch", nullptr, 0) ? 2 : 0;
}

std::string baseName(const ProjektInfo* p) {
  std::filesystem::path n(p->pi_Name);
  std::string s = n.stem().string();
  return s.empty() ? std::string("Projekt") : s;
}

std::string withSlash(std::string f) {
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

bool exists(const std::string& folder, const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(folder) / name, ec);
}

bool loaded(const std::string& name, const std::string& folder) {
  auto f = dspServices().findSampleInfoByFile;
  return f && f(name.c_str(), 1, 0, folder.c_str()) != nullptr;
}

// The requester for one file: folder and name in and out. False on cancel.
bool askName(uint32_t title, bool ram, std::string* folder, std::string* name) {
  char f[kPathBytes], n[kPathBytes], chosen[kPathBytes] = "";
  std::snprintf(f, sizeof f, "%s", folder->c_str());
  std::snprintf(n, sizeof n, "%s", name->c_str());
  if (!FileRequester(title, f, n, ram ? 21263 : 21265, kFileReqSave, nullptr, chosen)) return false;
  const std::filesystem::path c(chosen);
  *folder = withSlash(c.parent_path().string());
  std::string file = c.filename().string();
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", file.c_str());
  if (ram)
    SetExtRAP(buffer, 0);
  else
    SetExtWAV(buffer, 0);
  *name = buffer;
  return true;
}

// A new project of the request's kind from a source channel's format.
struct NewChannelProject {
  std::string folder, name;
  int64_t frames = 0;
  int bits = 16;
  uint32_t formatFlags = 0;
  bool stereo = false;
  bool ram = false;
  int rate = 44100;
  double tempo = 120.0;
  int ticks = 384;
};

ProjektInfo* createProject(ProjektInfo*, NewChannelProject& spec) {
  NewProjektParams np;
  np.np_Kind = kProjektKindWave;
  np.np_Length = spec.frames;
  np.np_Bits = spec.bits;
  np.np_FileKind = spec.bits == 32 ? 3 : 1;
  uint32_t flags =
      spec.formatFlags | (spec.stereo ? kSiStereo : kSiMono) | (spec.ram ? kSiRam : kSiDisk);
  if (!spec.ram) flags |= kSiWaveFile;
  np.np_SampleFlags = flags;
  np.np_Tracks = 1;
  np.np_SampleRate = spec.rate;
  np.np_Tempo = spec.tempo;
  np.np_TicksPerQuarter = spec.ticks;
  // The disk check: too little room asks for another folder.
  for (;;) {
    np.np_Folder = spec.folder.c_str();
    const int room = roomForNewWave(np, 2);
    if (room == 1) break;
    if (room == 0) return nullptr;
    if (!askName(kTextNameWaveProject, spec.ram, &spec.folder, &spec.name)) return nullptr;
  }
  np.np_Folder = spec.folder.c_str();
  np.np_Name = spec.name.c_str();
  std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", spec.name.c_str());
  return NewProjectFromRequest(&np);
}

// The source channel's format bits carried into new projects.
uint32_t formatBits(const SampleInfo* s) { return s->si_Flags & 0x3F00; }

void finishNewProject(ProjektInfo* source, ProjektInfo* p) {
  p->pi_HasFileName = 1;
  ++p->pi_Changes;
  RebuildProjectOverviews(p);
  ToolUpdateTitle(p);
  if (source) {
    CopyRangeEntriesInRange(source, p, 0, source->pi_Length);
    CopyCursorEntriesInRange(source, p, 0, source->pi_Length, 0, 0, 1.0f);
  }
  WriteHeader(p);
}

bool samplesInUse(ProjektInfo* p) {
  for (int i = 0; i < ProjectChannelCount(p); ++i) {
    SampleInfo* s = ProjectChannel(p, i);
    if (s && (s->si_ObjectCount > 0 || s->si_Users > 0)) return true;
  }
  return false;
}

PlayListEntry* firstSelectedWithSource(ProjektInfo* vip, SampleInfo** track, bool monoOnly) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* tr = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&tr->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (!IsSelectedObject(e) || !e->ple_Project || e->ple_Project->pi_Kind != kProjektKindWave)
        continue;
      SampleInfo* first = ProjectChannel(e->ple_Project, 0);
      if (!first) continue;
      if (monoOnly && (first->si_Channels == 2 || e->ple_Project->pi_Mode != 1)) continue;
      if (track) *track = tr;
      return e;
    }
  }
  return nullptr;
}

SampleInfo* trackHolding(ProjektInfo* vip, PlayListEntry* object) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
      if (reinterpret_cast<PlayListEntry*>(n) == object) return track;
  }
  return nullptr;
}

int trackIndexOf(ProjektInfo* vip, SampleInfo* track) {
  int i = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++i)
    if (reinterpret_cast<SampleInfo*>(t) == track) return i;
  return -1;
}

// A new object for the project at the old object's place, with its settings
// and source range.
PlayListEntry* replaceObject(ProjektInfo* vip, PlayListEntry* old, ProjektInfo* wave, int track,
                             const std::string& name) {
  if (SysBase) SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* e = InsertWaveProjectObject(vip, old->ple_StartZeit, track, 0, 0, 0, name.c_str(),
                                             0, nullptr, 1, 0, kInsertNoDefaultFades);
  if (!e) return nullptr;
  CopyObjectSettings(vip, e, old, kCopyObjectAll);
  const int64_t length = old->ple_SourceEnd - old->ple_SourceStart;
  e->ple_SourceStart = 0;
  e->ple_SourceEnd = std::min<int64_t>(length, wave->pi_Length);
  e->ple_EndZeit = e->ple_StartZeit + (e->ple_SourceEnd - e->ple_SourceStart);
  const int64_t objectLength = e->ple_EndZeit - e->ple_StartZeit;
  e->ple_FadeIn = static_cast<int32_t>(std::clamp<int64_t>(e->ple_FadeIn, 0, objectLength));
  e->ple_FadeOut =
      static_cast<int32_t>(std::clamp<int64_t>(e->ple_FadeOut, 0, objectLength - e->ple_FadeIn));
  return e;
}

int splitInVip(ProjektInfo* vip, int ramProject, ProjektInfo** outLeft, ProjektInfo** outRight) {
  SampleInfo* track = nullptr;
  PlayListEntry* old = firstSelectedWithSource(vip, &track, false);
  if (!old) return 0;
  ProjektInfo* src = old->ple_Project;
  ProjektInfo *l = nullptr, *r = nullptr;
  if (!SplitChannels(src, old->ple_SourceStart, old->ple_SourceEnd, 1, 0, ramProject, &l, &r))
    return 0;
  const int index = trackIndexOf(vip, track);
  std::string name = baseName(src);
  if (name.size() > 120) name.resize(120);
  PlayListEntry* left = replaceObject(vip, old, l, index, name + "_Left");
  PlayListEntry* right = left ? replaceObject(vip, old, r, index + 1, name + "_Right") : nullptr;
  if (!left || !right) {
    // The old object stays unless both halves stand in its place.
    if (left) RemovePlayListEntry(vip, trackHolding(vip, left), left);
    PaintTracks(vip);
    return 0;
  }
  const int group = GetFreeObjectGroupId();
  for (PlayListEntry* e : {left, right}) {
    if (!e) continue;
    e->ple_SavedGroup = old->ple_Group;
    e->ple_Group = static_cast<uint16_t>(group);
  }
  if (left) left->ple_Pan = -32768;
  if (right) right->ple_Pan = 32768;
  RemovePlayListEntry(vip, track, old);
  CreateUndoProjekt(vip, kTextSplitObjects, 0, 0, nullptr);
  ToolActivateProject(vip);
  PaintTracks(vip);
  NotifyObjectSelected(vip, left, 0);
  if (outLeft) *outLeft = l;
  if (outRight) *outRight = r;
  return 1;
}

}  // namespace

int SwapChannelsInRange(ProjektInfo* wave, int64_t start, int64_t end) {
  if (!wave) return 0;
  if (start == end) {
    MsgNeedsMarkedRange();
    return 0;
  }
  if (end < start) std::swap(start, end);
  SampleInfo* first = ProjectChannel(wave, 0);
  if (!first) return 0;
  if (first->si_Channels != 2 && !(wave->pi_Mode == 2 && ProjectChannel(wave, 1))) {
    MessageBoxText("Cannot switch Channels in a mono project!", kMbOk | kMbIconWarning);
    return 0;
  }
  CommandRange r;
  r.wave = wave;
  r.start = std::clamp<int64_t>(start, 0, wave->pi_Length);
  r.end = std::clamp<int64_t>(end, r.start, wave->pi_Length);
  if (!PrepareInPlaceEdit(r, kUndoSwapChannels, true, r.start, r.end)) return 0;
  start = r.start;
  end = r.end;
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  if (first->si_Channels == 2) {
    const int64_t a = start * 2, b = std::min(end * 2, first->si_Size);
    VPointer* c = CreateSamplePointer(first, a, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (c) {
      ChannelProgress progress(start, end, kTextSwapping, 1, 1);
      for (int64_t e = a; e + 1 < b; e += 2) {
        const double l = GetNextSample(c);
        const double r = GetSampleValue(c);
        PutPrevSample(c, l);  // the left value into the right element
        PutNextSample(c, r);
        SkipNextSample(c);
        if (!progress.step(e / 2)) break;
      }
      FreeVPointer(c, __FILE__, __LINE__);
    }
  } else {
    SampleInfo* second = ProjectChannel(wave, 1);
    const int64_t b = std::min({end, first->si_Size, second->si_Size});
    VPointer* c1 = CreateSamplePointer(first, start, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    VPointer* c2 = CreateSamplePointer(second, start, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (c1 && c2) {
      ChannelProgress progress(start, end, kTextSwapping, 1, 1);
      for (int64_t i = start; i < b; ++i) {
        const double x = GetSampleValue(c1), y = GetSampleValue(c2);
        PutNextSample(c1, y);
        PutNextSample(c2, x);
        if (!progress.step(i)) break;
      }
    }
    if (c1) FreeVPointer(c1, __FILE__, __LINE__);
    if (c2) FreeVPointer(c2, __FILE__, __LINE__);
  }
  // A cancel keeps the frames already swapped (the undo copy holds the old
  // ones) and answers 0.
  const bool complete = KeepGoingFlag() != 0;
  RebuildProjectOverviews(wave);
  FinishInPlaceEdit(wave);
  return complete ? 1 : 0;
}

int SplitChannels(ProjektInfo* project, int64_t start, int64_t end, int inVip, int askNames,
                  int ramProject, ProjektInfo** outLeft, ProjektInfo** outRight) {
  if (!project) return 0;
  if (project->pi_Kind == kProjektKindVip)
    return splitInVip(project, ramProject, outLeft, outRight);
  (void)inVip;
  SampleInfo* src = ProjectChannel(project, 0);
  if (!src) return 0;
  // Checked before anything is made: a mono project leaves no new project
  // behind.
  if (src->si_Channels != 2) {
    MessageBoxText("Cannot split Channels in a mono project!", kMbOk | kMbIconWarning);
    return 0;
  }
  start = std::clamp<int64_t>(start, 0, project->pi_Length);
  end = std::clamp<int64_t>(end, start, project->pi_Length);
  if (end == start) {
    start = 0;
    end = project->pi_Length;
  }
  const bool ram = ramProject != 0;
  const std::string base = baseName(project);
  std::string folder = withSlash(GetPathByIdStatic(27, project));
  std::string leftName = base + "_Left.wav", rightName = base + "_Right.wav";
  if (ram) {
    leftName = base + "_Left.rap";
    rightName = base + "_Right.rap";
  }
  std::string leftFolder = folder, rightFolder = folder;
  for (;;) {
    if (askNames) {
      if (!askName(kTextSaveLeftAs, ram, &leftFolder, &leftName)) return 0;
      if (!askName(kTextSaveRightAs, ram, &rightFolder, &rightName)) return 0;
    } else {
      for (int n = 1; n < 1000 && (loaded(leftName, leftFolder) || loaded(rightName, rightFolder));
           ++n) {
        const char* ext = ram ? "RAP" : "HDP";
        leftName = base + "_Left" + std::to_string(n) + "." + ext;
        rightName = base + "_Right" + std::to_string(n) + "." + ext;
      }
    }
    std::string list;
    if (exists(leftFolder, leftName)) list += leftFolder + leftName + "\n";
    if (exists(rightFolder, rightName)) list += rightFolder + rightName + "\n";
    if (list.empty()) break;
    char text[2 * kPathBytes + 300];
    std::snprintf(text, sizeof text, LoadTextById(kTextFilesExist, "%s"), list.c_str());
    if (TwoReq(text, 333, 21368, nullptr, 0)) break;
    askNames = 1;
  }
  NewChannelProject spec;
  spec.frames = end - start;
  spec.bits = src->si_Bits;
  spec.formatFlags = formatBits(src);
  spec.ram = ram;
  spec.rate = project->pi_SampleRate;
  spec.tempo = project->pi_Tempo > 0 ? project->pi_Tempo : 120.0;
  spec.ticks = project->pi_TicksPerQuarter > 0 ? project->pi_TicksPerQuarter : 384;
  spec.folder = leftFolder;
  spec.name = leftName;
  ProjektInfo* l = createProject(project, spec);
  if (!l) return 0;
  spec.folder = rightFolder;
  spec.name = rightName;
  ProjektInfo* r = createProject(project, spec);
  if (!r) {
    CloseAndDeleteTempFiles(l);
    return 0;
  }
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  SampleInfo* ls = ProjectChannel(l, 0);
  SampleInfo* rs = ProjectChannel(r, 0);
  VPointer* c = CreateSamplePointer(src, start * 2, kVpRead, __FILE__, __LINE__, 0);
  VPointer* cl = CreateSamplePointer(ls, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  VPointer* cr = CreateSamplePointer(rs, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  bool ok = c && cl && cr;
  if (ok) {
    ChannelProgress progress(start, end, kTextConverting, 1, 1);
    for (int64_t i = start; i < end; ++i) {
      PutNextSample(cl, GetNextSample(c));
      PutNextSample(cr, GetNextSample(c));
      if (!progress.step(i)) break;
    }
  }
  for (VPointer* v : {c, cl, cr})
    if (v) FreeVPointer(v, __FILE__, __LINE__);
  DestructiveWriteFlag() = 0;
  if (!ok || !KeepGoingFlag()) {
    KeepGoingFlag() = 1;
    CloseAndDeleteTempFiles(l);
    CloseAndDeleteTempFiles(r);
    return 0;
  }
  finishNewProject(project, l);
  finishNewProject(project, r);
  if (outLeft) *outLeft = l;
  if (outRight) *outRight = r;
  return 1;
}

int MergeToStereo(ProjektInfo* left, ProjektInfo* right, int64_t leftStart, int64_t rightStart,
                  int64_t length, int inVip, int askName_, int ramProject, ProjektInfo** out) {
  (void)inVip;
  if (!left || !right || left->pi_Kind != kProjektKindWave || right->pi_Kind != kProjektKindWave)
    return 0;
  SampleInfo* ls = ProjectChannel(left, 0);
  SampleInfo* rs = ProjectChannel(right, 0);
  if (!ls || !rs) return 0;
  StopTransport(17);
  if (ls->si_Bits != rs->si_Bits) {
    MessageBoxId(kTextDifferentBits, kMbOk | kMbIconWarning);
    return 0;
  }
  // Only mono sides can be interleaved: a stereo left project would give a
  // silent result, so nothing is made.
  if (ls->si_Channels == 2 || rs->si_Channels == 2) {
    MessageBoxId(kTextLeftIsStereo, kMbOk | kMbIconWarning);
    return 0;
  }
  const bool ram = ramProject != 0;
  std::string name = baseName(left);
  for (const char* part : {"_Left", "_Right"})
    if (size_t at = name.find(part); at != std::string::npos) name.resize(at);
  if (name.size() > 220) name.resize(220);
  std::string folder = withSlash(GetPathByIdStatic(28, left));
  std::string file = name + (ram ? ".rap" : ".wav");
  if (askName_) {
    if (!askName(kTextSaveProjectAs, ram, &folder, &file)) return 0;
    if (exists(folder, file)) {
      char text[kPathBytes + 200];
      std::snprintf(text, sizeof text, LoadTextById(kTextProjectExists, "%s"),
                    (folder + file).c_str());
      if (!TwoReq(text, 333, 21368, nullptr, 0)) return 0;
    }
  } else {
    for (int n = 1; n < 1000 && loaded(file, folder); ++n)
      file = name + std::to_string(n) + "." + (ram ? "RAP" : "HDP");
  }
  NewChannelProject spec;
  spec.frames = length;
  spec.bits = ls->si_Bits;
  spec.formatFlags = formatBits(ls);
  spec.stereo = true;
  spec.ram = ram;
  spec.rate = left->pi_SampleRate;
  spec.tempo = left->pi_Tempo > 0 ? left->pi_Tempo : 120.0;
  spec.ticks = left->pi_TicksPerQuarter > 0 ? left->pi_TicksPerQuarter : 384;
  spec.folder = folder;
  spec.name = file;
  ProjektInfo* p = createProject(left, spec);
  if (!p) return 0;
  SampleInfo* d = ProjectChannel(p, 0);
  const int64_t leftFrames = std::clamp<int64_t>(ls->si_Size - leftStart, 0, length);
  const int64_t rightFrames = std::clamp<int64_t>(rs->si_Size - rightStart, 0, length);
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  VPointer* cl =
      leftFrames ? CreateSamplePointer(ls, leftStart, kVpRead, __FILE__, __LINE__, 0) : nullptr;
  VPointer* cr =
      rightFrames ? CreateSamplePointer(rs, rightStart, kVpRead, __FILE__, __LINE__, 0) : nullptr;
  VPointer* cd = CreateSamplePointer(d, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  bool ok = cd != nullptr;
  if (ok) {
    const int64_t frames = std::max(leftFrames, rightFrames);
    ChannelProgress progress(0, frames, kTextConverting, 1, 1);
    for (int64_t i = 0; i < frames; ++i) {
      PutNextSample(cd, i < leftFrames && cl ? GetNextSample(cl) : 0.0);
      PutNextSample(cd, i < rightFrames && cr ? GetNextSample(cr) : 0.0);
      if (!progress.step(i)) break;
    }
  }
  for (VPointer* v : {cl, cr, cd})
    if (v) FreeVPointer(v, __FILE__, __LINE__);
  DestructiveWriteFlag() = 0;
  if (!ok || !KeepGoingFlag()) {
    KeepGoingFlag() = 1;
    CloseAndDeleteTempFiles(p);
    return 0;
  }
  finishNewProject(nullptr, p);
  if (!samplesInUse(left)) CloseToolProject(left);
  if (right != left && !samplesInUse(right)) CloseToolProject(right);
  PaintTracks(p);
  if (out) *out = p;
  return 1;
}

int MonoToStereo(ProjektInfo* project, int64_t start, int64_t end, int askName_, ProjektInfo** out,
                 const char* targetPath) {
  if (!project) return 0;
  if (project->pi_Kind == kProjektKindVip) {
    SampleInfo* track = nullptr;
    PlayListEntry* old = firstSelectedWithSource(project, &track, true);
    if (!old) return 0;  // no selected object with a mono source
    ProjektInfo* st = nullptr;
    if (!MonoToStereo(old->ple_Project, old->ple_SourceStart, old->ple_SourceEnd, 0, &st, nullptr))
      return 0;
    const std::string name = old->ple_Name ? old->ple_Name : baseName(old->ple_Project);
    // The old object goes only when its stereo successor stands in its place.
    if (!replaceObject(project, old, st, trackIndexOf(project, track), name)) return 0;
    RemovePlayListEntry(project, track, old);
    CreateUndoProjekt(project, kTextSplitObjects, 0, 0, nullptr);
    ToolActivateProject(project);
    PaintTracks(project);
    if (out) *out = st;
    return 1;
  }
  SampleInfo* src = ProjectChannel(project, 0);
  if (!src || src->si_Channels == 2 || project->pi_Mode != 1) return 0;
  start = std::clamp<int64_t>(start, 0, project->pi_Length);
  end = std::clamp<int64_t>(end, start, project->pi_Length);
  if (end == start) {
    start = 0;
    end = project->pi_Length;
  }
  const bool ram = (src->si_Flags & kSiRam) != 0;
  const std::string base = baseName(project);
  std::string folder = withSlash(GetPathByIdStatic(28, project));
  std::string file = base + "_Stereo" + (ram ? ".rap" : ".wav");
  if (targetPath && *targetPath) {
    const std::filesystem::path t(targetPath);
    folder = withSlash(t.parent_path().string());
    file = t.filename().string();
  }
  if (askName_) {
    if (!askName(kTextMonoToStereo, ram, &folder, &file)) return 0;
    if (!ram && exists(folder, file)) {
      char text[kPathBytes + 200];
      std::snprintf(text, sizeof text, LoadTextById(kTextProjectExists, "%s"),
                    (folder + file).c_str());
      if (!TwoReq(text, 333, 21368, nullptr, 0)) return 0;
    }
  } else {
    for (int n = 1; n < 1000 && loaded(file, folder); ++n)
      file = base + "_Stereo" + std::to_string(n) + "." + (ram ? "RAP" : "wav");
  }
  NewChannelProject spec;
  spec.frames = end - start;
  spec.bits = src->si_Bits;
  spec.formatFlags = formatBits(src);
  spec.stereo = true;
  spec.ram = ram;
  spec.rate = project->pi_SampleRate;
  spec.tempo = project->pi_Tempo > 0 ? project->pi_Tempo : 120.0;
  spec.ticks = project->pi_TicksPerQuarter > 0 ? project->pi_TicksPerQuarter : 384;
  spec.folder = folder;
  spec.name = file;
  ProjektInfo* p = createProject(project, spec);
  if (!p) return 0;
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  const int complete = DuplicateMonoToInterleaved(src, ProjectChannel(p, 0), start, 0, end - start);
  DestructiveWriteFlag() = 0;
  if (!complete || !KeepGoingFlag()) {
    KeepGoingFlag() = 1;
    CloseAndDeleteTempFiles(p);
    return 0;
  }
  finishNewProject(nullptr, p);
  if (out) *out = p;
  return 1;
}

void RescaleFloatFromIntScale(ProjektInfo* wave) {
  SampleInfo* first = ProjectChannel(wave, 0);
  if (!first || (first->si_Bits != 32 && first->si_Bits != 24) || first->si_SampleBytes != 4)
    return;
  CommandRange r;
  r.wave = wave;
  r.end = wave->pi_Length;
  if (!PrepareInPlaceEdit(r, kUndoAmplitude, true, 0, r.end)) return;
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  const int channels = ProjectChannelCount(wave);
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(wave, i);
    if (!s || s->si_Size == 0) continue;
    VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (!c) continue;
    ChannelProgress progress(0, s->si_Size, kTextSearchingMaximum, i + 1, channels);
    for (int64_t e = 0; e < s->si_Size; ++e) {
      PutNextSample(c, GetSampleValue(c) * 1.1920929e-7);
      if (!progress.step(e)) break;
    }
    FreeVPointer(c, __FILE__, __LINE__);
  }
  RebuildProjectOverviews(wave);
  FinishInPlaceEdit(wave);
}
