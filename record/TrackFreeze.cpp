#include "record/TrackFreeze.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/ModuleStates.h"
#include "DSP/ProjectLength.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeProjects.h"
#include "arranger/model/TrackObjectCopy.h"
#include "arranger/model/VipTracks.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "engine/ObjectGain.h"
#include "engine/TrackAudibility.h"
#include "platform/base/Paths.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceMarks.h"
#include "record/BounceReplace.h"
#include "record/TrackBounce.h"
#include "record/TrackObjectLists.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFadeInBits = 0x82000100u;
constexpr uint32_t kFadeOutBits = 0x4000000u;
constexpr int kModuleAuxSendPost = 73;
constexpr int kUndoTrackBouncing = 575;

bool isAudio(const PlayListEntry* o) {
  return o->ple_Kind == kEntryObject && !o->ple_MidiMap && o->ple_Project &&
         o->ple_Project->pi_Kind == kProjektKindWave;
}

bool selected(const PlayListEntry* o) { return (o->ple_Flags & kPleSelected) != 0; }

// An object that renders in stereo: a stereo source, or a mono source
// with an active object pan.
bool rendersStereo(const PlayListEntry* o) {
  const SampleInfo* s = o->ple_Sample;
  if (s && s->si_Channels == 2) return true;
  return o->ple_Pan != 0;
}

bool curveShown(SampleInfo* track, int id) {
  RubberCurve* c = GetTrackRubberCurve(track, id, 0);
  return c && (c->rc_Flags & 2);
}

void setCurveShown(SampleInfo* track, int id, bool on) {
  if (RubberCurve* c = GetTrackRubberCurve(track, id, 0))
    c->rc_Flags = on ? (c->rc_Flags | 2u) : (c->rc_Flags & ~2u);
}

// Whether the track has an active send that the freeze cannot carry: any
// active pre-fader send, or an active send while the post send module does
// not stand last.
bool auxSendsNeedWarning(SampleInfo* track) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs) return false;
  int count = 0;
  const AuxSendEntry* sends = ChannelAuxSends(cs, &count);
  bool active = false, pre = false;
  for (int i = 0; i < count; ++i) {
    if ((sends[i].flags & kSendOff) || !(sends[i].gain > 0.00001f)) continue;
    active = true;
    if (sends[i].flags & kSendPreFader) pre = true;
  }
  if (!active) return false;
  const uint8_t* at = FindModuleCode(cs->moduleOrder, kModuleAuxSendPost);
  const bool last = at && (at + 1 >= cs->moduleOrder + kStripModuleOrderBytes || at[1] == 0);
  return pre || !last;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void FreezeFileFormat(int* floatMix, unsigned* widthFlags) {
  const int width = GetIniValue(kFreezeFormatId);
  *floatMix = width == 16 || width == 24 ? 0 : 1;
  *widthFlags = width == 24 ? 0x2 : 0;
}

int& FreezeContinueFlag() {
  static int flag = 1;
  return flag;
}

std::string& AlternativeFreezeFolder() {
  static std::string folder;
  return folder;
}

std::string FreezeDataFolder(ProjektInfo* project) {
  if (!project) return {};
  std::string folder = project->pi_Path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "FreezeData/";
}

std::string FreezeFileTitle(const std::string& base, int trackIndex, const PlayListEntry* object,
                            const std::tm& when, bool dayFirst) {
  const int first = dayFirst ? when.tm_mday : when.tm_mon + 1;
  const int second = dayFirst ? when.tm_mon + 1 : when.tm_mday;
  char text[kPathBytes * 2];
  if (object)
    std::snprintf(text, sizeof text, "%s%02d_%04d_%02d-%02d-%04d_%02d-%02d-%02d", base.c_str(),
                  trackIndex + 1, object->ple_Id, first, second, when.tm_year + 1900, when.tm_hour,
                  when.tm_min, when.tm_sec);
  else
    std::snprintf(text, sizeof text, "%s%02d_%02d-%02d-%04d_%02d-%02d-%02d", base.c_str(),
                  trackIndex + 1, first, second, when.tm_year + 1900, when.tm_hour, when.tm_min,
                  when.tm_sec);
  return text;
}

int MakeFreezeFileName(ProjektInfo* project, int trackIndex, char* out, PlayListEntry* object,
                       int createFolder) {
  if (!project || !out) return 0;
  const std::string folder = FreezeDataFolder(project);
  if (createFolder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  std::string base = project->pi_Name;
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos) base.erase(dot);
  base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
  if (object && object->ple_Name && *object->ple_Name) {
    char clean[kPathBytes];
    std::snprintf(clean, sizeof clean, "%s", object->ple_Name);
    SanitizeFileName(clean, 1);
    base = clean;
  }
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  const char* language = LoadTextById(96, "");
  const std::string title =
      FreezeFileTitle(base, trackIndex, object, when, language && language[0] == 'D');
  std::snprintf(out, kPathBytes, "%s", (folder + title).c_str());
  return 1;
}

int IsFreezeDataFolder(const char* path) {
  if (!path) return 0;
  std::string p = lower(plat::fromWindowsPath(path));
  if (p.empty() || p.back() != '/') p += '/';
  const std::string tail = "/freezedata/";
  return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
}

std::string ResolveFreezeProjectPath(ProjektInfo* project, const std::string& stored) {
  const std::string mapped = plat::fromWindowsPath(stored);
  const std::string name = fs::path(mapped).filename().string();
  if (name.empty()) return {};
  std::error_code ec;
  const fs::path own = fs::path(FreezeDataFolder(project)) / name;
  if (fs::is_regular_file(own, ec)) return own.string();
  if (fs::is_regular_file(mapped, ec) &&
      IsFreezeDataFolder(fs::path(mapped).parent_path().string().c_str()))
    return mapped;
  if (!AlternativeFreezeFolder().empty()) {
    const fs::path alt = fs::path(AlternativeFreezeFolder()) / name;
    if (fs::is_regular_file(alt, ec)) return alt.string();
  }
  return own.string();
}

int FindFreezeRecord(ProjektInfo* project, PlayListEntry* object, std::string* outPath,
                     FreezeRecord* out) {
  if (!object || !object->ple_Project) return 0;
  ProjektInfo* wave = object->ple_Project;
  for (ListNode* n = ListFirst(&wave->pi_Ranges); n; n = ListNext(n)) {
    auto* r = reinterpret_cast<MarkerListEntry*>(n);
    if (!r->mle_Extra || !*r->mle_Extra) continue;
    if (r->mle_Start > object->ple_SourceStart) continue;
    if (out) {
      out->start = r->mle_Start;
      out->end = r->mle_End;
      out->sourcePosition = r->mle_TakeOffset;
      out->path = r->mle_Extra;
      out->range = r;
    }
    if (outPath) *outPath = ResolveFreezeProjectPath(project, r->mle_Extra);
    return 1;
  }
  return 0;
}

void CopyObjectFades(PlayListEntry* target, const PlayListEntry* source, int which) {
  if (!target || !source) return;
  const int64_t length = target->ple_EndZeit - target->ple_StartZeit;
  bool complained = false;
  if (which & 4) {
    target->ple_FadeIn = source->ple_FadeIn;
    target->ple_FadeInCurve = source->ple_FadeInCurve;
    target->ple_Flags = (target->ple_Flags & ~kFadeInBits) | (source->ple_Flags & kFadeInBits);
    if (static_cast<int64_t>(target->ple_FadeIn) + target->ple_FadeOut > length) {
      MessageBoxText("Problems with FadeIn!", 0);
      complained = true;
      target->ple_FadeIn = static_cast<int32_t>(std::max<int64_t>(0, length - target->ple_FadeOut));
    }
  }
  if (which & 8) {
    target->ple_FadeOut = source->ple_FadeOut;
    target->ple_FadeOutCurve = source->ple_FadeOutCurve;
    target->ple_Flags = (target->ple_Flags & ~kFadeOutBits) | (source->ple_Flags & kFadeOutBits);
    if (static_cast<int64_t>(target->ple_FadeIn) + target->ple_FadeOut > length) {
      if (!complained) MessageBoxText("Problems with FadeOut!", 0);
      target->ple_FadeOut = static_cast<int32_t>(std::max<int64_t>(0, length - target->ple_FadeIn));
    }
  }
  NotifyObjectParamChanged(1, target, 0);
}

int TrackHasFreezeData(ProjektInfo* project, int trackIndex) {
  if (!project) return 0;
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size())) return 0;
  for (PlayListEntry* o : TrackObjectList(tracks[trackIndex]))
    if ((o->ple_Flags2 & kPleFrozenTrack) && FindFreezeRecord(project, o, nullptr, nullptr))
      return 1;
  return 0;
}

int GetSelectedFreezeState(ProjektInfo* project, int* state) {
  int frozen = 0, other = 0;
  if (project)
    for (SampleInfo* t : ProjectTrackList(project))
      for (PlayListEntry* o : TrackObjectList(t)) {
        if (!selected(o)) continue;
        if (o->ple_Flags2 & kPleFrozenObject)
          ++frozen;
        else
          ++other;
      }
  if (state) *state = frozen == 0 ? 0 : other == 0 ? 1 : 2;
  return frozen > 0;
}

int CountSelectedTrackObjects(ProjektInfo* project, int flags) {
  int n = 0;
  if (project)
    for (SampleInfo* t : ProjectTrackList(project))
      for (PlayListEntry* o : TrackObjectList(t))
        if (selected(o) && (!(flags & 8) || isAudio(o))) ++n;
  return n;
}

int FreezeTrackCore(ProjektInfo* project, int trackIndex, int objectsOnly, PlayListEntry* single,
                    BounceOptionSet* options, const char* basePath, int number,
                    PlayListEntry** outObject) {
  if (outObject) *outObject = nullptr;
  if (!project || project->pi_Kind != kProjektKindVip) return 0;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size())) return 0;
  SampleInfo* track = tracks[trackIndex];

  // 1. The span.
  std::vector<PlayListEntry*> all = TrackObjectList(track), span;
  if (single) {
    span.push_back(single);
  } else if (objectsOnly) {
    for (PlayListEntry* o : all)
      if (selected(o)) span.push_back(o);
    if (span.empty()) span = all;
  } else {
    span = all;
  }
  // MIDI objects are not frozen: no instrument renders them here.
  span.erase(std::remove_if(span.begin(), span.end(), [](PlayListEntry* o) { return !isAudio(o); }),
             span.end());
  const bool bus = (track->si_TrackKind & kTrackKindBusMask) != 0;
  if (span.empty() && !(bus && !objectsOnly)) return 0;
  bool stereo = false;
  for (PlayListEntry* o : span) stereo = stereo || rendersStereo(o);

  // 3. Sends the frozen track cannot carry.
  if (!objectsOnly && auxSendsNeedWarning(track) && !TwoReqId(1715, 21247, 21368, nullptr, 0))
    return 0;

  // 4. Rendering options.
  unsigned flags = 0xCA00;
  int floatMix = 1, channelMode = 0, rate = project->pi_SampleRate, kind = 0;
  int handle = 0;
  int monoPan = 0;
  bool monoPanUsed = false;
  VideoExport2* exporter = nullptr;
  ChannelSettings* cs = GetTrackChannelSettings(track, 1);
  if (options) {
    floatMix = options->float32;
    exporter = options->exporter;
    kind = options->formatKind;
    rate = options->sampleRate;
    channelMode = options->channelMode;
    handle = options->handleLength;
    if (options->bits8) flags |= 0x1;
    if (options->bits24) flags |= 0x2;
    if (options->ditherChoice == 1) flags |= 0x8;
    if (options->ditherChoice == 3) flags |= 0x100;
    if (objectsOnly && options->generateMode != 2) flags |= kReplaceKeepCovered;
  } else {
    if (GetIniValue(kFreezeMonoToMonoId) && !stereo && !span.empty()) {
      if (objectsOnly) {
        channelMode = 3;
      } else if (!curveShown(track, kCurvePan) && cs) {
        if (cs->pan == -32768) {
          channelMode = 1;
          monoPan = -32768;
          monoPanUsed = true;
        } else if (cs->pan == 32767) {
          channelMode = 2;
          monoPan = 32767;
          monoPanUsed = true;
        } else if (cs->pan == 0) {
          channelMode = 3;
          monoPanUsed = true;
        }
      }
    }
    if (GetIniValue(kFreezeWithHandleLengthId))
      handle = std::max(0, GetIniValue(kObjectAddSamplesId));
    unsigned width = 0;
    FreezeFileFormat(&floatMix, &width);
    flags |= width;
  }

  // 5. The target file.
  std::string target;
  std::error_code ec;
  if (basePath && *basePath) {
    const fs::path base(basePath);
    const std::string stem = (base.parent_path() / base.stem()).string();
    const char* ext = kind == 0 ? ".wav" : ".wav";
    for (int n = number; n <= 10000; ++n) {
      char suffix[16] = "";
      if (n > 0) std::snprintf(suffix, sizeof suffix, "%02d", n);
      target = stem + suffix + ext;
      if (!fs::exists(target, ec)) break;
    }
  } else {
    char path[kPathBytes];
    if (!MakeFreezeFileName(project, trackIndex, path, single, 1)) return 0;
    target = std::string(path) + ".wav";
  }

  // 6./7. Fades kept aside, handles and the render span.
  PlayListEntry* firstObject = span.empty() ? nullptr : span.front();
  PlayListEntry* lastObject = span.empty() ? nullptr : span.back();
  for (PlayListEntry* o : span) {
    if (o->ple_StartZeit < firstObject->ple_StartZeit) firstObject = o;
    if (o->ple_EndZeit > lastObject->ple_EndZeit) lastObject = o;
  }
  PlayListEntry* fadeInCopy = nullptr;
  PlayListEntry* fadeOutCopy = nullptr;
  int32_t notedVolume = -1;
  int64_t pre = 0, post = 0, renderStart = 0, renderEnd = 0;
  if (firstObject) {
    // Replaced objects render without their outer fades, which the new
    // object takes over; objects that stay render as they play.
    if (objectsOnly && !(flags & kReplaceKeepCovered)) {
      fadeInCopy = CopyObjectRecord(firstObject, kCopyObjectAsNew);
      firstObject->ple_FadeIn = 0;
      fadeOutCopy = CopyObjectRecord(lastObject, kCopyObjectAsNew);
      lastObject->ple_FadeOut = 0;
    }
    if (single && GetIniValue(kFreezeWithoutObjectVolumeId) && !options) {
      notedVolume = single->ple_Volume;
      single->ple_Volume = 0xFFFF;
    }
    pre = std::min<int64_t>({handle, firstObject->ple_SourceStart, firstObject->ple_StartZeit});
    pre = std::max<int64_t>(0, pre);
    firstObject->ple_StartZeit -= pre;
    firstObject->ple_SourceStart -= pre;
    renderStart = firstObject->ple_StartZeit;
    int64_t material = 0;
    if (lastObject->ple_Sample) {
      const int channels = lastObject->ple_Sample->si_Channels == 2 ? 2 : 1;
      material = lastObject->ple_Sample->si_Size / channels - lastObject->ple_SourceEnd;
    }
    post = std::max<int64_t>(0, std::min<int64_t>(handle, material));
    if (lastObject->ple_EndZeit + post > project->pi_Length)
      SetProjectLengthChecked(project, lastObject->ple_EndZeit + post, 0);
    lastObject->ple_EndZeit += post;
    lastObject->ple_SourceEnd += post;
    renderEnd = lastObject->ple_EndZeit;
  } else {
    renderEnd = GetVipContentEnd(project, 0x10);
    if (renderEnd <= 0) renderEnd = project->pi_Length;
  }

  // 8. The new object's name.
  std::string name;
  if (all.size() < 2 || objectsOnly) {
    if (firstObject && firstObject->ple_Name && *firstObject->ple_Name) {
      name = firstObject->ple_Name;
    } else {
      char n[32];
      std::snprintf(n, sizeof n, "Track%02d", trackIndex + 1);
      name = n;
    }
  } else {
    name = track->si_Label;
  }

  // 9. Objects-only: the objects outside the span leave the track for the
  // render.
  std::vector<PlayListEntry*> before, after;
  if (objectsOnly) {
    for (PlayListEntry* o : all) {
      if (std::find(span.begin(), span.end(), o) != span.end()) continue;
      ListRemove(&o->ple_Node, &track->si_ObjectCount, 0);
      (o->ple_StartZeit < renderStart ? before : after).push_back(o);
    }
    flags |= kReplaceCutNothing;
  } else {
    flags |= 0x1000;
  }

  // 10. The range: the render span on this track alone.
  const RangeInfo savedRange = project->pi_RangeInfo;
  project->pi_RangeInfo.ri_Left = renderStart;
  project->pi_RangeInfo.ri_Right = renderEnd;
  project->pi_RangeInfo.ri_Top = project->pi_RangeInfo.ri_Bottom = trackIndex;

  // 11. The freeze project.
  ProjektInfo* freezeProject = options ? nullptr : CopyRangeToNewProject(project, 1);
  if (freezeProject) {
    SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&freezeProject->pi_Samples));
    CopyTrackChannelSettings(freezeProject, first, track, 0x2B60000);
    first->si_TrackKind = track->si_TrackKind;
  }

  // 12. The render marks.
  // The track plays alone and unmuted for the render (solo on; mute, the
  // implicit solo mute and the kept-audible mark off).
  const uint32_t savedState = track->si_TrackFlags;
  track->si_TrackFlags = (track->si_TrackFlags | 0x4) & ~0x80011u;
  MarkTracksForBounce(project, trackIndex, trackIndex);
  uint32_t singleMarks = 0;
  if (single && (single->ple_Flags & 0x200000) && (single->ple_Flags & 0x80)) {
    singleMarks = 0x200080;
    single->ple_Flags &= ~0x200080u;
  }

  // 13. The render.
  const int32_t savedFlags = MainSettings.Flags;
  MainSettings.Flags &= ~0x10;
  const bool savedSkip = SkipMasterEffects();
  SkipMasterEffects() = true;
  PlayListEntry* object = nullptr;
  ProjektInfo* result =
      BounceReplaceObjects(project, floatMix | 0x10000, exporter, kind, channelMode, flags, rate,
                           target.c_str(), trackIndex, &object, nullptr);
  SkipMasterEffects() = savedSkip;
  MainSettings.Flags = savedFlags;
  ClearBounceTrackMarks(project);
  track->si_TrackFlags = (track->si_TrackFlags & ~0x80015u) | (savedState & 0x80015u);

  auto putBack = [&] {
    // 15. The objects outside the span come back in order.
    for (PlayListEntry* o : before) {
      ListNode* at = nullptr;
      for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
        if (reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit <= o->ple_StartZeit) at = n;
      ListInsert(&track->si_Objects, &o->ple_Node, at, &track->si_ObjectCount, 0);
    }
    for (PlayListEntry* o : after) {
      ListNode* at = nullptr;
      for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
        if (reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit <= o->ple_StartZeit) at = n;
      ListInsert(&track->si_Objects, &o->ple_Node, at, &track->si_ObjectCount, 0);
    }
    before.clear();
    after.clear();
  };
  auto freeCopies = [&] {
    if (fadeInCopy) FreePlayListEntry(fadeInCopy, 0);
    if (fadeOutCopy) FreePlayListEntry(fadeOutCopy, 0);
    fadeInCopy = fadeOutCopy = nullptr;
  };

  // The rendered objects as they were before the render (handles, fades,
  // volume).
  auto restoreOriginals = [&] {
    if (firstObject) {
      firstObject->ple_StartZeit += pre;
      firstObject->ple_SourceStart += pre;
      lastObject->ple_EndZeit -= post;
      lastObject->ple_SourceEnd -= post;
      if (fadeInCopy) firstObject->ple_FadeIn = fadeInCopy->ple_FadeIn;
      if (fadeOutCopy) lastObject->ple_FadeOut = fadeOutCopy->ple_FadeOut;
      if (notedVolume >= 0) single->ple_Volume = notedVolume;
    }
    if (single) single->ple_Flags |= singleMarks;
  };

  if (!result || !object) {
    // 14. Nothing rendered: the objects as they were, no undo step (there
    // is no change to undo).
    restoreOriginals();
    putBack();
    freeCopies();
    if (freezeProject) DeleteProjekt(freezeProject);
    project->pi_RangeInfo = savedRange;
    FreezeContinueFlag() = 0;
    NotifyTrackChanged(project, track, 15);
    return 0;
  }
  putBack();
  const bool keepCovered = (flags & kReplaceKeepCovered) != 0;
  if (keepCovered) {
    // The rendered objects stay beside the result.
    restoreOriginals();
    notedVolume = -1;
    singleMarks = 0;
  }
  if (options && options->generateMode == 0) {
    // A track bounce into files only: the result does not stay in the
    // project.
    RemovePlayListEntry(project, track, object);
    freeCopies();
    project->pi_RangeInfo = savedRange;
    NotifyProjectChanged(project);
    return 1;
  }

  // 16. The new object.
  if (objectsOnly) {
    if (single) {
      object->ple_Group = single->ple_Group;
      if (single->ple_Flags & kPleLocked) object->ple_Flags |= kPleLocked;
    }
    if (!options) {
      object->ple_Flags2 |= kPleFrozenObject;
      if (single) {
        object->ple_Colour = kFreezeColour;
        object->ple_Colour2 = kFreezeColour2;
      }
    }
    if (!keepCovered)
      for (PlayListEntry* o : span)
        if (o != object) RemovePlayListEntry(project, track, o);
    firstObject = lastObject = nullptr;
    object->ple_Flags |= kPleSelected;
    NotifyObjectSelected(project, object, 0);
  } else {
    if (cs) {
      // The track's own sends stay through the reset.
      AuxSendList* sends = cs->auxSends;
      cs->auxSends = nullptr;
      if (!(cs->flags & kStripMasterTrack)) {
        ResetTrackChannelSettings(project, track, cs, 0);
        // The reset takes the routing mark; a bus keeps it.
        if (!bus) track->si_TrackKind &= ~kTrackKindBusRoutingMark;
      }
      cs->auxSends = sends;
      cs->volume = 32767;
      cs->gain = 32767;
      cs->pan = monoPanUsed ? monoPan : 0;
      cs->panWords[0] = cs->panWords[1] = 0;
      cs->panValue = 0.0f;
    }
    EditRubberBandPointsInRange(track, 0, std::max<int64_t>(project->pi_Length, renderEnd) + 1,
                                kRubberEditRemove);
    setCurveShown(track, kCurveVolume, false);
    setCurveShown(track, kCurvePan, false);
    // The mixer shows the reset strip.
    NotifyTrackChanged(project, track, kHintMixerStrip);
    object->ple_Flags |= kPleLocked;
    object->ple_Colour = kFreezeColour;
    object->ple_Colour2 = kFreezeColour2;
    object->ple_Flags2 |= kPleFrozenTrack;
    firstObject = lastObject = nullptr;
  }
  if (single) object->ple_Flags |= singleMarks;

  // 17. The handles are hidden: the object covers the span it replaces.
  object->ple_StartZeit = renderStart + pre;
  object->ple_SourceStart = pre;
  object->ple_EndZeit = renderEnd - post;
  object->ple_SourceEnd = object->ple_SourceStart + (object->ple_EndZeit - object->ple_StartZeit);

  // 18. The fades come back; the noted volume too.
  if (fadeInCopy) CopyObjectFades(object, fadeInCopy, 4);
  if (fadeOutCopy) CopyObjectFades(object, fadeOutCopy, 8);
  if (notedVolume >= 0) object->ple_Volume = notedVolume;
  freeCopies();

  // 19. The name.
  SetPlayListEntryName(object, name.c_str());

  // 20. The freeze project beside the wave file, and the record that names it.
  if (freezeProject) {
    FreezeRecord record;
    std::string unused;
    if (FindFreezeRecord(project, object, &unused, &record) && record.range) {
      freezeProject->pi_State |= kPiStateHidden;
      SetProjectLengthChecked(freezeProject, std::max<int64_t>(1, record.end - record.start), 0);
      // The rendered span goes with the project: a rebuild renders it again.
      freezeProject->pi_SecondRange[0] = 0;
      freezeProject->pi_SecondRange[1] = record.end - record.start;
      const fs::path vip = fs::path(target).replace_extension(".VIP");
      std::snprintf(freezeProject->pi_Path, kPathBytes, "%s/", vip.parent_path().string().c_str());
      std::snprintf(freezeProject->pi_Name, kPathBytes, "%s", vip.filename().string().c_str());
      freezeProject->pi_HasFileName = 1;
      if (SaveVipProject(freezeProject, 0, nullptr, 0))
        std::snprintf(record.range->mle_Extra, kPathBytes, "%s", vip.string().c_str());
      record.range->mle_TakeOffset = 0;
      SaveWaveProjectFile(result, 0);
    }
    DeleteProjekt(freezeProject);
    freezeProject = nullptr;
  }
  if (!options) {
    result->pi_State |= kPiStateHidden;
    result->pi_Flags2 |= kPiFlags2FreezeData;
  }

  // 21. The range comes back; the step can be undone.
  project->pi_RangeInfo = savedRange;
  if (!objectsOnly) {
    ++project->pi_Changes;
    CreateUndoProjekt(project, kUndoTrackFreeze, 0, 0, nullptr);
    NotifyTrackChanged(project, track, 15);
  }
  NotifyProjectChanged(project);
  if (outObject) *outObject = object;
  return 1;
}

void ObjectFreezeEach(ProjektInfo* project, BounceOptionSet* options, const char* basePath,
                      int useObjectNames) {
  if (!project || project->pi_Kind != kProjektKindVip || (project->pi_Flags & 0x4000000)) return;
  FreezeContinueFlag() = 1;
  int frozen = 0;
  int number = 0;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  for (int i = 0; i < static_cast<int>(tracks.size()) && FreezeContinueFlag(); ++i) {
    std::vector<PlayListEntry*> chosen;
    for (PlayListEntry* o : TrackObjectList(tracks[i]))
      if (selected(o) && isAudio(o)) chosen.push_back(o);
    for (PlayListEntry* o : chosen) {
      if (!FreezeContinueFlag()) break;
      std::string base = basePath ? basePath : "";
      int n = basePath ? ++number : 0;
      if (useObjectNames && basePath && o->ple_Name && *o->ple_Name) {
        char clean[kPathBytes];
        std::snprintf(clean, sizeof clean, "%s", o->ple_Name);
        SanitizeFileName(clean, 1);
        base = (fs::path(basePath).parent_path() / (std::string(clean) + ".wav")).string();
        n = 0;
      }
      if (FreezeTrackCore(project, i, 1, o, options, base.empty() ? nullptr : base.c_str(), n,
                          nullptr))
        ++frozen;
    }
  }
  if (frozen) {
    ++project->pi_Changes;
    CreateUndoProjekt(project, options ? kUndoTrackBouncing : kUndoObjectFreeze, 0, 0, nullptr);
  }
  NotifyProjectChanged(project);
}

void ObjectFreezeSpan(ProjektInfo* project, BounceOptionSet* options, const char* basePath,
                      int withUndo, int useObjectNames) {
  if (!project || project->pi_Kind != kProjektKindVip) return;
  FreezeContinueFlag() = 1;
  int frozen = 0, number = 0;
  std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  for (int i = 0; i < static_cast<int>(tracks.size()) && FreezeContinueFlag(); ++i) {
    PlayListEntry* first = nullptr;
    for (PlayListEntry* o : TrackObjectList(tracks[i]))
      if (selected(o) && isAudio(o) && !first) first = o;
    if (!first) continue;
    const uint16_t group = first->ple_Group;
    const bool locked = (first->ple_Flags & kPleLocked) != 0;
    std::string base = basePath ? basePath : "";
    int n = basePath ? ++number : 0;
    if (useObjectNames && basePath && first->ple_Name && *first->ple_Name) {
      char clean[kPathBytes];
      std::snprintf(clean, sizeof clean, "%s", first->ple_Name);
      SanitizeFileName(clean, 1);
      base = (fs::path(basePath).parent_path() / (std::string(clean) + ".wav")).string();
      n = 0;
    }
    PlayListEntry* made = nullptr;
    if (FreezeTrackCore(project, i, 1, nullptr, options, base.empty() ? nullptr : base.c_str(), n,
                        &made) &&
        made) {
      made->ple_Group = group;
      if (locked) made->ple_Flags |= kPleLocked;
      ++frozen;
    }
  }
  if (frozen && withUndo) {
    ++project->pi_Changes;
    CreateUndoProjekt(project, options ? kUndoTrackBouncing : kUndoObjectFreeze, 0, 0, nullptr);
  }
  NotifyProjectChanged(project);
}
