#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStoreHooks.h"
#include "core/SettingsSwitches.h"
#include "core/SpinLock.h"
#include "platform/base/Thread.h"

namespace {

constexpr const char* kSource = "INTERN";

struct PoolChunk {
  ListNode node;
  int32_t word;
  uint8_t* start;
  uint8_t* end;
};

struct Pool {
  const char* infoError;    // chunk record missing
  const char* memoryError;  // chunk memory missing
  const char* takeError;    // pool could not grow
  const char* listError;    // list empty although counted
  unsigned elementBytes;
  int elementsPerChunk;
  MemType chunkType;
  MemType recordType;
  int lock;  // list lock of the free list; < -1 none
  ListHead chunks;
  int32_t chunkCount;
  ListHead free;
  int32_t freeCount;
  bool ready;
};

Pool g_blockPool{"No memory for poolinfo",
                 "No memory for poolmemory",
                 "Error in CreateBlockEntryPool",
                 "List error CreateBlockEntry",
                 sizeof(BlockEntry),
                 50,
                 3,
                 4,
                 0,
                 {},
                 0,
                 {},
                 0,
                 false};
Pool g_plPool{"No memory for PLPoolInfo ",
              "No memory for PLPoolMemory ",
              "Error in CreatePLPool",
              "List error in CreatePlayListEntry",
              sizeof(PlayListEntry),
              50,
              1,
              2,
              0,
              {},
              0,
              {},
              0,
              false};
Pool g_uplPool{"No memory for UPLPoolInfo ",
               "No memory for UPLPoolMemory ",
               "Error in CreateUPLPool",
               "List error in CreateUndoPlayListEntry",
               sizeof(UndoPlayListEntry),
               500,
               1,
               2,
               0,
               {},
               0,
               {},
               0,
               false};
Pool g_mlPool{"No memory for MLPoolInfo ",
              "No memory for MLPoolMemory ",
              "Error in CreateMLPool",
              "List error in CreateMarkerListEntry",
              sizeof(MarkerListEntry),
              500,
              1,
              2,
              0,
              {},
              0,
              {},
              0,
              false};
Pool g_rlPool{"No memory for RLPoolInfo ",
              "No memory for RLPoolMemory ",
              "Error in CreateRLPool",
              "List error in CreateRubberListEntry",
              sizeof(RubberListEntry),
              500,
              19,
              20,
              -2,
              {},
              0,
              {},
              0,
              false};
Pool g_ppPools[kPeakPoolCount];

std::atomic<int32_t> g_objectId{0};

void ensureLists(Pool& pool) {
  if (!pool.ready) {
    ListInitRaw(&pool.chunks, &pool.chunkCount);
    ListInitRaw(&pool.free, &pool.freeCount);
    pool.ready = true;
  }
}

bool addChunk(Pool& pool) {
  CListAccess guard(1, 0);
  ensureLists(pool);
  auto* record = static_cast<PoolChunk*>(MyGlobalAllocMemPtr(sizeof(PoolChunk), pool.recordType));
  if (!record) {
    ReportInternalFailure(pool.infoError, kSource, __LINE__, nullptr);
    return false;
  }
  std::memset(record, 0, sizeof(PoolChunk));
  const unsigned bytes = pool.elementBytes * static_cast<unsigned>(pool.elementsPerChunk);
  auto* memory = static_cast<uint8_t*>(MyGlobalAllocMemPtr(bytes, pool.chunkType));
  if (!memory) {
    ReportInternalFailure(pool.memoryError, kSource, __LINE__, nullptr);
    MyGlobalFreeMemPtr(record, sizeof(PoolChunk), pool.recordType);
    return false;
  }
  std::memset(memory, 0, bytes);
  record->start = memory;
  record->end = memory + bytes;
  ListAddTail(&pool.chunks, &record->node, &pool.chunkCount, -2);
  for (int i = 0; i < pool.elementsPerChunk; ++i) {
    ListAddTail(&pool.free, reinterpret_cast<ListNode*>(memory + i * pool.elementBytes),
                &pool.freeCount, -2);
  }
  return true;
}

void* take(Pool& pool) {
  CListAccess guard(1, 0);
  ensureLists(pool);
  if (pool.freeCount <= 0 && !addChunk(pool)) {
    ReportInternalFailure(pool.takeError, kSource, __LINE__, nullptr);
    return nullptr;
  }
  ListNode* node = ListRemHeadRaw(&pool.free, &pool.freeCount, -2);
  if (!node) {
    ReportInternalFailure(pool.listError, kSource, __LINE__, nullptr);
    return nullptr;
  }
  return node;
}

void giveBack(Pool& pool, void* element, bool atEnd = false) {
  CListAccess guard(1, 0);
  ensureLists(pool);
  auto* node = static_cast<ListNode*>(element);
  if (atEnd) {
    ListAddTail(&pool.free, node, &pool.freeCount, -2);
  } else {
    ListAddHead(&pool.free, node, &pool.freeCount, -2);
  }
}

bool isPoolElement(Pool& pool, const void* element) {
  CListAccess guard(1, 0);
  ensureLists(pool);
  for (ListNode* n = ListFirst(&pool.chunks); n; n = ListNext(n)) {
    auto* chunk = reinterpret_cast<PoolChunk*>(n);
    if (element >= chunk->start && element < chunk->end) return true;
  }
  return false;
}

void setName(char*& name, char* shortName, const char* text) {
  const size_t length = std::strlen(text);
  if (length < kShortNameBytes) {
    std::memcpy(shortName, text, length + 1);
    if (name && name != shortName) MyGlobalFreeMemPtr(name, kLongNameBytes, 1);
    name = shortName;
    return;
  }
  std::memcpy(shortName, text, kShortNameBytes - 1);
  shortName[kShortNameBytes - 1] = 0;
  char* block = name != shortName ? name : nullptr;
  if (!block) block = static_cast<char*>(MyGlobalAllocMemPtr(kLongNameBytes, 1));
  if (!block) {
    name = shortName;
    return;
  }
  const size_t kept = length < kLongNameBytes - 1 ? length : kLongNameBytes - 1;
  std::memcpy(block, text, kept);
  block[kept] = 0;
  name = block;
}

void resetName(char*& name, char* shortName) {
  if (name && name != shortName) MyGlobalFreeMemPtr(name, kLongNameBytes, 1);
  shortName[0] = 0;
  name = shortName;
}

Pool& peakPool(int index) {
  Pool& pool = g_ppPools[index];
  if (!pool.infoError) {
    pool.infoError = "No memory for PPPoolInfo ";
    pool.memoryError = "No memory for PPPoolInfo ";
    pool.takeError = "Error in CreatePPPool";
    pool.listError = "List error in PeakPositionListEntry";
    pool.elementBytes = kPeakPositionEntryBytes;
    pool.elementsPerChunk = index == 0 ? 500 : 15000;
    pool.chunkType = 29;
    pool.recordType = 28;
    pool.lock = index == 0 ? 6 : -1;
  }
  return pool;
}

// Project extension: a zeroed record with two words -1 and one embedded
// list; slots of four families follow.
struct ProjectExt {
  int32_t words[2];
  ListHead list;
  int32_t listCount;
  uint8_t slots0[15][64];
  uint8_t slots1[4][64];
  uint8_t slots2[5][64];
  uint8_t slots5[5][3][64];
};

using ObjectExt = ObjectExtData;

struct TrackExt {
  int32_t releaseLength;
  ListHead curves;
  int32_t curveCount;
};

}  // namespace

int32_t FileBytesPerValue(const SampleInfo* sample) {
  if (!sample) return 0;
  if (sample->si_Bits == 24) return 3;
  return sample->si_SampleBytes;
}

bool IsInt32File(const SampleInfo* sample) {
  return sample && sample->si_Bits == 32 && sample->si_Extension &&
         sample->si_Extension->se_FileKind == 1;
}

uint16_t SampleFormatTag(const SampleInfo* sample) {
  if (!sample || sample->si_Bits != 32) return 1;
  return IsInt32File(sample) ? 1 : 3;
}

SampleInfo* FindTrackByIdentity(ProjektInfo* project, uint32_t identity, int32_t id) {
  if (!project) return nullptr;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    if (track->si_Identity == identity && track->si_TrackId == id) return track;
  }
  return nullptr;
}

bool CreateBlockEntryPool(int) { return addChunk(g_blockPool); }
bool CreatePLPool(int) { return addChunk(g_plPool); }
bool CreateUPLPool(int) { return addChunk(g_uplPool); }
bool CreateMLPool(int) { return addChunk(g_mlPool); }
bool CreateRLPool(int) { return addChunk(g_rlPool); }
bool CreatePPPool(int index) {
  if (index < 0 || index >= kPeakPoolCount) return false;
  return addChunk(peakPool(index));
}

BlockEntry* CreateBlockEntry() { return static_cast<BlockEntry*>(take(g_blockPool)); }

void FreeBlockEntry(BlockEntry* entry) {
  if (!entry) {
    ReportInternalFailure("No BlockEntry in FreeBlockEntry", kSource, __LINE__, nullptr);
    return;
  }
  giveBack(g_blockPool, entry);
}

void FreeBlockEntryList(ListHead* list, int32_t* count) {
  if (!list) return;
  CListAccess guard(1, 0);
  while (ListNode* node = ListRemHeadRaw(list, count, -2)) {
    FreeBlockEntry(reinterpret_cast<BlockEntry*>(node));
  }
}

void SetNextObjectIdForTesting(int32_t next) { g_objectId.store(next - 1); }

void* CreatePlayListEntry(const char*, int, int kind) {
  if (kind == kEntryMarker || kind == kEntryMarker2) {
    MarkerListEntry* marker = CreateMarkerListEntry(nullptr, 0);
    if (marker) marker->mle_Kind = static_cast<uint8_t>(kind);
    return marker;
  }
  if (kind != kEntryObject) return nullptr;
  auto* entry = static_cast<PlayListEntry*>(take(g_plPool));
  if (!entry) return nullptr;
  std::memset(entry, 0, sizeof(*entry));
  entry->ple_RefCount = 1;
  entry->ple_Colour2 = 0xFFFFFF;
  entry->ple_FadeWord = 0xFFFF;
  entry->ple_Volume = 0xFFFF;
  entry->ple_VRangeHigh = 30000;
  entry->ple_VRangeLow = -30000;
  entry->ple_SourceWord = -1;
  int32_t id = g_objectId.fetch_add(1) + 1;
  if (id == 0) {
    // Wrapped: 0 is never an object id.
    int32_t expected = 0;
    g_objectId.compare_exchange_strong(expected, 1);
    id = 1;
  }
  entry->ple_Id = id;
  entry->ple_RateFactor = 1.0f;
  ListInitRaw(&entry->ple_Curves, &entry->ple_CurveCount);
  entry->ple_CurveWord = -1;
  entry->ple_Options = 8;
  entry->ple_Name = entry->ple_ShortName;
  return entry;
}

void ReleasePlayListEntryParts(PlayListEntry* entry, unsigned flags) {
  if (!entry) return;
  // Plug-ins, instruments and effect states belong to their hosts, which
  // release them through their own hooks before the object goes; here only
  // the records this module attaches are freed.
  if (!(flags & 0x8000)) {
    ReleaseObjectCurves(entry);
    FreeObjectExtData(entry);
    FreeObjectMidiMap(entry);
    if (entry->ple_FileChunks)
      MyGlobalFreeMemPtr(entry->ple_FileChunks, static_cast<unsigned>(entry->ple_FileChunkBytes), 8);
    entry->ple_FileChunks = nullptr;
    entry->ple_FileChunkBytes = 0;
  }
  if (flags & 0x8000) return;
  resetName(entry->ple_Name, entry->ple_ShortName);
  const int32_t id = entry->ple_Id;
  if (flags & 0x4000) {
    const ListNode node = entry->ple_Node;
    const int32_t lock = entry->ple_UseLock;
    std::memset(entry, 0, sizeof(*entry));
    entry->ple_Node = node;
    entry->ple_UseLock = lock;
  } else {
    std::memset(entry, 0, sizeof(*entry));
  }
  entry->ple_Id = id;
  entry->ple_Name = entry->ple_ShortName;
}

void FreePlayListEntry(void* any, unsigned flags) {
  if (!any) {
    ReportInternalFailure("No PlayListEntry in FreePlayListEntry", kSource, __LINE__, nullptr);
    return;
  }
  auto* entry = static_cast<PlayListEntry*>(any);
  switch (entry->ple_Kind) {
    case kEntryUndoRef: {
      auto* ref = static_cast<UndoPlayListEntry*>(any);
      PlayListEntry* target = ref->uple_Target;
      FreeUndoPlayListEntry(ref);
      if (target) FreePlayListEntry(target, flags);
      return;
    }
    case kEntryObject: {
      int32_t refs;
      {
        CListAccess guard(1, 0);
        refs = entry->ple_RefCount--;
      }
      if (refs > 1) return;
      // The last reference: what the effect side attached goes too (the
      // clearing below would lose the pointers).
      if (auto release = sampleStoreHooks().releaseObjectEffects) release(entry);
      ReleasePlayListEntryParts(entry, flags & ~0x8000u);
      giveBack(g_plPool, entry);
      return;
    }
    case kEntryMarker:
    case kEntryMarker2:
      FreeMarkerListEntry(static_cast<MarkerListEntry*>(any));
      return;
    default:
      ReportInternalFailure("Unknown entry kind in FreePlayListEntry", kSource, __LINE__, nullptr);
  }
}

void FreePlayList(ListHead* list, int32_t* count, unsigned flags) {
  if (!list) return;
  while (ListNode* node = ListRemHead(list, count, 0)) {
    auto* entry = reinterpret_cast<PlayListEntry*>(node);
    // The lock word sits at the same place in every entry of the family.
    bool taken = false;
    for (int attempt = 0; attempt < 30 && !taken; ++attempt) {
      taken = SpinLockEnter(&entry->ple_UseLock, 999999, 0) != 0;
      if (!taken) plat::sleepMs(10);
    }
    if (entry->ple_Kind == kEntryObject && entry->ple_Sample) UnLockSample(entry->ple_Sample);
    FreePlayListEntry(entry, flags);
  }
  if (count) *count = 0;
}

UndoPlayListEntry* CreateUndoPlayListEntry() {
  auto* entry = static_cast<UndoPlayListEntry*>(take(g_uplPool));
  if (entry) {
    std::memset(entry, 0, sizeof(*entry));
    entry->uple_Kind = kEntryUndoRef;
  }
  return entry;
}

void FreeUndoPlayListEntry(UndoPlayListEntry* entry) {
  if (!entry) {
    ReportInternalFailure("No UndoPlayListEntry in FreeUndoPlayListEntry", kSource, __LINE__,
                          nullptr);
    return;
  }
  giveBack(g_uplPool, entry);
}

MarkerListEntry* CreateMarkerListEntry(const char*, int) {
  auto* entry = static_cast<MarkerListEntry*>(take(g_mlPool));
  if (!entry) return nullptr;
  std::memset(entry, 0, sizeof(*entry));
  entry->mle_Kind = kEntryMarker;
  entry->mle_Name = entry->mle_ShortName;
  return entry;
}

void FreeMarkerListEntry(MarkerListEntry* entry) {
  if (!entry) {
    ReportInternalFailure("No MarkerListEntry in FreeMarkerListEntry", kSource, __LINE__, nullptr);
    return;
  }
  if (entry->mle_CdText) MyGlobalFreeMemPtr(entry->mle_CdText, 1544, 1);
  if (entry->mle_Extra) MyGlobalFreeMemPtr(entry->mle_Extra, kPathBytes, 1);
  entry->mle_CdText = nullptr;
  entry->mle_Extra = nullptr;
  resetName(entry->mle_Name, entry->mle_ShortName);
  giveBack(g_mlPool, entry);
}

void FreeMarkerListEntryThunk(void* entry) {
  FreeMarkerListEntry(static_cast<MarkerListEntry*>(entry));
}

void SetPlayListEntryName(PlayListEntry* entry, const char* name) {
  if (entry && name) setName(entry->ple_Name, entry->ple_ShortName, name);
}

void SetMarkerName(MarkerListEntry* entry, const char* name) {
  if (entry && name) setName(entry->mle_Name, entry->mle_ShortName, name);
}

RubberListEntry* CreateRubberListEntry(const char*, int) {
  auto* entry = static_cast<RubberListEntry*>(take(g_rlPool));
  if (entry) {
    entry->rle_Value = 30000.0f;
    entry->rle_Kind = 0;
  }
  return entry;
}

void FreeRubberListEntry(RubberListEntry* entry) {
  if (!entry) {
    ReportInternalFailure("No RubberListEntry in FreeRubberListEntry", kSource, __LINE__, nullptr);
    return;
  }
  giveBack(g_rlPool, entry);
}

void ReleaseRubberList(RubberCurve* curve) {
  if (!curve || curve->rc_Users > 1 || (curve->rc_Flags & 0x800)) return;
  CListAccess guard(1, 0);
  ensureLists(g_rlPool);
  ListAppendList(&g_rlPool.free, &g_rlPool.freeCount, &curve->rc_Points, &curve->rc_PointCount);
  curve->rc_CachedPoint = nullptr;
  curve->rc_CachedPosition = 0;
  curve->rc_Flags &= ~0x3000u;
}

void* CreatePeakPositionListEntry(const char*, int, int index) {
  const bool onlyEnsure = (index & 0x100) != 0;
  index &= 0xFF;
  if (index < 0 || index >= kPeakPoolCount) return nullptr;
  Pool& pool = peakPool(index);
  if (index == 0) {
    if (onlyEnsure) {
      if (!pool.ready || pool.chunkCount == 0) addChunk(pool);
      return nullptr;
    }
    CListAccess guard(1, 6);
    return take(pool);
  }
  {
    CListAccess guard(1, 0);
    ensureLists(pool);
    if (pool.chunkCount == 0 && !addChunk(pool)) {
      ReportInternalFailure("No memory for PPPoolInfo ", kSource, __LINE__, nullptr);
      return nullptr;
    }
  }
  if (onlyEnsure) return nullptr;
  CListAccess guard(1, 0);
  if (pool.freeCount == 1) return nullptr;  // the last element is never handed out
  if (pool.freeCount <= 0) {
    ReportInternalFailure("Error in CreatePPPool", kSource, __LINE__, nullptr);
    return nullptr;
  }
  return ListRemHeadRaw(&pool.free, &pool.freeCount, -2);
}

void FreePeakPositionListEntry(void* entry, int index) {
  if (!entry || index < 0 || index >= kPeakPoolCount) return;
  Pool& pool = peakPool(index);
  if (!isPoolElement(pool, entry)) return;
  giveBack(pool, entry, index != 0);
}

int32_t FreePeakPositionCount(int index) {
  if (index < 0 || index >= kPeakPoolCount) return 0;
  CListAccess guard(1, 0);
  return peakPool(index).freeCount;
}

void LockSample(SampleInfo* sample) {
  if (!sample) return;
  CListAccess guard(1, 0);
  ++sample->si_Users;
}

int UnLockSample(SampleInfo* sample) {
  if (!sample) return 0;
  CListAccess guard(1, 0);
  const int users = --sample->si_Users;
  if (users < 0) {
    char text[400];
    std::snprintf(text, sizeof text, "Negative SI->si_Users in UnLockSample - File: %s",
                  sample->si_Extension ? sample->si_Extension->se_Path : "");
    ReportInternalFailure(text, kSource, __LINE__, nullptr);
  }
  return users;
}

int IsProjectInUse(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave || (project->pi_Flags & 8)) return 0;
  CListAccess guard(1, 0);
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    if (reinterpret_cast<SampleInfo*>(n)->si_Users > 0) return 1;
  }
  return 0;
}

int32_t FreePlayListEntryCount() { return g_plPool.freeCount; }
int32_t FreeMarkerListEntryCount() { return g_mlPool.freeCount; }
int32_t FreeUndoPlayListEntryCount() { return g_uplPool.freeCount; }
int32_t FreeRubberListEntryCount() { return g_rlPool.freeCount; }

// --- Attached records ------------------------------------------------------------

void* GetProjectExtData(ProjektInfo* project, int create) {
  if (!project) return nullptr;
  if (project->pi_ExtData || !create) return project->pi_ExtData;
  auto* ext = static_cast<ProjectExt*>(MyGlobalAllocMemPtr(sizeof(ProjectExt), 7));
  if (!ext) return nullptr;
  std::memset(ext, 0, sizeof(*ext));
  ext->words[0] = ext->words[1] = -1;
  ListInitRaw(&ext->list, &ext->listCount);
  project->pi_ExtData = ext;
  return ext;
}

void* GetProjectExtSlot(ProjektInfo* project, int index, unsigned kindAndFlags, int sub) {
  if (!project || index < 0) return nullptr;
  const unsigned kind = kindAndFlags & 0xFF;
  int limit;
  switch (kind) {
    case 0:
      limit = 15;
      break;
    case 1:
      limit = 4;
      break;
    case 2:
      limit = 5;
      break;
    case 5:
      limit = 5;
      break;
    default:
      return nullptr;
  }
  if (index >= limit || (kind == 5 && (sub < 0 || sub > 2))) return nullptr;
  auto* ext = static_cast<ProjectExt*>(GetProjectExtData(project, (kindAndFlags & 0x10000) != 0));
  if (!ext) return nullptr;
  switch (kind) {
    case 0:
      return ext->slots0[index];
    case 1:
      return ext->slots1[index];
    case 2:
      return ext->slots2[index];
    default:
      return ext->slots5[index][sub];
  }
}

ListHead* GetProjectFadeShapes(ProjektInfo* project, int create, int32_t** count) {
  auto* ext = static_cast<ProjectExt*>(GetProjectExtData(project, create));
  if (!ext) return nullptr;
  if (count) *count = &ext->listCount;
  return &ext->list;
}

void FreeProjectExtData(ProjektInfo* project) {
  if (!project || !project->pi_ExtData) return;
  auto* ext = static_cast<ProjectExt*>(project->pi_ExtData);
  FreeRubberCurveList(&ext->list, &ext->listCount);
  MyGlobalFreeMemPtr(project->pi_ExtData, sizeof(ProjectExt), 7);
  project->pi_ExtData = nullptr;
}

void* GetObjectExtData(PlayListEntry* entry, int create) {
  if (!entry) return nullptr;
  if (entry->ple_Ext || !create) return entry->ple_Ext;
  auto* ext = static_cast<ObjectExt*>(MyGlobalAllocMemPtr(sizeof(ObjectExt), 1));
  if (!ext) return nullptr;
  std::memset(ext, 0, sizeof(*ext));
  ext->word = -1;
  ListInitRaw(&ext->list, &ext->listCount);
  entry->ple_Ext = ext;
  return ext;
}

void FreeObjectExtData(PlayListEntry* entry) {
  if (!entry || !entry->ple_Ext) return;
  if (static_cast<ObjectExt*>(entry->ple_Ext)->privateReader && sampleReaderHooks().releaseObject)
    sampleReaderHooks().releaseObject(entry);
  MyGlobalFreeMemPtr(entry->ple_Ext, sizeof(ObjectExt), 1);
  entry->ple_Ext = nullptr;
}

ObjectMidiMap* GetObjectMidiMap(PlayListEntry* entry, int create) {
  if (!entry) return nullptr;
  if (entry->ple_MidiMap || !create) return entry->ple_MidiMap;
  auto* map = static_cast<ObjectMidiMap*>(MyGlobalAllocMemPtr(kObjectMidiMapBytes, 1));
  if (!map) return nullptr;
  std::memset(static_cast<void*>(map), 0, kObjectMidiMapBytes);
  for (int i = 0; i < 16; ++i) map->channelMap[i] = static_cast<uint8_t>(i);
  std::memset(map->program, 0xFF, sizeof map->program);
  std::memset(map->bank, 0xFF, sizeof map->bank);
  std::memset(map->volume, 0xFF, sizeof map->volume);
  map->channelMask = 0xFFFF;
  map->sourceTrack = 0xFFFF;
  entry->ple_MidiMap = map;
  return map;
}

void FreeObjectMidiMap(PlayListEntry* entry) {
  if (!entry || !entry->ple_MidiMap) return;
  MyGlobalFreeMemPtr(entry->ple_MidiMap, kObjectMidiMapBytes, 1);
  entry->ple_MidiMap = nullptr;
}

void* GetTrackExtData(SampleInfo* track, int create) {
  if (!track) return nullptr;
  if (track->si_TrackExt || !create) return track->si_TrackExt;
  auto* ext = static_cast<TrackExt*>(MyGlobalAllocMemPtr(sizeof(TrackExt), 8));
  if (!ext) return nullptr;
  std::memset(ext, 0, sizeof(*ext));
  const int release = GetIniValue(151);  // "SilenceDetectionReleaseLength"
  ext->releaseLength = release > 0 ? release : 32000;
  ListInitRaw(&ext->curves, &ext->curveCount);
  track->si_TrackExt = ext;
  return ext;
}

void FreeTrackExtData(SampleInfo* track) {
  if (!track || !track->si_TrackExt) return;
  MyGlobalFreeMemPtr(track->si_TrackExt, sizeof(TrackExt), 8);
  track->si_TrackExt = nullptr;
}

void* GetTrackMidiData(SampleInfo* track, int create) {
  if (!track) return nullptr;
  if (track->si_MidiData || !create) return track->si_MidiData;
  auto* data = static_cast<TrackMidiData*>(MyGlobalAllocMemPtr(sizeof(TrackMidiData), 8));
  if (!data) return nullptr;
  std::memset(static_cast<void*>(data), 0, sizeof(*data));
  for (int32_t& word : data->words) word = -131072;
  data->value = -131072.0f;
  track->si_MidiData = data;
  return data;
}

void FreeTrackMidiData(SampleInfo* track) {
  if (!track || !track->si_MidiData) return;
  MyGlobalFreeMemPtr(track->si_MidiData, sizeof(TrackMidiData), 8);
  track->si_MidiData = nullptr;
}

void AllocTrackBuffer(SampleInfo* track, int bytes) {
  if (!track || bytes <= 0) return;
  FreeTrackBuffer(track);
  track->si_Buffer = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), 8));
  track->si_BufferBytes = track->si_Buffer ? bytes : 0;
}

void FreeTrackBuffer(SampleInfo* track) {
  if (!track || !track->si_Buffer) return;
  MyGlobalFreeMemPtr(track->si_Buffer, static_cast<unsigned>(track->si_BufferBytes), 8);
  track->si_Buffer = nullptr;
  track->si_BufferBytes = 0;
}

ProjektInfo* AllocProjektRecord() {
  auto* p = static_cast<ProjektInfo*>(MyGlobalAllocMemPtr(sizeof(ProjektInfo), 7));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(*p));
  ListInitRaw(&p->pi_Samples, &p->pi_Mode);
  ListInitRaw(&p->pi_Ranges, &p->pi_RangeCount);
  ListInitRaw(&p->pi_Markers[0], &p->pi_MarkerCount[0]);
  ListInitRaw(&p->pi_Markers[1], &p->pi_MarkerCount[1]);
  ListInitRaw(&p->pi_UndoList, &p->pi_UndoCount);
  ListInitRaw(&p->pi_WaveUndoList, &p->pi_WaveUndoCount);
  ListInitRaw(&p->pi_OwnedProjects, &p->pi_OwnedCount);
  ListInitRaw(&p->pi_AuxProjects, &p->pi_AuxCount);
  ListInitRaw(&p->sysExList.list, &p->sysExList.count);
  ListInitRaw(&p->drumMaps, &p->drumMapCount);
  p->pi_BeatsPerBar = 4;
  p->pi_BeatUnit = 4;
  p->pi_Displays = 1;
  p->pi_SourceNumber = -1;  // no source of a project file yet
  p->pi_UsageMark = -1;
  for (float& scale : p->pi_DisplayScale) scale = 32767.0f;
  return p;
}

void FreeProjektRecord(ProjektInfo* project) {
  if (!project) return;
  FreePlayList(&project->pi_Ranges, &project->pi_RangeCount, 0);
  FreePlayList(&project->pi_Markers[0], &project->pi_MarkerCount[0], 0);
  FreePlayList(&project->pi_Markers[1], &project->pi_MarkerCount[1], 0);
  for (char*& text : project->pi_InfoTexts) {
    delete[] text;
    text = nullptr;
  }
  delete[] project->pi_OtherInfoItems;
  project->pi_OtherInfoItems = nullptr;
  if (project->pi_SamplerChunk) {
    const uint32_t loops = static_cast<uint32_t>(project->pi_SamplerChunk[28]) |
                           static_cast<uint32_t>(project->pi_SamplerChunk[29]) << 8 |
                           static_cast<uint32_t>(project->pi_SamplerChunk[30]) << 16 |
                           static_cast<uint32_t>(project->pi_SamplerChunk[31]) << 24;
    MyGlobalFreeMemPtr(project->pi_SamplerChunk, 36 + 24 * loops, 7);
  }
  if (project->pi_FileChunks)
    MyGlobalFreeMemPtr(project->pi_FileChunks, static_cast<unsigned>(project->pi_FileChunkBytes), 8);
  if (project->pi_CdData) MyGlobalFreeMemPtr(project->pi_CdData, 1800, 7);
  if (project->pi_MasterChunks)
    MyGlobalFreeMemPtr(project->pi_MasterChunks,
                       static_cast<unsigned>(project->pi_MasterChunkBytes), 8);
  if (project->pi_PluginChunks)
    MyGlobalFreeMemPtr(project->pi_PluginChunks,
                       static_cast<unsigned>(project->pi_PluginChunkBytes), 8);
  for (auto& slot : project->pi_Snapshots)
    if (slot.data) MyGlobalFreeMemPtr(slot.data, static_cast<unsigned>(slot.dataBytes), 18);
  MyFree(project->pi_RecordFolder);
  project->pi_RecordFolder = nullptr;
  project->midiEvents.Free();
  project->midiRecordEvents.Free();
  ReleaseSysExEntries(&project->sysExList);
  FreeProjectDrumMaps(project);
  std::free(project->midiSources);
  project->midiSources = nullptr;
  project->midiSourceCount = project->midiSourceCapacity = 0;
  if (project->pi_BaseTempo) FreeMarkerListEntry(project->pi_BaseTempo);
  project->pi_BaseTempo = nullptr;
  FreeProjectExtData(project);
  MyGlobalFreeMemPtr(project, sizeof(ProjektInfo), 7);
}

void InitTrackMidiSettings(TrackMidiSettings* m) {
  if (!m) return;
  std::memset(static_cast<void*>(m), 0, sizeof(*m));
  m->registeredInPort = -1;
  m->registeredOutPort = -1;
  m->channel = kTrackMidiAllChannels;
  m->program = kTrackMidiNone;
  m->bankMsb = kTrackMidiNone;
  m->bankLsb = kTrackMidiNone;
  m->inputChannel = kTrackMidiAllChannels;
  m->channelFilter = 0xFFFF;
  m->chasePosition = -1;
  m->volume = kTrackMidiUnityVolume;
}

SampleInfo* AllocSampleRecord() {
  auto* s = static_cast<SampleInfo*>(MyGlobalAllocMemPtr(sizeof(SampleInfo), 8));
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, sizeof(*s));
  ListInitRaw(&s->si_BlockList, &s->si_Blocks);
  ListInitRaw(&s->si_Cursors, &s->si_CursorCount);
  ListInitRaw(&s->si_Objects, &s->si_ObjectCount);
  ListInitRaw(&s->si_AuxList, &s->si_AuxCount);
  ListInitRaw(&s->si_Curves, &s->si_CurveCount);
  ListInitRaw(&s->si_Events, &s->si_EventCount);
  s->si_CurrentCurve = -1;
  s->si_Flags2 = 0x803000;
  InitTrackMidiSettings(&s->si_Midi);
  return s;
}

void FreeSampleRecord(SampleInfo* sample) {
  if (!sample) return;
  if (auto release = sampleStoreHooks().releaseTrackFromMixer) release(sample);
  FreeBlockEntryList(&sample->si_BlockList, &sample->si_Blocks);
  FreePlayList(&sample->si_Objects, &sample->si_ObjectCount, 0);
  FreeTrackCurves(sample);
  FreeTrackExtData(sample);
  FreeTrackMidiData(sample);
  FreeTrackBuffer(sample);
  if (sample->si_Midi.state)
    MyGlobalFreeMemPtr(sample->si_Midi.state, static_cast<unsigned>(sample->si_Midi.stateBytes), 8);
  if (sample->si_FileChunks)
    MyGlobalFreeMemPtr(sample->si_FileChunks, static_cast<unsigned>(sample->si_FileChunkBytes), 8);
  FreeSampleExtension(sample->si_Extension);
  MyGlobalFreeMemPtr(sample, sizeof(SampleInfo), 8);
}

SampleExtension* AllocSampleExtension() {
  auto* e = static_cast<SampleExtension*>(MyGlobalAllocMemPtr(sizeof(SampleExtension), 9));
  if (e) std::memset(e, 0, sizeof(*e));
  return e;
}

void ClampObjectFades(PlayListEntry* object) {
  if (!object) return;
  const int64_t length = std::max<int64_t>(0, object->ple_EndZeit - object->ple_StartZeit);
  int64_t in = std::clamp<int64_t>(object->ple_FadeIn, 0, length);
  int64_t out = std::clamp<int64_t>(object->ple_FadeOut, 0, length - in);
  object->ple_FadeIn = static_cast<int32_t>(std::min<int64_t>(in, INT32_MAX));
  object->ple_FadeOut = static_cast<int32_t>(std::min<int64_t>(out, INT32_MAX));
}
