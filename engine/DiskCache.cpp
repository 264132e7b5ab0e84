#include "engine/DiskCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DSP/Dither.h"
#include "core/AccessLocks.h"
#include "core/DeferredMessages.h"
#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "engine/GainStages.h"
#include "engine/ObjectSource.h"
#include "engine/OutputConversion.h"
#include "engine/SectorAlignedFile.h"
#include "engine/TrackAudibility.h"
#include "platform/base/FaultGuard.h"
#include "platform/base/Log.h"
#include "platform/base/Memory.h"
#include "platform/base/Sync.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int64_t>::max();
constexpr uint32_t kStatusTextMessage = 1144;
constexpr int kPlanLock = 0;
constexpr int kPageLock = 3;

struct CachePageEntry {
  int64_t first = 0;
  int64_t end = 0;
  int64_t lastPlay = kMaxPosition;
  SampleInfo* owner = nullptr;
  int use = 0;
  uint8_t* data = nullptr;
  CachePageEntry* nextFree = nullptr;
};

struct SampleCache {
  std::vector<CachePageEntry*> pages;  // ascending first frame
  std::unique_ptr<plat::File> handle;
  int64_t dataEnd = 0;
  int frameBytes = 4;
  int64_t dataStart = 0;
  std::string path;
};

struct TrackCache {
  int64_t nextRead = 0;
  int64_t cachedUntil = 0;
  int64_t lastRequest = 0;
  bool fadeMark = false;
};

struct DiskCacheState {
  ProjektInfo* project = nullptr;
  std::vector<CachePageEntry> entries;
  uint8_t* pageMemory = nullptr;
  int pageCount = 0;
  CachePageEntry* freeList = nullptr;
  int freeCount = 0, usedCount = 0, keptCount = 0;
  int trackCount = 0, trackWeight = 0, maxFrameBytes = 4;
  int readRounds = 0;
  uint8_t* readBuffer = nullptr;
  int readBufferSize = 0;
  int framesPerTrack = 22050;
  int readChunk = 0, readChunkMax = 0;
  SampleInfo* pendingSample = nullptr;
  int64_t pendingBytePosition = 0;
  int pendingSkip = 0;
  std::atomic<int> pendingBytes{0};
  std::atomic<int64_t> playPosition{-1};
  int64_t prefillLimit = 0;
  int halfWindow = 0;
  std::atomic<int64_t> busyMs{0};
  std::atomic<uint32_t> statisticsStart{0};
  std::atomic<int> misses{0};
  int pagesCommitted = 0;
  std::atomic<bool> active{false}, synchronous{false}, prefilling{false},
      preloadWhileStopped{false}, allocationFailed{false};
  std::atomic<bool> overloadShown{false}, firstDisplay{true}, overloadMarker{false};
  plat::Event* wake = nullptr;
  plat::Event* idle = nullptr;
  plat::Thread* thread = nullptr;
  std::atomic<bool> quit{false};
  int64_t lastPlanPosition = -1;
  double averageMsPerTrack = -1.0;
  int lastKilobytes = 0;
  std::unordered_map<SampleInfo*, SampleCache> samples;
  std::unordered_map<SampleInfo*, TrackCache> tracks;
  std::unordered_map<PlayListEntry*, int64_t> objectRead;
};

DiskCacheState g;
DiskCacheSettings g_settings;
DiskCacheHooks g_hooks;
DiskCacheRecordHooks g_record;

int frameBytesOf(const SampleInfo* s) { return std::max(1, s->si_Channels) * FileBytesPerValue(s); }

bool isCacheableSource(const SampleInfo* s) {
  return s && (s->si_Flags & kSiDisk) && !(s->si_Flags & 0x8009) && s->si_Extension &&
         s->si_Extension->se_Path[0] && s->si_Bits != 24 && !IsInt32File(s) &&
         !(s->si_Flags2 & 0x10);
}

bool isAudioTrack(const SampleInfo* t) { return !(t->si_TrackFlags & 0x400); }

template <typename F>
void forEachTrack(ProjektInfo* p, F f) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (isAudioTrack(t)) f(t);
  }
}

template <typename F>
void forEachObject(SampleInfo* track, F f) {
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject && f(o)) break;
  }
}

int64_t readableEnd(const PlayListEntry* o) {
  int64_t end = o->ple_EndZeit;
  if (o->ple_AudibleEnd > 0) end = std::min(end, o->ple_AudibleEnd + 96000);
  return end;
}

void statusText(const char* text) {
  if (g_hooks.statusText) {
    g_hooks.statusText(text);
    return;
  }
  if (WindowHandle frame = shellHook().MainFrame())
    PostMessageDeferred(frame, kStatusTextMessage, 0, reinterpret_cast<intptr_t>(text));
}

bool playbackRunning() { return g_hooks.playbackRunning ? g_hooks.playbackRunning() != 0 : true; }
double playSpeed() { return g_hooks.playSpeed ? g_hooks.playSpeed() : 1.0; }
bool scrubbing() { return g_hooks.isScrubbing && g_hooks.isScrubbing(); }

// The page of `sample` holding `frame`, or null. Caller holds list lock 3.
CachePageEntry* findPage(SampleCache& sc, int64_t frame) {
  auto it = std::upper_bound(sc.pages.begin(), sc.pages.end(), frame,
                             [](int64_t f, const CachePageEntry* p) { return f < p->first; });
  if (it == sc.pages.begin()) return nullptr;
  CachePageEntry* p = *(it - 1);
  return frame < p->end ? p : nullptr;
}

void resetCacheLists() {
  g.freeList = nullptr;
  for (int i = g.pageCount - 1; i >= 0; --i) {
    CachePageEntry& e = g.entries[i];
    e = CachePageEntry{};
    e.data = g.pageMemory + static_cast<size_t>(i) * kCachePageBytes;
    e.nextFree = g.freeList;
    g.freeList = &e;
  }
  for (auto& [s, sc] : g.samples) sc.pages.clear();
  g.freeCount = g.pageCount;
  g.usedCount = g.keptCount = 0;
}

bool waitIdle(uint32_t ms) { return !g.idle || g.idle->wait(ms); }

bool allocCachePages(int64_t bytes) {
  const int pages = static_cast<int>(std::min<int64_t>(bytes / kCachePageBytes, 1 << 20));
  if (g.active.load() || !g.thread) return false;
  if (pages <= g.pageCount && g.pageMemory) return true;
  waitIdle(1000);
  plat::freeAligned(g.pageMemory);
  g.pageMemory = nullptr;
  g.entries.clear();
  g.pageCount = 0;
  if (pages <= 0) return false;
  g.pageMemory =
      static_cast<uint8_t*>(plat::allocAligned(static_cast<size_t>(pages) * kCachePageBytes));
  if (!g.pageMemory) return false;
  try {
    g.entries.resize(pages);
  } catch (const std::bad_alloc&) {
    plat::freeAligned(g.pageMemory);
    g.pageMemory = nullptr;
    return false;
  }
  g.pageCount = pages;
  resetCacheLists();
  return true;
}

void freeCachePages(int n) {
  g.keptCount = 0;
  for (auto& [sample, sc] : g.samples) {
    auto keep = sc.pages.begin();
    for (auto it = sc.pages.begin(); it != sc.pages.end(); ++it) {
      CachePageEntry* p = *it;
      bool release = n > 0 && p->use <= 0;
      if (release && g_settings.playStartOption && p->lastPlay != kMaxPosition &&
          std::llabs(p->lastPlay - g.playPosition.load()) <= g.halfWindow) {
        release = false;
        ++g.keptCount;
      }
      if (release) {
        p->owner = nullptr;
        p->nextFree = g.freeList;
        g.freeList = p;
        ++g.freeCount;
        --n;
      } else {
        *keep++ = p;
      }
    }
    sc.pages.erase(keep, sc.pages.end());
  }
}

void markUsed(CachePageEntry* p) {
  if (p->use < 0) p->use = 0;
  if (p->use++ == 0) ++g.usedCount;
}

int commitReadToCache() {
  const int pending = g.pendingBytes.load();
  if (pending <= 0) return 0;
  if (!g.preloadWhileStopped && (g.pageCount - g.usedCount) * int64_t{kCachePageBytes} < pending)
    return 0;
  CListAccess lock(1, kPageLock);
  const int n = (pending + kCachePageBytes - 1) / kCachePageBytes;
  if (n > g.freeCount) freeCachePages(n - g.freeCount);
  if (g.freeCount < (g.preloadWhileStopped ? 1 : n)) return 0;
  auto it = g.samples.find(g.pendingSample);
  if (it == g.samples.end()) {
    g.pendingSample = nullptr;
    g.pendingBytes.store(0);
    return 0;
  }
  SampleCache& sc = it->second;
  const int fb = sc.frameBytes;
  const int bytes = std::min(pending, g.readBufferSize - g.pendingSkip);
  const uint8_t* src = g.readBuffer + g.pendingSkip;
  int64_t frame = g.pendingBytePosition / fb;
  int offset = 0;
  int result = 0;
  while (bytes - offset >= fb) {
    if (CachePageEntry* existing = findPage(sc, frame)) {
      markUsed(existing);
      ++g.pagesCommitted;
      const int64_t skip = existing->end - frame;
      frame += skip;
      offset += static_cast<int>(skip * fb);
      continue;
    }
    if (!g.freeList) return 0;  // the rest stays pending
    int take = std::min(kCachePageBytes, bytes - offset) / fb;
    // Never over a page that already holds later frames of this sample.
    auto next = std::upper_bound(sc.pages.begin(), sc.pages.end(), frame,
                                 [](int64_t f, const CachePageEntry* p) { return f < p->first; });
    if (next != sc.pages.end())
      take = static_cast<int>(std::min<int64_t>(take, (*next)->first - frame));
    if (take <= 0) break;
    CachePageEntry* p = g.freeList;
    g.freeList = p->nextFree;
    --g.freeCount;
    p->nextFree = nullptr;
    p->owner = g.pendingSample;
    p->first = frame;
    p->end = frame + take;
    p->lastPlay = kMaxPosition;
    p->use = 1;
    std::memcpy(p->data, src + offset, static_cast<size_t>(take) * fb);
    sc.pages.insert(next, p);
    ++g.usedCount;
    ++g.pagesCommitted;
    frame += take;
    offset += take * fb;
    result = 1;
  }
  g.pendingBytes.store(0);
  return result;
}

bool cacheable(PlayListEntry* o) { return IsObjectCacheable(o) != 0; }

void updateTrackCacheLevel(SampleInfo* track, int64_t position) {
  TrackCache& tc = g.tracks[track];
  int64_t level = position;
  const int64_t horizon =
      position + static_cast<int64_t>(g.project->pi_SampleRate) * g_settings.cachingTime * 2;
  int64_t until = g.project->pi_Length;
  const bool limitToPrefill = g.prefilling.load() || g.preloadWhileStopped.load();
  forEachObject(track, [&](PlayListEntry* o) {
    if (o->ple_EndZeit <= position || !cacheable(o)) return false;
    if (o->ple_StartZeit > horizon) {
      until = std::min(until, horizon);
      return true;
    }
    level = std::max(level, o->ple_StartZeit);
    auto sit = g.samples.find(o->ple_Sample);
    if (sit == g.samples.end()) return false;
    SampleCache& sc = sit->second;
    const int64_t end = std::min(o->ple_EndZeit, readableEnd(o));
    while (level < end) {
      if (limitToPrefill && level >= g.prefillLimit) break;
      CachePageEntry* p = findPage(sc, level + o->ple_SourceStart - o->ple_StartZeit);
      if (!p) break;
      markUsed(p);
      level = p->end - o->ple_SourceStart + o->ple_StartZeit;
    }
    if (limitToPrefill) level = std::min(level, g.prefillLimit);
    g.objectRead[o] = level;
    if (level < end) {
      until = std::min(until, level);
      return true;
    }
    return false;
  });
  tc.cachedUntil = until;
}

void updateTrackCacheLevels(int64_t position, bool firstPass) {
  if (firstPass) {
    for (CachePageEntry& e : g.entries) e.use = 0;
    g.usedCount = 0;
  }
  forEachTrack(g.project, [&](SampleInfo* t) {
    if (g.tracks.count(t)) updateTrackCacheLevel(t, position);
  });
  g.lastPlanPosition = position;
}

// The end of the edit range (the project's end for an empty range) and its
// start, where the cache wraps to outside the range-play modes.
int64_t cacheLimitPosition(ProjektInfo* p, int64_t* start) {
  const RangeInfo& r = p->pi_RangeInfo;
  if (r.ri_Right > r.ri_Left) {
    *start = r.ri_Left;
    return r.ri_Right;
  }
  *start = 0;
  return p->pi_Length;
}

bool rangePlayMode(const ProjektInfo* p) { return (p->pi_Mode & 0x615F788) != 0; }

// The track whose cached data runs out first; muted tracks count as half
// the caching time further ahead, and on equal positions (or while
// prefilling) an unmuted track wins over a muted one.
SampleInfo* smallestTrack(int64_t limit, int64_t* smallest) {
  SampleInfo* chosen = nullptr;
  bool chosenMuted = false;
  int64_t best = kMaxPosition;
  const int64_t mutedLead =
      static_cast<int64_t>(g.project->pi_SampleRate) * g_settings.cachingTime / 2;
  for (auto& [t, tc] : g.tracks) {
    if (tc.cachedUntil >= limit) continue;  // has all it needs
    const bool muted = IsTrackMuted(g.project, t, -1) != 0;
    const int64_t at = muted ? tc.cachedUntil + mutedLead : tc.cachedUntil;
    if (at < best || (chosenMuted && !muted && (at == best || g.prefilling.load()))) {
      best = at;
      chosen = t;
      chosenMuted = muted;
    }
  }
  *smallest = chosen ? g.tracks[chosen].cachedUntil : kMaxPosition;
  return chosen;
}

int scheduleNextCacheRead(ProjektInfo* project, int64_t position) {
  if (g.pendingBytes.load() > 0 || !project || project->pi_Kind != kProjektKindVip) return 0;
  SampleCache* sc = nullptr;
  int64_t sourceFrame = 0;
  int frames = 0;
  SampleInfo* source = nullptr;
  {
    CListAccess plan(1, kPlanLock);
    int64_t rangeStart = 0;
    const int64_t limit = cacheLimitPosition(project, &rangeStart);
    if (position < 0) position = rangeStart;
    {
      CListAccess pages(1, kPageLock);
      updateTrackCacheLevels(position, true);
    }
    int64_t smallest = kMaxPosition;
    SampleInfo* chosen = smallestTrack(limit, &smallest);
    if (!chosen && !rangePlayMode(project) && position != rangeStart) {
      // Everything up to the range end is there: the loop's start comes next.
      CListAccess pages(1, kPageLock);
      updateTrackCacheLevels(rangeStart, false);
      chosen = smallestTrack(limit, &smallest);
    }
    if (!chosen || smallest >= limit) return 0;
    if ((g.prefilling.load() || g.preloadWhileStopped.load()) && smallest >= g.prefillLimit)
      return 0;
    PlayListEntry* object = nullptr;
    forEachObject(chosen, [&](PlayListEntry* o) {
      if (o->ple_StartZeit <= smallest && smallest < readableEnd(o) && cacheable(o)) {
        object = o;
        return true;
      }
      return false;
    });
    if (!object) return 0;
    source = object->ple_Sample;
    auto sit = g.samples.find(source);
    if (sit == g.samples.end()) return 0;
    sc = &sit->second;
    sourceFrame = smallest + object->ple_SourceStart - object->ple_StartZeit;
    int64_t n = std::min<int64_t>(g.readChunk, readableEnd(object) - smallest);
    if (!rangePlayMode(project)) n = std::min(n, limit - smallest);
    if (g.active.load() && g.readRounds > g.trackWeight && g.trackWeight > 0)
      g.readChunk = std::min(g.readChunkMax, g.readChunk + g.readChunk / g.trackWeight / 8);
    frames = static_cast<int>(std::max<int64_t>(n, 0));
    if (frames <= 0) return 0;
    g.tracks[chosen].nextRead = smallest + frames;
    g.objectRead[object] = smallest + frames;
  }
  if (!sc->handle) sc->handle = OpenUnbufferedFile(sc->path.c_str(), 0);
  if (!sc->handle) return 0;
  const int fb = sc->frameBytes;
  int64_t bytes = static_cast<int64_t>(frames) * fb;
  const int64_t bytePosition = sourceFrame * fb + sc->dataStart;
  uint32_t sector = sc->handle->isUnbuffered() ? sc->handle->sectorSize() : 512;
  if (sector < 32 || sector > static_cast<uint32_t>(g.readBufferSize / 4)) sector = 512;
  const int64_t aligned = bytePosition / sector * sector;
  const int64_t want = std::min<int64_t>(bytes / sector * sector + 2 * sector, g.readBufferSize);
  int64_t got = sc->handle->readAt(g.readBuffer, static_cast<size_t>(want), aligned);
  if (got < 0) {  // an alignment the handle refuses: read it buffered
    plat::File file;
    if (file.open(sc->path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
      got = file.readAt(g.readBuffer, static_cast<size_t>(want), aligned);
  }
  if (got < 0) return 0;
  const int skip = static_cast<int>(bytePosition - aligned);
  const int64_t usable = got - skip;
  if (usable < bytes)
    sc->dataEnd = sourceFrame + std::max<int64_t>(usable, 0) / fb;
  else
    sc->dataEnd = 0;
  if (usable <= 0) return 0;
  g.pendingSample = source;
  g.pendingSkip = skip;
  g.pendingBytePosition = bytePosition - sc->dataStart;
  g.pendingBytes.store(static_cast<int>(usable));
  ++g.readRounds;
  return 1;
}

void diskCacheThread() {
  plat::registerFaultThread(plat::FaultThreadRole::Cache);  // named in crash reports
  for (;;) {
    bool did = true;
    while (!g.quit.load() && g.active.load() && playbackRunning() && g.pageMemory &&
           playSpeed() > 0.0 && !scrubbing() && did) {
      const int64_t start = plat::highResCounter();
      did = commitReadToCache() != 0;
      if (g_record.recording && g_record.recording() && g_record.writeFullest)
        g_record.writeFullest(0);
      did = scheduleNextCacheRead(g.project, g.playPosition.load()) != 0 || did;
      g.busyMs.fetch_add((plat::highResCounter() - start) / 1000000);
    }
    if (!g.quit.load() && g_record.recording && g_record.recording() && g_record.writeFullest) {
      const int64_t start = plat::highResCounter();
      const bool many = g_record.recordTracks && g_record.recordTracks() > 16;
      while (!g.quit.load() &&
             (!many || !g_record.pendingBytes || g_record.pendingBytes() > 0x200000) &&
             g_record.writeFullest(0)) {
      }
      g.busyMs.fetch_add((plat::highResCounter() - start) / 1000000);
    }
    if (g.preloadWhileStopped.load() && g.project) {
      g.prefillLimit = g.project->pi_Length;
      int rounds = 0;
      while (!g.quit.load() && g.preloadWhileStopped.load() &&
             !(g_record.recording && g_record.recording())) {
        const int a = commitReadToCache();
        const int b = scheduleNextCacheRead(g.project, g.playPosition.load());
        if ((!a && !b) || ++rounds > 4 * std::max(1, g.trackCount)) {
          statusText("      Cache vorgeladen");
          break;
        }
      }
    }
    if (g.quit.load()) break;
    g.idle->set();
    g.wake->wait();
    g.idle->reset();
    if (g.quit.load()) break;
  }
  g.idle->set();
}

}  // namespace

DiskCacheSettings& diskCacheSettings() { return g_settings; }

void ReadDiskCacheSettings() {
  g_settings.cachingTime = std::max(1, static_cast<int>(MainSettings.CachingTime));
  g_settings.preloadingTime = MainSettings.PreloadingTime;
  g_settings.readPageReserve = MainSettings.CacheReadPageReserve;
  g_settings.bufferNumber = std::clamp(static_cast<int>(MainSettings.BufferNumber), 1, 10);
  g_settings.noMuteDuringOverload = GetIniValue(48);
  g_settings.highPriority = GetIniValue(49);
}
DiskCacheHooks& diskCacheHooks() { return g_hooks; }
DiskCacheRecordHooks& diskCacheRecordHooks() { return g_record; }

namespace {

// The cache keys its tables by sample and project records: it hears of
// their deletion from the moment it can hold any.
void installDeletionHooks() {
  SampleStoreHooks& store = sampleStoreHooks();
  store.releaseSampleFromDiskCache = &ReleaseSampleFromDiskCache;
  store.clearPlayProject = &ReleaseProjectFromDiskCache;
}

}  // namespace

int StartDiskCacheThread(ProjektInfo* project) {
  installDeletionHooks();
  if (!g.wake) g.wake = new plat::Event(plat::Event::Reset::Auto);
  if (!g.idle) g.idle = new plat::Event(plat::Event::Reset::Manual);
  if (!g.thread) {
    g.quit.store(false);
    g.thread = new plat::Thread(
        "DiskCache", diskCacheThread,
        g_settings.highPriority ? plat::ThreadPriority::Highest : plat::ThreadPriority::Normal);
  }
  SetCacheProject(project);
  return 1;
}

void StopDiskCacheThread() {
  if (g.thread) {
    g.quit.store(true);
    g.wake->set();
    g.thread->join();
    delete g.thread;
    g.thread = nullptr;
  }
  // The events stay for wake-ups from other threads that are under way.
  if (g.idle) g.idle->set();
}

void SetCacheProject(ProjektInfo* project) {
  if (project == g.project) return;
  g.active.store(false);
  g.preloadWhileStopped.store(false);
  waitIdle(1000);
  FlushAllSampleCaches();
  {
    CListAccess lock(1, kPageLock);
    g.samples.clear();
    g.tracks.clear();
    g.objectRead.clear();
  }
  g.project = project;
  g.averageMsPerTrack = -1.0;
}

int PrefillDiskCache(ProjektInfo* project, int64_t position, int noPreload, int synchronous) {
  g.active.store(false);
  g.synchronous.store(false);
  g.preloadWhileStopped.store(false);
  g.allocationFailed.store(false);
  g.overloadMarker.store(false);
  g.overloadShown.store(false);  // a miss of the last run is not this run's
  if (!project || project->pi_Kind != kProjektKindVip || (project->pi_Mode & 0x4000000) ||
      g_settings.cacheOff)
    return 0;
  if (!g.thread) StartDiskCacheThread(project);
  if (!waitIdle(30000)) return 0;

  // Count the tracks that need the cache and their sources. The tables
  // start afresh for another project (a deleted one's are forgotten through
  // the sample store's hooks, so a new project at its address starts clean).
  if (project != g.project) {
    SetCacheProject(project);
    resetCacheLists();
  }
  g.trackCount = 0;
  g.maxFrameBytes = 0;
  int tracksNear = 0;
  {
    CListAccess lock(1, kPageLock);
    forEachTrack(project, [&](SampleInfo* t) {
      bool any = false, near = false;
      forEachObject(t, [&](PlayListEntry* o) {
        if (!cacheable(o)) return false;
        any = true;
        SampleInfo* s = o->ple_Sample;
        g.maxFrameBytes = std::max(g.maxFrameBytes, frameBytesOf(s));
        SampleCache& sc = g.samples[s];
        sc.frameBytes = frameBytesOf(s);
        sc.dataStart = s->si_Extension->se_DataOffset;
        sc.path = s->si_Extension->se_Path;
        g.objectRead[o] = position;
        if (o->ple_EndZeit > position && o->ple_StartZeit < position + project->pi_SampleRate)
          near = true;
        return false;
      });
      if (any) {
        ++g.trackCount;
        TrackCache& tc = g.tracks[t];
        tc.nextRead = tc.cachedUntil = position;
        tc.fadeMark = false;
        tracksNear += near;
      }
    });
  }
  g.trackWeight = g.trackCount;
  const int64_t bytes =
      static_cast<int64_t>(project->pi_SampleRate) * g_settings.cachingTime * g.trackWeight * 8;
  if (!allocCachePages(bytes)) {
    g.allocationFailed.store(true);
    return 0;
  }
  g.framesPerTrack = (g.trackCount && g.maxFrameBytes)
                         ? static_cast<int>(int64_t{kCachePageBytes} * g.pageCount / g.trackCount /
                                            g.maxFrameBytes)
                         : 22050;
  if (g.maxFrameBytes == 0) g.maxFrameBytes = 4;
  const int readSize = (g.framesPerTrack * g.maxFrameBytes + 4095) / 4096 * 4096;
  if (readSize != g.readBufferSize) {
    plat::freeAligned(g.readBuffer);
    g.readBuffer = static_cast<uint8_t*>(plat::allocAligned(static_cast<size_t>(readSize)));
    g.readBufferSize = g.readBuffer ? readSize : 0;
    if (!g.readBuffer) {
      g.allocationFailed.store(true);
      return 0;
    }
  }
  const int reserve = g_settings.readPageReserve;
  g.readChunk = static_cast<int>(int64_t{g.framesPerTrack} * reserve / 100);
  g.halfWindow = g.framesPerTrack / 2;
  g.playPosition.store(position);
  g.lastPlanPosition = position;
  SetTracksNextReadPosition(project, position);
  const int outputBuffering = g_settings.outputBufferFrames * g_settings.bufferNumber;
  g.readChunk = std::max(g.readChunk, outputBuffering);
  g.readChunkMax = g.readChunk;

  // Prefill.
  int preloadPercent = g_settings.preloadingTime;
  int maxRounds = 999;
  if (g.trackWeight > 16 && preloadPercent == 0) {
    preloadPercent = 50;
    maxRounds = 8;
  }
  const int share = g.framesPerTrack * 98 / 100;
  int prefillFrames = std::min(std::max(2 * outputBuffering, share * preloadPercent / 100), share);
  if (g_settings.preloadingTime == -1 || noPreload) prefillFrames = 0;
  if (synchronous) {
    prefillFrames = 0;
    g.synchronous.store(true);
  }
  g.readChunk = std::max(g.readChunk, prefillFrames);
  g.prefillLimit = position + prefillFrames;
  g.prefilling.store(true);
  g.readRounds = 0;
  g.pagesCommitted = 0;
  const uint32_t started = plat::tickCountMs();
  if (g.readChunk > 0 && prefillFrames > 0) {
    const char* text = LoadTextById(1016, "Datei-Cache vorladen...");
    const int steps = std::min(g.trackWeight, maxRounds);
    if (g_hooks.progressStart) g_hooks.progressStart(text, steps);
    statusText(text);
    for (int round = 0; round < 9999 && g.readRounds <= maxRounds; ++round) {
      const int a = commitReadToCache();
      const int b = scheduleNextCacheRead(project, position);
      if (!a && !b) break;
      if (g_hooks.progressStep) g_hooks.progressStep(std::min(g.readRounds, steps));
      if (g_hooks.escapeHeld && g_hooks.escapeHeld()) break;
    }
    commitReadToCache();
    if (g_hooks.progressEnd) g_hooks.progressEnd();
  }
  const uint32_t elapsed = plat::tickCountMs() - started;
  if (g.trackWeight > 0) {
    const double msPerTrack = static_cast<double>(elapsed) / g.trackWeight;
    g.averageMsPerTrack =
        g.averageMsPerTrack < 0 ? msPerTrack : (g.averageMsPerTrack + msPerTrack) / 2;
  }
  (void)tracksNear;
  g.prefilling.store(false);
  g.readChunk = static_cast<int>(int64_t{g.framesPerTrack} * reserve / 120);
  g.readChunkMax = g.readChunk;
  if (!synchronous && g.usedCount < g.pageCount / 2)
    g.readChunk = std::min(g.readChunk, std::max(2 * outputBuffering, prefillFrames));
  g.readRounds = 0;
  g.firstDisplay.store(true);
  g.statisticsStart.store(plat::tickCountMs());
  g.busyMs.store(0);
  g.misses.store(0);
  if (synchronous) return 1;
  if (g.readBuffer) {
    g.active.store(true);
    g.wake->set();
  }
  return 1;
}

void ServeDiskCache(ProjektInfo* project, int64_t position) {
  if (project != g.project || !(g.active.load() || g.synchronous.load())) return;
  int64_t rangeStart = 0;
  const int64_t limit = cacheLimitPosition(project, &rangeStart);
  if (!rangePlayMode(project) && position >= limit && limit > rangeStart)
    position = rangeStart + (position - limit);
  g.playPosition.store(position);
  if (g.synchronous.load()) {
    for (int rounds = 0; rounds <= g.trackCount; ++rounds) {
      const int a = commitReadToCache();
      const int b = scheduleNextCacheRead(project, position);
      if (!a && !b) break;
    }
    return;
  }
  if (g.pendingBytes.load() == 0 || position - g.lastPlanPosition < 0 ||
      position - g.lastPlanPosition >= 16000) {
    if (g.wake) g.wake->set();
  }
}

void EndDiskCachePlay(ProjektInfo* project, int keepPosition) {
  if (project != g.project || !g.active.load()) return;
  g.active.store(false);
  if (!g_settings.preloadOption) return;
  g.pendingBytes.store(0);
  g.playPosition.store(-1);
  if (!keepPosition) {
    g.preloadWhileStopped.store(true);
    SetCachePosition(project, 0);
  }
}

void SetTracksNextReadPosition(ProjektInfo* project, int64_t position) {
  if (project != g.project) return;
  for (auto& [t, tc] : g.tracks) tc.nextRead = position;
}

void SetCachePosition(ProjektInfo* project, int64_t position) {
  if (project != g.project || !g.preloadWhileStopped.load() || !g_settings.preloadOption) return;
  SetTracksNextReadPosition(project, position);
  {
    CListAccess lock(1, kPageLock);
    for (CachePageEntry& e : g.entries) e.use = 0;
  }
  g.prefillLimit = position + g.framesPerTrack;
  g.usedCount = g.keptCount = 0;
  g.playPosition.store(position);
  if (g.wake) g.wake->set();
}

int IsObjectCacheable(PlayListEntry* o) {
  if (!o || !isCacheableSource(o->ple_Sample)) return 0;
  if (o->ple_RateFactor != 0.0f && o->ple_RateFactor != 1.0f) return 0;  // stretched
  if (o->ple_Options & 0x40000) return 0;                                // reversed
  if (o->ple_Flags & 0x40) return 0;                                     // looped
  return 1;
}

int ReadFromDiskCache(ProjektInfo* project, SampleInfo* track, SampleInfo* sample,
                      PlayListEntry* object, int64_t frame, int samples, void* dst, int force16) {
  if (g_settings.cacheOff || project != g.project || !(g.active.load() || g.synchronous.load()) ||
      g.entries.empty() || !IsObjectCacheable(object) || (project->pi_Mode & 0x40000000) || !dst ||
      samples <= 0)
    return 0;
  // The tables are looked up under the page lock, which a deleted sample's
  // release takes to erase them.
  CListAccess lock(1, kPageLock);
  auto sit = g.samples.find(sample);
  auto tit = g.tracks.find(track);
  if (sit == g.samples.end() || tit == g.tracks.end()) return 0;
  SampleCache& sc = sit->second;
  TrackCache& tc = tit->second;
  const int channels = std::max(1, sample->si_Channels);
  const int frames = samples / channels;
  const bool to16 = force16 || MixFormat.load() == kMixFormat16;
  const int64_t requestPosition = frame + object->ple_StartZeit - object->ple_SourceStart;
  tc.lastRequest = requestPosition;
  int done = 0;
  while (done < frames) {
    CachePageEntry* p = findPage(sc, frame + done);
    if (!p) break;
    const int run = static_cast<int>(std::min<int64_t>(p->end - (frame + done), frames - done));
    const int64_t pageOffset = (frame + done - p->first) * sc.frameBytes;
    ConvertSamplesToMixFormat(sample, dst, p->data + pageOffset, run * channels, done * channels, 0,
                              sample->si_Bits == 8, force16, 0);
    p->lastPlay = requestPosition;
    if (tc.fadeMark) {
      tc.fadeMark = false;
      const int fade = std::min(run * channels, std::max(1, sample->si_SampleRate / 16));
      if (to16)
        ParabolicFade16(0, static_cast<short*>(dst) + done * channels, 0, 65535, fade, 0, fade);
      else
        ParabolicFade(0, static_cast<float*>(dst) + done * channels, 0, 65535, fade, 0, fade,
                      channels);
    }
    done += run;
  }
  if (done == frames) return 1;
  g.misses.fetch_add(1);
  if (g.trackWeight > 4 && !g.synchronous.load() && !g_settings.noMuteDuringOverload) {
    const size_t width = to16 ? sizeof(short) : sizeof(float);
    std::memset(static_cast<uint8_t*>(dst) + static_cast<size_t>(done) * channels * width, 0,
                static_cast<size_t>(frames - done) * channels * width);
    g.overloadShown.store(true);
    if (!g.firstDisplay.load()) g.overloadMarker.store(true);
    if (g.trackWeight >= 16) g.readChunk = g.readChunkMax;
    tc.fadeMark = true;
    return 1;
  }
  tc.fadeMark = false;
  return 0;
}

namespace {

// Gives a sample's pages back to the free list; the caller holds the page
// lock.
void returnPages(SampleCache& sc) {
  for (CachePageEntry* p : sc.pages) {
    if (p->use > 0) --g.usedCount;
    p->owner = nullptr;
    p->use = 0;
    p->nextFree = g.freeList;
    g.freeList = p;
    ++g.freeCount;
  }
  sc.pages.clear();
}

}  // namespace

void FlushSampleCache(SampleInfo* sample) {
  auto it = g.samples.find(sample);
  if (it == g.samples.end()) return;
  {
    CListAccess lock(1, kPageLock);
    returnPages(it->second);
  }
  if (g.thread) waitIdle(1000);
  it->second.handle.reset();
}

int ReleaseSampleFromDiskCache(SampleInfo* sample) {
  if (!sample) return 0;
  const int parts = sample->si_Extension ? sample->si_Extension->se_SplitParts : 0;
  if (!g.samples.count(sample) && !g.tracks.count(sample) && g.pendingSample != sample)
    return parts;
  // The thread reads through a sample's table outside the locks: it goes
  // idle first (both of its loops end once these flags are down).
  const bool active = g.active.exchange(false);
  const bool preloading = g.preloadWhileStopped.exchange(false);
  // Both of its loops end once the flags are down, after at most one read.
  if (g.thread && !waitIdle(30000))
    plat::log(plat::LogLevel::Error, "disk cache: the cache thread did not pause for a release");
  {
    CListAccess lock(1, kPageLock);
    if (auto it = g.samples.find(sample); it != g.samples.end()) {
      returnPages(it->second);
      g.samples.erase(it);
    }
    g.tracks.erase(sample);
    if (g.pendingSample == sample) {
      g.pendingSample = nullptr;
      g.pendingBytes.store(0);
    }
  }
  g.preloadWhileStopped.store(preloading);
  g.active.store(active);
  if ((active || preloading) && g.wake) g.wake->set();
  return parts;
}

void ReleaseProjectFromDiskCache(ProjektInfo* project) {
  if (project && project == g.project) SetCacheProject(nullptr);
}

void FlushAllSampleCaches() {
  for (auto& [s, sc] : g.samples) FlushSampleCache(s);
  g.pendingBytes.store(0);
  g.pendingSample = nullptr;
}

void FlushWaveProjectCaches(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    FlushSampleCache(reinterpret_cast<SampleInfo*>(n));
  if (g_record.flushProject) g_record.flushProject(project);
}

void WriteAllPagesPausingCache() {
  const bool preloading = g.preloadWhileStopped.exchange(false);
  waitIdle(1000);
  {
    CListAccess lock(1, kPageLock);
    if (g.pageMemory) resetCacheLists();
  }
  if (SysBase) {
    for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
      for (ListNode* p = ListFirst(list); p; p = ListNext(p)) {
        auto* project = reinterpret_cast<ProjektInfo*>(p);
        for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
          WriteAllPagesForSI(project, reinterpret_cast<SampleInfo*>(n), 1);
      }
  }
  if (preloading) {
    g.preloadWhileStopped.store(true);
    if (g.wake) g.wake->set();
  }
}

void FreeCacheMemory() {
  g.active.store(false);
  waitIdle(1000);
  FlushAllSampleCaches();
  g.samples.clear();
  g.tracks.clear();
  g.objectRead.clear();
  g.entries.clear();
  plat::freeAligned(g.pageMemory);
  g.pageMemory = nullptr;
  g.pageCount = 0;
  g.freeList = nullptr;
  g.freeCount = g.usedCount = 0;
  plat::freeAligned(g.readBuffer);
  g.readBuffer = nullptr;
  g.readBufferSize = 0;
  g.project = nullptr;
}

void GetDiskLoadText(char* text) {
  if (!text || !g.active.load()) return;
  const uint32_t now = plat::tickCountMs();
  const uint32_t elapsed = now - g.statisticsStart.load();
  int load = elapsed ? static_cast<int>(g.busyMs.load() * 100 / elapsed) : 0;
  load = std::min(load, 100);
  char part[32];
  if (g.overloadShown.exchange(false)) {
    std::snprintf(part, sizeof part, g.firstDisplay.load() ? "   Disk: ---" : "   Disk: >100 %%");
  } else {
    std::snprintf(part, sizeof part, "   Disk: %d %%", load);
    g.firstDisplay.store(false);
  }
  std::strcat(text, part);
  g.statisticsStart.store(g.statisticsStart.load() + elapsed / 4);
  g.busyMs.store(g.busyMs.load() * 3 / 4);
}

void PostCacheStatistics() {
  const int kilobytes = static_cast<int>(int64_t{g.maxFrameBytes} * g.readChunk / 1024);
  if (g_settings.statisticsOption) {
    static char text[64];
    std::snprintf(text, sizeof text, "%dK  %d%%  %d misses", kilobytes,
                  g.pageCount ? g.usedCount * 100 / g.pageCount : -1, g.misses.load());
    statusText(text);
  }
  g.lastKilobytes = kilobytes;
}

void WakeDiskCacheThread() {
  if (g.wake) g.wake->set();
}

bool WaitDiskCacheIdle(uint32_t ms) { return waitIdle(ms); }

void DumpDiskCacheSegments(FILE* file) {
  if (!file) return;
  std::fprintf(file, "ActualPlayPosition %d\n", static_cast<int>(g.playPosition.load()));
  std::fprintf(file, "UsedSegments %d  FreeSegments %d  Sum %d  Allocated %d\n", g.usedCount,
               g.freeCount, g.usedCount + g.freeCount, g.pageCount);
  CListAccess lock(1, kPageLock);
  double sum = 0.0;
  for (auto& [s, sc] : g.samples) {
    if (sc.pages.empty()) continue;
    std::fprintf(file, "%d Segments for %s\n", static_cast<int>(sc.pages.size()), sc.path.c_str());
    for (CachePageEntry* p : sc.pages) {
      const int64_t len = static_cast<int64_t>(sc.frameBytes) * (p->end - p->first);
      std::fprintf(file, "Start %d  End %d  Len %d  User %d\n", static_cast<int>(p->first),
                   static_cast<int>(p->end), static_cast<int>(len), p->use);
      sum += static_cast<double>(len);
    }
  }
  std::fprintf(file, "%.1f MB filled\n\n\n", sum / 1048576.0);
}

DiskCacheCounters GetDiskCacheCounters() {
  // The cache thread changes the counts under both locks (in this order).
  CListAccess plan(1, kPlanLock);
  CListAccess pages(1, kPageLock);
  DiskCacheCounters c{};
  c.pageCount = g.pageCount;
  c.freeCount = g.freeCount;
  c.usedCount = g.usedCount;
  c.trackCount = g.trackCount;
  c.trackWeight = g.trackWeight;
  c.maxFrameBytes = g.maxFrameBytes;
  c.framesPerTrack = g.framesPerTrack;
  c.readChunk = g.readChunk;
  c.readRounds = g.readRounds;
  c.misses = g.misses.load();
  c.pagesCommitted = g.pagesCommitted;
  c.active = g.active.load();
  c.synchronous = g.synchronous.load();
  c.overloadShown = g.overloadShown.load();
  c.prefillLimit = g.prefillLimit;
  c.playPosition = g.playPosition.load();
  return c;
}

int64_t GetTrackCachedUntil(SampleInfo* track) {
  CListAccess plan(1, kPlanLock);
  CListAccess pages(1, kPageLock);
  auto it = g.tracks.find(track);
  return it == g.tracks.end() ? -1 : it->second.cachedUntil;
}

int RunDiskCacheRound(ProjektInfo* project, int64_t position) {
  const int a = commitReadToCache();
  const int b = scheduleNextCacheRead(project, position);
  return a || b;
}

void InstallDiskCacheReader() {
  static ObjectSourceServices services;
  services.readFromDiskCache = &ReadFromDiskCache;
  SetObjectSourceServices(&services);
  installDeletionHooks();
}
