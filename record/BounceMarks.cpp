#include "record/BounceMarks.h"

#include <vector>

#include "NewStyleMixer/model/MixerChannel.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "engine/TrackAudibility.h"
#include "record/TrackObjectLists.h"

namespace {

constexpr int kSoloVstiFeedingMidiTracksId = 79;

bool isBus(const SampleInfo* t) { return (t->si_TrackKind & kTrackKindBusMask) != 0; }

// The mode's mark: left out of the bounce, or solo-muted.
bool marked(const SampleInfo* t, int mode) {
  return mode == kMarkModeBounce ? (t->si_State & kTrackBounceLeftOut) != 0
                                 : (t->si_TrackFlags & kTrackImplicitMute) != 0;
}

void release(SampleInfo* t, int mode) {
  if (mode == kMarkModeBounce)
    t->si_State &= ~(kTrackBounceLeftOut | kTrackFeedsBounce);
  else
    t->si_TrackFlags &= ~(kTrackImplicitMute | kTrackKeptAudible);
}

void setReleasedBit(SampleInfo* t, int mode) {
  if (mode == kMarkModeBounce)
    t->si_State |= kTrackFeedsBounce;
  else
    t->si_TrackFlags |= kTrackKeptAudible;
}

// The index of the folder that holds track i (the nearest folder before it
// whose member count reaches it), or -1.
int folderOf(const std::vector<SampleInfo*>& tracks, int i) {
  for (int f = i - 1; f >= 0; --f)
    if (IsFolderTrack(tracks[f]) && f + tracks[f]->si_FolderTracks >= i) return f;
  return -1;
}

int indexOf(const std::vector<SampleInfo*>& tracks, const SampleInfo* t) {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i] == t) return static_cast<int>(i);
  return -1;
}

// A send that feeds the bus: switched on and audible.
bool sendsTo(SampleInfo* t, int busIndex) {
  MixerChannel* ch = GetMixerChannel(t, 0);
  if (!ch) return false;
  int count = 0;
  const AuxSend* sends = ChannelAuxSends(ch, &count);
  for (int s = 0; s < count; ++s) {
    const AuxSend& send = sends[s];
    if (send.target == busIndex && !(send.flags & kSendOff) && send.gain >= 0.00001f) return true;
  }
  return false;
}

// The track's MIDI routing list holds an entry (0 and -1 are empty).
bool hasMidiRoutes(const SampleInfo* t) {
  const TrackMidiSettings& m = t->si_Midi;
  for (int i = 0; i < m.instrumentRouteCount && i < 8; ++i)
    if (m.instrumentRoutes[i][0] != 0 && m.instrumentRoutes[i][0] != -1) return true;
  return false;
}

// `from`'s routing names `to`'s instrument (an entry's low byte).
bool routesTo(const SampleInfo* from, const SampleInfo* to) {
  if (from == to || to->si_Midi.instrumentId <= 0) return false;
  const TrackMidiSettings& m = from->si_Midi;
  for (int i = 0; i < m.instrumentRouteCount && i < 8; ++i) {
    const int32_t e = m.instrumentRoutes[i][0];
    if (e != 0 && e != -1 && (e & 0xFF) == (to->si_Midi.instrumentId & 0xFF)) return true;
  }
  return false;
}

bool hasMidiObject(SampleInfo* t) {
  for (ListNode* o = ListFirst(&t->si_Objects); o; o = ListNext(o)) {
    const auto* e = reinterpret_cast<const PlayListEntry*>(o);
    if (e->ple_Project && (e->ple_Project->pi_Flags & 8)) return true;
  }
  return false;
}

// Soloed, or neither muted, solo-muted nor only kept audible.
bool audible(const SampleInfo* t) {
  if (t->si_TrackFlags & kTrackSolo) return true;
  return !(t->si_TrackFlags & (kTrackMute | kTrackImplicitMute | kTrackKeptAudible));
}

void releaseTrack(ProjektInfo* p, SampleInfo* t, int mode) {
  if (IsFolderTrack(t))
    ReleaseGroupTracks(p, t, mode);
  else
    release(t, mode);
}

}  // namespace

void ReleaseGroupTracks(ProjektInfo* project, SampleInfo* folder, int mode) {
  if (!project || !folder || !marked(folder, mode)) return;
  release(folder, mode);
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  const int f = indexOf(tracks, folder);
  if (f < 0) return;
  const int end = std::min<int>(static_cast<int>(tracks.size()), f + 1 + folder->si_FolderTracks);
  for (int i = f + 1; i < end; ++i) {
    if (folderOf(tracks, i) != f) continue;  // a nested folder's member
    releaseTrack(project, tracks[i], mode);
  }
}

void ReleaseTracksSendingTo(ProjektInfo* project, SampleInfo* bus, int mode) {
  if (!project || !bus) return;
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  const int b = indexOf(tracks, bus);
  if (b < 0) return;
  for (SampleInfo* t : tracks) {
    if (t == bus || !marked(t, mode) || !sendsTo(t, b)) continue;
    releaseTrack(project, t, mode);
    setReleasedBit(t, mode);
    if (isBus(t)) ReleaseTracksSendingTo(project, t, mode);
  }
}

void ReleaseInstrumentTargets(ProjektInfo* project, SampleInfo* track, int mode) {
  if (!project || !track) return;
  // "SoloVSTiFeedingMidiTracks": 2 always, 1 only for a track without MIDI
  // objects, else never.
  const int rule = GetIniValue(kSoloVstiFeedingMidiTracksId);
  if (rule != 2 && !(rule == 1 && !hasMidiObject(track))) return;
  for (SampleInfo* t : ProjectTrackList(project)) {
    if (!marked(t, mode) || !routesTo(track, t)) continue;
    releaseTrack(project, t, mode);
    setReleasedBit(t, mode);
  }
}

void ReleaseInstrumentSources(ProjektInfo* project, int mode) {
  if (!project) return;
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  for (SampleInfo* t : tracks) {
    // A negative instrument field names the instrument it plays.
    if (t->si_Midi.instrumentId >= 0 || !marked(t, mode)) continue;
    const int32_t instrument = -t->si_Midi.instrumentId;
    for (SampleInfo* owner : tracks)
      if (owner != t && owner->si_Midi.instrumentId == instrument &&
          (owner->si_TrackFlags & kTrackSolo)) {
        releaseTrack(project, t, mode);
        setReleasedBit(t, mode);
        break;
      }
  }
}

void UnmuteIfFeedingAudible(ProjektInfo* project, SampleInfo* track) {
  if (!project || !track) return;
  for (SampleInfo* t : ProjectTrackList(project))
    if (routesTo(track, t) && audible(t)) {
      track->si_TrackFlags &= ~kTrackImplicitMute;
      return;
    }
}

void UnmuteIfReceivingAudible(ProjektInfo* project, SampleInfo* bus) {
  if (!project || !bus) return;
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  const int b = indexOf(tracks, bus);
  if (b < 0) return;
  for (SampleInfo* t : tracks)
    if (t != bus && audible(t) && sendsTo(t, b)) {
      bus->si_TrackFlags &= ~kTrackImplicitMute;
      return;
    }
}

void MarkTracksForBounce(ProjektInfo* project, int first, int last) {
  if (!project) return;
  const std::vector<SampleInfo*> tracks = ProjectTrackList(project);
  if (first < 0 || last < 0) {
    const RangeInfo& r = project->pi_RangeInfo;
    const int current = project->pi_CurrentTrack;
    if (r.ri_Left == r.ri_Right) {
      first = last = current;
    } else {
      first = r.ri_StartChannel < 0 ? current : r.ri_StartChannel;
      last = r.ri_EndChannel < 0 ? current : r.ri_EndChannel;
    }
  }
  if (first > last) std::swap(first, last);
  for (SampleInfo* t : tracks)
    if (!(t->si_TrackKind & kTrackKindMaster)) t->si_State |= kTrackBounceLeftOut;
  for (int i = std::max(first, 0); i <= last && i < static_cast<int>(tracks.size()); ++i) {
    SampleInfo* t = tracks[i];
    const int folder = folderOf(tracks, i);
    if (folder >= 0 && folder < first) t->si_State |= kTrackFolderOutsideSpan;
    if (IsFolderTrack(t))
      ReleaseGroupTracks(project, t, kMarkModeBounce);
    else
      release(t, kMarkModeBounce);
    if (isBus(t)) ReleaseTracksSendingTo(project, t, kMarkModeBounce);
  }
  ReleaseInstrumentSources(project, kMarkModeBounce);
  // A released track that plays through a MIDI routing takes the
  // instruments it feeds along.
  bool routed = false;
  for (SampleInfo* t : tracks)
    routed = routed || (!(t->si_State & kTrackBounceLeftOut) && hasMidiRoutes(t));
  if (routed)
    for (SampleInfo* t : tracks)
      if (isBus(t) && hasMidiRoutes(t)) ReleaseInstrumentTargets(project, t, kMarkModeBounce);
}

void ClearBounceTrackMarks(ProjektInfo* project) {
  if (!project) return;
  for (SampleInfo* t : ProjectTrackList(project))
    t->si_State &=
        ~(kTrackBounceTarget | kTrackBounceLeftOut | kTrackFolderOutsideSpan | kTrackFeedsBounce);
}

void MuteAllTracks(ProjektInfo* project) {
  if (!project) return;
  for (SampleInfo* t : ProjectTrackList(project)) t->si_TrackFlags |= kTrackMute;
}
