#include "core/WaveMetadata.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ios>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/SettingsSwitches.h"
#include "platform/base/TextEncoding.h"

const FOURCC kInfoIds[kInfoTextCount] = {
    MakeFourCC('I', 'N', 'A', 'M'), MakeFourCC('I', 'C', 'M', 'T'), MakeFourCC('I', 'S', 'B', 'J'),
    MakeFourCC('I', 'K', 'E', 'Y'), MakeFourCC('I', 'S', 'F', 'T'), MakeFourCC('I', 'E', 'N', 'G'),
    MakeFourCC('I', 'T', 'C', 'H'), MakeFourCC('I', 'C', 'O', 'P'), MakeFourCC('I', 'A', 'R', 'T')};

namespace {

constexpr const char* kSource = "PRIM";
constexpr FOURCC kFccCue = MakeFourCC('c', 'u', 'e', ' ');
constexpr FOURCC kFccAdtl = MakeFourCC('a', 'd', 't', 'l');
constexpr FOURCC kFccInfo = MakeFourCC('I', 'N', 'F', 'O');
constexpr FOURCC kFccLabl = MakeFourCC('l', 'a', 'b', 'l');
constexpr FOURCC kFccLtxt = MakeFourCC('l', 't', 'x', 't');
constexpr FOURCC kFccSmpl = MakeFourCC('s', 'm', 'p', 'l');
constexpr FOURCC kFccMede = MakeFourCC('m', 'e', 'd', 'e');
constexpr FOURCC kFccChrp = MakeFourCC('c', 'h', 'r', 'p');
constexpr FOURCC kFccRgn = MakeFourCC('r', 'g', 'n', ' ');
constexpr int kMaxChunks = 1000;
constexpr int kSwitchNoChunksAtWaveEnd = 166;

int32_t medeWord(const MedeInfo* b, int offset) {
  return static_cast<int32_t>(GetLE32(b->bytes + offset));
}
void setMedeWord(MedeInfo* b, int offset, int32_t v) {
  PutLE32(b->bytes + offset, static_cast<uint32_t>(v));
}

uint32_t samplerLoops(const uint8_t* block) { return block ? GetLE32(block + 28) : 0; }

void freeSampler(ProjektInfo* p) {
  if (p->pi_SamplerChunk) {
    MyGlobalFreeMemPtr(p->pi_SamplerChunk, 36 + 24 * samplerLoops(p->pi_SamplerChunk), 7);
  }
  p->pi_SamplerChunk = nullptr;
}

std::atomic<MergeDuplicateMarkerFunction> g_mergeDuplicate{nullptr};

// The last entry with the identifier: a second read of a file appends its
// markers behind those of the first, and a label names the newer one.
MarkerListEntry* findLastIn(ListHead* list, int id) {
  MarkerListEntry* found = nullptr;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (m->mle_CueId == id) found = m;
  }
  return found;
}

MarkerListEntry* findRange(ProjektInfo* project, int id, bool last) {
  MarkerListEntry* found = nullptr;
  for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (RangeCueId(m) != id) continue;
    found = m;
    if (!last) break;
  }
  return found;
}

bool rangeStored(ProjektInfo* project, int64_t start, int64_t end) {
  for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
    auto* r = reinterpret_cast<MarkerListEntry*>(n);
    if (r->mle_Start == start && r->mle_End == end) return true;
  }
  return false;
}

MarkerListEntry* findIn(ListHead* list, int id) {
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (m->mle_CueId == id) return m;
  }
  return nullptr;
}

// Chunks built in memory, list sizes patched behind; the whole block goes
// to the file in one write.
class ChunkWriter {
 public:
  void chunk(FOURCC id, const void* body, size_t bytes) {
    uint8_t header[8];
    PutLE32(header, id);
    PutLE32(header + 4, static_cast<uint32_t>(bytes));
    put(header, 8);
    put(body, bytes);
    if (bytes & 1) put("", 1);
  }
  void beginList(FOURCC type) {
    listPos_ = bytes_.size();
    uint8_t header[12];
    PutLE32(header, kFccList);
    PutLE32(header + 4, 0);
    PutLE32(header + 8, type);
    put(header, 12);
  }
  void endList() {
    PutLE32(bytes_.data() + listPos_ + 4, static_cast<uint32_t>(bytes_.size() - listPos_ - 8));
  }
  void raw(const void* bytes, size_t n) { put(bytes, n); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void put(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  std::vector<uint8_t> bytes_;
  size_t listPos_ = 0;
};

bool startsWithTake(const MarkerListEntry* m) {
  return m->mle_Name && std::strncmp(m->mle_Name, "Take", 4) == 0;
}

// The metadata chunks as they are written at offset `start` of a file
// (the mmio limits skip the marker chunks of a file near 2 GiB).
std::vector<uint8_t> buildMetadata(ProjektInfo* project, bool withLoops, bool mmioLimits,
                                   int64_t start) {
  ChunkWriter w;
  {
    if (withLoops) {
      const RangeInfo& r = project->pi_RangeInfo;
      const bool range = r.ri_Left < r.ri_Right;
      const uint8_t* stored = project->pi_SamplerChunk;
      std::vector<uint8_t> smpl;
      if (stored) {
        const uint32_t loops = samplerLoops(stored);
        if (!(range == false && loops == 1)) {
          smpl.assign(stored, stored + 36 + 24 * loops);
          if (range && loops == 0) {
            smpl.resize(60, 0);
            PutLE32(smpl.data() + 28, 1);
          }
        }
      } else if (range) {
        smpl.assign(60, 0);
        PutLE32(smpl.data() + 28, 1);
      }
      if (!smpl.empty() && range && samplerLoops(smpl.data()) > 0) {
        PutLE32(smpl.data() + 36 + 8, static_cast<uint32_t>(r.ri_Left));
        PutLE32(smpl.data() + 36 + 12, static_cast<uint32_t>(r.ri_Right - 1));
      }
      if (!smpl.empty()) w.chunk(kFccSmpl, smpl.data(), smpl.size());

      int32_t markers = project->pi_MarkerCount[0];
      int32_t counted = 0;
      for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
        if (!startsWithTake(reinterpret_cast<MarkerListEntry*>(n))) ++counted;
      }
      const bool skip =
          mmioLimits && start + int64_t{markers} * 32 + int64_t{counted} * 60 >= 0x7FFFFF00;
      if (!skip && markers + counted > 0) {
        std::vector<uint8_t> cue(4 + 24 * static_cast<size_t>(markers + counted), 0);
        PutLE32(cue.data(), static_cast<uint32_t>(markers + counted));
        size_t at = 4;
        auto point = [&](int32_t id, int64_t position) {
          uint8_t* p = cue.data() + at;
          PutLE32(p, static_cast<uint32_t>(id));
          PutLE32(p + 4, static_cast<uint32_t>(position));
          PutLE32(p + 8, kFccData);
          PutLE32(p + 20, static_cast<uint32_t>(position));
          at += 24;
        };
        // The identifiers follow from the list order and are not stored:
        // the number word of a marker is its CD track number or its beats
        // per bar, and a stored range keeps its vertical extent there.
        int32_t id = 0;
        for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n))
          point(id++, reinterpret_cast<MarkerListEntry*>(n)->mle_Start);
        int32_t index = 0;
        for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n), ++index) {
          auto* m = reinterpret_cast<MarkerListEntry*>(n);
          if (!startsWithTake(m)) point(markers + index, m->mle_Start);
        }
        w.chunk(kFccCue, cue.data(), cue.size());
        w.beginList(kFccAdtl);
        id = 0;
        for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
          auto* m = reinterpret_cast<MarkerListEntry*>(n);
          const std::string name = plat::utf8ToCp1252(m->mle_Name ? m->mle_Name : "");
          std::vector<uint8_t> labl(4 + name.size() + 1, 0);
          PutLE32(labl.data(), static_cast<uint32_t>(id++));
          std::memcpy(labl.data() + 4, name.data(), name.size());
          w.chunk(kFccLabl, labl.data(), labl.size());
        }
        index = 0;
        for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n), ++index) {
          auto* m = reinterpret_cast<MarkerListEntry*>(n);
          if (startsWithTake(m)) continue;
          uint8_t ltxt[20] = {};
          PutLE32(ltxt, static_cast<uint32_t>(markers + index));
          PutLE32(ltxt + 4, static_cast<uint32_t>(m->mle_End - m->mle_Start));
          PutLE32(ltxt + 8, kFccRgn);
          w.chunk(kFccLtxt, ltxt, sizeof ltxt);
        }
        w.endList();
      }
    }
    bool anyText = false;
    for (const char* text : project->pi_InfoTexts) anyText |= text && *text;
    if (anyText) {
      w.beginList(kFccInfo);
      for (int i = 0; i < kInfoTextCount; ++i) {
        const char* text = project->pi_InfoTexts[i];
        if (!text || !*text) continue;
        const std::string bytes = plat::utf8ToCp1252(text);
        w.chunk(kInfoIds[i], bytes.c_str(), bytes.size() + 1);
      }
      if (project->pi_OtherInfoItems)
        w.raw(project->pi_OtherInfoItems, static_cast<size_t>(project->pi_OtherInfoBytes));
      w.endList();
    } else if (project->pi_OtherInfoItems) {
      w.beginList(kFccInfo);
      w.raw(project->pi_OtherInfoItems, static_cast<size_t>(project->pi_OtherInfoBytes));
      w.endList();
    }
    MedeInfo mede = project->pi_MedeInfo;
    setMedeWord(&mede, 24, project->pi_BeatsPerBar);
    setMedeWord(&mede, 28, project->pi_BeatUnit);
    w.chunk(kFccMede, mede.bytes, sizeof mede.bytes);
    uint8_t chrp[12];
    for (int i = 0; i < 3; ++i)
      PutLE32(chrp + 4 * i, static_cast<uint32_t>(project->pi_ChrpValues[i]));
    w.chunk(kFccChrp, chrp, sizeof chrp);
  }
  return w.bytes();
}

int writeMetadata(ProjektInfo* project, plat::File& file, bool withLoops, bool mmioLimits) {
  if (!WritesWaveMetadataChunks(project)) return 1;
  const int64_t start = file.position();
  try {
    const std::vector<uint8_t> bytes = buildMetadata(project, withLoops, mmioLimits, start);
    if (file.write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
      throw std::ios_base::failure("metadata write failed");
  } catch (const std::exception& e) {
    file.seek(start);
    char text[300];
    std::snprintf(text, sizeof text, "Writing the metadata chunks of %s failed: %s",
                  file.path().c_str(), e.what());
    ReportInternalFailure(text, kSource, __LINE__, nullptr);
    return 0;
  }
  return 1;
}

void readCue(ProjektInfo* project, WaveChunkFile& nav, uint16_t blockAlign) {
  uint8_t count[4];
  if (nav.ReadData(count, 4) != 4) return;
  const uint32_t points = GetLE32(count);
  for (uint32_t i = 0; i < points; ++i) {
    uint8_t p[24];
    if (nav.ReadData(p, 24) != 24) return;
    const int32_t id = static_cast<int32_t>(GetLE32(p)) & 0xFFFFFF;
    int64_t position = static_cast<int32_t>(GetLE32(p + 4));
    const int64_t computed =
        (blockAlign ? GetLE32(p + 16) / blockAlign : 0) + static_cast<int64_t>(GetLE32(p + 20));
    if (position < 100 && computed >= 0 && computed < project->pi_Length) position = computed;
    if (position < 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%d", id);
    MarkerListEntry* m = AddMarker(project, position, name);
    if (!m) return;
    m->mle_CueId = id;
    m->mle_Flags |= kMarkerFromFile;
  }
}

void readAdtl(ProjektInfo* project, WaveChunkFile& nav) {
  const FOURCC id = nav.ChunkId();
  if (id == kFccLabl) {
    uint8_t buffer[404] = {};
    const int64_t want = nav.ChunkSize() < 403 ? nav.ChunkSize() : 403;
    if (want < 4 || nav.ReadData(buffer, want) < 4) return;
    const int32_t cue = static_cast<int32_t>(GetLE32(buffer));
    const std::string name =
        plat::eightBitTextToUtf8(reinterpret_cast<const char*>(buffer + 4));
    if (MarkerListEntry* m = findLastIn(&project->pi_Markers[0], cue)) {
      SetMarkerName(m, name.c_str());
      m->mle_Flags |= kMarkerFromFile | kMarkerNamedByLabel;
      if (MergeDuplicateMarkerFunction merge = g_mergeDuplicate.load()) merge(project, m, 0);
    }
    if (MarkerListEntry* r = findRange(project, cue, true)) SetMarkerName(r, name.c_str());
  } else if (id == kFccLtxt) {
    uint8_t ltxt[20];
    if (nav.ReadData(ltxt, 20) != 20) return;
    const int32_t cue = static_cast<int32_t>(GetLE32(ltxt));
    MarkerListEntry* m = findLastIn(&project->pi_Markers[0], cue);
    if (!m) return;
    const int64_t start = m->mle_Start;
    const int64_t end = start + GetLE32(ltxt + 4);
    std::string name;
    if (m->mle_Flags & kMarkerNamedByLabel) name = m->mle_Name;
    ListRemove(&m->mle_Node, &project->pi_MarkerCount[0], -2);
    FreeMarkerListEntry(m);
    if (name.empty()) {
      char text[16];
      std::snprintf(text, sizeof text, "F%d", project->pi_RangeCount + 2);
      name = text;
    }
    // No second range with the same bounds (a file read again).
    if (rangeStored(project, start, end)) return;
    MarkerListEntry* r = AddRange(project, start, end, name.c_str());
    if (r) {
      // The range spans the whole height of the first track; its
      // identifier is kept beside its vertical extent, not in it.
      auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
      r->mle_CueId = first ? first->si_MinValue : -32768;
      r->mle_Number2 = first ? first->si_MaxValue : 32767;
      SetRangeCueId(r, cue);
    }
  }
}

// One INFO item none of the nine texts takes, whole as in the file, kept
// to be written back. Items past the limits are left out.
constexpr int64_t kOtherInfoItemLimit = 0x10000;
constexpr size_t kOtherInfoLimit = 0x40000;

void keepOtherInfoItem(WaveChunkFile& nav, FOURCC id, std::vector<uint8_t>& other) {
  const int64_t size = nav.ChunkSize();
  if (id == 0 || size < 0 || size > kOtherInfoItemLimit ||
      other.size() + 8 + static_cast<size_t>(size) + 1 > kOtherInfoLimit)
    return;
  const size_t at = other.size();
  other.resize(at + 8 + static_cast<size_t>(size) + static_cast<size_t>(size & 1), 0);
  PutLE32(other.data() + at, id);
  PutLE32(other.data() + at + 4, static_cast<uint32_t>(size));
  if (size > 0 && nav.ReadData(other.data() + at + 8, size) != size) other.resize(at);
}

uint64_t fingerprint(ProjektInfo* project) {
  const std::vector<uint8_t> bytes = buildMetadata(project, true, false, 0);
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h ^ bytes.size();
}

int readAll(ProjektInfo* project, WaveChunkFile& nav) {
  if (!nav.IsValid()) return 0;
  uint16_t blockAlign = 0;
  bool sawInfo = false;
  std::vector<uint8_t> otherInfo;
  for (int i = 0; i < kMaxChunks; ++i) {
    if (!nav.NextChunk()) {
      if (!nav.ListOpen()) break;
      nav.EndList(0);  // the end of a list, not of the form
      continue;
    }
    const FOURCC id = nav.ChunkId();
    const FOURCC list = nav.ListOpen() ? nav.ListType() : 0;
    if (list == kFccInfo) {
      sawInfo = true;
      bool known = false;
      for (const FOURCC k : kInfoIds) known |= k == id;
      if (!known) keepOtherInfoItem(nav, id, otherInfo);
      for (int k = 0; k < kInfoTextCount; ++k) {
        if (kInfoIds[k] != id || nav.ChunkSize() == 0) continue;
        char buffer[400] = {};
        nav.ReadData(buffer, nav.ChunkSize() < 399 ? nav.ChunkSize() : 399);
        // Other programs write UTF-8 here; the program's own files are 1252.
        SetWaveInfoTag(project, k, plat::eightBitTextToUtf8(buffer).c_str());
      }
    } else if (list == kFccAdtl) {
      readAdtl(project, nav);
    } else if (id == kFccFmt) {
      uint8_t fmt[18] = {};
      nav.ReadData(fmt, 18);
      blockAlign = GetLE16(fmt + 12);
    } else if (id == kFccCue) {
      readCue(project, nav, blockAlign);
    } else if (id == kFccMede) {
      MedeInfo block{};
      nav.ReadData(block.bytes, 176);
      project->pi_MedeInfo = block;
      // Only a usable tempo replaces the project's: later code divides by it.
      const double tempo = GetTimeValueByType(&block, 0);
      if (IsValidBPM(tempo)) project->pi_Tempo = tempo;
    } else if (id == kFccSmpl) {
      uint8_t header[36] = {};
      if (nav.ReadData(header, 36) == 36) {
        // The loops the chunk can hold, and no more than the file still has.
        int64_t bytes = nav.ChunkSize() - 36;
        if (FileHandle f = nav.Handle()) {
          const int64_t left = f->size() - (nav.ChunkDataPos() + 36);
          if (left < bytes) bytes = left;
        }
        const int64_t room = bytes / 24;
        uint32_t loops = GetLE32(header + 28);
        if (room < loops) loops = static_cast<uint32_t>(room < 0 ? 0 : room);
        freeSampler(project);
        auto* block = static_cast<uint8_t*>(MyGlobalAllocMemPtr(36 + 24 * loops, 7));
        std::vector<uint8_t> loopBytes(24 * static_cast<size_t>(loops));
        if (!loopBytes.empty())
          nav.ReadData(loopBytes.data(), static_cast<int64_t>(loopBytes.size()));
        if (block) {
          std::memcpy(block, header, 36);
          PutLE32(block + 28, loops);  // the block's size follows the loops it holds
          if (loops) std::memcpy(block + 36, loopBytes.data(), loopBytes.size());
          project->pi_SamplerChunk = block;
        }
        if (loops > 0) {
          const int64_t start = GetLE32(loopBytes.data() + 8);
          const int64_t end = GetLE32(loopBytes.data() + 12);
          if (start < project->pi_Length && end < project->pi_Length && start <= end) {
            project->pi_RangeInfo.ri_Left = start;
            project->pi_RangeInfo.ri_Right = end + 1;
          }
        }
      }
    } else if (id == kFccChrp) {
      uint8_t chrp[12] = {};
      nav.ReadData(chrp, 12);
      for (int k = 0; k < 3; ++k)
        project->pi_ChrpValues[k] = static_cast<int32_t>(GetLE32(chrp + 4 * k));
    }
    nav.EndChunk(0);
  }
  if (sawInfo) {
    delete[] project->pi_OtherInfoItems;
    project->pi_OtherInfoItems = nullptr;
    project->pi_OtherInfoBytes = 0;
    if (!otherInfo.empty()) {
      project->pi_OtherInfoItems = new (std::nothrow) uint8_t[otherInfo.size()];
      if (project->pi_OtherInfoItems) {
        std::memcpy(project->pi_OtherInfoItems, otherInfo.data(), otherInfo.size());
        project->pi_OtherInfoBytes = static_cast<int32_t>(otherInfo.size());
      }
    }
  }
  return 1;
}

}  // namespace

bool WritesWaveMetadataChunks(const ProjektInfo* project) {
  return project &&
         !(project->pi_Kind == kProjektKindWave && GetIniValue(kSwitchNoChunksAtWaveEnd));
}

void SetMergeDuplicateMarkerHook(MergeDuplicateMarkerFunction function) {
  g_mergeDuplicate.store(function);
}

void MarkWaveMetadataChanged(ProjektInfo* project) {
  if (project) project->pi_MetadataChanged = 1;
}

void MarkWaveRangeChanged(ProjektInfo* project, const RangeInfo& before) {
  if (!project) return;
  const RangeInfo& now = project->pi_RangeInfo;
  if (now.ri_Left != before.ri_Left || now.ri_Right != before.ri_Right)
    MarkWaveMetadataChanged(project);
}

void StampWaveMetadata(ProjektInfo* project) {
  if (!project) return;
  project->pi_MetadataChanged = 0;
  try {
    project->pi_MetadataStamp = fingerprint(project);
    project->pi_MetadataStamped = 1;
  } catch (const std::exception&) {
    project->pi_MetadataStamped = 0;
  }
}

bool IsWaveMetadataChanged(ProjektInfo* project) {
  if (!project) return false;
  if (project->pi_MetadataChanged) return true;
  if (!project->pi_MetadataStamped) return false;
  try {
    return fingerprint(project) != project->pi_MetadataStamp;
  } catch (const std::exception&) {
    return true;  // the write that follows reports what fails
  }
}

namespace {
std::atomic<OggMetadataReader> g_oggMetadataReader{nullptr};

bool beginsWithOggS(const char* path) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  char head[4] = {};
  const bool ogg = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, "OggS", 4) == 0;
  std::fclose(f);
  return ogg;
}
}  // namespace

void SetOggMetadataReader(OggMetadataReader reader) { g_oggMetadataReader.store(reader); }
OggMetadataReader GetOggMetadataReader() { return g_oggMetadataReader.load(); }

int ReadWaveMetadata(ProjektInfo* project, HMMIO file, const char* path) {
  if (!project) return 0;
  if (!file) {
    const OggMetadataReader ogg = g_oggMetadataReader.load();
    if (ogg && beginsWithOggS(path)) return ogg(project, path);
  }
  WaveChunkFile nav;
  if (file) {
    nav.Attach(&file->file());
  } else if (!nav.OpenRead(path)) {
    return 0;
  }
  const int64_t keep = file ? file->position() : 0;
  const int result = readAll(project, nav);
  if (file) file->seek(keep, MMIO_SEEK_SET);
  // What the file holds is no edit.
  StampWaveMetadata(project);
  return result;
}

int ReadWaveMetadataLarge(ProjektInfo* project, SampleInfo*, const char* path) {
  if (!project) return 0;
  WaveChunkFile nav;
  if (!nav.OpenRead(path)) return 0;
  const int result = readAll(project, nav);
  StampWaveMetadata(project);
  return result;
}

int WriteWaveMetadata(ProjektInfo* project, HMMIO file, const char*, int withLoopsAndMarkers) {
  if (!project || !file) return 0;
  return writeMetadata(project, file->file(), withLoopsAndMarkers != 0, true);
}

int WriteWaveMetadataToHandle(ProjektInfo* project, FileHandle file, const char*,
                              int withLoopsAndMarkers) {
  if (!project || !file) return 0;
  return writeMetadata(project, *file, withLoopsAndMarkers != 0, false);
}

void SetWaveInfoTag(ProjektInfo* project, int index, const char* text) {
  if (!project || index < 0 || index >= kInfoTextCount) return;
  const char* old = project->pi_InfoTexts[index];
  if ((old ? old : "") != std::string_view(text ? text : "")) MarkWaveMetadataChanged(project);
  delete[] project->pi_InfoTexts[index];
  project->pi_InfoTexts[index] = nullptr;
  if (!text || !*text) return;
  const size_t n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (!copy) return;
  std::memcpy(copy, text, n + 1);
  project->pi_InfoTexts[index] = copy;
}

void CopyWaveInfoTags(ProjektInfo* source, ProjektInfo* destination) {
  if (!source || !destination) return;
  for (int i = 0; i < kInfoTextCount; ++i) {
    if (source->pi_InfoTexts[i]) SetWaveInfoTag(destination, i, source->pi_InfoTexts[i]);
  }
}

void FreeWaveInfoTags(ProjektInfo* project) {
  if (!project) return;
  for (int i = 0; i < kInfoTextCount; ++i) SetWaveInfoTag(project, i, nullptr);
}

MarkerListEntry* FindMarkerById(ProjektInfo* project, int id) {
  return project ? findIn(&project->pi_Markers[0], id) : nullptr;
}
MarkerListEntry* FindRangeById(ProjektInfo* project, int id) {
  return project ? findRange(project, id, false) : nullptr;
}

int32_t RangeCueId(const MarkerListEntry* range) {
  return range && (range->mle_Flags & kMarkerFromFile) ? static_cast<int32_t>(range->mle_TempoFlags)
                                                       : -1;
}

void SetRangeCueId(MarkerListEntry* range, int32_t id) {
  if (!range) return;
  if (id < 0) {
    range->mle_Flags &= ~kMarkerFromFile;
    range->mle_TempoFlags = 0;
    return;
  }
  range->mle_Flags |= kMarkerFromFile;
  range->mle_TempoFlags = static_cast<uint32_t>(id);
}

MarkerListEntry* AddMarker(ProjektInfo* project, int64_t position, const char* name) {
  if (!project) return nullptr;
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  if (!m) return nullptr;
  m->mle_Start = m->mle_End = position;
  SetMarkerName(m, name ? name : "");
  ListAddTail(&project->pi_Markers[0], &m->mle_Node, &project->pi_MarkerCount[0], -2);
  MarkWaveMetadataChanged(project);
  return m;
}

MarkerListEntry* AddRange(ProjektInfo* project, int64_t start, int64_t end, const char* name) {
  if (!project) return nullptr;
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  if (!m) return nullptr;
  m->mle_Kind = kEntryMarker2;
  m->mle_Start = start;
  m->mle_End = end;
  SetMarkerName(m, name ? name : "");
  ListAddTail(&project->pi_Ranges, &m->mle_Node, &project->pi_RangeCount, -2);
  MarkWaveMetadataChanged(project);
  return m;
}

int AscendChunkFixSize(HMMIO file, MMCKINFO* chunk, unsigned flags) {
  return mmioAscend(file, chunk, flags);
}

int64_t GetMmioPosition(HMMIO file) { return file ? file->position() : 0; }

int WriteStringChunk(const char* text, FOURCC id, HMMIO file) {
  if (!file) return 0;
  const std::string bytes = plat::utf8ToCp1252(text ? text : "");
  if (text && bytes.empty()) return 1;
  ChunkWriter w;
  w.chunk(id, bytes.c_str(), bytes.size() + 1);
  const std::vector<uint8_t>& out = w.bytes();
  return file->file().write(out.data(), out.size()) == static_cast<int64_t>(out.size()) ? 1 : 0;
}

double TempoFromParts(int integer, int fraction) {
  double tempo = integer;
  if (fraction != 0) tempo += fraction * 1e-8;
  return tempo;
}

double GetTimeValueByType(const MedeInfo* b, int kind) {
  if (!b) return 0.0;
  switch (kind) {
    case 0:
      return TempoFromParts(medeWord(b, 16), medeWord(b, 20));
    case 1:
      return TempoFromParts(medeWord(b, 128), medeWord(b, 132));
    case 2:
      return TempoFromParts(medeWord(b, 168), medeWord(b, 172));
    default:
      return 0.0;
  }
}

bool IsValidBPM(double tempo) { return tempo >= 2.0 && tempo <= 240.0; }

bool IsBlockTempoValid(const MedeInfo* block, int kind) {
  return IsValidBPM(GetTimeValueByType(block, kind));
}

bool SetBlockTempo(MedeInfo* block, double tempo, bool keepCorrected) {
  if (!block) return false;
  if (keepCorrected && IsBlockTempoValid(block, 1)) return false;
  const double whole = std::floor(tempo);
  setMedeWord(block, 16, static_cast<int32_t>(whole));
  setMedeWord(block, 20, static_cast<int32_t>((tempo - whole) * 1e8));
  return true;
}

void ResetTempoCorrection(MedeInfo* block) {
  if (!block) return;
  setMedeWord(block, 124, 0);
  setMedeWord(block, 128, 0);
  setMedeWord(block, 132, 0);
  std::memset(block->bytes + 136, 0, 32);
  setMedeWord(block, 168, 0);
  setMedeWord(block, 172, 0);
}

void ApplyLoopInfoBlock(ProjektInfo* project, const MedeInfo* source, const char*) {
  if (!project || !source) return;
  MedeInfo block = *source;
  const double t0 = GetTimeValueByType(&block, 0);
  const double t1 = GetTimeValueByType(&block, 1);
  const double t2 = GetTimeValueByType(&block, 2);
  if (IsValidBPM(t0) && !IsValidBPM(t1) && !(IsValidBPM(t2) && std::fabs(t2 - t0) < 1e-6)) {
    setMedeWord(&block, 128, medeWord(&block, 16));
    setMedeWord(&block, 132, medeWord(&block, 20));
    std::memcpy(block.bytes + 136, block.bytes + 34, 30);
    block.bytes[136 + 30] = block.bytes[136 + 31] = 0;
    if (IsValidBPM(t2)) {
      setMedeWord(&block, 168, 0);
      setMedeWord(&block, 172, 0);
    }
  }
  if (IsValidBPM(t0)) project->pi_Tempo = t0;
  if (std::memcmp(project->pi_MedeInfo.bytes, block.bytes, sizeof block.bytes) != 0)
    MarkWaveMetadataChanged(project);
  project->pi_MedeInfo = block;
}

bool ScaleProjectTempo(ProjektInfo* project, double factor) {
  if (!project || std::fabs(factor) < 1e-6) return false;
  if (IsValidBPM(project->pi_Tempo)) project->pi_Tempo *= factor;
  const double t0 = GetTimeValueByType(&project->pi_MedeInfo, 0);
  if (IsValidBPM(t0)) SetBlockTempo(&project->pi_MedeInfo, factor * t0, true);
  MarkWaveMetadataChanged(project);
  return false;
}

bool MergeDuplicateMarkerHookInstalled() { return g_mergeDuplicate.load() != nullptr; }
