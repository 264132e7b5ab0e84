// Arming a track of an arrangement for recording, and its mute switch.
// Arming sets the track's audio record bit; disarming clears it, and while
// the arrangement records it also marks the track as disarmed during this
// recording (the record stop still finishes what it recorded). Whether the
// arrangement records is asked through a hook the recording installs
// (unset: nothing records).
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// si_TrackFlags (the record bits are those of the record start).
constexpr uint32_t kTrackFlagMute = 0x1;
constexpr uint32_t kTrackFlagRecordArmed = 0x100;
constexpr uint32_t kTrackFlagDisarmedWhileRecording = 0x200;

struct TrackArmingHooks {
  int (*isRecording)(ProjektInfo* project) = nullptr;
};
TrackArmingHooks& trackArmingHooks();

// state 0 disarms, any other value (the callers pass 1 or -1) arms; redraw
// and flag are the arranger window's (no window here). 1 when the track's
// record bit changed; 0 for no such track or a read-only track (kSiReadOnly
// in si_Flags2), which cannot record.
int RecordArmTrack(ProjektInfo* project, int track, int state, int redraw, int flag);
// Sets (on) or clears the track's mute; the other words are the window's.
// 1 when the mute changed.
int SetTrackMute(ProjektInfo* project, int track, int on, int solo, int redraw, int undo);
