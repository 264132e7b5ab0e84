#include "project/ProjectFileMarkers.h"

#include <cstring>
#include <string>

#include "arranger/model/MarkerEntries.h"
#include "core/Memory.h"
#include "core/SystemBase.h"
#include "core/UiHook.h"
#include "core/WaveMetadata.h"
#include "platform/base/TextEncoding.h"

namespace {

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
MarkerListEntry* asMarker(ListNode* n) { return reinterpret_cast<MarkerListEntry*>(n); }

template <typename F>
bool anyObject(ProjektInfo* vip, F&& test) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o))
      if (asObject(o)->ple_Kind == kEntryObject && test(asObject(o))) return true;
  return false;
}

std::string withoutTrailingSlash(const char* folder) {
  std::string s = folder ? folder : "";
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

int sourceKind(const ProjektInfo* w) {
  if (w->pi_Flags & kSiRam) return 1;
  if (w->pi_State & 0x100) return 5;
  return 0;
}

std::string markerName(const MarkerListEntry* m) {
  if (m->mle_Name) return m->mle_Name;
  return std::string(m->mle_ShortName, strnlen(m->mle_ShortName, kShortNameBytes));
}

int64_t legacyOrZero(int64_t a, int64_t b, bool first) {
  const bool high = (a >> 32) > 0 || (b >> 32) > 0;
  if (high) return first ? 0 : 0x10000000;
  return static_cast<int32_t>(first ? a : b);
}

}  // namespace

void PackFileEntry(const char* folder, const char* name, int kind, const char* audioPath,
                   uint8_t out[kFileEntryBytes]) {
  std::memset(out, 0, kFileEntryBytes);
  PutText(out, 0, 130, withoutTrailingSlash(folder));
  PutText(out, 130, 128, name ? name : "");
  PutI16(out, 258, static_cast<int16_t>(kind));
  PutText(out, 260, kPathBytes, audioPath ? audioPath : "");
}

int WriteSourceList(ProjectWriteContext& ctx) {
  ProjektInfo* vip = ctx.project;
  ProjectFileOut& out = *ctx.out;
  const bool write = !(ctx.options & kWriteNoSources);
  if (write && !out.beginList(kFccList, kFccPhys)) return 0;
  int32_t next = 0;
  if (SysBase) {
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      ProjektInfo* w = asProject(n);
      const bool used = anyObject(vip, [w](PlayListEntry* o) { return o->ple_Project == w; });
      w->pi_SourceNumber = used ? next++ : -1;
      if (!used) continue;
      w->pi_Flags2 &= ~0x200000u;
      if (!write) continue;
      const char* audio = "";
      if (ListNode* first = ListFirst(&w->pi_Samples)) {
        if (SampleExtension* e = asTrack(first)->si_Extension) audio = e->se_Path;
      }
      uint8_t entry[kFileEntryBytes];
      PackFileEntry(w->pi_Path, w->pi_Name, sourceKind(w), audio, entry);
      if (!out.chunk(kFccFile, entry, sizeof entry)) return 0;
    }
  }
  std::vector<MissingSource>& missing = MissingSourceList();
  for (size_t i = 0; i < missing.size(); ++i) {
    const auto index = static_cast<int32_t>(i + 1);
    const bool used = anyObject(
        vip, [index](PlayListEntry* o) { return !o->ple_Project && o->ple_SourceIndex == index; });
    missing[i].number = used ? next++ : -1;
    if (!used || !write) continue;
    const std::string& path = missing[i].path;
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    uint8_t entry[kFileEntryBytes];
    PackFileEntry(folder.c_str(), name.c_str(), 0, path.c_str(), entry);
    if (!out.chunk(kFccFile, entry, sizeof entry)) return 0;
  }
  return write ? (out.end() ? 1 : 0) : 1;
}

int WriteMarkerLists(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  for (int list = 0; list < 2; ++list) {
    if (!out.beginList(kFccList, list == 0 ? kFccCrss : kFccCrsd)) return 0;
    for (ListNode* n = ListFirst(&ctx.project->pi_Markers[list]); n; n = ListNext(n)) {
      const MarkerListEntry* m = asMarker(n);
      uint8_t b[kCrsrBytes] = {};
      const std::string name = markerName(m);
      PutI64(b, 0, m->mle_Start);
      PutU32(b, 8, m->mle_KindFlags);
      PutText(b, 12, kShortNameBytes, name);
      PutText(b, 42, 20, std::string(m->mle_Isrc, strnlen(m->mle_Isrc, sizeof m->mle_Isrc)));
      PutI32(b, 68, m->mle_Number2 & 0xFFFF);
      PutI32(b, 72, m->mle_CueId);
      PutText(b, 76, kLongNameBytes, name);
      PutU32(b, 204, m->mle_TempoFlags);
      PutF64(b, 208, m->mle_Tempo);
      PutU32(b, 216, m->mle_Flags);
      PutI64(b, 224, m->mle_End);
      if (!out.chunk(kFccCrsr, b, sizeof b)) return 0;
      if (m->mle_CdText && !out.chunk(kFccCcdt, m->mle_CdText, kCcdtBytes)) return 0;
    }
    if (!out.end()) return 0;
  }
  return 1;
}

int WriteRangeList(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccRngs)) return 0;
  for (ListNode* n = ListFirst(&ctx.project->pi_Ranges); n; n = ListNext(n)) {
    const MarkerListEntry* r = asMarker(n);
    uint8_t b[kRngeBytes] = {};
    PutI64(b, 0, r->mle_Start);
    PutI64(b, 8, r->mle_End);
    PutI32(b, 16, r->mle_Number2);
    PutI32(b, 20, r->mle_CueId);
    PutText(b, 40, kShortNameBytes, markerName(r));
    PutU32(b, 72, r->mle_Flags);
    PutI32(b, 32, static_cast<int32_t>(r->mle_TakeOffset));
    PutI32(b, 76, RangeCueId(r));
    PutI32(b, 80, r->mle_RangeWords[0]);
    PutI32(b, 84, r->mle_RangeWords[1]);
    PutU32(b, 92, r->mle_KindFlags | kRangeKindStored);
    if (r->mle_Extra)
      PutText(b, 96, kPathBytes, std::string(r->mle_Extra, strnlen(r->mle_Extra, kPathBytes)));
    PutI64(b, 360, r->mle_TakeOffset);
    if (!out.chunk(kFccRnge, b, sizeof b)) return 0;
  }
  return out.end() ? 1 : 0;
}

int WriteViewSlots(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccStvl)) return 0;
  const auto& slots = ctx.project->pi_ViewSlots;
  auto pos = [](const int32_t* w, int at) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(w[at])) |
                                static_cast<uint64_t>(static_cast<uint32_t>(w[at + 1])) << 32);
  };
  for (int d = 0; d < 3; ++d) {
    for (int j = 0; j < 4; ++j) {
      const int32_t* a = slots[0][d][j];
      const int32_t* z = slots[1][d][j];
      uint8_t e[kStvBytes] = {};
      uint8_t f[kStvBytes] = {};
      for (uint8_t* b : {e, f}) {
        PutI32(b, 0, d);
        PutI32(b, 4, j);
      }
      auto grid = [&](uint8_t* b, const int32_t* w, size_t at, bool withTail, size_t posAt) {
        PutI32(b, at, w[0]);
        PutI32(b, at + 4, w[1]);
        PutI32(b, at + 8, static_cast<int32_t>(legacyOrZero(pos(w, 2), pos(w, 4), true)));
        PutI32(b, at + 12, static_cast<int32_t>(legacyOrZero(pos(w, 2), pos(w, 4), false)));
        PutI32(b, at + 16, w[6]);
        if (withTail)
          for (int k = 0; k < 6; ++k) PutI32(b, 48 + 4 * k, w[8 + k]);
        PutI64(b, posAt, pos(w, 2));
        PutI64(b, posAt + 8, pos(w, 4));
      };
      grid(e, a, 8, true, 72);
      grid(e, z, 28, false, 88);
      grid(f, z, 8, true, 72);
      if (!out.chunk(kFccStve, e, sizeof e) || !out.chunk(kFccStvz, f, sizeof f)) return 0;
    }
  }
  return out.end() ? 1 : 0;
}

int WriteInfoList(ProjectWriteContext& ctx) {
  ProjektInfo* p = ctx.project;
  bool any = false;
  for (const char* text : p->pi_InfoTexts) any |= text && *text;
  if (!any) return 1;
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccInfoList)) return 0;
  for (int i = 0; i < kInfoTextCount; ++i) {
    const char* text = p->pi_InfoTexts[i];
    if (!text || !*text) continue;
    const std::string bytes = plat::utf8ToCp1252(text);
    if (!out.chunk(kInfoIds[i], bytes.c_str(), bytes.size() + 1)) return 0;
  }
  return out.end() ? 1 : 0;
}

// --- Reading ---------------------------------------------------------------------

int ReadSourceList(ProjectReadContext& ctx, const ProjectChunk& list) {
  // Objects match the numbers this list gives, never those of an earlier
  // read or write.
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
      asProject(n)->pi_SourceNumber = -1;
  ctx.missingBase = MissingSourceList().size();
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccFile) return ChunkVisit::Next;
    uint8_t entry[kFileEntryBytes] = {};
    if (!ctx.in->readFixed(c, entry, sizeof entry)) return ChunkVisit::Fail;
    const std::string name = GetText(entry, 130, 128);
    if (name.size() >= 4 && plat::equalsIgnoreCase(name.substr(name.size() - 4), ".MID"))
      PutI16(entry, 258, 2);
    if (projectFileReadHooks().pleaseWaitText) {
      std::string shown = GetText(entry, 260, kPathBytes);
      if (shown.empty()) shown = GetText(entry, 0, 130) + "/" + name;
      if (shown.size() > 50) shown = shown.substr(0, 10) + "..." + shown.substr(shown.size() - 40);
      projectFileReadHooks().pleaseWaitText(("Loading File " + shown).c_str());
    }
    *ctx.options |= kReadOpeningSource;
    ProjektInfo* found = nullptr;
    const int32_t changes = ctx.project->pi_Changes;
    const int ok = LoadPhysicalFile(ctx.project, entry, ctx.path.c_str(), ctx.sourceNumber++,
                                    &ctx.skipped, ctx.options, 0, &found);
    *ctx.options &= ~kReadOpeningSource;
    ctx.relocated += ctx.project->pi_Changes - changes;
    if (!ok) return ChunkVisit::Fail;
    if (uiHook().progressCancelled()) {
      ctx.cancelled = true;
      return ChunkVisit::Stop;
    }
    return ChunkVisit::Next;
  });
}

int ReadMarkerList(ProjectReadContext& ctx, const ProjectChunk& list) {
  const int which = list.type == kFccCrss ? 0 : 1;
  ProjektInfo* p = ctx.project;
  MarkerListEntry* last = nullptr;
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id == kFccCrsr) {
      uint8_t b[kCrsrBytes] = {};
      if (!ctx.in->readFixed(c, b, sizeof b)) return ChunkVisit::Fail;
      CursorEntryRequest request;
      request.position = GetI64(b, 0);
      const std::string name = GetText(b, 12, kShortNameBytes);
      request.name = name.c_str();
      request.mode = 1;
      MarkerListEntry* m = NewCursorEntry(p, request, which);
      if (!m) return ChunkVisit::Fail;
      m->mle_KindFlags = GetU32(b, 8);
      const std::string isrc = GetText(b, 42, 20);
      std::snprintf(m->mle_Isrc, sizeof m->mle_Isrc, "%s", isrc.c_str());
      m->mle_Number2 = GetI32(b, 68) & 0xFFFF;
      m->mle_CueId = GetI32(b, 72);
      m->mle_TempoFlags = GetU32(b, 204);
      const double tempo = GetF64(b, 208);
      // A marker without a tempo of its own takes the project's, which the
      // "PROI" chunk may set after the markers: resolved once the whole
      // file is read (ResolveMarkerTempos).
      m->mle_Tempo = (m->mle_KindFlags & kMarkerTempo) && tempo >= 1.0 ? tempo : kTempoPending;
      m->mle_Flags = GetU32(b, 216);
      const int64_t end = GetI64(b, 224);
      m->mle_End = end ? end : m->mle_Start;
      last = m;
    } else if (c.id == kFccCcdt) {
      // Only the CD track marker just read carries a CD-TEXT block.
      if (!last || !(last->mle_KindFlags & kMarkerCdTrack)) return ChunkVisit::Next;
      if (!last->mle_CdText)
        last->mle_CdText = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kCcdtBytes, 1));
      if (!last->mle_CdText) return ChunkVisit::Fail;
      std::memset(last->mle_CdText, 0, kCcdtBytes);
      if (!ctx.in->readFixed(c, last->mle_CdText, kCcdtBytes)) return ChunkVisit::Fail;
      last = nullptr;
    }
    return ChunkVisit::Next;
  });
}

void ResolveMarkerTempos(ProjektInfo* p) {
  if (!p) return;
  for (ListHead& list : p->pi_Markers)
    for (ListNode* n = ListFirst(&list); n; n = ListNext(n)) {
      auto* m = reinterpret_cast<MarkerListEntry*>(n);
      if (m->mle_Tempo == kTempoPending) m->mle_Tempo = p->pi_Tempo;
    }
}

int ReadRangeList(ProjectReadContext& ctx, const ProjectChunk& list) {
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccRnge) return ChunkVisit::Next;
    uint8_t b[kRngeBytes] = {};
    PutI32(b, 76, -1);
    if (!ctx.in->readFixed(c, b, sizeof b)) return ChunkVisit::Fail;
    const std::string name = GetText(b, 40, kShortNameBytes);
    MarkerListEntry* r = AddRange(ctx.project, GetI64(b, 0), GetI64(b, 8), name.c_str());
    if (!r) return ChunkVisit::Fail;
    r->mle_Number2 = GetI32(b, 16);
    r->mle_CueId = GetI32(b, 20);
    r->mle_Flags = GetU32(b, 72);
    SetRangeCueId(r, (r->mle_Flags & kMarkerFromFile) ? GetI32(b, 76) : -1);
    r->mle_RangeWords[0] = GetI32(b, 80);
    r->mle_RangeWords[1] = GetI32(b, 84);
    r->mle_TakeOffset = FullOrLegacy(GetI64(b, 360), GetI32(b, 32));
    uint32_t kind = GetU32(b, 92);
    if (!(kind & kRangeKindStored) && name.rfind("Take", 0) == 0) kind |= kRangeKindTake;
    r->mle_KindFlags = kind & ~kRangeKindStored;
    const std::string take = GetText(b, 96, kPathBytes);
    if (!take.empty()) {
      r->mle_Extra = static_cast<char*>(MyGlobalAllocMemPtr(kPathBytes, 1));
      if (r->mle_Extra) std::snprintf(r->mle_Extra, kPathBytes, "%s", take.c_str());
    }
    return ChunkVisit::Next;
  });
}

int ReadViewSlots(ProjectReadContext& ctx, const ProjectChunk& list) {
  auto& slots = ctx.project->pi_ViewSlots;
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccStve && c.id != kFccStvz) return ChunkVisit::Next;
    uint8_t b[kStvBytes] = {};
    if (c.size < kStvBytes || !ctx.in->readFixed(c, b, sizeof b)) return ChunkVisit::Fail;
    const int d = GetI32(b, 0);
    const int j = GetI32(b, 4);
    if (d < 0 || d > 2 || j < 0 || j > 3) return ChunkVisit::Fail;
    auto grid = [&](int32_t* w, size_t at, bool withTail, size_t posAt) {
      w[0] = GetI32(b, at);
      w[1] = GetI32(b, at + 4);
      int64_t first = GetI32(b, at + 8);
      int64_t second = GetI32(b, at + 12);
      const int64_t full1 = GetI64(b, posAt);
      const int64_t full2 = GetI64(b, posAt + 8);
      if (full1 || full2) {
        first = full1;
        second = full2;
      }
      w[2] = static_cast<int32_t>(first);
      w[3] = static_cast<int32_t>(first >> 32);
      w[4] = static_cast<int32_t>(second);
      w[5] = static_cast<int32_t>(second >> 32);
      w[6] = GetI32(b, at + 16);
      if (withTail)
        for (int k = 0; k < 6; ++k) w[8 + k] = GetI32(b, 48 + 4 * k);
    };
    if (c.id == kFccStve) {
      grid(slots[0][d][j], 8, true, 72);
      grid(slots[1][d][j], 28, false, 88);
    } else {
      grid(slots[1][d][j], 8, true, 72);
    }
    return ChunkVisit::Next;
  });
}

int ReadInfoList(ProjectReadContext& ctx, const ProjectChunk& list) {
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    for (int k = 0; k < kInfoTextCount; ++k) {
      if (kInfoIds[k] != c.id || c.size == 0) continue;
      char text[401] = {};
      if (!ctx.in->readFixed(c, text, 400)) return ChunkVisit::Fail;
      if (text[0]) SetWaveInfoTag(ctx.project, k, plat::cp1252ToUtf8(text).c_str());
    }
    return ChunkVisit::Next;
  });
}
