// The track LISTs of a virtual project file: the track record "trci", the
// notes text "trtx", the track's mixer chunks and its automation curves
// ("cntr" followed by its points "rubb").
//
// The mixer chunks are kept whole on the track (si_FileChunks: the 788-byte
// track record, then whole chunks) and written back as read, except for
// what the track's channel record holds: the channel words of "trci", the
// equalizer, dynamics, echo and surround chunks and the sends ("taux") are
// read into the record after the project is read and brought up to date
// from it before a write (project/ProjectFileStrip.h); sends added since
// the read follow the kept chunks, and a short "tsur" whose record changed
// a word it lacks goes out whole. A track without kept chunks gets them
// from its record (without one, "tsur" with a fresh record's defaults). A mixer setup or
// track preset read into a project replaces a track's channel words and
// mixer chunks by the file's and leaves its own words, notes, score
// settings, curves and objects (and in keep-track-state mode its instrument
// routing) as they are.
//
// Main thread.
#pragma once

#include <cstdint>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr size_t kTrciBytes = 788;
constexpr size_t kTsurBytes = 636;
constexpr size_t kCntrBytes = 104;
constexpr size_t kRubbBytes = 24;
constexpr size_t kTrtxHeaderBytes = 128;

// The temporary curve of an older file's numbered curves.
constexpr int kTemporaryCurveId = 4095;

// The track record's channel flag that marks the master track.
constexpr uint32_t kChannelMasterFlag = 0x20000;

// The curve number of the file: the kind for kinds 0, 1 and 19, else the
// running number (2 upward, 19 skipped) that *counter holds and advances.
int CurveFileNumber(int kind, int* counter);

int WriteTrackChunks(ProjectWriteContext& ctx, SampleInfo* track, bool master);
int WriteTrackCurveChunks(ProjectWriteContext& ctx, SampleInfo* track);

// The identity pair (creation time, number) of the track record in a track
// LIST; 0 when the LIST has no readable record.
int PeekTrackIdentity(ProjectReadContext& ctx, const ProjectChunk& list, uint32_t* identity,
                      int32_t* id);

// Reads one track LIST into the track. 1 to go on, 0 on a damaged chunk.
int ReadVipTracks(ProjectReadContext& ctx, const ProjectChunk& list, SampleInfo* track);
