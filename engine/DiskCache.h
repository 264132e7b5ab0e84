// The hard-disk playback cache ("Track Speed"): a cache thread reads the
// sample data a virtual project will play in the next seconds into 16 KB
// pages, track by track (always the track whose cached data runs out first),
// with large sector-aligned unbuffered reads; the renderer takes its data
// from the pages through ReadFromDiskCache and reads the disk itself only
// when the cache answers 0. The same thread runs the record cache writer
// while a recording runs (through DiskCacheRecordHooks).
//
// Threads: the planning and reading on the cache thread (or, in synchronous
// mode, on the bouncing thread inside ServeDiskCache); ReadFromDiskCache on
// the render thread (no allocation; page lists under list lock 3); set-up
// (PrefillDiskCache, EndDiskCachePlay, flushes) on the main thread, which
// waits for the thread's idle event before it changes the store.
#pragma once

#include <cstdint>
#include <cstdio>

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

constexpr int kCachePageBytes = 16384;

struct DiskCacheSettings {
  int cachingTime = 4;       // "CachingTime": seconds per track
  int preloadingTime = 50;   // "PreloadingTime": percent, -1 none
  int readPageReserve = 40;  // "CacheReadPageReserve"
  int noMuteDuringOverload = 0;
  int highPriority = 0;
  int playStartOption = 0;  // keep pages around the play position
  int preloadOption = 0;    // preload at the cursor while stopped
  int statisticsOption = 0;
  int cacheOff = 0;
  int outputBufferFrames = 4096;
  int bufferNumber = 4;
};
DiskCacheSettings& diskCacheSettings();
// Takes the settings from the loaded main settings file ("CachingTime",
// "PreloadingTime", "CacheReadPageReserve", "BufferNumber" and the "Setup"
// switches). Main thread, after the settings are loaded.
void ReadDiskCacheSettings();

// What the cache needs of playback, the status line and the progress bar;
// unset entries answer "playing at speed 1, no scrubbing" and post status
// texts to the main frame (message 1144).
struct DiskCacheHooks {
  int (*playbackRunning)() = nullptr;
  double (*playSpeed)() = nullptr;
  int (*isScrubbing)() = nullptr;
  void (*statusText)(const char* text) = nullptr;
  void (*progressStart)(const char* text, int steps) = nullptr;
  void (*progressStep)(int step) = nullptr;
  void (*progressEnd)() = nullptr;
  bool (*escapeHeld)() = nullptr;
};
DiskCacheHooks& diskCacheHooks();

// The record cache writer the thread drives (installed by the recorder).
struct DiskCacheRecordHooks {
  int (*recording)() = nullptr;
  int (*writeFullest)(int force) = nullptr;
  int64_t (*pendingBytes)() = nullptr;
  int (*recordTracks)() = nullptr;
  // Writes the pending record cache of a wave project (FlushProjectRecordCache).
  void (*flushProject)(ProjektInfo* project) = nullptr;
};
DiskCacheRecordHooks& diskCacheRecordHooks();

int StartDiskCacheThread(ProjektInfo* project);
void StopDiskCacheThread();
void SetCacheProject(ProjektInfo* project);
int PrefillDiskCache(ProjektInfo* project, int64_t position, int noPreload, int synchronous);
void ServeDiskCache(ProjektInfo* project, int64_t position);
void EndDiskCachePlay(ProjektInfo* project, int keepPosition);
void SetTracksNextReadPosition(ProjektInfo* project, int64_t position);
void SetCachePosition(ProjektInfo* project, int64_t position);

// Copies `samples` values (frames x channels) of `sample` from source frame
// `frame` into dst in the mix format (16-bit with force16). 1 when served
// (a miss with many tracks is served as silence), 0 when the caller must
// read the disk. Render thread: never allocates, never blocks beyond list
// lock 3.
int ReadFromDiskCache(ProjektInfo* project, SampleInfo* track, SampleInfo* sample,
                      PlayListEntry* object, int64_t frame, int samples, void* dst, int force16);

void FlushSampleCache(SampleInfo* sample);
// Before a sample record goes (a source, a track or a large file's parts):
// the cache stops reading for a moment, gives back the sample's pages,
// closes its handle and forgets its tables. The sample's split part count.
int ReleaseSampleFromDiskCache(SampleInfo* sample);
// Before a project goes: a cache working for it starts afresh.
void ReleaseProjectFromDiskCache(ProjektInfo* project);
void FlushAllSampleCaches();
// Every channel of a wave project, then the project's record cache.
void FlushWaveProjectCaches(ProjektInfo* project);
// Ends preloading, resets the page lists, writes every sample's dirty pages
// and resumes preloading.
void WriteAllPagesPausingCache();
void FreeCacheMemory();
// Appends "   Disk: %d %%" (or the overload forms) while active.
void GetDiskLoadText(char* text);
void PostCacheStatistics();
int IsObjectCacheable(PlayListEntry* object);

// Makes the render core's object source reading go through ReadFromDiskCache
// (it reads the files itself while the cache does not serve), and lets the
// sample store's deletions reach the cache. Main thread, at start-up.
void InstallDiskCacheReader();

// The thread's wake-up and idle wait, for the record cache writer.
void WakeDiskCacheThread();
bool WaitDiskCacheIdle(uint32_t ms);
// The cache's part of the content dump.
void DumpDiskCacheSegments(FILE* file);

// For tests and the statistics display.
struct DiskCacheCounters {
  int pageCount, freeCount, usedCount, trackCount, trackWeight, maxFrameBytes;
  int framesPerTrack, readChunk, readRounds, misses, pagesCommitted;
  bool active, synchronous, overloadShown;
  int64_t prefillLimit, playPosition;
};
DiskCacheCounters GetDiskCacheCounters();
int64_t GetTrackCachedUntil(SampleInfo* track);
// One planning-and-reading round as the thread does it; 1 when it did something.
int RunDiskCacheRound(ProjektInfo* project, int64_t position);
