// The wave file header writer and reader of disk samples.
//
// SaveWaveHeader brings the header of a sample's file up to date with its
// size: through the 64-bit handle (RIFF or RF64 with ds64, see
// core/RiffFile.h) or through the multimedia-file handle. Metadata chunks
// (core/WaveMetadata.h) and the kept foreign chunks follow the audio data.
// 24-bit samples are packed in the file (3 bytes per value): the data size,
// average bytes and block align all use FileBytesPerValue, so they agree.
//
// Runs under CPageAccess so that no page write moves the file position in
// between. Failures are reported through ReportInternalFailure ("PRIM").
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"
#include "core/RiffFile.h"

// 1 on success or nothing to do, 0 on failure, for a VIP, or for a decoder
// source (no decoder is attached here to give its format). maxDataBytes -1:
// no limit.
int SaveWaveHeader(SampleInfo* sample, ProjektInfo* project, int64_t maxDataBytes);
// A new file: RIFF WAVE, the 28-byte reserve, "fmt ", an empty "data".
// 1 on success; 0 after a report.
int CreateWaveHeader(SampleInfo* sample, HMMIO file, const char* path);
int ReadWaveHeader(SampleInfo* sample, HMMIO file, const char* path, int showMessages);
int IsRiffFile(HMMIO file);
void FilterExtraChunks(SampleInfo* sample, unsigned flags);

// The format record a sample writes (tag 3 for 32-bit float, tag 1 for a
// 32-bit integer file).
WaveFormat SampleWaveFormat(const SampleInfo* sample);

// The header of a file held through mmio with its chunk records: the data
// chunk and the form closed, the format rewritten. Used for split parts.
// fmtSource: the record whose kept extensible fields go back into "fmt ".
int FinishMmioWaveHeader(HMMIO file, MMCKINFO* riff, MMCKINFO* data, const WaveFormat& format,
                         int64_t dataBytes, ProjektInfo* metadataProject, SampleExtension* extra,
                         const SampleExtension* fmtSource = nullptr);
// The format of a file held on the 64-bit handle into the record (kind,
// extensible fields). 0 when it has none the store holds.
int ReadWaveFormatOfHandle(SampleExtension* extension, FileHandle file);
