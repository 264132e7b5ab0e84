// The record cache: recorded blocks wait in memory nodes until the
// disk-cache thread writes the fullest sample's contiguous run. The part
// of a run that starts and ends on sector boundaries goes through the
// sample's unbuffered handle in one write; the unaligned head through the
// ordinary sample writer; the unaligned tail stays in the cache as a rest
// node for the next run (or is written at a flush).
//
// Every write is checked: a short write ends the take through the
// recorder's write-error path (ReportRecordWriteError) and the written frame
// position stops at what really reached the file.
//
// Threads: AddToRecordCache on the recorder's thread (list lock 4 only);
// the writers (disk-cache thread, main thread at the flush) are serialised
// by the record cache lock. UpdateDiskLoadDisplay on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Lists.h"
#include "platform/base/File.h"

struct SampleInfo;
struct ProjektInfo;
struct InputDeviceEntry;
using RecordUnit = InputDeviceEntry;

// What the recorder keeps per recorded sample ("record information").
struct SampleRecordInfo {
  std::string path;
  int64_t dataOffset = 0;  // header bytes before the sample data
  int frameBytes = 4;
  int bits = 16;
  int channels = 2;
  std::atomic<int64_t> cachedBytes{0};
  std::atomic<int64_t> writtenFrames{0};
  // The data end of blocks written past the cache (the cache over its
  // limit) while earlier blocks of the sample were still cached: reported
  // once the cache has written those.
  std::atomic<int64_t> bypassEnd{0};
  std::unique_ptr<plat::File> unbuffered;  // opened on the first aligned write
  int64_t alignedLimit = 0;                // with limitCount > 0: aligned writes end here
  int limitCount = 0;
  bool reader24 = false;  // read through a 24-bit reader interface
  // Recording straight into a compressed format: frames written.
  int (*formatWriter)(SampleRecordInfo* info, const void* data, int frames) = nullptr;
  // The overview (1:128 min/max): values of n frames into out, and the
  // write of those bytes at a byte position of the overview sample.
  int (*buildPeaks)(SampleRecordInfo* info, const void* data, int frames, void* out) = nullptr;
  int (*writeOverview)(SampleRecordInfo* info, const void* data, int bytes,
                       int64_t position) = nullptr;
  int64_t overviewWritten = 0;
  std::atomic<int> errorCount{0};
  // The ordinary sample writer: bytes at a data byte position, answering
  // the bytes written. Unset: a buffered handle on `path`.
  int64_t (*sampleWriter)(SampleRecordInfo* info, const void* data, int64_t position,
                          int bytes) = nullptr;
  std::unique_ptr<plat::File> buffered;  // the default sample writer's handle
  // Told after every run that reached the file, with the data byte position
  // up to which the file now holds the sample's data (the take's header
  // rewrite). Called by the writer that wrote the run.
  void (*pageWritten)(SampleRecordInfo* info, int64_t dataEnd) = nullptr;
  void* owner = nullptr;
};

// The open samples the cache may write; a node of a sample that is not
// registered is never written.
void RegisterRecordSample(SampleInfo* sample, SampleRecordInfo* info);
void UnregisterRecordSample(SampleInfo* sample);
SampleRecordInfo* GetRecordInfo(SampleInfo* sample);

void InitRecordCacheLists();
// 1 when the block was taken (cached or written at once).
int AddToRecordCache(RecordUnit* unit, SampleInfo* sample, const void* data, int bytes,
                     int64_t position);
int WriteFullestRecordCache(int force);
int WriteRecordCacheForSI(SampleInfo* sample, int flush);
void FlushRecordCache();
// Writes (with flush) the pending runs of every sample of a wave project.
void FlushProjectRecordCache(ProjektInfo* project);
int UpdateDiskLoadDisplay(int intervalMs);

struct CacheMemoryDefaults {
  int memoryClass = 0;
  int cacheMem8Tracks = 1, cacheMem16Tracks = 0, cacheMem32Tracks = 0, cacheMem64Tracks = 0;
};
// From the installed memory (totalPhysical 0: the machine's).
CacheMemoryDefaults SetCacheMemoryDefaults(uint64_t totalPhysical = 0);
const CacheMemoryDefaults& GetCacheMemoryDefaults();

// Writes "CacheContent.log" into `folder` (empty: the program's log folder,
// plat::dataFolder()). The path written, empty on failure.
std::filesystem::path DumpCacheContent(const std::filesystem::path& folder = {});

// State for tests and the status line.
int32_t RecordCachePendingCount();
int64_t RecordCachePendingBytes();
int32_t RecordCacheSpareCount();
int RecordCacheDiskLoad();
// The record block size the page must hold twice (GetRecordBlockSize).
void SetRecordBlockSize(int bytes);
// The recorder's free-block count (write early at 16 or fewer).
void SetRecorderFreeBlocks(int count);
