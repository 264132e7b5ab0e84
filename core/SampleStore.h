// Sample creation, sizing and deletion: binds a SampleInfo to block memory
// (RAM samples) or to a file (disk samples: a new file, pre-sized, or an
// existing WAVE or raw channel file), changes its length and takes it apart.
//
// Blocks hold at most kPageSize bytes each, so that no allocation grows with
// the length and a disk block fits a cache page. A failed resize leaves the
// sample, its blocks and its file at the old size. An existing WAVE file
// with room for RF64 (or beyond 2 GiB) is held on the 64-bit handle; an
// existing WAVE file keeps its last-write time, given back when the sample
// closes unless its data was written or its size changed. A source read
// through an audio reader (flag 0x20000000) reads through the reader hooks
// of core/SampleReaderHooks.h and is never written; without them its
// creation fails.
//
// Main thread or the worker that owns the sample; file handles and pages are
// touched under CPageAccess, the block list under list lock 0.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The leading fields of NewProjektParams (core/ProjectLifecycle.h).
struct SampleCreateParams {
  int64_t np_Length = 0;
  int32_t np_Bits = 16;
  uint8_t np_Access = 0;  // 1 read-only, 2 do not pre-size, 4 no message
  uint32_t np_SampleFlags = 0;
  char np_SourceName[kPathBytes] = "";
  int32_t np_Extra[2] = {};
  void* np_Reader = nullptr;
  int32_t np_ReaderKind = 0;
  // A new file's sample kind for 32 bits: 1 integer PCM, else IEEE float.
  uint16_t np_FileKind = 0;
};

constexpr uint32_t kStorageKindMask = 0x800F;
constexpr uint32_t kStorageRam = 1;
constexpr uint32_t kStorageNewFile = 2;
constexpr uint32_t kStorageExistingFile = 6;
constexpr uint32_t kStorageStub = 8;
constexpr uint32_t kStorageStubDoubled = 0x8000;
constexpr uint32_t kSiNoMemory = 0x100;
constexpr uint32_t kPiStateOverviewPending = 0x20000000;

int BitsToSampleBytes(int bits);
int BitsToFileBytes(int bits);

SampleInfo* CreateSample(ProjektInfo* project, SampleCreateParams* request, char* fileName);
int AllocSampleMem(SampleInfo* sample, int64_t length, int bits, const char* name, unsigned flags);
int FileSampleInfo(ProjektInfo* project, SampleInfo* sample, int64_t length, int bits, char* path,
                   unsigned flags, SampleCreateParams* request);
int OpenSampleFileInfo(ProjektInfo* project, SampleInfo* sample, int64_t length, int bits,
                       char* path, unsigned flags, SampleCreateParams* request);
int AllocSampleBlocks(SampleInfo* sample, int bytesPerSample, int64_t length);
void SetSampleWidth(SampleInfo* sample, int bits, int bytesPerSample);
int SetSampleSize(SampleInfo* sample, int64_t newSize, int touchWhenEqual, int keepFile);
int SetSampleSizeAdd(SampleInfo* sample, int64_t newSize, int keepFile);
int SetSampleSizeSub(SampleInfo* sample, int64_t newSize, int keepFile);
BlockEntry* FindLastBlockEntry(SampleInfo* sample);
ProjektInfo* FindProjectOfSample(const SampleInfo* sample);
void ReleaseSampleStorage(SampleInfo* sample, ProjektInfo* project);
void DeleteSample(ProjektInfo* project, SampleInfo* sample, unsigned flags);
void DeleteOneSample(ProjektInfo* project, SampleInfo* sample, unsigned flags);

// For tests: the file resize SetSampleSizeAdd/Sub use (null restores it).
using SampleFileResizeFunction = int (*)(SampleInfo* sample, int64_t newSize);
void SetSampleFileResizeForTesting(SampleFileResizeFunction function);
