#include "AudioEffects/TrackHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectHostServices.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SystemQueries.h"
#include "core/TrackCurves.h"

namespace {

constexpr uint32_t kInternalTrack = 0x400;
constexpr uint32_t kMixerHidden = 0x100000;
constexpr int32_t kSubmixBus = 2;
constexpr int32_t kAuxBus = 4;
constexpr int kModeOff = -1;
constexpr int kModeRead = 0;
constexpr int kModeTouch = 1;
constexpr int kPauseBit = 0x100;
constexpr int kStepMode = -256;
constexpr uint32_t kLostReferenceText = 21445;
// "&Weiter" and "&Abbruch".
constexpr uint32_t kContinueButton = 21247;
constexpr uint32_t kCancelButton = 21248;

int SourceOf(int32_t word) { return word == 0 || word == -1 ? 0 : (word & 0xFF); }
int FirstChannelOf(int32_t word) { return (word >> 16) & 0xFF; }

bool IsFolder(const SampleInfo* t) { return t->si_FolderTracks > 0; }
bool IsMaster(const SampleInfo* t) { return (t->si_TrackKind & kTrackKindMaster) != 0; }
bool IsInternal(const SampleInfo* t) { return (t->si_Flags2 & kInternalTrack) != 0; }
bool IsHidden(const SampleInfo* t) { return t->si_SizeCodes[0] < -1; }

std::vector<SampleInfo*> Tracks(ProjektInfo* project) {
  std::vector<SampleInfo*> tracks;
  if (!project) return tracks;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    tracks.push_back(reinterpret_cast<SampleInfo*>(n));
  return tracks;
}

int IndexOf(ProjektInfo* project, const SampleInfo* track) {
  int i = 0;
  for (SampleInfo* t : Tracks(project)) {
    if (t == track) return i;
    ++i;
  }
  return -1;
}

void Relayout(ProjektInfo* project) {
  if (auto* redraw = effectHostServices().redrawProject) redraw(project);
}

bool IsWriteMode(int mode) {
  const int base = mode & 0xFF;
  return mode >= 0 && base >= kModeTouch && base <= 4;
}

}  // namespace

int FormatTrackInputRange(const SampleInfo* track, char* out) {
  if (out) out[0] = 0;
  if (!track) return 0;
  const int count = track->si_InputRouteCount < kMaxTrackInputRoutes ? track->si_InputRouteCount
                                                                      : kMaxTrackInputRoutes;
  int source = 0;
  for (int i = 0; i < count && !source; ++i) source = SourceOf(track->si_InputRoutes[i][2]);
  if (!source || !out) return source;
  const int type = track->si_RecordChannelMode;
  const bool single = type == 1 || type == 2;
  int low = 0, high = 0;
  bool other = false, any = false;
  for (int i = 0; i < count; ++i) {
    const int32_t word = track->si_InputRoutes[i][2];
    const int s = SourceOf(word);
    if (!s) continue;
    if (s != source) {
      other = true;
      continue;
    }
    const int first = FirstChannelOf(word) + 1 + (type == 2 ? 1 : 0);
    const int last = first + (single ? 0 : 1);
    if (!any || first < low) low = first;
    if (!any || last > high) high = last;
    any = true;
  }
  if (low == high)
    std::sprintf(out, " (%d)", low);
  else
    std::sprintf(out, " (%d-%d)", low, high);
  if (other) std::strcat(out, "+");
  return source;
}

bool TrackRecordsInstrument(const SampleInfo* track, const SampleInfo* other) {
  if (!track) return false;
  const int instrument = (other ? other : track)->si_Instrument;
  if (instrument <= 0) return false;
  const int count = track->si_InputRouteCount < kMaxTrackInputRoutes ? track->si_InputRouteCount
                                                                      : kMaxTrackInputRoutes;
  for (int i = 0; i < count; ++i)
    if (SourceOf(track->si_InputRoutes[i][2]) == instrument) return true;
  return false;
}

bool IsTrackExcluded(void*, const SampleInfo* track, unsigned kind) {
  if (!track) return true;
  if (IsMaster(track)) return true;
  switch (kind) {
    case 0: return IsHidden(track);
    case 2:
    case 3:
    case 5: return IsFolder(track) || IsInternal(track);
    case 4: return IsFolder(track) || IsInternal(track) || (track->si_Flags2 & kMixerHidden);
    case 6: return IsFolder(track) || (track->si_TrackKind & (kSubmixBus | kAuxBus));
    default: return false;
  }
}

int CountShownTracks(ProjektInfo* project) {
  int n = 0;
  for (SampleInfo* t : Tracks(project))
    if (!IsTrackExcluded(project, t, 0)) ++n;
  return n;
}

int TrackIndexOfShown(ProjektInfo* project, int n) {
  int index = 0, shown = 0;
  for (SampleInfo* t : Tracks(project)) {
    if (!IsTrackExcluded(project, t, 0) && shown++ == n) return index;
    ++index;
  }
  return -1;
}

int ShownIndexOfTrack(ProjektInfo* project, int index) {
  int i = 0, shown = 0;
  for (SampleInfo* t : Tracks(project)) {
    const bool visible = !IsTrackExcluded(project, t, 0);
    if (i == index) return visible ? shown : -1;
    if (visible) ++shown;
    ++i;
  }
  return -1;
}

SampleInfo* TrackAt(ProjektInfo* project, int index) {
  const std::vector<SampleInfo*> tracks = Tracks(project);
  return index >= 0 && index < static_cast<int>(tracks.size()) ? tracks[index] : nullptr;
}

SampleInfo* FindParentFolder(ProjektInfo* project, SampleInfo* track, bool includeSelf) {
  if (!track) return nullptr;
  if (includeSelf && IsFolder(track)) return track;
  const std::vector<SampleInfo*> tracks = Tracks(project);
  const int at = IndexOf(project, track);
  // The nearest folder before the track whose tracks reach it.
  for (int i = at - 1; i >= 0; --i)
    if (IsFolder(tracks[i]) && i + tracks[i]->si_FolderTracks - 1 >= at) return tracks[i];
  return nullptr;
}

void UpdateTrackFolders(ProjektInfo* project, bool inheritViewState) {
  struct Level {
    int remaining;  // tracks still to come
    SampleInfo* folder;
  };
  std::vector<Level> open;
  const std::vector<SampleInfo*> tracks = Tracks(project);
  int shown = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    SampleInfo* t = tracks[i];
    t->si_FolderDepth = static_cast<int32_t>(open.size());
    const bool folder = IsFolder(t);
    if (!open.empty() && inheritViewState && !folder)
      std::memcpy(t->si_SizeCodes, open.back().folder->si_SizeCodes, sizeof t->si_SizeCodes);
    // Each open level counts the track; a level already used up that a
    // nested folder keeps open takes it as one more track.
    for (Level& level : open) {
      if (level.remaining > 0)
        --level.remaining;
      else
        ++level.folder->si_FolderTracks;
    }
    // Folders and internal tracks keep the running number without
    // counting.
    if (!folder && !IsInternal(t) && !IsHidden(t)) ++shown;
    t->si_ShownNumber = shown;
    if (folder) {
      if (open.size() >= static_cast<size_t>(kMaxFolderDepth)) t->si_FolderTracks = 1;
      // A folder cannot hold more tracks than follow it.
      const int follow = static_cast<int>(tracks.size() - i - 1);
      if (t->si_FolderTracks - 1 > follow) t->si_FolderTracks = follow + 1;
      if (t->si_FolderTracks > 1) {
        open.push_back({t->si_FolderTracks - 1, t});
        continue;
      }
    }
    while (!open.empty() && open.back().remaining == 0) open.pop_back();
  }
}

bool SetTrackHidden(ProjektInfo* project, SampleInfo* track, int mode) {
  if (!track) return false;
  int32_t& code = track->si_SizeCodes[0];
  if (mode < 0) mode = code >= -1 ? 1 : 0;
  const int base = mode & ~0xF0000;
  bool changed = false;
  if (base == 2) {
    for (SampleInfo* t : Tracks(project)) {
      int32_t& c = t->si_SizeCodes[0];
      if (c == -2 || c == -3) c = 0, changed = true;
      else if (c < -3) c = -c, changed = true;
    }
  } else if (base != 0) {
    if (code >= -1 && CountShownTracks(project) <= 1 && !IsTrackExcluded(project, track, 0))
      return false;  // the last shown track stays
    if (code > 10) code = -code, changed = true;
    else if (code >= -1) code = (mode & 0x20000) ? -2 : -3, changed = true;
  } else {
    if (code == -3) code = 0, changed = true;
    else if (code < -3) code = -code, changed = true;
    else if (code == -2 && !(mode & 0x20000)) code = 0, changed = true;
  }
  if (!(mode & 0x10000)) Relayout(project);
  return changed;
}

namespace {
SampleInfo* CurrentOr(ProjektInfo* project, SampleInfo* track) {
  if (track) return track;
  auto* current = effectHostServices().currentTrackIndex;
  return current ? TrackAt(project, current(project)) : nullptr;
}
}  // namespace

int SetTrackAutomationMode(ProjektInfo* project, SampleInfo* track, int mode) {
  track = CurrentOr(project, track);
  if (!track) return -1;
  int32_t& m = track->si_AutomationMode;
  if (mode == kStepMode) {
    if (m == kModeOff) m = kPauseBit;
    else if (m == kPauseBit) m = kModeOff;
    else if (m == kModeRead) m = kModeTouch;
    else if (IsWriteMode(m)) m ^= kPauseBit;
  } else {
    m = mode;
  }
  Relayout(project);
  return m;
}

bool TrackModeMatches(ProjektInfo* project, SampleInfo* track, int query) {
  track = CurrentOr(project, track);
  if (!track) return false;
  const int m = track->si_AutomationMode;
  const bool active = IsWriteMode(m) && !(m & kPauseBit);
  switch (query) {
    case 0: return IsWriteMode(m) && (m & kPauseBit);
    case 4096: return m != kModeOff;
    case 8192: return active;
    case 0x4000: return active || IsHotkeyModifierDown() != 0;
    default: return m == query;
  }
}

int FindSendToTrack(SampleInfo* track, const SampleInfo* destination, int prePost,
                    int* outFlags) {
  if (outFlags) *outFlags = 0;
  if (!track || !destination) return 0;
  ChannelSettings* channel = GetTrackChannelSettings(track, 0);
  AuxSendList* sends = channel ? channel->auxSends : nullptr;
  if (!sends) return 0;
  for (int i = 0; i < sends->count; ++i) {
    const AuxSendEntry& send = sends->entries[i];
    if (send.target != destination->si_TrackIndex) continue;
    RubberCurve* curve = FindRubberCurve(&track->si_Curves, &track->si_CurveCount,
                                         0x10490000 + i, 0);
    const bool live = (curve && (curve->rc_Flags & 1)) || send.gain >= 0.00001f;
    if (!live || (send.flags & 1)) continue;
    const bool pre = (send.flags & 0x40) != 0;
    if ((prePost > 0 && !pre) || (prePost < 0 && pre)) continue;
    if (outFlags) *outFlags = static_cast<int>(send.flags);
    return i + 1;
  }
  return 0;
}

int RemapTrackReferences(ProjektInfo* project, int first, int last, unsigned flags, int count) {
  const std::vector<SampleInfo*> tracks = Tracks(project);
  const bool check = (flags & 0x10000) != 0;
  const int span = last - first + 1;
  for (size_t owner = 0; owner < tracks.size(); ++owner) {
    ChannelSettings* channel = GetTrackChannelSettings(tracks[owner], 0);
    AuxSendList* sends = channel ? channel->auxSends : nullptr;
    if (!sends) continue;
    // The referring track's own place after the change.
    int self = static_cast<int>(owner);
    if ((flags & 4) && count > 0) {
      if (self >= first && self < first + count) self += last - first;
      else if (last > first && self >= first + count && self < last + count) self -= count;
      else if (last < first && self >= last && self < first) self += count;
    }
    for (int i = 0; i < sends->count; ++i) {
      AuxSendEntry& send = sends->entries[i];
      int r = send.target;
      if (r < 0) continue;
      bool drop = false;
      if (flags & 1) {
        if (r >= first) r += span;
      } else if (flags & 0x22) {
        if (r >= first && r <= last) drop = true;
        else if ((flags & 2) && r > last) r -= span;
      } else if ((flags & 4) && count > 0) {
        if (r >= first && r < first + count) r += last - first;
        else if (last > first && r >= first + count && r < last + count) r -= count;
        else if (last < first && r >= last && r < first) r += count;
        if (r <= self) drop = true;
      }
      if (check) {
        if (drop)
          return TwoReqId(kLostReferenceText, kContinueButton, kCancelButton, nullptr, 0) == 1 ? 1
                                                                                             : 0;
        continue;
      }
      if (drop) {
        send.target = -1;
        send.gain = 0.0f;
        send.flags = 0;
      } else {
        send.target = r;
      }
    }
  }
  return 1;
}

int64_t RoundToBeatGrid(ProjektInfo* project, PlayListEntry* object, int64_t value) {
  const double rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0;
  double tempo = object && object->ple_Tempo > 1.0f ? object->ple_Tempo : 0.0;
  if (tempo <= 1.0 && project) tempo = project->pi_Tempo;
  if (tempo <= 1.0) return value;
  const int numerator = project && project->pi_BeatsPerBar > 0 ? project->pi_BeatsPerBar : 4;
  const double step = rate * 60.0 / tempo / numerator;
  const double nearest = std::round(static_cast<double>(value) / step) * step;
  return std::fabs(nearest - static_cast<double>(value)) < 1.0 ? std::llround(nearest) : value;
}
