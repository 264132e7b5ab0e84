// RIFF WAVE metadata chunks: the nine INFO texts, markers and ranges as
// "cue " points with "adtl" labels, the project range as the first loop of
// "smpl", the program's own 176-byte "mede" loop-information block and the
// 12-byte "chrp" block; plus the tempo helpers over the "mede" block.
//
// The readers fill a ProjektInfo from a RIFF or RF64 file through the chunk
// navigator (core/RiffFile.h); the writers put the chunks behind the audio
// data, through an MmioFile or a 64-bit handle. Both writers report a
// failed write or an exception with 0 and leave the position where they
// started. A tempo read from a file is only taken when it is valid
// (2..240 BPM), so nothing later divides by a zero tempo.
//
// INFO items other than the nine texts are kept whole (pi_OtherInfoItems)
// and written back behind them, so an edit of one text loses no other.
//
// A file read twice gives its markers once: a labelled cue point names the
// marker this read made for it, which is then merged with an equal marker
// already at its position by the project model's duplicate merging (handed
// in through SetMergeDuplicateMarkerHook; without it duplicates stay), and
// a range whose bounds are already stored is not stored again.
//
// Main thread (or the thread that owns the project while it is loaded).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"
#include "core/RiffFile.h"

// INFO identifiers in record order.
extern const FOURCC kInfoIds[kInfoTextCount];

// Merges a marker of marker list `list` with an equal one at its position;
// 1 when a marker was deleted (which may be `marker` itself). Installed by
// the project model (InstallMarkerHooks in project/MarkerLists.h); null
// removes it.
using MergeDuplicateMarkerFunction = int (*)(ProjektInfo* project, MarkerListEntry* marker,
                                             int list);
void SetMergeDuplicateMarkerHook(MergeDuplicateMarkerFunction function);
bool MergeDuplicateMarkerHookInstalled();

// Source-flag bit of a marker named by an "adtl" label of its file.
constexpr uint32_t kMarkerNamedByLabel = 0x200;

// The metadata reader of Ogg Vorbis sample files (their Vorbis comments),
// installed by the audio file formats: ReadWaveMetadata by path hands a file
// that begins with "OggS" to it instead of walking RIFF chunks.
using OggMetadataReader = int (*)(ProjektInfo* project, const char* path);
void SetOggMetadataReader(OggMetadataReader reader);
OggMetadataReader GetOggMetadataReader();

int ReadWaveMetadata(ProjektInfo* project, HMMIO file, const char* path);
int ReadWaveMetadataLarge(ProjektInfo* project, SampleInfo* firstTrack, const char* path);
int WriteWaveMetadata(ProjektInfo* project, HMMIO file, const char* path, int withLoopsAndMarkers);
// False when the writers write nothing for the project (a wave project
// with the "NoChunksAtWaveEnd" setting).
bool WritesWaveMetadataChunks(const ProjektInfo* project);
int WriteWaveMetadataToHandle(ProjektInfo* project, FileHandle file, const char* path,
                              int withLoopsAndMarkers);

// Marks the project's metadata (INFO texts, markers, ranges, loop and tempo
// blocks) as edited, so closing with the metadata option writes it.
void MarkWaveMetadataChanged(ProjektInfo* project);
// The same when the project's range (the first loop of the file's "smpl")
// no longer spans what `before` did.
void MarkWaveRangeChanged(ProjektInfo* project, const RangeInfo& before);
// Clears the change mark and remembers the metadata as it stands now, as
// the file holds it after a read or a write.
void StampWaveMetadata(ProjektInfo* project);
// Marked changed, or (once stamped) different from what the file holds:
// an edit that changed the range, the loop or tempo blocks or the marker
// lists in place counts too.
bool IsWaveMetadataChanged(ProjektInfo* project);

void CopyWaveInfoTags(ProjektInfo* source, ProjektInfo* destination);
void FreeWaveInfoTags(ProjektInfo* project);
// Replaces one INFO text (null or empty clears it).
void SetWaveInfoTag(ProjektInfo* project, int index, const char* text);

MarkerListEntry* FindMarkerById(ProjektInfo* project, int id);
MarkerListEntry* FindRangeById(ProjektInfo* project, int id);
// The cue identifier a stored range has in the sample file it was read from
// (kept with kMarkerFromFile; -1 none). Its vertical extent stays in
// mle_CueId and mle_Number2. A negative id clears it.
int32_t RangeCueId(const MarkerListEntry* range);
void SetRangeCueId(MarkerListEntry* range, int32_t id);
// Appends a marker (list 0) or a range entry; null when the pool is empty.
MarkerListEntry* AddMarker(ProjektInfo* project, int64_t position, const char* name);
MarkerListEntry* AddRange(ProjektInfo* project, int64_t start, int64_t end, const char* name);

int AscendChunkFixSize(HMMIO file, MMCKINFO* chunk, unsigned flags);
int64_t GetMmioPosition(HMMIO file);
int WriteStringChunk(const char* text, FOURCC id, HMMIO file);

double TempoFromParts(int integer, int fraction);
double GetTimeValueByType(const MedeInfo* block, int kind);
bool IsValidBPM(double tempo);
bool IsBlockTempoValid(const MedeInfo* block, int kind);
bool SetBlockTempo(MedeInfo* block, double tempo, bool keepCorrected);
void ResetTempoCorrection(MedeInfo* block);
void ApplyLoopInfoBlock(ProjektInfo* project, const MedeInfo* block, const char* path);
bool ScaleProjectTempo(ProjektInfo* project, double factor);
