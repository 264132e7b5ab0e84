// Small operations on the tracks and objects of a virtual project shared by
// the mixer, the arranger, the track header and the document commands:
// which tracks take part in an operation, the input range text of a track,
// folders, hiding, the automation mode, references between tracks when the
// track list changes, and rounding to the beat grid.
//
// The track words used (core/ProjectRecords.h): the record type
// si_RecordChannelMode (1 left, 2 right, 4 stereo, 8 mono mix), the input
// flags si_Flags2 (0x400 an internal track that takes no part in track
// operations, 0x100000 hidden in the mixer), the bus flags si_TrackKind (2
// submix bus, 4 AUX bus, kTrackKindMaster), the folder size
// si_FolderTracks (0 ordinary, else 1 + the tracks the folder holds), the
// input routing table, the size codes and the automation mode. Tracks are
// numbered by their place in the project's track list from 0; sends name
// their destination by that number.
//
// Main thread.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

inline constexpr int kMaxFolderDepth = 64;

// The first source of the input routing table (low byte of the first entry
// that is neither 0 nor -1), or 0. With `out`, the channel range of every
// entry of that source goes there as " (%d)" or " (%d-%d)" (1-based; a
// right-channel track starts one later, a stereo or mixed track ends one
// higher), followed by "+" when another source is present too.
int FormatTrackInputRange(const SampleInfo* track, char* out);
// Whether the track's routing table records the instrument of `other` (or
// of the track itself).
bool TrackRecordsInstrument(const SampleInfo* track, const SampleInfo* other);

// Operation kinds: 0 hidden tracks excluded; 2, 3 folders and internal
// tracks; 4 those and tracks hidden in the mixer; 5 folders and internal
// tracks; 6 folders and submix or AUX buses; others none. A master track is
// excluded from every kind.
bool IsTrackExcluded(void* project, const SampleInfo* track, unsigned kind);
int CountShownTracks(ProjektInfo* project);
// The list index of the n-th shown track (-1 none); the shown number of a
// list index (-1 when that track is not shown).
int TrackIndexOfShown(ProjektInfo* project, int n);
int ShownIndexOfTrack(ProjektInfo* project, int index);
SampleInfo* TrackAt(ProjektInfo* project, int index);

// The folder that holds the track (or the track itself with includeSelf
// when it is a folder); null when none.
SampleInfo* FindParentFolder(ProjektInfo* project, SampleInfo* track, bool includeSelf);
// Gives every track its folder depth and its running number among the
// visible ordinary tracks; folders nested deeper than 64 levels become
// empty folders (size 1), folders that claim more tracks than follow are
// shrunk. With inheritViewState an ordinary track in a folder takes the
// folder's size codes.
void UpdateTrackFolders(ProjektInfo* project, bool inheritViewState);

// Mode below 0 toggles; 2 (bits 16 to 19 ignored) shows every hidden track;
// 0 shows the track; other modes hide it (a size above 10 is kept negated,
// else -2 with bit 0x20000 and -3 without), never the last shown track.
// Without bit 0x10000 the project is laid out again. Whether something
// changed.
bool SetTrackHidden(ProjektInfo* project, SampleInfo* track, int mode);

// Mode -256 steps: off -> 256, read -> touch, 256 -> off, a write mode
// toggles its pause bit 0x100; other modes are stored. Null track: the
// current track. The mode afterwards (-1 without track).
int SetTrackAutomationMode(ProjektInfo* project, SampleInfo* track, int mode);
// Query 0 a paused write mode; 4096 not off; 8192 an active write mode;
// 0x4000 an active write mode, else whether the hot-key modifier is held;
// other queries compare the mode.
bool TrackModeMatches(ProjektInfo* project, SampleInfo* track, int query);

// The 1-based number of the track's first send to `destination` (by its
// si_TrackIndex) that is live: its level curve (id 0x10490000 + the send's
// index) active or its level at least 0.00001, not muted (flag 1), and a
// pre-fader send (flag 0x40) for prePost above 0 or a post-fader one below
// 0. Its flags go to outFlags. 0 when there is none.
int FindSendToTrack(SampleInfo* track, const SampleInfo* destination, int prePost,
                    int* outFlags);

// Adjusts every track's send destinations after a change of the track
// list: flag 1 tracks first..last were inserted; 0x32 tracks first..last
// were deleted (references into them dropped: 2 or 0x20 for sends; with 2
// the later ones shrink); 4 `count` tracks moved from first to last. With
// 0x10000 nothing changes: the first reference that would be lost asks
// once (text 21445), and cancelling answers 0. Else 1.
int RemapTrackReferences(ProjektInfo* project, int first, int last, unsigned flags, int count);

// The value moved to the nearest point of the beat grid (a beat divided by
// the project's beats per bar, 4 when not set) when that is less than one
// sample away; else the value. The object's tempo counts when above 1,
// else the project's; without a tempo above 1 the value itself.
int64_t RoundToBeatGrid(ProjektInfo* project, PlayListEntry* object, int64_t value);
