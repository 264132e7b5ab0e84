#include "AudioEffects/ProjectAccess.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectModules.h"
#include "AudioEffects/EffectOwners.h"
#include "AudioEffects/LegacyDspAdapters.h"
#include "AudioEffects/ObjectTempoPitch.h"
#include "AudioEffects/SideChainRecording.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeEditServices.h"
#include "core/Lists.h"
#include "core/PageCache.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

using P = ProjectAccessProject;
using T = ProjectAccessTrack;
using O = ProjectAccessObject;

P* Put(P* out, ProjektInfo* project) {
  if (out) *out = MakeProjectHandleOf(project);
  return out;
}

O* Put(O* out, PlayListEntry* object) {
  if (out) *out = MakeObjectHandleOf(object);
  return out;
}

T* Put(T* out, SampleInfo* track) {
  if (out) *out = MakeTrackHandleOf(track);
  return out;
}

ProjektInfo* AsProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }

// Texts are copied only into a buffer of size above 0, cut with a zero.
void CopyOut(char* text, int size, const char* value) {
  if (!text || size <= 0) return;
  std::snprintf(text, static_cast<size_t>(size), "%s", value ? value : "");
}

void CopyIn(char* field, size_t capacity, const char* text, int size) {
  size_t n = std::strlen(text);
  if (size > 0 && n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

std::string FolderOf(const char* path) {
  const std::string p = path ? path : "";
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void SetBit(uint32_t* word, uint32_t bit, bool on) {
  if (on)
    *word |= bit;
  else
    *word &= ~bit;
}

// The project's type-235 effect (its parameter 13 drives master control 214).
IAudioEffect* MasterType235(ProjektInfo* project) {
  int32_t* count = nullptr;
  IAudioEffect** chains = MasterChainArray(project, &count);
  for (int i = 0; chains && count && i < *count; ++i)
    if (chains[i])
      if (IAudioEffect* e = chains[i]->ChainFindByType(235, 0)) return e;
  return nullptr;
}

}  // namespace

ProjectAccessProject MakeProjectHandleOf(ProjektInfo* project) {
  P h;
  if (!project) return h;
  h.sampleRate = project->pi_SampleRate;
  h.kind = project->pi_Kind;
  h.flags = project->pi_Flags;
  h.trackCount = project->pi_Mode;
  h.length = project->pi_Length;
  h.project = project;
  return h;
}

ProjectAccessTrack MakeTrackHandleOf(SampleInfo* track) {
  T h;
  if (!track) return h;
  h.words[0] = track->si_SampleRate;
  h.words[1] = track->si_Channels;
  h.words[2] = track->si_Bits;
  h.words[3] = static_cast<int32_t>(track->si_Flags);
  h.track = track;
  return h;
}

ProjectAccessObject MakeObjectHandleOf(PlayListEntry* object) {
  O h;
  if (!object) return h;
  h.words[0] = object->ple_Kind;
  h.words[1] = object->ple_Id;
  h.words[2] = static_cast<int32_t>(object->ple_Flags);
  h.words[3] = static_cast<int32_t>(object->ple_Flags2);
  h.words[4] = static_cast<int32_t>(object->ple_SourceStart);
  h.words[5] = static_cast<int32_t>(object->ple_SourceEnd);
  h.words[6] = static_cast<int32_t>(object->ple_StartZeit);
  h.words[7] = static_cast<int32_t>(object->ple_EndZeit);
  h.words[8] = static_cast<int32_t>(object->ple_Options);
  h.words[10] = object->ple_Volume;
  h.words[11] = object->ple_EffectCount;
  h.sourceProject = object->ple_Project;
  h.object = object;
  return h;
}

bool CProjectAccess::GetProjectFilePathBuf(P p, char* buffer, int size) {
  if (!p.project || !buffer || size <= 0) return false;
  return ::GetProjectFilePathBuf(p.project, buffer, size, 0) != 0;
}

const char* CProjectAccess::GetProjectFilePath(P p) {
  return p.project ? ::GetProjectFilePath(p.project, 0) : nullptr;
}

P* CProjectAccess::FindProjectByFile(P* out, const char* name, int searchFlags, unsigned flags,
                                     const char* path) {
  auto* find = effectHostServices().findSampleInfoByFile;
  return Put(out, find && name ? find(name, searchFlags, flags, path) : nullptr);
}

P* CProjectAccess::FindNoiseSampleProject(P* out, unsigned flags) {
  const char* name = NoiseSampleNameOf(flags);
  ProjektInfo* found = nullptr;
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n && !found; n = ListNext(n))
      if (std::strcmp(AsProject(n)->pi_Name, name) == 0) found = AsProject(n);
  return Put(out, found);
}

P* CProjectAccess::CreateNoiseSampleProject(P* out, P p, int kind, unsigned flags) {
  auto* create = effectHostServices().createNoiseSampleProject;
  return Put(out, p.project && create ? create(p.project, kind, flags) : nullptr);
}

P* CProjectAccess::OpenEffectSampleProject(P* out, const char* path, P p, int word, int rate,
                                           unsigned flags) {
  auto* open = effectHostServices().openEffectSampleProject;
  return Put(out, open && path && *path ? open(path, p.project, word, rate, flags) : nullptr);
}

P* CProjectAccess::FindExternalNoiseSample(P* out) {
  auto* find = effectHostServices().findExternalNoiseSample;
  return Put(out, find ? find() : nullptr);
}

P* CProjectAccess::CreateProjectLike(P* out, P p, int64_t length, const char* name, int) {
  ProjektInfo* source = p.project;
  if (!source || !name || !*name) return Put(out, nullptr);
  NewProjektParams request;
  request.np_Name = name;
  request.np_Tracks = source->pi_Mode;
  request.np_Kind = source->pi_Kind;
  request.np_Length = length;
  if (source->pi_Kind == kProjektKindWave) request.np_Folder = "NoiseSampleWizard";
  if (ListNode* first = ListFirst(&source->pi_Samples)) {
    auto* track = reinterpret_cast<SampleInfo*>(first);
    request.np_SampleFlags = track->si_Flags & 0x3FFF;
    request.np_Bits = track->si_Bits;
  }
  request.np_SampleRate = source->pi_SampleRate;
  request.np_Options = source->pi_Options;
  request.np_Tempo = source->pi_Tempo;
  request.np_TicksPerQuarter = source->pi_TicksPerQuarter;
  ProjektInfo* made = NewProjectFromRequest(&request);
  if (!made) return Put(out, nullptr);
  made->pi_Displays = 1;
  made->pi_CurrentDisplay = 0;
  made->pi_BeatsPerBar = source->pi_BeatsPerBar;
  made->pi_BeatUnit = source->pi_BeatUnit;
  made->pi_SampleRate = source->pi_SampleRate;
  ToolMarkCurrentDisplay(made);
  ToolResetView(made);
  MarkBlocksInRangeForProject(made, 0, made->pi_Length);
  return Put(out, made);
}

P* CProjectAccess::GetMixerProject(P* out) { return Put(out, ::GetMixerProject()); }

P* CProjectAccess::GetSourceProjectOfObject(P* out, O o) {
  return Put(out, o.object ? o.sourceProject : nullptr);
}

P* CProjectAccess::GetPlayOrActiveProject(P* out) {
  auto* get = effectHostServices().playOrActiveProject;
  return Put(out, get ? get() : GetActiveProject());
}

P* CProjectAccess::GetFirstVirtualProject(P* out) {
  ListNode* first = SysBase ? ListFirst(&SysBase->sb_PLProjekts) : nullptr;
  return Put(out, first ? AsProject(first) : nullptr);
}

P* CProjectAccess::GetProjectAtRate(P* out, P p, int rate, int closeSource, int markUsage) {
  if (!p.project) return Put(out, nullptr);
  if (rate <= 0 || rate == p.project->pi_SampleRate) {
    if (out) *out = p;
    return out;
  }
  auto* resample = effectHostServices().resampleEffectSampleProject;
  return Put(out, resample ? resample(p.project, rate, closeSource, markUsage) : nullptr);
}

P* CProjectAccess::SideChainRecordAndBounce(P* out, P p, IAudioEffect* effect, int rate,
                                            int64_t startOffset, void* recordBuffers) {
  if (!p.project) return Put(out, nullptr);
  return Put(out, ::SideChainRecordAndBounce(p.project, effect, rate, startOffset, recordBuffers));
}

P* CProjectAccess::MakeProjectHandle(P* out, ProjektInfo* project) { return Put(out, project); }

void CProjectAccess::MakeProjectHandleInto(P* destination, ProjektInfo* project) {
  Put(destination, project);
}

O* CProjectAccess::FindObjectAt(O* out, P p, int track, int64_t position) {
  return Put(out, p.project ? FindVipObjectAt(p.project, track, position) : nullptr);
}

O* CProjectAccess::FindObjectOfEffect(O* out, IAudioEffect* effect, P p) {
  return Put(out, ::FindObjectOfEffect(effect, p.project, 0, nullptr, 0));
}

float CProjectAccess::GetObjectTempoFactor(O o, unsigned flags, int) {
  return o.object ? ::GetObjectTempoFactor(o.object, flags) : 1.0f;
}

int CProjectAccess::CopyRange(P source, P destination, int64_t position, int64_t range, unsigned,
                              int textKind) {
  if (!source.project || !destination.project) return 0;
  const uint32_t text = textKind == 0 ? 263 : textKind == 1 ? 205 : 0;
  return CopyRangeAllChannels(source.project, destination.project, position, range, 0, text);
}

bool CProjectAccess::StopIfOtherProject(P p) {
  if (!p.project) return false;
  auto* played = effectHostServices().playOrActiveProject;
  if (p.project == (played ? played() : GetActiveProject())) return false;
  if (auto* stop = effectHostServices().stopAudioOutUnits) stop(1);
  return true;
}

int CProjectAccess::CloseProject(P p, int flag) {
  return p.project ? ::CloseProject(p.project, flag) : 0;
}

void CProjectAccess::ActivateProject(P p, int flags) {
  if (!p.project) return;
  if (auto* activate = projectToolHooks().activateProject)
    activate(p.project, flags);
  else
    SetActiveProject(p.project);
}

bool CProjectAccess::IsWaveOrSpecialProject(P p) {
  return p.project &&
         (p.project->pi_Kind == kProjektKindWave || (p.project->pi_Flags & 0x4000000));
}

int CProjectAccess::DeleteSoundFile(const char* path, int flag) {
  auto* remove = effectHostServices().deleteSoundFile;
  return remove && path ? remove(path, flag) : 0;
}

void CProjectAccess::TogglePlayback(P p, int a, int b) {
  if (auto* toggle = effectHostServices().togglePlayback; toggle && p.project)
    toggle(p.project, a, b);
}

int CProjectAccess::FlushProjectHeader(P p) {
  auto* flush = effectHostServices().flushWaveProjectHeader;
  return p.project && flush ? flush(p.project) : 0;
}

int CProjectAccess::CloseProjectStopping(P p) {
  if (!p.project) return 0;
  const EffectHostServices& s = effectHostServices();
  if (s.playedProject && s.setPlayedProject && s.playedProject() == p.project)
    s.setPlayedProject(::GetMixerProject());
  return ::CloseProject(p.project, 0);
}

int CProjectAccess::CloseTemporaryProject(P p) {
  if (!p.project) return 0;
  auto* close = effectHostServices().closeTemporaryProject;
  return close ? close(p.project) : CloseAndDeleteTempFiles(p.project);
}

int CProjectAccess::CloseMarkedProjects(P p) {
  if (p.project && IsProjectLoaded(p.project)) {
    p.project->pi_UsageMark = -1;
    // A resampled copy also keeps the project it was made from.
    char base[kPathBytes];
    std::snprintf(base, sizeof base, "%s", p.project->pi_Path);
    if (StripSampleRateSuffix(base, false) && SysBase)
      for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
        if (strcasecmp(AsProject(n)->pi_Path, base) == 0) AsProject(n)->pi_UsageMark = -1;
  }
  int closed = 0;
  bool again = true;
  while (again && SysBase) {
    again = false;
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      ProjektInfo* project = AsProject(n);
      if (project->pi_UsageMark == -1) continue;
      // Closing unlinks the project: walk again from the start.
      project->pi_UsageMark = -1;
      if (::CloseProject(project, 1)) ++closed;
      again = true;
      break;
    }
  }
  return closed;
}

int CProjectAccess::RemoveAllObjects(P p) {
  if (!p.project) return 0;
  int removed = 0;
  for (ListNode* t = ListFirst(&p.project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    while (ListNode* o = ListFirst(&track->si_Objects)) {
      if (!RemovePlayListEntry(p.project, track, reinterpret_cast<PlayListEntry*>(o))) break;
      ++removed;
    }
  }
  return removed;
}

bool CProjectAccess::SetMixerProject(P p) {
  ::SetMixerProject(p.project);
  return true;
}

bool CProjectAccess::MarkMixerProjectModified() {
  ProjektInfo* mixer = ::GetMixerProject();
  if (!mixer) return false;
  ++mixer->pi_Changes;
  return true;
}

int CProjectAccess::GetCurrentTrackIndex(P p) {
  if (!p.project) return 0;
  auto* get = effectHostServices().currentTrackIndex;
  return get ? get(p.project) : p.project->pi_CurrentTrack;
}

int64_t CProjectAccess::GetRangeStart(P p) {
  if (!p.project) return 0;
  auto* cursor = effectHostServices().playCursor;
  return cursor ? cursor(p.project) : p.project->pi_RangeInfo.ri_Left;
}

int CProjectAccess::MakeTempFileName(P p, char* buffer) {
  return p.project && buffer ? ::MakeTempFileName(p.project, buffer) : 0;
}

int CProjectAccess::ProjectUsesSample(P p, P sample) {
  auto* uses = effectHostServices().projectUsesSample;
  return p.project && sample.project && uses ? uses(p.project, sample.project) : 0;
}

IAudioEffect* CProjectAccess::FindOrCreateObjectEffect(O o, int type, int create,
                                                       CAudioEffChain** chainOut, P p) {
  if (chainOut) *chainOut = nullptr;
  if (!o.object) return nullptr;
  IAudioEffect** chains = nullptr;
  IAudioEffect* effect = ::FindOrCreateObjectEffect(o.object, type, create != 0, &chains, p.project);
  if (chainOut && chains && chains[0]) *chainOut = dynamic_cast<CAudioEffChain*>(chains[0]);
  return effect;
}

T* CProjectAccess::GetFirstTrack(T* out, P p) {
  ListNode* first = p.project ? ListFirst(&p.project->pi_Samples) : nullptr;
  return Put(out, first ? reinterpret_cast<SampleInfo*>(first) : nullptr);
}

O* CProjectAccess::GetNextObject(O* out, O o) {
  ListNode* next = o.object ? ListNext(&o.object->ple_Node) : nullptr;
  return Put(out, next ? reinterpret_cast<PlayListEntry*>(next) : nullptr);
}

T* CProjectAccess::GetNextTrack(T* out, T t) {
  ListNode* next = t.track ? ListNext(&t.track->si_Node) : nullptr;
  return Put(out, next ? reinterpret_cast<SampleInfo*>(next) : nullptr);
}

P* CProjectAccess::GetNextProject(P* out, P p) {
  ListNode* next = p.project ? ListNext(&p.project->pi_Node) : nullptr;
  return Put(out, next ? AsProject(next) : nullptr);
}

int CProjectAccess::GetProjectProperty(P p, int type, int64_t* value, double* real, char* text,
                                       int size) {
  ProjektInfo* project = p.project;
  if (!project) return 0;
  auto setValue = [&](int64_t v) {
    if (value) *value = v;
  };
  const EffectHostServices& s = effectHostServices();
  switch (type) {
    case 0:
    case 1: {
      const int64_t v = type == 0 ? project->pi_RangeInfo.ri_Left : project->pi_RangeInfo.ri_Right;
      setValue(v);
      if (real) *real = static_cast<double>(v);
      return 1;
    }
    case 2:
      CopyOut(text, size, project->pi_Name);
      return 1;
    case 3:
      setValue(s.isMidiProject && s.isMidiProject(project) ? 1 : 0);
      return 1;
    case 4:
      setValue(IsProjectLoaded(project) ? 1 : 0);
      return 1;
    case 5:
      setValue(project->pi_State & 1);
      return 1;
    case 6:
      setValue((project->pi_Options & 0x20000000) ? 1 : 0);
      return 1;
    case 7:
      setValue((project->pi_Options & 0x80000) ? 1 : 0);
      return 1;
    case 9:
      setValue(project->pi_Changes);
      return 1;
    case 10:
      CopyOut(text, size, project->pi_UndoName);
      return 1;
    case 11:
      CopyOut(text, size, project->pi_Path);
      return 1;
    case 12:
      CopyOut(text, size, FolderOf(project->pi_Path).c_str());
      return 1;
    case 13:
      setValue(s.liveInputMode && s.liveInputMode(project) != 0 ? 1 : 0);
      return 1;
    case 14:
      setValue(project->pi_UsageMark);
      return 1;
    case 15:
      setValue(project->pi_HasFileName != 0 ? 1 : 0);
      return 1;
    case 16: {
      const bool playing = s.isPlaying && s.isPlaying();
      ProjektInfo* played = s.playOrActiveProject ? s.playOrActiveProject() : GetActiveProject();
      setValue(playing && played == project ? 1 : 0);
      return 1;
    }
    case 17:
      setValue(s.playPosOrRangeLeft ? s.playPosOrRangeLeft(project)
                                    : project->pi_RangeInfo.ri_Left);
      return 1;
    case 20:
      // Filled, but the answer is 0.
      setValue(s.playCursor ? s.playCursor(project) : project->pi_RangeInfo.ri_Left);
      return 0;
    default:
      return 0;
  }
}

bool CProjectAccess::GetObjectName(O o, int selector, char* text, int size) {
  if (!o.object || selector != 0) return false;
  CopyOut(text, size, o.object->ple_Name);
  return true;
}

bool CProjectAccess::SetProjectProperty(P p, int type, int64_t value, double real,
                                        const char* text, int size) {
  ProjektInfo* project = p.project;
  if (!project) return false;
  const EffectHostServices& s = effectHostServices();
  switch (type) {
    case 0:
    case 1: {
      const int64_t v = value != 0 ? value : static_cast<int64_t>(real);
      (type == 0 ? project->pi_RangeInfo.ri_Left : project->pi_RangeInfo.ri_Right) = v;
      return true;
    }
    case 2:
      if (text && *text) CopyIn(project->pi_Name, sizeof project->pi_Name, text, size);
      return true;
    case 6:
      SetBit(&project->pi_Options, 0x20000000, value != 0);
      return true;
    case 7:
      SetBit(&project->pi_Options, 0x80000, value != 0);
      return true;
    case 8:
      ++project->pi_Changes;
      return false;
    case 9:
      project->pi_Changes = static_cast<int32_t>(value);
      return true;
    case 10:
      if (!text) return false;
      CopyIn(project->pi_UndoName, sizeof project->pi_UndoName, text, size);
      return true;
    case 11:
      if (text) CopyIn(project->pi_Path, sizeof project->pi_Path, text, size);
      return true;
    case 12:
      // The folder replaces the path's folder; the file name stays.
      if (text) {
        std::string folder(text, size > 0 ? strnlen(text, static_cast<size_t>(size))
                                          : std::strlen(text));
        if (!folder.empty() && folder.back() != '/') folder += '/';
        const std::string path = project->pi_Path;
        const size_t slash = path.find_last_of('/');
        const std::string full =
            folder + (slash == std::string::npos ? path : path.substr(slash + 1));
        CopyIn(project->pi_Path, sizeof project->pi_Path, full.c_str(), 0);
      }
      return true;
    case 14:
      project->pi_UsageMark = static_cast<int32_t>(value);
      return true;
    case 18:
      if (s.redrawProject) s.redrawProject(project);
      return true;
    case 19:
      if (IAudioEffect* e = MasterType235(project); e && s.setMasterControl)
        s.setMasterControl(214, e->GetParameterValue(13, nullptr, 0, 0) * 0.005);
      return true;
    default:
      return false;
  }
}
