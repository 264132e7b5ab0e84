// The bounce marks of tracks: MarkTracksForBounce leaves every track of a
// virtual project out of the next bounce (si_State kTrackRenderMute, which
// the renderer skips) except the span to bounce and what that span needs: a
// folder's member tracks (nested folders too) and the tracks that send to
// a bus inside the span (marked as rendered for it). The solo logic uses the
// same release routines in solo mode on the implicit solo-mute.
//
// A folder track holds the si_FolderTracks tracks that follow it; a bus is
// a track whose si_TrackKind has a bus bit; sends are the mixer channel's
// (off sends, and sends below 0.00001, feed nothing).
//
// Main thread, while nothing plays.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// si_State
constexpr uint32_t kTrackBounceTarget = 0x200;  // the engine's kTrackBounceDestination
constexpr uint32_t kTrackBounceLeftOut = 0x400;  // kTrackRenderMute
constexpr uint32_t kTrackFolderOutsideSpan = 0x8000;
constexpr uint32_t kTrackFeedsBounce = 0x10000;
// si_TrackFlags
constexpr uint32_t kTrackKeptAudible = 0x80000;

constexpr int kMarkModeSolo = 0;
constexpr int kMarkModeBounce = 1;

// first or last negative: the current track for an empty range, else the
// range's track span (each negative end the current track).
void MarkTracksForBounce(ProjektInfo* project, int first, int last);
void ClearBounceTrackMarks(ProjektInfo* project);
void ReleaseGroupTracks(ProjektInfo* project, SampleInfo* folder, int mode);
void ReleaseTracksSendingTo(ProjektInfo* project, SampleInfo* bus, int mode);
// The MIDI routes: ReleaseInstrumentTargets releases the tracks whose
// instrument the track's MIDI routing list names (by setting 79
// "SoloVSTiFeedingMidiTracks": 2 always, 1 only for a track without MIDI
// objects); ReleaseInstrumentSources the tracks that play (negative
// instrument field) the instrument of a soloed track. Solo mode only:
// UnmuteIfFeedingAudible lifts the solo mute of a track whose routing feeds
// an audible track, UnmuteIfReceivingAudible that of a bus an audible
// track sends to. The program has no software instruments yet: the
// routing lists and instrument ids are the tracks' own fields.
void ReleaseInstrumentTargets(ProjektInfo* project, SampleInfo* track, int mode);
void ReleaseInstrumentSources(ProjektInfo* project, int mode);
void UnmuteIfFeedingAudible(ProjektInfo* project, SampleInfo* track);
void UnmuteIfReceivingAudible(ProjektInfo* project, SampleInfo* bus);
void MuteAllTracks(ProjektInfo* project);
