#include "arranger/model/TrackArming.h"

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"

TrackArmingHooks& trackArmingHooks() {
  static TrackArmingHooks hooks;
  return hooks;
}

int RecordArmTrack(ProjektInfo* project, int track, int state, int, int) {
  SampleInfo* t = project ? GetVipTrack(project, track) : nullptr;
  if (!t) return 0;
  const uint32_t before = t->si_TrackFlags;
  if (state != 0) {
    if (t->si_Flags2 & kSiReadOnly) return 0;
    t->si_TrackFlags = (t->si_TrackFlags | kTrackFlagRecordArmed) &
                       ~kTrackFlagDisarmedWhileRecording;
  } else {
    t->si_TrackFlags &= ~kTrackFlagRecordArmed;
    const auto recording = trackArmingHooks().isRecording;
    if ((before & kTrackFlagRecordArmed) && recording && recording(project))
      t->si_TrackFlags |= kTrackFlagDisarmedWhileRecording;
  }
  return (before ^ t->si_TrackFlags) & kTrackFlagRecordArmed ? 1 : 0;
}

int SetTrackMute(ProjektInfo* project, int track, int on, int, int, int) {
  SampleInfo* t = project ? GetVipTrack(project, track) : nullptr;
  if (!t) return 0;
  const uint32_t before = t->si_TrackFlags;
  if (on)
    t->si_TrackFlags |= kTrackFlagMute;
  else
    t->si_TrackFlags &= ~kTrackFlagMute;
  return before != t->si_TrackFlags ? 1 : 0;
}
