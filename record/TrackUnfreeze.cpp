#include "record/TrackUnfreeze.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeProjects.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsRecords.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "engine/ObjectGain.h"
#include "platform/base/Paths.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"
#include "record/TrackBounce.h"
#include "record/TrackFreeze.h"
#include "record/TrackObjectLists.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFreezeOpenFlags = 0x100000C0;  // quiet, no report, no lock
constexpr uint32_t kWriteBackQuestionOff = 0x40000000;
constexpr uint32_t kTrackImplicitMuteBit = 0x10;  // si_TrackFlags

// The project's master track (its mixer's master section), or null.
SampleInfo* masterTrackOf(ProjektInfo* project) {
  if (!project) return nullptr;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    if (reinterpret_cast<SampleInfo*>(n)->si_TrackKind & kTrackKindMaster)
      return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

int trackCount(ProjektInfo* p) {
  int n = 0;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) ++n;
  return n;
}

void insertSorted(SampleInfo* track, PlayListEntry* o) {
  ListNode* after = nullptr;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
    if (reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit <= o->ple_StartZeit) after = n;
  ListInsert(&track->si_Objects, &o->ple_Node, after, &track->si_ObjectCount, 0);
}

// Places copies of the objects of the freeze project's stretch
// [from, from + length) of its first track on the track at `at`; the
// placed objects in order.
std::vector<PlayListEntry*> placeStretch(ProjektInfo* freezeProject, SampleInfo* track,
                                         int64_t from, int64_t length, int64_t at) {
  std::vector<PlayListEntry*> placed;
  const RangeInfo saved = freezeProject->pi_RangeInfo;
  freezeProject->pi_RangeInfo.ri_Left = from;
  freezeProject->pi_RangeInfo.ri_Right = from + length;
  freezeProject->pi_RangeInfo.ri_Top = freezeProject->pi_RangeInfo.ri_Bottom = 0;
  ProjektInfo* copy = CopyRangeToNewProject(freezeProject, 2);
  freezeProject->pi_RangeInfo = saved;
  if (!copy) return placed;
  SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&copy->pi_Samples));
  for (PlayListEntry* o : TrackObjectList(first)) {
    PlayListEntry* c = CopyObjectRecord(o, kCopyObjectAsNew);
    if (!c) continue;
    c->ple_StartZeit += at;
    c->ple_EndZeit += at;
    c->ple_Flags &= ~kPleSelected;
    insertSorted(track, c);
    placed.push_back(c);
  }
  DeleteProjekt(copy);
  return placed;
}

void closeFreezeProject(ProjektInfo* freezeProject) {
  if (!freezeProject) return;
  freezeProject->pi_Changes = 0;
  DeleteProjekt(freezeProject);
}

bool isHidden(const ProjektInfo* p) { return (p->pi_State & kPiStateHidden) != 0; }

struct PendingFreeze {
  std::string path, key, name;
};
std::vector<PendingFreeze>& pending() {
  static std::vector<PendingFreeze> list;
  return list;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "Suchen": a freeze project chosen by the user; its folder is remembered.
std::string searchFreezeProject() {
  char folder[kPathBytes], file[kPathBytes] = "", chosen[kPathBytes] = "";
  std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(39));
  if (!FileRequester(21272, folder, file,
                     FilterText(LoadTextById(
                         21264, "Virtuelle Projekte (*.vip)|*.vip|Alle Dateien (*.*)|*.*||")),
                     0, nullptr, chosen))
    return {};
  AlternativeFreezeFolder() = folder;
  return (fs::path(folder) / file).string();
}

}  // namespace

double PanToDecibel(int32_t p) {
  // Minus infinity for hard left is wanted: the sum with it stays minus
  // infinity and gives -32767 back.
  if (p < 0) return -20.0 * std::log10(32768.0 / (static_cast<double>(p) + 32768.0));
  return 20.0 * std::log10(32768.0 / (32768.0 - static_cast<double>(p)));
}

int32_t DecibelToPan(double m) {
  if (std::isnan(m)) return 0;
  const double r = m > 0 ? 1.0 - std::pow(10.0, -m / 20.0) / 2.0 : std::pow(10.0, m / 20.0) / 2.0;
  const double p = std::trunc(r * 65535.0 - 32767.5);
  return static_cast<int32_t>(std::clamp(p, -32768.0, 32767.0));
}

int32_t CombineFrozenPan(int32_t frozenPan, int32_t restoredPan) {
  // The round trip through decibels is not exact; a frozen pan of 0 adds
  // nothing and keeps the restored pan as it is.
  if (frozenPan == 0) return restoredPan;
  return DecibelToPan(PanToDecibel(frozenPan) + PanToDecibel(restoredPan));
}

int32_t CombineFrozenVolume(int32_t frozenVolume, int32_t restoredVolume) {
  const double f = (static_cast<double>(frozenVolume) + 32768.0) / 65535.0;
  const double v =
      ((static_cast<double>(restoredVolume) + 32768.0) / 65535.0 * f) * 65535.0 - 32768.0;
  // Rounded to the nearest step on both sides of 0 (truncating v + 0.5
  // would round the negative levels up by one).
  return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -32768.0, 2147483647.0));
}

void RestoreTrackFromFreezeProject(ProjektInfo* project, SampleInfo* track, int /*trackIndex*/,
                                   ProjektInfo* freezeProject, int64_t freezePosition,
                                   int64_t projectPosition, int64_t length) {
  if (!track || !freezeProject) return;
  SampleInfo* from = reinterpret_cast<SampleInfo*>(ListFirst(&freezeProject->pi_Samples));
  ChannelSettings* cs = GetTrackChannelSettings(track, 1);
  if (!from || !cs) return;
  const int32_t frozenVolume = cs->volume;
  const int32_t frozenPan = cs->pan;
  // The track keeps its own sends through the copy.
  AuxSendList* sends = cs->auxSends;
  cs->auxSends = nullptr;
  CopyTrackChannelSettings(project, track, from, 0x2B60000);
  if (cs->auxSends && cs->auxSends != sends) ResizeAuxSendList(cs, 0);
  cs->auxSends = sends;
  EditRubberBandPointsInRange(track, projectPosition, projectPosition + length, kRubberEditRemove);
  CopyTrackRubberBands(track, from, freezePosition, freezePosition + length, projectPosition);
  track->si_TrackFlags &= ~kTrackImplicitMuteBit;
  // The bus routing mark follows the freeze track.
  const int32_t mark = from->si_TrackKind & kTrackKindBusRoutingMark;
  const bool markChanged = (track->si_TrackKind & kTrackKindBusRoutingMark) != mark;
  track->si_TrackKind = (track->si_TrackKind & ~kTrackKindBusRoutingMark) | mark;
  cs->volume = CombineFrozenVolume(frozenVolume, cs->volume);
  cs->pan = CombineFrozenPan(frozenPan, cs->pan);
  // A changed mark changes how the mixer shows the bus: the whole mixer is
  // refreshed, else the track's strip and the master section.
  if (markChanged) {
    NotifyTrackChanged(project, nullptr, kHintMixerStrip);
  } else {
    NotifyTrackChanged(project, track, kHintMixerStrip);
    if (SampleInfo* master = masterTrackOf(project); master && master != track)
      NotifyTrackChanged(project, master, kHintMixerStrip);
  }
  NotifyTrackChanged(project, track, 15);
}

ProjektInfo* OpenFreezeProjectFile(ProjektInfo* project, const std::string& path,
                                   uint32_t openFlags) {
  if (path.empty()) return nullptr;
  const std::string name = fs::path(plat::fromWindowsPath(path)).filename().string();
  std::error_code ec;
  auto tryOpen = [&](const fs::path& p) -> ProjektInfo* {
    if (!fs::is_regular_file(p, ec)) return nullptr;
    return OpenProjectFile(p.string().c_str(), 0, 0, 0, openFlags);
  };
  if (ProjektInfo* p = tryOpen(path)) return p;
  if (project)
    if (ProjektInfo* p = tryOpen(fs::path(FreezeDataFolder(project)) / name)) return p;
  for (int round = 0; round < 100; ++round) {
    if (!AlternativeFreezeFolder().empty())
      if (ProjektInfo* p = tryOpen(fs::path(AlternativeFreezeFolder()) / name)) return p;
    char text[kPathBytes + 64];
    std::snprintf(text, sizeof text, "Could not open Freeze Project:\n%s", path.c_str());
    if (!TwoReq(text, 301, 21368, nullptr, 0)) return nullptr;
    const std::string chosen = searchFreezeProject();
    if (chosen.empty()) return nullptr;
    if (ProjektInfo* p = tryOpen(chosen)) return p;
  }
  return nullptr;
}

int UnfreezeTrack(ProjektInfo* project, int trackIndex, int objectsOnly) {
  if (!project || project->pi_Kind != kProjektKindVip) return 0;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size())) return 0;
  SampleInfo* track = tracks[trackIndex];
  if (!objectsOnly) {
    ChannelSettings* cs = GetTrackChannelSettings(track, 0);
    RubberCurve* volume = GetTrackRubberCurve(track, kCurveVolume, 0);
    RubberCurve* pan = GetTrackRubberCurve(track, kCurvePan, 0);
    const bool shown = (volume && (volume->rc_Flags & 2)) || (pan && (pan->rc_Flags & 2));
    const bool effects =
        cs && (cs->effectCount > 0 || cs->prePlugins.count > 0 || cs->postPlugins.count > 0);
    if ((shown || effects) && !TwoReqId(395, 21247, 21368, nullptr, 0)) return 0;
  }
  int done = 0;
  bool firstTrackObject = true;
  for (PlayListEntry* object : TrackObjectList(track)) {
    const bool take =
        objectsOnly ? (object->ple_Flags & kPleSelected) && (object->ple_Flags2 & kPleFrozenObject)
                    : (object->ple_Flags2 & kPleFrozenTrack) != 0;
    if (!take) continue;
    std::string path;
    FreezeRecord record;
    if (!FindFreezeRecord(project, object, &path, &record)) continue;
    ProjektInfo* freezeProject = OpenFreezeProjectFile(project, path, kFreezeOpenFlags);
    if (!freezeProject) continue;
    if (trackCount(freezeProject) != 2) {
      // Not the shape of a freeze project: the frozen object stays.
      closeFreezeProject(freezeProject);
      continue;
    }
    const int64_t spanStart = object->ple_StartZeit;
    const int64_t length = object->ple_EndZeit - object->ple_StartZeit;
    const int64_t from = object->ple_SourceStart + record.sourcePosition - record.start;
    PlayListEntry* kept = CopyObjectRecord(object, kCopyObjectAsNew);
    ProjektInfo* wave = object->ple_Project;
    if (objectsOnly)
      RemovePlayListEntry(project, track, object);
    else
      CutTrackRange(project, track, spanStart, spanStart + length, kCutTrackNoShift);
    std::vector<PlayListEntry*> placed =
        placeStretch(freezeProject, track, from, length, spanStart);
    if (objectsOnly && kept) {
      bool fadeInDone = false;
      PlayListEntry* lastPlaced = nullptr;
      for (PlayListEntry* o : placed) {
        if (o->ple_StartZeit >= spanStart + length) break;
        if (!fadeInDone && o->ple_StartZeit >= spanStart) {
          CopyObjectFades(o, kept, 4);
          fadeInDone = true;
        }
        if (kept->ple_Volume != 0xFFFF)
          o->ple_Volume = o->ple_Volume == 0xFFFF
                              ? kept->ple_Volume
                              : static_cast<int32_t>(static_cast<int64_t>(o->ple_Volume) *
                                                     kept->ple_Volume / 65535);
        lastPlaced = o;
      }
      if (lastPlaced) CopyObjectFades(lastPlaced, kept, 8);
      if (!placed.empty()) NotifyObjectSelected(project, placed.front(), 0);
    }
    if (!objectsOnly && firstTrackObject) {
      RestoreTrackFromFreezeProject(project, track, trackIndex, freezeProject, from, spanStart,
                                    length);
      firstTrackObject = false;
    }
    closeFreezeProject(freezeProject);
    if (kept) FreePlayListEntry(kept, 0);
    (void)wave;
    ++done;
  }
  CloseUnusedFreezeProjects();
  if (!objectsOnly && done) {
    ++project->pi_Changes;
    CreateUndoProjekt(project, kUndoTrackUnfreeze, 0, 0, nullptr);
    NotifyTrackChanged(project, track, 15);
  }
  NotifyProjectChanged(project);
  return done > 0;
}

void ObjectUnfreezeSelected(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip || (project->pi_Flags & 0x4000000)) return;
  int done = 0;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
    bool any = false;
    for (PlayListEntry* o : TrackObjectList(tracks[i]))
      any = any || ((o->ple_Flags & kPleSelected) && !o->ple_MidiMap);
    if (any) done += UnfreezeTrack(project, i, 1);
  }
  if (done) {
    ++project->pi_Changes;
    CreateUndoProjekt(project, kUndoObjectUnfreeze, 0, 0, nullptr);
  }
  NotifyProjectChanged(project);
}

ProjektInfo* OpenFreezeProject(ProjektInfo* project, int trackIndex, int objectsOnly) {
  if (!project) return nullptr;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size())) return nullptr;
  for (PlayListEntry* o : TrackObjectList(tracks[trackIndex])) {
    const bool take = objectsOnly
                          ? (o->ple_Flags & kPleSelected) && (o->ple_Flags2 & kPleFrozenObject)
                          : (o->ple_Flags2 & kPleFrozenTrack) != 0;
    if (!take) continue;
    std::string path;
    FreezeRecord record;
    if (!FindFreezeRecord(project, o, &path, &record)) continue;
    ProjektInfo* open = FindProjectByFile(path.c_str(), nullptr);
    if (!open) open = OpenFreezeProjectFile(project, path, 0x10000080);
    if (!open) return nullptr;
    if (trackCount(open) != 2) return nullptr;
    open->pi_Flags2 |= kPiFlags2FreezeEdit;
    open->pi_SecondRange[0] = record.sourcePosition;
    open->pi_SecondRange[1] = record.sourcePosition + (record.end - record.start);
    NotifyProjectChanged(open);
    return open;
  }
  return nullptr;
}

ProjektInfo* RebounceFreezeProject(ProjektInfo* freezeProject) {
  if (!freezeProject) return nullptr;
  const std::string wav =
      (fs::path(freezeProject->pi_Path) / fs::path(freezeProject->pi_Name).stem()).string() +
      ".wav";
  const RangeInfo saved = freezeProject->pi_RangeInfo;
  freezeProject->pi_RangeInfo.ri_Left = freezeProject->pi_SecondRange[0];
  freezeProject->pi_RangeInfo.ri_Right = freezeProject->pi_SecondRange[1];
  if (freezeProject->pi_RangeInfo.ri_Right <= freezeProject->pi_RangeInfo.ri_Left) {
    freezeProject->pi_RangeInfo.ri_Left = 0;
    freezeProject->pi_RangeInfo.ri_Right = freezeProject->pi_Length;
  }
  freezeProject->pi_RangeInfo.ri_Top = freezeProject->pi_RangeInfo.ri_Bottom = -1;
  int floatMix = 1;
  unsigned width = 0;
  FreezeFileFormat(&floatMix, &width);
  ProjektInfo* result = RenderIntoSourceFile(freezeProject, wav, 0x100800, floatMix, width);
  freezeProject->pi_RangeInfo = saved;
  NotifyProjectChanged(freezeProject);
  return result;
}

void AskWriteBack(ProjektInfo* project) {
  if (!project) return;
  const std::string source = WriteBackSourcePath(project);
  if (source.empty() || (ProgramRunTimeFlags & kWriteBackQuestionOff)) return;
  char text[kPathBytes + 256];
  std::snprintf(text, sizeof text,
                LoadTextById(396,
                             "Sollen die Änderungen in die Datei:\n%s\nzurückgeschrieben "
                             "werden?"),
                source.c_str());
  int check = 1;
  const int yes = TwoReq(text, 575, 21368, &check, 0);
  if (check == 1) ProgramRunTimeFlags |= kWriteBackQuestionOff;
  if (yes) TrackBounce(project, 0);
}

void CloseUnusedFreezeProjects() {
  if (!SysBase) return;
  std::vector<ProjektInfo*> close;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (isHidden(p) && !IsProjectInUse(p)) close.push_back(p);
  }
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (isHidden(p) && !IsProjectInUse(p)) close.push_back(p);
  }
  for (ProjektInfo* p : close) DeleteProjekt(p);
}

int DeleteFreezeData(ProjektInfo* project, int checkOnly) {
  if (!project || project->pi_Kind != kProjektKindVip || (project->pi_Flags & 0x4000000)) return 0;
  const std::string folder = FreezeDataFolder(project);
  std::error_code ec;
  std::vector<std::string> waves;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") waves.push_back(it->path().string());
  }
  if (!checkOnly) {
    for (const std::string& w : waves) DeleteSoundFileAndCompanions(w.c_str());
    fs::remove(folder, ec);  // fails while the folder holds files
  }
  return waves.empty() ? 0 : 1;
}

int DeleteFreezeDataCommand(ProjektInfo* project) {
  CloseUnusedFreezeProjects();
  if (!DeleteFreezeData(project, 0)) return 0;
  MessageBoxId(399, 0);
  return 1;
}

void RememberMissingFreeze(const char* freezeProjectPath, const char* key, const char* name) {
  pending().push_back(
      {freezeProjectPath ? freezeProjectPath : "", key ? key : "", name ? name : ""});
}

namespace {

// A frozen track restored while its project is being read: its strip comes
// from the freeze project once the reader has filled the channel records
// from the file (FinishFreezeRestores).
struct DeferredTrackRestore {
  ProjektInfo* project;
  SampleInfo* track;
  std::string freezeProjectPath;
  int64_t from, at, length;
};
std::vector<DeferredTrackRestore>& deferredTrackRestores() {
  static std::vector<DeferredTrackRestore> list;
  return list;
}

bool holdsTrack(ProjektInfo* project, const SampleInfo* track) {
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    if (reinterpret_cast<const SampleInfo*>(n) == track) return true;
  return false;
}

}  // namespace

void FinishFreezeRestores(ProjektInfo* project) {
  auto& list = deferredTrackRestores();
  std::vector<DeferredTrackRestore> mine;
  for (auto it = list.begin(); it != list.end();) {
    if (it->project == project) {
      mine.push_back(*it);
      it = list.erase(it);
    } else if (!IsProjectLoaded(it->project)) {
      it = list.erase(it);  // a load that failed
    } else {
      ++it;
    }
  }
  if (!project) return;
  for (const DeferredTrackRestore& d : mine) {
    if (!holdsTrack(project, d.track)) continue;
    // The freeze project opened a moment ago during the same load.
    ProjektInfo* freezeProject =
        OpenProjectFile(d.freezeProjectPath.c_str(), 0, 0, 0, kFreezeOpenFlags);
    if (!freezeProject) continue;
    if (trackCount(freezeProject) == 2) {
      int index = 0;
      for (ListNode* t = ListFirst(&project->pi_Samples); t && t != &d.track->si_Node;
           t = ListNext(t))
        ++index;
      RestoreTrackFromFreezeProject(project, d.track, index, freezeProject, d.from, d.at, d.length);
    }
    closeFreezeProject(freezeProject);
  }
}

int PendingFreezeCount() { return static_cast<int>(pending().size()); }
void ClearPendingFreezes() { pending().clear(); }

ProjektInfo* RecreateFreezeFile(const char* folder, const char* fileName, int* notAsked,
                                uint32_t* answerFlags, const char* key, const char* name) {
  if (notAsked) *notAsked = 1;
  if (!folder || !fileName || !IsFreezeDataFolder(folder)) return nullptr;
  uint32_t localFlags = 0;
  uint32_t& flags = answerFlags ? *answerFlags : localFlags;
  const std::string local = plat::fromWindowsPath(folder);
  const fs::path freezeProjectPath =
      fs::path(local) / (fs::path(plat::fromWindowsPath(fileName)).stem().string() + ".VIP");
  if (!(flags & kFreezeAsked)) {
    if (notAsked) *notAsked = 0;
    flags |= kFreezeAsked;
    if (TwoReqId(398, 1156, 1157, nullptr, 0)) flags |= kFreezeAnswerYes;
  }
  if (!(flags & kFreezeAnswerYes)) {
    RememberMissingFreeze(freezeProjectPath.string().c_str(), key, name);
    return nullptr;
  }
  // Open virtual projects keep still meanwhile: their first tracks locked.
  std::vector<std::pair<ProjektInfo*, int32_t>> displays;
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
      auto* p = reinterpret_cast<ProjektInfo*>(n);
      displays.emplace_back(p, p->pi_CurrentDisplay);
    }
  ProjektInfo* freezeProject = nullptr;
  std::error_code ec;
  std::string path = freezeProjectPath.string();
  for (int round = 0; round < 100 && !freezeProject; ++round) {
    if (fs::is_regular_file(path, ec))
      freezeProject = OpenProjectFile(path.c_str(), 0, 0, 0, kFreezeOpenFlags);
    if (freezeProject) break;
    char text[kPathBytes + 64];
    std::snprintf(text, sizeof text, "Could not open Freeze Project:\n%s !", path.c_str());
    if (!TwoReq(text, 301, 21368, nullptr, 0)) break;
    path = searchFreezeProject();
    if (path.empty()) break;
  }
  ProjektInfo* result = nullptr;
  if (freezeProject) {
    if (trackCount(freezeProject) == 2) {
      // The span the freeze stored with the project, else its whole length.
      if (freezeProject->pi_SecondRange[1] <= freezeProject->pi_SecondRange[0]) {
        freezeProject->pi_SecondRange[0] = 0;
        freezeProject->pi_SecondRange[1] = freezeProject->pi_Length;
      }
      const std::string wav =
          (fs::path(local) / fs::path(plat::fromWindowsPath(fileName)).filename()).string();
      const RangeInfo saved = freezeProject->pi_RangeInfo;
      freezeProject->pi_RangeInfo.ri_Left = freezeProject->pi_SecondRange[0];
      freezeProject->pi_RangeInfo.ri_Right = freezeProject->pi_SecondRange[1];
      freezeProject->pi_RangeInfo.ri_Top = freezeProject->pi_RangeInfo.ri_Bottom = -1;
      int floatMix = 1;
      unsigned width = 0;
      FreezeFileFormat(&floatMix, &width);
      result = RenderIntoSourceFile(freezeProject, wav, 0x100800, floatMix, width);
      freezeProject->pi_RangeInfo = saved;
    }
    closeFreezeProject(freezeProject);
  }
  for (auto& [p, d] : displays) p->pi_CurrentDisplay = d;
  return result;
}

int RestorePendingFreeze(ProjektInfo* project, SampleInfo* track, const char* key, const char* name,
                         PlayListEntry* object, uint32_t* answerFlags, int* replaced) {
  if (replaced) *replaced = 0;
  if (!project || !track || !object) return 0;
  const std::string k = key ? key : "", n = name ? name : "";
  auto& list = pending();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const PendingFreeze& e) { return e.key == k && sameName(e.name, n); });
  if (it == list.end()) return 0;
  const PendingFreeze entry = *it;
  list.erase(it);
  uint32_t localFlags = 0;
  uint32_t& flags = answerFlags ? *answerFlags : localFlags;
  ProjektInfo* freezeProject = nullptr;
  std::error_code ec;
  std::string path = entry.path;
  for (int round = 0; round < 100 && !(flags & kFreezeSkipAll); ++round) {
    if (fs::is_regular_file(path, ec))
      freezeProject = OpenProjectFile(path.c_str(), 0, 0, 0, kFreezeOpenFlags);
    if (freezeProject) break;
    char text[kPathBytes + 64];
    std::snprintf(text, sizeof text, "Could not open Freeze Project:\n%s !", path.c_str());
    const int answer = ThreeReq(text, 301, 403, 21368, 0);
    if (answer == 2) {
      flags |= kFreezeSkipAll;
      break;
    }
    if (answer != 1) break;
    path = searchFreezeProject();
    if (path.empty()) break;
  }
  if (!freezeProject) return 1;
  if (trackCount(freezeProject) == 2) {
    const int64_t length = object->ple_EndZeit - object->ple_StartZeit;
    const int64_t from = object->ple_SourceStart;
    placeStretch(freezeProject, track, from, length, object->ple_StartZeit);
    if (object->ple_Flags2 & kPleFrozenTrack) {
      if (project->pi_Flags2 & kPiFlags2Loading) {
        // The reader fills the track's strip from the file after the
        // objects: the freeze project's strip goes on once it has.
        deferredTrackRestores().push_back(
            {project, track, path, from, object->ple_StartZeit, length});
      } else {
        int index = 0;
        for (ListNode* t = ListFirst(&project->pi_Samples); t && t != &track->si_Node;
             t = ListNext(t))
          ++index;
        RestoreTrackFromFreezeProject(project, track, index, freezeProject, from,
                                      object->ple_StartZeit, length);
      }
    }
    // The restored material stands in the frozen object's place.
    RemovePlayListEntry(project, track, object);
    if (replaced) *replaced = 1;
    closeFreezeProject(freezeProject);
    return 1;
  }
  closeFreezeProject(freezeProject);
  return 1;
}

namespace {

ProjektInfo* freezeStoreSource(const char* folder, const char* name, uint32_t* options,
                               int* pending) {
  int notAsked = 0;
  const int before = PendingFreezeCount();
  ProjektInfo* rebuilt = RecreateFreezeFile(folder, name, &notAsked, options, folder, name);
  // "Nein" to the rebuild: the object restores the frozen material itself.
  if (pending) *pending = !rebuilt && PendingFreezeCount() > before ? 1 : 0;
  return rebuilt;
}

int restorePendingForObject(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object,
                            uint32_t* options) {
  if (!object || object->ple_SourceIndex <= 0) return 0;
  const std::vector<MissingSource>& missing = MissingSourceList();
  if (static_cast<size_t>(object->ple_SourceIndex) > missing.size()) return 0;
  const fs::path stored(plat::fromWindowsPath(missing[object->ple_SourceIndex - 1].path));
  std::string folder = stored.parent_path().string();
  std::string name = stored.filename().string();
  for (const PendingFreeze& e : pending()) {
    // The key is the folder as the reader passed it (with or without a
    // final separator); the reader names the wave project's file, the
    // object its audio file: the same title.
    std::string k = plat::fromWindowsPath(e.key);
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    if (k == folder && sameName(fs::path(e.name).stem().string(), stored.stem().string())) {
      folder = e.key;
      name = e.name;
      break;
    }
  }
  int replaced = 0;
  RestorePendingFreeze(vip, track, folder.c_str(), name.c_str(), object, options, &replaced);
  return replaced;
}

void writeBackVip(ProjektInfo* vip) { RebounceFreezeProject(vip); }

}  // namespace

void InstallFreezeHooks() {
  projectOpenSaveHooks().writeBackVipToWaveFile = &writeBackVip;
  projectOpenSaveHooks().offerTrackBounceWriteBack = &AskWriteBack;
  projectFileReadHooks().freezeStoreSource = &freezeStoreSource;
  projectFileReadHooks().restorePendingFreeze = &restorePendingForObject;
  projectFileReadHooks().finishFreezeRestores = &FinishFreezeRestores;
}
