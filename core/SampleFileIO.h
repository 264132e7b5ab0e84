// Sample file I/O: the multimedia-file wrappers with retry and messages,
// large split waves, and reading and writing sample bytes at a position.
//
// A plain WAVE part holds at most 2147418112 data bytes; a sample that grows
// beyond continues in part files beside the main file (".W01" to ".W15", or
// ".W10", ".W20", ... for ".WA0" and ".W11", ".W21", ... for ".WA1"). Each
// part is a complete WAVE file with its own header; positions are counted in
// the sample's data bytes, from the first audio byte. 16 parts at most: the
// 17th is never made and a transfer that needs it fails. RF64 samples
// (si_Flags 0x20000) keep everything in one file on their 64-bit handle.
//
// Writes and part table changes run under CPageAccess; reads rely on the
// caller's locks. User messages go through the requesters (core/Requesters.h).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"
#include "core/RiffFile.h"

constexpr int64_t kLargeWavePartSize = 2147418112;
constexpr int64_t kRF64PartLimit = 26671680000;

HMMIO MyMmioOpen(const char* path, unsigned flags, int showError);
int MyMmioClose(HMMIO file);
// origin 1 from the start, 2 from the current position, 3 from the end; any
// other origin or a null handle returns 0 without moving.
int64_t MyMmioSeek(HMMIO file, int64_t offset, int origin);
int64_t MyMmioRead(HMMIO file, void* buffer, int64_t length);
int64_t MyMmioWrite(HMMIO file, const void* data, int64_t length, const char* fileName,
                    int showError);
int32_t OpenMmioHandleCount();

int64_t GetLargeWavePartSize(const char* extension);
// out path: the main path with the part's extension; out extension: the part's.
void MakeLargeWavePartName(const char* mainPath, int part, char* outPath, char* outExtension);
int InitLargeWave(SampleInfo* sample, int64_t dataSize, int create, int presize);
int ExtendLargeWave(SampleInfo* sample, int64_t dataSize, int create, int presize);
int FindLargeWavePart(SampleInfo* sample, int64_t* position, int* length);
HMMIO LargeWave_GetHandle(SampleInfo* sample, int64_t position, uint32_t* bytesLeft, int extend,
                          char* outPartName, int64_t* outPartOffset);
void CloseLargeWaveParts(SampleInfo* sample);
// Moves the part files of oldMainName to the names of newMainName (replacing
// what is there) and opens the parts again from se_Path, which names the
// new main file by then. 1 when every part was renamed.
int RenameLargeWaveParts(SampleInfo* sample, const char* oldMainName, const char* newMainName);
// Cuts or grows the files to a data size: parts from the new end on are
// deleted, the part the end falls into is cut there, growth adds parts.
// 1 on success, 0 when a length could not be set.
int SetLargeWaveSize(SampleInfo* sample, int64_t dataSize);
// Writes the headers of parts 1 and up for the sample's data size.
int FinishLargeWaveParts(SampleInfo* sample, ProjektInfo* project);
int64_t GetLargeWaveFileSize(const char* path);

// The sample's values in memory kind: a 32-bit integer file is read as
// floats (value x 2^-31) and written back from them; a value that still
// equals what its file integer reads as keeps that integer, so samples no
// edit touched stay bit for bit.
int WriteSampleFile(SampleInfo* sample, const void* buffer, int64_t position, int length,
                    int showError);
int ReadSampleFile(SampleInfo* sample, void* buffer, int64_t position, int length);
// The file's bytes as they stand, without the integer conversion.
int WriteSampleFileBytes(SampleInfo* sample, const void* buffer, int64_t position, int length,
                         int showError);
int ReadSampleFileBytes(SampleInfo* sample, void* buffer, int64_t position, int length);
int MovePosition(SampleInfo* sample, void* buffer, int length, int64_t position, int direction);
int ReadPosition(SampleInfo* sample, void* buffer, int length, int64_t position);
int WritePosition(SampleInfo* sample, const void* buffer, int length, int64_t position);

// Sets a file's length (below 2^31); reopens it into *slot when given.
// The length, 0 when the file cannot be opened, -1 on failure.
int64_t SetFileLength(HMMIO* slot, int64_t length, int, const char* fileName, int showError);

// Opens a sample's main file for reading and writing into its extension:
// the mmio handle, or the 64-bit handle for RF64 samples.
int OpenSampleFile(SampleInfo* sample, int create);
// Closes every handle of the extension and frees it with its buffers.
void FreeSampleExtension(SampleExtension* extension);
