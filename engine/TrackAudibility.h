// Track mute, solo and audibility: the questions the renderer asks before a
// track is rendered for a block. They combine the mute and solo buttons with
// the states derived from them (the implicit solo-mute, the render-mute of
// single-track bounces, single-track scrubbing) and the recording options.
//
// Pure reads of track and project words; any thread, never blocks, never
// allocates (the recording and mixer queries go through EngineServices).
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// si_TrackFlags
constexpr uint32_t kTrackMute = 0x1;
constexpr uint32_t kTrackSolo = 0x4;
constexpr uint32_t kTrackImplicitMute = 0x10;
constexpr uint32_t kTrackRecordArmed = 0x100;
constexpr uint32_t kTrackFolder = 0x400;
// si_State
// The destination of a running bounce's insertion: not mixed into it.
constexpr uint32_t kTrackBounceDestination = 0x200;
constexpr uint32_t kTrackRenderMute = 0x400;
constexpr uint32_t kTrackMutedInBlock = 0x20000;
constexpr uint32_t kTrackNeverMuted = 0x8000000;
// si_TrackKind
constexpr int32_t kTrackKindBusMask = 0x6;

// Nonzero for a folder track; TrackIsFolder answers exactly 0 or 1.
uint32_t IsFolderTrack(const SampleInfo* track);
int TrackIsFolder(const SampleInfo* track);

// 1 when the track is silent for playback. Mode -3: the mute button only;
// -2: the render-mute and the fixed overrides only; others everything, and
// modes up to 1 also the single-track scrub rule.
int IsTrackMuted(ProjektInfo* project, SampleInfo* track, int mode);

// 1 when the track has something to render in [position, position +
// *frames); may shorten *frames (the block ends at a punch-in) or set
// *silentLead (the first frames are silent, up to a punch-out).
int TrackHasContent(ProjektInfo* context, SampleInfo* track, int64_t position, int* frames,
                    int* silentLead);

// 1 when the track's rendered signal is summed into its output.
int TrackFeedsOutput(ProjektInfo* project, SampleInfo* track);

// 1 when the track's level is displayed somewhere.
int TrackHasMeter(ProjektInfo* project, SampleInfo* track);
