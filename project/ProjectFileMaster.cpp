#include "AudioEffects/ChannelSettings.h"
#include "project/ProjectFileStrip.h"
#include "project/ProjectFileMaster.h"

#include "project/ProjectFileEffects.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Memory.h"
#include "core/Requesters.h"

namespace {

constexpr MemType kMemChunks = 8;
constexpr MemType kMemSnapshot = 18;

const FOURCC kTeq[4] = {kFccTeq1, kFccTeq2, kFccTeq3, kFccTeq4};
const FOURCC kTpq[4] = {kFccTpq1, Fcc("tpq2"), kFccTpq3, Fcc("tpq4")};

// The whole chunk (header, data, pad byte) as it stands in the file.
bool appendChunk(ProjectReadContext& ctx, const ProjectChunk& c, std::vector<uint8_t>& out,
                 const uint8_t* data = nullptr) {
  const size_t header = c.isList() ? 12 : 8;
  const size_t at = out.size();
  const size_t body = static_cast<size_t>(c.end - c.data);
  out.resize(at + header + body + (c.size & 1));
  PutU32(out.data(), at, c.id);
  PutU32(out.data(), at + 4, c.size);
  if (c.isList()) PutU32(out.data(), at + 8, c.type);
  uint8_t* dst = out.data() + at + header;
  if (data) {
    std::memcpy(dst, data, body);
    return true;
  }
  return ctx.in->readAt(dst, body, c.data);
}

// Appends to one of the project's kept blocks; the first chunk of a read
// replaces what an earlier read left.
bool keep(ProjectReadContext& ctx, const ProjectChunk& c, uint8_t*& block, int32_t& bytes,
          bool& readThisTime, const uint8_t* data = nullptr) {
  std::vector<uint8_t> all;
  if (readThisTime && block) all.assign(block, block + bytes);
  if (!appendChunk(ctx, c, all, data)) return false;
  if (all.size() > 0x7FFFFFFF) return false;
  auto* fresh =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(all.size()), kMemChunks));
  if (!fresh) return false;
  std::memcpy(fresh, all.data(), all.size());
  if (block) MyGlobalFreeMemPtr(block, static_cast<unsigned>(bytes), kMemChunks);
  block = fresh;
  bytes = static_cast<int32_t>(all.size());
  readThisTime = true;
  return true;
}

// The mixer window records a read that keeps the target's mixer view
// leaves: "mipl" and the "mix1" records (of record 0 the file gives one word).
bool isMixerView(const uint8_t* chunk, size_t) {
  const FOURCC id = GetU32(chunk, 0);
  return id == kFccMipl || id == kFccMix1;
}

// The target's kept "mix1" record 0 takes the fourth word of the file's;
// false when the target has none.
bool patchFirstMixerRecord(ProjektInfo* p, const uint8_t* record, size_t size) {
  if (size < 20) return false;
  for (int64_t at = 0; p->pi_MasterChunks && at + 8 <= p->pi_MasterChunkBytes;) {
    uint8_t* chunk = p->pi_MasterChunks + at;
    const uint32_t bytes = GetU32(chunk, 4);
    const int64_t whole = 8 + static_cast<int64_t>(bytes) + (bytes & 1);
    if (at + whole > p->pi_MasterChunkBytes) break;
    if (GetU32(chunk, 0) == kFccMix1 && bytes >= 20 && GetI32(chunk, 8) == 0) {
      PutI32(chunk, 8 + 16, GetI32(record, 16));
      return true;
    }
    at += whole;
  }
  return false;
}

// A read that keeps the target's mixer view starts the master block with
// the target's view records.
bool seedMixerView(ProjectReadContext& ctx) {
  ProjektInfo* p = ctx.project;
  if (!(*ctx.options & kReadKeepMixerView) || ctx.masterChunksRead) return true;
  ctx.masterChunksRead = true;
  if (!p->pi_MasterChunks) return true;
  std::vector<uint8_t> view;
  for (int64_t at = 0; at + 8 <= p->pi_MasterChunkBytes;) {
    const uint32_t size = GetU32(p->pi_MasterChunks, static_cast<size_t>(at) + 4);
    const int64_t whole = 8 + static_cast<int64_t>(size) + (size & 1);
    if (at + whole > p->pi_MasterChunkBytes) break;
    if (isMixerView(p->pi_MasterChunks + at, static_cast<size_t>(whole)))
      view.insert(view.end(), p->pi_MasterChunks + at, p->pi_MasterChunks + at + whole);
    at += whole;
  }
  uint8_t* fresh = nullptr;
  if (!view.empty()) {
    fresh =
        static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(view.size()), kMemChunks));
    if (!fresh) return false;
    std::memcpy(fresh, view.data(), view.size());
  }
  MyGlobalFreeMemPtr(p->pi_MasterChunks, static_cast<unsigned>(p->pi_MasterChunkBytes), kMemChunks);
  p->pi_MasterChunks = fresh;
  p->pi_MasterChunkBytes = static_cast<int32_t>(view.size());
  return true;
}

bool keepMaster(ProjectReadContext& ctx, const ProjectChunk& c, const uint8_t* data = nullptr) {
  ProjektInfo* p = ctx.project;
  if (!seedMixerView(ctx)) return false;
  return keep(ctx, c, p->pi_MasterChunks, p->pi_MasterChunkBytes, ctx.masterChunksRead, data);
}

bool usedSlot(const ProjektInfo::MixerSnapshot& s) { return s.data && s.dataBytes > 0; }

int writeSnapshot(ProjectFileOut& out, int slot, const ProjektInfo::MixerSnapshot& s) {
  uint8_t h[kSnapshotHeaderBytes] = {};
  PutI32(h, 0, slot);
  PutI32(h, 4, static_cast<int32_t>(kSnapshotHeaderBytes));
  PutU32(h, 8, s.flags);
  std::memcpy(h + 12, s.name, sizeof s.name);
  h[12 + sizeof s.name - 1] = 0;
  PutI32(h, 44, s.rawBytes);
  PutI32(h, 48, s.dataBytes);
  return out.beginChunk(kFccMix0) && out.put(h, sizeof h) &&
                 out.put(s.data, static_cast<size_t>(s.dataBytes)) && out.end()
             ? 1
             : 0;
}

// zlib expands at most about 1032 to 1; a declared size beyond that (or
// beyond the limit) cannot be the data's and is refused unread.
bool plausibleSizes(int32_t raw, int32_t data) {
  if (raw <= 0 || data <= 0 || raw > kMaxSnapshotBytes) return false;
  return static_cast<int64_t>(raw) <= static_cast<int64_t>(data) * 1032 + 1024;
}

}  // namespace

void PackDynamics(const int32_t r[30], uint8_t b[kDynamicsBytes]) {
  for (int i = 0; i < 26; ++i) PutI32(b, 4 * i, r[i]);
  PutI32(b, 104, 0);
  PutI32(b, 108, r[28]);
  PutI32(b, 112, r[29]);
  PutI32(b, 116, r[28]);
}

void UnpackDynamics(const uint8_t b[kDynamicsBytes], bool track, int32_t r[30]) {
  for (int i = 0; i < 26; ++i) r[i] = GetI32(b, 4 * i);
  if (r[7] == 6) r[7] = 4;
  r[26] = 0;
  r[27] = 0;
  r[29] = static_cast<int32_t>(GetU32(b, 112) & 0x44Cu);
  r[28] = GetI32(b, track ? 116 : 108);
}

void PackEcho(const EchoRecord& r, uint8_t b[kEchoBytes]) {
  std::memset(b, 0, kEchoBytes);
  PutI32(b, 0, static_cast<int32_t>(r.delay));
  PutI32(b, 4, r.word1);
  PutI32(b, 8, r.word2);
  PutI32(b, 12, r.mode);
  PutI32(b, 16, r.word4);
  PutI32(b, 20, r.word5);
  PutF32(b, 28, r.delay);
  PutI32(b, 32, r.level1);
  PutI32(b, 36, r.level2);
  PutI32(b, 40, r.flags);
  for (int i = 0; i < 3; ++i) PutF32(b, 44 + 4 * i, r.params[i]);
}

void EchoDefaults(uint8_t b[kEchoBytes]) { PackEcho(EchoRecord{}, b); }

EchoRecord UnpackEcho(const uint8_t b[kEchoBytes]) {
  EchoRecord r;
  const float exact = GetF32(b, 28);
  r.delay = exact != 0.0f ? exact : static_cast<float>(GetI32(b, 0));
  r.word1 = GetI32(b, 4);
  r.word2 = GetI32(b, 8);
  r.mode = GetI32(b, 12);
  r.word4 = GetI32(b, 16);
  r.word5 = GetI32(b, 20);
  r.reserved = nullptr;
  for (int i = 0; i < 3; ++i) r.params[i] = GetF32(b, 44 + 4 * i);
  r.level1 = GetI32(b, 32);
  r.level2 = GetI32(b, 36);
  r.flags = GetI32(b, 40);
  if (r.level1 >= 0) return r;
  // An older file: levels and flags follow from the mode.
  r.flags = 0;
  switch (r.mode) {
    case 4:
      r.level1 = r.word2;
      r.level2 = 32767 - r.word2;
      r.flags = 8;
      break;
    case 3:
      r.mode = 0;
      r.level1 = 32767;
      r.level2 = 0;
      break;
    case 0:
      r.level1 = r.word2;
      r.level2 = 32767;
      r.word2 = 32767;
      break;
    default:
      if (r.mode == 1 && r.word2 == 0) {
        r.word2 = 9830;
        r.level1 = 0;
        r.level2 = 32767;
      } else {
        r.level1 = 32767;
        r.level2 = 32767;
      }
  }
  return r;
}

int WriteMasterSection(ProjectWriteContext& ctx, bool snapshots) {
  ProjectFileOut& out = *ctx.out;
  ProjektInfo* p = ctx.project;
  if (p->pi_MasterChunks && p->pi_MasterChunkBytes > 0) {
    if (!out.put(p->pi_MasterChunks, static_cast<size_t>(p->pi_MasterChunkBytes))) return 0;
  } else {
    // From the master's record when it has one, zeros without.
    const MasterSection* m = ExistingMasterSection(p);
    for (FOURCC id : kTeq) {
      uint8_t teq[kTeqBytes] = {};
      StripChunkPayload(m, id, true, teq, sizeof teq);
      if (!out.chunk(id, teq, sizeof teq)) return 0;
    }
    for (FOURCC id : kTpq) {
      uint8_t tpq[kTpqBytes] = {};
      StripChunkPayload(m, id, true, tpq, sizeof tpq);
      if (!out.chunk(id, tpq, sizeof tpq)) return 0;
    }
    const int32_t record[30] = {};
    uint8_t comp[kDynamicsBytes];
    PackDynamics(record, comp);
    StripChunkPayload(m, kFccComp, true, comp, sizeof comp);
    if (!out.chunk(kFccComp, comp, sizeof comp)) return 0;
  }
  if (!snapshots) return 1;
  for (int slot = 0; slot < kSnapshotSlots; ++slot) {
    const auto& s = p->pi_Snapshots[slot];
    if ((s.flags & 1) && usedSlot(s) && !writeSnapshot(out, slot, s)) return 0;
  }
  return 1;
}

int WriteMasterSectionWithSnapshots(ProjectWriteContext& ctx) {
  return WriteMasterSection(ctx, true);
}

int WritePluginChunks(ProjectWriteContext& ctx) {
  ProjektInfo* p = ctx.project;
  const bool ownList = MasterWritesEffectList(p);
  const uint8_t* b = p->pi_PluginChunks;
  const int64_t size = b ? p->pi_PluginChunkBytes : 0;
  for (int64_t at = 0; at < size;) {
    const int64_t whole = at + 8 <= size ? 8 + static_cast<int64_t>(GetU32(b, at + 4)) : size - at;
    const int64_t step = std::min(whole + (whole & 1), size - at);
    // A master with chains writes its effect list from them.
    const bool skip = ownList && IsEffectListChunk(b + at, static_cast<size_t>(size - at));
    if (!skip && !ctx.out->put(b + at, static_cast<size_t>(step))) return 0;
    at += step;
  }
  return ownList ? WriteMasterEffectList(*ctx.out, p) : 1;
}

int ReadMasterChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (!ctx.project) return 0;
  if (c.id == kFccComp) {
    // Brought into today's form: the flags the reader keeps, the older
    // mode 6 as 4.
    uint8_t b[kDynamicsBytes] = {};
    if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
    int32_t record[30];
    UnpackDynamics(b, false, record);
    PackDynamics(record, b);
    ProjectChunk fixed = c;
    fixed.size = kDynamicsBytes;
    fixed.end = c.data + static_cast<int64_t>(kDynamicsBytes);
    return keepMaster(ctx, fixed, b) ? 1 : 0;
  }
  if (c.id == kFccNsml) {
    uint8_t b[4] = {};
    if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
    const int32_t index = GetI32(b, 0);
    if (index < 0 || index >= 300) return 1;
  }
  const bool keepView = (*ctx.options & kReadKeepMixerView) != 0;
  if (c.id == kFccMipl && keepView) return 1;
  if (c.id == kFccMix1) {
    uint8_t b[20] = {};
    if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
    const int32_t index = GetI32(b, 0);
    if (index < 0 || index > 8 || (keepView && index != 0)) return 1;
    // Of record 0 only its fourth word, when the target has the record.
    if (keepView) {
      if (!seedMixerView(ctx)) return 0;
      if (patchFirstMixerRecord(ctx.project, b, std::min<size_t>(c.size, sizeof b))) return 1;
    }
  }
  return keepMaster(ctx, c) ? 1 : 0;
}

int ReadPluginChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  if (*ctx.options & kReadNoPlugins) return 1;
  return keep(ctx, c, p->pi_PluginChunks, p->pi_PluginChunkBytes, ctx.pluginChunksRead) ? 1 : 0;
}

int ReadOldAuxChunk(ProjectReadContext& ctx, const ProjectChunk&) {
  if (ctx.oldAuxShown) return 1;
  ctx.oldAuxShown = true;
  MessageBoxText(
      "Interne und externe AUXe werden jetzt anders behandelt, als in der Version, mit der "
      "dieses Projekt abgespeichert wurde. Sie können deshalb nicht geladen werden.\nBitte "
      "erzeugen Sie neue AUXe mit dieser Version.",
      kMbOk | kMbIconWarning);
  return 1;
}

int ReadSnapshotChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  uint32_t& options = *ctx.options;
  if (options & kReadMerge) {
    if (options & kReadAskSnapshots) {
      if (TwoReqText("Load and overwrite all Snapshots", "Ja", "Nein", nullptr, 0) == 1) {
        for (int slot = 0; slot < kSnapshotSlots; ++slot) ClearMixerSnapshot(p, slot);
        options |= kReadSnapshots;
      }
      options &= ~kReadAskSnapshots;
    }
    if (!(options & kReadSnapshots)) return 1;
  }
  uint8_t h[kSnapshotHeaderBytes] = {};
  if (c.size < kSnapshotHeaderBytes) return 1;
  if (!ctx.in->readFixed(c, h, sizeof h)) return 0;
  const int32_t slot = GetI32(h, 0);
  const int32_t header = GetI32(h, 4);
  const int32_t raw = GetI32(h, 44);
  const int32_t data = GetI32(h, 48);
  if (header != static_cast<int32_t>(kSnapshotHeaderBytes) || slot < 0 || slot >= kSnapshotSlots ||
      data < 1 || static_cast<int64_t>(c.size) != header + static_cast<int64_t>(data))
    return 1;
  if (!plausibleSizes(raw, data)) return 1;
  ClearMixerSnapshot(p, slot);
  auto* block =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(data), kMemSnapshot));
  if (!block) return 1;
  if (!ctx.in->readAt(block, static_cast<size_t>(data), c.data + header)) {
    MyGlobalFreeMemPtr(block, static_cast<unsigned>(data), kMemSnapshot);
    return 1;
  }
  auto& s = p->pi_Snapshots[slot];
  s.flags = GetU32(h, 8);
  std::memcpy(s.name, h + 12, sizeof s.name);
  s.name[sizeof s.name - 1] = 0;
  s.rawBytes = raw;
  s.dataBytes = data;
  s.data = block;
  return 1;
}

void ClearMixerSnapshot(ProjektInfo* p, int slot) {
  if (!p || slot < 0 || slot >= 10) return;
  auto& s = p->pi_Snapshots[slot];
  if (s.data) MyGlobalFreeMemPtr(s.data, static_cast<unsigned>(s.dataBytes), kMemSnapshot);
  s = {};
}

int StoreMixerSnapshot(ProjektInfo* p, int slot, const uint8_t* bytes, size_t size) {
  if (!p || !bytes || size == 0 || size > static_cast<size_t>(kMaxSnapshotBytes)) return 0;
  bool temporary = false;
  if (slot == kSnapshotTemporarySlot) {
    slot = kSnapshotSlots + (p->pi_SnapshotTurn & 1);
    temporary = true;
  } else if (slot < 0 || slot >= kSnapshotSlots) {
    return 0;
  }
  uLongf packed = static_cast<uLongf>(size + size / 10 + 12);
  std::vector<uint8_t> work(packed);
  if (compress(work.data(), &packed, bytes, static_cast<uLong>(size)) != Z_OK || packed == 0 ||
      packed > work.size())
    return 0;
  auto* block =
      static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(packed), kMemSnapshot));
  if (!block) return 0;
  std::memcpy(block, work.data(), packed);
  auto& s = p->pi_Snapshots[slot];
  const uint32_t flags = s.flags;
  char name[sizeof s.name];
  std::memcpy(name, s.name, sizeof name);
  ClearMixerSnapshot(p, slot);
  s.flags = flags | (temporary ? 1u : 0u);
  std::memcpy(s.name, name, sizeof name);
  s.rawBytes = static_cast<int32_t>(size);
  s.dataBytes = static_cast<int32_t>(packed);
  s.data = block;
  if (temporary) p->pi_SnapshotTurn ^= 1;
  return 1;
}

bool LoadMixerSnapshot(const ProjektInfo* p, int slot, std::vector<uint8_t>* out) {
  if (!p || !out || slot < 0 || slot >= 10) return false;
  const auto& s = p->pi_Snapshots[slot];
  if (!usedSlot(s) || !plausibleSizes(s.rawBytes, s.dataBytes)) return false;
  out->assign(static_cast<size_t>(s.rawBytes), 0);
  uLongf length = static_cast<uLongf>(s.rawBytes);
  if (uncompress(out->data(), &length, s.data, static_cast<uLong>(s.dataBytes)) != Z_OK ||
      length != static_cast<uLongf>(s.rawBytes)) {
    out->clear();
    return false;
  }
  return true;
}
