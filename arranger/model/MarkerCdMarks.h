// The CD marks among a project's list-0 markers: track, sub-index, pause
// and end marks, their snapping to CD frames, their numbering and the
// rules a track mark's position and an ISRC code must keep. Marker data
// only; moving a track's audio and the table of contents belong to the CD
// code, which the project model reaches through its marker service hooks.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The project's sample rate for CD arithmetic (44100 when unset).
int CdRate(const ProjektInfo* project);

// pos rounded down (or up) to a CD frame, 75 a second at the project rate;
// negative results become 0.
int64_t SnapToCDFrame(ProjektInfo* project, int64_t pos, int roundUp);

// Sorts marker list 0 by position (markers at one position keep their
// order), then numbers the CD track marks from 1 and gives every sub-index
// mark its track's number and its index within the track from 0.
void SortMarkersAndNumberCDTracks(ProjektInfo* project);

// 1 when pos lies more than four seconds from every CD track mark but
// `except`; otherwise 0, after showing text 185 when asked.
int CheckCdTrackSpacing(ProjektInfo* project, MarkerListEntry* except, int64_t pos,
                        int showMessage);

// 1 when `isrc` is empty or a valid ISRC: 12 characters, the first five
// letters or digits (upper-cased in place), the last seven digits. An
// all-blank text becomes empty. 0 otherwise, the text left as it was.
int CheckIsrc(char* isrc);

// The position of the next CD track mark after pos (mode bit 2: or pause
// mark), the mark through `out`; else the first end mark after pos or the
// project length, with a null mark.
int64_t GetNextCDTrackStart(ProjektInfo* project, int64_t pos, MarkerListEntry** out, int mode);

// Places a CD mark (kind 0 track, 1 sub index, 2 pause, 3 end) at pos
// snapped to a CD frame (up for pause and end marks) and renumbers. 1 with
// the mark through `out`, 0 when no marker could be made.
int InsertCDMarker(ProjektInfo* project, unsigned kind, const char* name, int64_t pos,
                   MarkerListEntry** out);

// pi_Flags of a VIP in CD arrangement mode.
constexpr uint32_t kPiFlagCdMode = 0x8000;
// Nonzero for a VIP in CD arrangement mode.
int IsVipInCDMode(const ProjektInfo* project);
