#include "record/BounceMarks.h"

#include <vector>

#include "NewStyleMixer/model/MixerChannel.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "engine/TrackAudibility.h"
#include "record/TrackObjectLists.h"

namespace {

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
