#include "core/WaveProjectInsert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"

namespace {

constexpr uint32_t kTextOnlyForVip = 21390;
constexpr uint32_t kTextNoActiveProject = 21236;
constexpr uint32_t kTextClipIntoVip = 1601;
constexpr uint32_t kPiFlags2OverviewNow = 0x10000000;
constexpr uint32_t kPle2FollowsTempo = 0x100000;
constexpr uint32_t kPle2StretchMask = 0x30;
constexpr uint32_t kPle2StretchResample = 0x20;  // stretch mode 2

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

bool isMasterTrack(const SampleInfo* t) { return t && (t->si_TrackKind & kTrackKindMaster); }

// The track at index `track`, or null beyond the last one (the master track
// does not count).
SampleInfo* vipTrack(ProjektInfo* vip, int track) {
  SampleInfo* t = track >= 0 ? GetVipTrack(vip, track) : nullptr;
  return isMasterTrack(t) ? nullptr : t;
}

void say(int ask, uint32_t textId) {
  if (ask) MessageBoxId(textId, kMbOk | kMbIconWarning);
}

// Behind the last object that starts before position (from the end).
void insertSorted(SampleInfo* track, PlayListEntry* object) {
  ListNode* after = nullptr;
  for (ListNode* n = ListLast(&track->si_Objects); n; n = ListPrev(n)) {
    if (asObject(n)->ple_StartZeit < object->ple_StartZeit) {
      after = n;
      break;
    }
  }
  ListInsert(&track->si_Objects, &object->ple_Node, after, &track->si_ObjectCount, 0);
}

struct SourceRange {
  int64_t start = 0;
  int64_t end = 0;
  int32_t low = -30000;
  int32_t high = 30000;
  char name[kPathBytes] = "";
};

SourceRange sourceRange(ProjektInfo* src, const char* callerName) {
  SourceRange r;
  bool named = false;
  if (src->pi_CurrentEntry) {
    auto* head = static_cast<PlayListEntry*>(src->pi_CurrentEntry);
    if (head->ple_Kind == kEntryMarker2) {
      auto* range = static_cast<MarkerListEntry*>(src->pi_CurrentEntry);
      r.start = std::min(range->mle_Start, range->mle_End);
      r.end = std::max(range->mle_Start, range->mle_End);
      std::snprintf(r.name, sizeof r.name, "%s", range->mle_Name ? range->mle_Name : "");
      named = true;
    } else if (head->ple_Kind == kEntryObject) {
      r.start = head->ple_SourceStart;
      r.end = head->ple_SourceEnd;
      r.low = head->ple_VRangeLow / 2;
      r.high = head->ple_VRangeHigh / 2;
      std::snprintf(r.name, sizeof r.name, "%s", head->ple_Name ? head->ple_Name : "");
      named = true;
    }
  }
  if (!named) {
    r.start = std::min(src->pi_RangeInfo.ri_Left, src->pi_RangeInfo.ri_Right);
    r.end = std::max(src->pi_RangeInfo.ri_Left, src->pi_RangeInfo.ri_Right);
    r.low = src->pi_RangeInfo.ri_Top / 2;
    r.high = src->pi_RangeInfo.ri_Bottom / 2;
    if (callerName && *callerName)
      std::snprintf(r.name, sizeof r.name, "%s", callerName);
    else
      GetProjectFileTitleBuf(src, r.name, sizeof r.name);
  }
  // An empty selection stands for the whole project: an object of no length
  // plays nothing and could not be selected.
  if (r.start == r.end) {
    r.start = 0;
    r.end = src->pi_Length;
  }
  r.start = std::clamp<int64_t>(r.start, 0, src->pi_Length);
  r.end = std::clamp<int64_t>(r.end, r.start, src->pi_Length);
  return r;
}

void defaultFades(ProjektInfo* vip, PlayListEntry* e, int kind) {
  const WaveInsertDefaults& d = waveInsertDefaults();
  const double rate = vip->pi_SampleRate;
  e->ple_FadeIn = static_cast<int32_t>(rate * d.fadeInMs * 0.001);
  e->ple_FadeOut = kind == 2 ? e->ple_FadeIn : static_cast<int32_t>(rate * d.fadeOutMs * 0.001);
  const int64_t length = e->ple_EndZeit - e->ple_StartZeit;
  if (int64_t(e->ple_FadeIn) + e->ple_FadeOut > length) {
    e->ple_FadeIn = static_cast<int32_t>(length / 2);
    e->ple_FadeOut = static_cast<int32_t>(length / 2);
  }
}

void setColours(PlayListEntry* e, int colour, int colour2) {
  const WaveInsertDefaults& d = waveInsertDefaults();
  e->ple_Colour = static_cast<uint32_t>(colour) == 0x804000 ? d.objectColour : colour;
  e->ple_Colour2 = static_cast<uint32_t>(colour2) == 0xC0C0C0 ? d.objectColour2 : colour2;
}

void setPositionValues(ProjektInfo* vip, PlayListEntry* e, int kind) {
  const WaveInsertDefaults& d = waveInsertDefaults();
  e->ple_PanX = kind == 1 ? 0.0 : d.panX;
  e->ple_PanY = kind == 1 ? 0.0 : d.panY;
  if (vip->pi_State & kPiStateWaveMode) e->ple_PanX = e->ple_PanY = 0.5;
}

void savedRanges(PlayListEntry* e) {
  e->ple_SavedRanges[0] = e->ple_SourceMin;
  e->ple_SavedRanges[1] = e->ple_SourceMax;
  e->ple_SavedRanges[2] =
      static_cast<int64_t>(e->ple_SourceStart * double(e->ple_RateFactor) + 0.5);
  e->ple_SavedRanges[3] = static_cast<int64_t>(e->ple_SourceEnd * double(e->ple_RateFactor) + 0.5);
}

void growVip(ProjektInfo* vip, int64_t needed, int redraw) {
  ++vip->pi_Changes;
  if (needed <= vip->pi_Length) return;
  vip->pi_Length = (vip->pi_State & kPiStateWaveMode) ? needed : needed + needed / 4;
  if (redraw) NotifyProjectChanged(vip);
}

int64_t lastObjectEnd(SampleInfo* track) {
  ListNode* last = ListLast(&track->si_Objects);
  return last ? asObject(last)->ple_EndZeit : 0;
}

}  // namespace

WaveInsertDefaults& waveInsertDefaults() {
  static WaveInsertDefaults defaults;
  return defaults;
}

int CountVipTracks(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return 0;
  int n = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    if (!isMasterTrack(asSample(t))) ++n;
  return n;
}

PlayListEntry* InsertWaveProjectObject(ProjektInfo* vip, int64_t position, int track, int colour2,
                                       int colour, int flags, const char* name, int redraw,
                                       SampleInfo** outTrack, int kind, int ask, unsigned options) {
  WaveProjectServices& services = waveProjectServices();
  int group = services.getFreeObjectGroupId ? services.getFreeObjectGroupId() : 0;
  if (outTrack) *outTrack = nullptr;
  if (!vip) return nullptr;
  if (vip->pi_Kind != kProjektKindVip) {
    say(ask, kTextOnlyForVip);
    return nullptr;
  }
  ProjektInfo* src = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (!src) {
    say(ask, kTextNoActiveProject);
    return nullptr;
  }
  if (src->pi_Kind != kProjektKindWave) return nullptr;
  SampleStoreHooks& hooks = sampleStoreHooks();
  if (hooks.isClipboardProject && hooks.isClipboardProject(src)) {
    say(ask, kTextClipIntoVip);
    NotifyProjectChanged(vip);
    return nullptr;
  }
  const bool midi = (src->pi_Flags & 8) != 0;
  if (src->pi_Flags2 & kPiFlags2OverviewNow) {
    for (ListNode* c = ListFirst(&src->pi_Samples); c; c = ListNext(c)) {
      if (hooks.buildSubSample) hooks.buildSubSample(asSample(c));
      if ((src->pi_State & kPiStateOverviewPending) && hooks.queuePeakComputation)
        hooks.queuePeakComputation(src, asSample(c));
    }
    src->pi_Flags2 &= ~kPiFlags2OverviewNow;
  }
  if (src->pi_Mode == 1) group = 0;
  if (!vipTrack(vip, track)) return nullptr;

  const SourceRange range = sourceRange(src, name);
  const bool rateDiffers = !midi && src->pi_SampleRate >= 1 && vip->pi_SampleRate >= 1 &&
                           src->pi_SampleRate != vip->pi_SampleRate;
  PlayListEntry* last = nullptr;
  int64_t needed = 0;
  int k = 0;
  for (ListNode* c = ListFirst(&src->pi_Samples); c; c = ListNext(c), ++k) {
    SampleInfo* tr = vipTrack(vip, track + k);
    if (!tr) break;
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    if (!e) break;
    SampleInfo* channel = asSample(c);
    SetPlayListEntryName(e, range.name);
    setColours(e, colour, colour2);
    e->ple_StartZeit = position;
    e->ple_EndZeit = position + (range.end - range.start);
    e->ple_Sample = channel;
    e->ple_Project = src;
    e->ple_InsertWords[0] = e->ple_InsertWords[1] = -1;
    e->ple_Group = static_cast<uint16_t>(group);
    e->ple_SourceMin = e->ple_SourceStart = range.start;
    e->ple_SourceMax = e->ple_SourceEnd = range.end;
    e->ple_VRangeLow = range.low;
    e->ple_VRangeHigh = range.high;
    e->ple_Flags = static_cast<uint32_t>(flags);
    e->ple_Tempo = static_cast<float>(src->pi_Tempo > 0 ? src->pi_Tempo : 120.0);
    setPositionValues(vip, e, kind);
    if (vip->pi_AutoFade && !midi && !(options & kInsertNoDefaultFades)) defaultFades(vip, e, kind);
    e->ple_Flags2 |= kPle2FollowsTempo;
    e->ple_Flags3 |= 2;
    if (rateDiffers) {
      const double factor = double(src->pi_SampleRate) / vip->pi_SampleRate;
      e->ple_RateFactor = static_cast<float>(factor);
      e->ple_SourceStart = std::llround(range.start / factor);
      e->ple_SourceEnd = std::llround(range.end / factor);
      e->ple_EndZeit = position + (e->ple_SourceEnd - e->ple_SourceStart);
      e->ple_Flags2 = (e->ple_Flags2 & ~kPle2StretchMask) | kPle2StretchResample;
    }
    savedRanges(e);
    ClampObjectFades(e);
    LockSample(channel);
    insertSorted(tr, e);
    if (e->ple_EndZeit > vip->pi_Length)
      needed = std::max(needed, e->ple_EndZeit);
    else if (redraw)
      NotifyTrackChanged(vip, tr, 0);
    if (outTrack) *outTrack = tr;
    last = e;
  }
  growVip(vip, needed, redraw);
  return last;
}

PlayListEntry* InsertSourcelessObject(ProjektInfo* vip, int64_t position, int track, int colour2,
                                      int colour, int flags, const char* name, int redraw,
                                      SampleInfo** outTrack, int kind, int ask, int length) {
  WaveProjectServices& services = waveProjectServices();
  const int group = services.getFreeObjectGroupId ? services.getFreeObjectGroupId() : 0;
  if (outTrack) *outTrack = nullptr;
  if (!vip) return nullptr;
  if (vip->pi_Kind != kProjektKindVip) {
    say(ask, kTextOnlyForVip);
    return nullptr;
  }
  SampleInfo* tr = vipTrack(vip, track);
  if (!tr || length < 0) return nullptr;
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  if (!e) return nullptr;
  SetPlayListEntryName(e, name ? name : "");
  setColours(e, colour, colour2);
  e->ple_StartZeit = position;
  e->ple_EndZeit = position + length;
  e->ple_InsertWords[0] = e->ple_InsertWords[1] = -1;
  e->ple_Group = static_cast<uint16_t>(group);
  e->ple_SourceMin = e->ple_SourceStart = 0;
  e->ple_SourceMax = e->ple_SourceEnd = length;
  e->ple_Flags = static_cast<uint32_t>(flags);
  e->ple_Tempo = 120.0f;
  setPositionValues(vip, e, kind);
  if (vip->pi_AutoFade) defaultFades(vip, e, kind);
  e->ple_Flags2 |= kPle2FollowsTempo;
  e->ple_Flags3 |= 2;
  savedRanges(e);
  ClampObjectFades(e);
  insertSorted(tr, e);
  int64_t needed = 0;
  if (e->ple_EndZeit > vip->pi_Length)
    needed = e->ple_EndZeit;
  else if (redraw)
    NotifyTrackChanged(vip, tr, 0);
  if (outTrack) *outTrack = tr;
  growVip(vip, needed, redraw);
  return e;
}

PlayListEntry* InsertWaveProjectAtTrack(ProjektInfo* vip, int64_t position, int track, int colour,
                                        int colour2, int flags, const char* name, int redraw,
                                        int atPosition, SampleInfo** outTrack) {
  if (outTrack) *outTrack = nullptr;
  if (!vip || vip->pi_Kind != kProjektKindVip) return nullptr;
  if (track < 0) track = 0;
  WaveProjectServices& services = waveProjectServices();
  ProjektInfo* src = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (vipTrack(vip, track)) {
    int64_t length = src ? std::llabs(src->pi_RangeInfo.ri_Right - src->pi_RangeInfo.ri_Left) : 0;
    if (src && length == 0) length = src->pi_Length;
    const int64_t at = atPosition ? position : 0;
    if (!atPosition) length = vip->pi_Length;
    const bool free =
        services.isTrackFreeInRange && services.isTrackFreeInRange(vip, track, at, length);
    if (!free) {
      int made = 0;
      if (services.insertVipTracks) {
        if (track > 0) {
          vip->pi_RangeInfo.ri_StartChannel = vip->pi_RangeInfo.ri_EndChannel = track - 1;
          made = services.insertVipTracks(vip, 0, 1);
        } else {
          made = services.insertVipTracks(vip, 4, 1);
        }
      }
      if (!made) return nullptr;
    }
  } else {
    const int missing = track + 1 - CountVipTracks(vip);
    if (!services.insertVipTracks || !services.insertVipTracks(vip, 2, missing)) return nullptr;
    if (!vipTrack(vip, track)) return nullptr;
  }
  return InsertWaveProjectObject(vip, position, track, colour2, colour, flags, name, redraw,
                                 outTrack, 1, 1, 0);
}

PlayListEntry* InsertWaveProjectOnFreeTrack(ProjektInfo* vip, int64_t position, int firstTrack,
                                            int colour, int colour2, int flags, const char* name,
                                            int redraw, SampleInfo** outTrack) {
  if (outTrack) *outTrack = nullptr;
  if (!vip || vip->pi_Kind != kProjektKindVip) return nullptr;
  const int tracks = CountVipTracks(vip);
  if (firstTrack >= tracks || firstTrack < 0) firstTrack = 0;
  if (position < 0) position = 0;
  ProjektInfo* src = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (!src || src->pi_Kind != kProjektKindWave) return nullptr;
  int64_t length = std::llabs(src->pi_RangeInfo.ri_Right - src->pi_RangeInfo.ri_Left);
  if (length == 0) length = src->pi_Length;
  WaveProjectServices& services = waveProjectServices();
  const int display = std::clamp(vip->pi_CurrentDisplay, 0, 2);
  const int lastVisible = std::min(tracks, std::max(vip->pi_VisibleEndChannels[display], 0));
  for (int t = firstTrack; t < lastVisible; ++t) {
    if (services.isTrackFreeInRange && services.isTrackFreeInRange(vip, t, position, length))
      return InsertWaveProjectObject(vip, position, t, colour2, colour, flags, name, redraw,
                                     outTrack, 1, 1, 0);
  }
  SampleInfo* first = vipTrack(vip, firstTrack);
  if (!first) return nullptr;
  return InsertWaveProjectObject(vip, lastObjectEnd(first), firstTrack, colour2, colour, flags,
                                 name, redraw, outTrack, 1, 1, 0);
}
