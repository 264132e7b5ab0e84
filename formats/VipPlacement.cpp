#include "formats/VipPlacement.h"

#include <cmath>
#include <cstdio>

#include "AudioEffects/ObjectTracks.h"
#include "MIDI/SmfImport.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/ObjectStretch.h"
#include "arranger/model/RangeEditServices.h"
#include "arranger/model/VipTracks.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"

int64_t PendingInsertPosition = -1;

namespace {

constexpr uint32_t kPiFlagMidiData = 0x8;

constexpr uint32_t kFlags5ByTimeStamp = 0x40;
constexpr uint32_t kFlags5NoTrackSearch = 0x10;
constexpr uint32_t kFlags5ObjectOption = 0x80;
constexpr uint32_t kPiFlagNoFiles = 0x4000000;
constexpr uint32_t kPiFlags2AppendMode = 0x10;
constexpr int kKindPlainPlacement = 45;
constexpr uint32_t kTextLoadIntoVip = 504;

SampleInfo* firstTrack(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (TrackTakesObjects(t)) return t;
  }
  return nullptr;
}

SampleInfo* objectTrack(ProjektInfo* vip, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n)) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (t->si_TrackKind & kTrackKindMaster) continue;
    if (i++ == index) return t;
  }
  return nullptr;
}

// The first object of the track that overlaps [start, end).
bool overlaps(SampleInfo* track, int64_t start, int64_t end) {
  if (!track) return false;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_StartZeit < end && o->ple_EndZeit > start) return true;
  }
  return false;
}

int64_t scaled(int64_t length, ProjektInfo* wave, ProjektInfo* vip) {
  if (wave->pi_SampleRate > 0 && vip->pi_SampleRate > 0 && wave->pi_SampleRate != vip->pi_SampleRate)
    return static_cast<int64_t>(static_cast<double>(length) * vip->pi_SampleRate / wave->pi_SampleRate);
  return length;
}

}  // namespace

VipPlacementHooks& vipPlacementHooks() {
  static VipPlacementHooks hooks;
  return hooks;
}

PlayListEntry* InsertSampleIntoVip(ProjektInfo* wave, ProjektInfo* vip, int showWindow, int kind,
                                   unsigned insertFlags) {
  if (!wave || wave->pi_Kind != kProjektKindWave || wave->pi_Length <= 0) return nullptr;
  if (!vip || vip->pi_Kind != kProjektKindVip || (vip->pi_Flags & kPiFlagNoFiles)) return nullptr;
  VipPlacementHooks& hooks = vipPlacementHooks();
  const uint32_t flags5 = static_cast<uint32_t>(MainSettings.Flags5);
  wave->pi_TimeFormat = vip->pi_TimeFormat;

  // Two interleaved channels need a stereo first track.
  SampleInfo* waveFirst = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
  SampleInfo* vipFirst = firstTrack(vip);
  if (waveFirst && (waveFirst->si_Flags & kSiStereo) && !(vipFirst && (vipFirst->si_Flags & kSiStereo))) {
    if (showWindow && hooks.showProjectWindow) hooks.showProjectWindow(wave);
    return nullptr;
  }
  if (SysBase) SysBase->sb_CurrentProjekt = wave;

  const bool cdMode = IsVipInCDMode(vip);
  const bool pendingSet = (insertFlags & kPlaceAtPending) && PendingInsertPosition >= 0;
  int track = 0;
  int64_t pos = 0;
  if (!cdMode) {
    track = vip->pi_CurrentTrack;
    pos = vip->pi_RangeInfo.ri_Left;
  } else if (!pendingSet) {
    const int64_t end = GetVipContentEnd(vip, 0x20);
    pos = end > 0 ? end + MainSettings.CDPauseInSamples : 0;
  } else {
    pos = PendingInsertPosition;
  }
  const bool playing = hooks.isPlaying && hooks.isPlaying(vip);
  if ((insertFlags & kPlaceAtPlayPosition) && playing && hooks.playPosition)
    pos = hooks.playPosition(vip);
  if ((insertFlags & kPlaceSnapAndStretch) && hooks.snapToGrid) pos = hooks.snapToGrid(vip, pos);

  const bool plain = kind == kKindPlainPlacement || (insertFlags & kPlacePlain);
  if (pendingSet) {
    pos = PendingInsertPosition;
    if ((insertFlags & kPlaceSnapAndStretch) && hooks.snapToGrid) pos = hooks.snapToGrid(vip, pos);
  } else if ((flags5 & kFlags5ByTimeStamp) && !plain) {
    int outside = 0;
    const int64_t mapped =
        hooks.mapPosByTimeStamp ? hooks.mapPosByTimeStamp(wave, vip, &outside) : -1;
    if (outside) {
      char text[kPathBytes + 96];
      std::snprintf(text, sizeof text,
                    "%s\n\nTimestamp is out of the VIP project. \nLoad Wave to project start.",
                    wave->pi_Name);
      if (TwoReq(text, 1067, 21368, nullptr, 0) != 1) return nullptr;
    }
    if (mapped >= 0) {
      pos = mapped;
      if (!playing && hooks.setPlayCursor) hooks.setPlayCursor(vip, pos);
    } else if (mapped != -1) {
      // Before the VIP's start: the wave's beginning is cut.
      pos = mapped;
    }
  } else if (!((insertFlags & kPlaceAtPlayPosition) && playing)) {
    const int64_t second = std::min<int64_t>(vip->pi_SampleRate, wave->pi_Length);
    if (PlayListEntry* at = FindVipObjectAt(vip, track, pos + second)) {
      if (at->ple_EndZeit - at->ple_FadeOut > pos) {
        vip->pi_CurrentTrack = track;
        const int64_t end = GetVipContentEnd(vip, 0x40);
        pos = (insertFlags & kPlaceSnapAndStretch) && hooks.snapToGrid ? hooks.snapToGrid(vip, end)
                                                                       : end + vip->pi_SampleRate;
        if (hooks.setPlayCursor) hooks.setPlayCursor(vip, pos);
      }
    }
  }

  // A wave project of MIDI data goes to the musical position where the MIDI
  // import put its data, through the VIP's tempo map.
  if (wave->pi_Flags & kPiFlagMidiData)
    pos = static_cast<int64_t>(MusicalTimeToSamples(vip, MidiImportPosition(), nullptr, 0) + 0.5);

  // The whole wave is placed; a negative position cuts its beginning.
  wave->pi_CurrentEntry = nullptr;
  wave->pi_RangeInfo.ri_Left = 0;
  wave->pi_RangeInfo.ri_Right = wave->pi_Length;
  if (pos < 0) {
    wave->pi_RangeInfo.ri_Left = std::min(-pos, wave->pi_Length);
    pos = 0;
  }
  const int64_t length = scaled(wave->pi_RangeInfo.ri_Right - wave->pi_RangeInfo.ri_Left, wave, vip);

  if ((((flags5 & kFlags5ByTimeStamp) && !(flags5 & kFlags5NoTrackSearch)) ||
       (insertFlags & kPlaceSearchFreeTrack)) &&
      kind != kKindPlainPlacement && !(insertFlags & kPlacePlain)) {
    SampleInfo* t = objectTrack(vip, track);
    if (!t || !TrackTakesObjects(t)) {
      InsertVipTracksAt(vip, track, 1);
    } else {
      while (overlaps(objectTrack(vip, track), pos, pos + length)) {
        ++track;
        SampleInfo* next = objectTrack(vip, track);
        if (!next || !TrackTakesObjects(next) || track >= CountObjectTracks(vip)) {
          InsertVipTracksAt(vip, track, 1);
          break;
        }
      }
    }
  }

  static char objectName[kPathBytes];
  std::snprintf(objectName, sizeof objectName, "%s", "");
  SampleInfo* usedTrack = nullptr;
  PlayListEntry* object =
      InsertWaveProjectObject(vip, pos, track, 0xC0C0C0, 0x804000,
                              (flags5 & kFlags5ObjectOption) ? 1 : 0, objectName, 1, &usedTrack, 1,
                              1, insertFlags);
  if (object && (insertFlags & kPlaceSnapAndStretch) && wave->pi_Tempo >= 10.0 &&
      std::fabs(wave->pi_Tempo - vip->pi_Tempo) >= 1e-6)
    SetObjectStretchFactor(vip, object, static_cast<float>(vip->pi_Tempo / wave->pi_Tempo), 1);
  if (object) wave->pi_Flags3 &= ~0x2000u;

  if ((vip->pi_Flags2 & kPiFlags2AppendMode) && !(flags5 & kFlags5NoTrackSearch)) {
    const int64_t shift = scaled(wave->pi_RangeInfo.ri_Right - wave->pi_RangeInfo.ri_Left, wave, vip);
    if (!(insertFlags & kPlaceAtPending)) {
      if (vip->pi_RangeInfo.ri_Left == vip->pi_RangeInfo.ri_Right) {
        vip->pi_RangeInfo.ri_Left += shift;
        vip->pi_RangeInfo.ri_Right += shift;
      }
    } else if (PendingInsertPosition >= 0) {
      PendingInsertPosition += shift;
    }
  }
  if (cdMode && (kind == 32 || kind == 101)) SortMarkersAndNumberCDTracks(vip);
  if (!(vip->pi_Flags2 & kPiFlags2AppendMode)) CreateUndoProjekt(vip, kTextLoadIntoVip, 0, 0, nullptr);
  return object;
}
