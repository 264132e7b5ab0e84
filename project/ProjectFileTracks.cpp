#include "AudioEffects/ChannelSettings.h"
#include "project/ProjectFileEffects.h"
#include "project/ProjectFileStrip.h"
#include "project/ProjectFileTracks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/TrackCurves.h"
#include "project/ProjectFileObjects.h"
#include "project/RubberCurves.h"

namespace {

RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

bool isFixedKind(int kind) { return kind == 0 || kind == 1 || kind == 19; }

static_assert(kTsurBytes == kTrackSurroundBytes, "one surround chunk size");

// The kept part of a track: a 788-byte track record, then whole chunks (with
// their headers and pad bytes) in file order.
bool hasKeptChunks(const SampleInfo* t) {
  return t->si_FileChunks && t->si_FileChunkBytes >= static_cast<int32_t>(kTrciBytes);
}

// The record of a track the file did not give.
void freshTrci(uint8_t* b, bool master) {
  std::memset(b, 0, kTrciBytes);
  PutU32(b, 0, master ? kChannelMasterFlag : 0);
  const float constants[8] = {1.0f, 90.0f, 1.0f, 0.0f, 0.0f, 0.0f, -100.0f, -100.0f};
  for (int i = 0; i < 8; ++i) PutF32(b, 4 + 4 * i, constants[i]);
  PutI32(b, 36, 32767);  // the channel's volume
  PutI32(b, 92, 4);
  std::memset(b + 116, 255, 4);
  // The echo set-up's parameters: reverb range, reverb time, damping.
  PutF32(b, 120, 1500.0f);
  PutF32(b, 124, 20.0f);
  PutF32(b, 128, 0.75f);
  PutI32(b, 316, 32767);
  PutI32(b, 696, -1);
  PutI32(b, 700, -1);
  for (int i = 0; i < 4; ++i) PutI32(b, 716 + 4 * i, 1);
}

void buildTrci(ProjectWriteContext& ctx, SampleInfo* t, bool master, uint8_t* b) {
  ProjektInfo* p = ctx.project;
  if (hasKeptChunks(t)) {
    // The words of the mixer and other services stay as they were read.
    std::memcpy(b, t->si_FileChunks, kTrciBytes);
  } else {
    freshTrci(b, master);
  }
  // The channel words from the track's channel record, when it has one.
  if (const ChannelSettings* cs = GetTrackChannelSettings(t, 0)) PutTrciChannelWords(b, cs, master);
  const int32_t channelWord = GetI32(b, 632);  // the masked word, unmasked
  PutU32(b, 40, t->si_Flags2 & ~0x200u);
  const std::string label(t->si_Label, strnlen(t->si_Label, sizeof t->si_Label));
  PutText(b, 44, kShortNameBytes, label);
  PutI32(b, 96, t->si_MidiInDevice);
  PutI32(b, 100, t->si_MidiOutDevice);
  PutText(b, 136, kLongNameBytes, label);
  for (int d = 0; d < 3; ++d) PutI32(b, 264 + 4 * d, t->si_Displays[d].h);
  PutU32(b, 320, static_cast<uint32_t>(t->si_TrackKind) & ~0x3D71u);
  if (t->si_Extension && t->si_Extension->se_Path[0])
    PutText(b, 358, kPathBytes, t->si_Extension->se_Path);
  PutI32(b, 628, p->pi_ProjectId);
  PutI32(b, 632, channelWord ^ p->pi_ProjectIdMark);
  PutI32(b, 664, kProjectFileVersion);
  PutU32(b, 680, t->si_Identity);
  PutI32(b, 684, t->si_TrackId);
  PutI32(b, 784, t->si_CurrentCurve);
}

// A kept "tsur" shorter than its form holds only the first of the
// record's words; when the record changed any word past them (the reader
// gave them defaults), the whole chunk goes out from the record instead and
// *written says so. The words it has are up to date (WriteStripChunks).
bool writeShortSurround(ProjectFileOut& out, SampleInfo* t, const uint8_t* chunk, uint32_t size,
                        bool* written) {
  *written = false;
  const ChannelSettings* cs = GetTrackChannelSettings(t, 0);
  if (GetLE32(chunk) != kFccTsur || size >= kTsurBytes || !cs) return true;
  uint8_t now[kTsurBytes], defaults[kTsurBytes];
  PackTrackSurround(cs->surround, now);
  TrackSurroundReaderDefaults(defaults);
  const size_t from = size & ~3u;
  if (std::memcmp(now + from, defaults + from, kTsurBytes - from) == 0) return true;
  *written = true;
  return out.chunk(kFccTsur, now, sizeof now);
}

// Whether the kept chunks of a track hold one of this id.
bool keptHolds(const SampleInfo* t, FOURCC id) {
  const uint8_t* p = t->si_FileChunks + kTrciBytes;
  const uint8_t* end = t->si_FileChunks + t->si_FileChunkBytes;
  while (end - p >= 8) {
    if (GetLE32(p) == id) return true;
    const uint32_t size = GetLE32(p + 4);
    const size_t whole = 8 + static_cast<size_t>(size) + (size & 1);
    if (whole > static_cast<size_t>(end - p)) return false;
    p += whole;
  }
  return false;
}

// A track read from a file without "tsur" writes one only when its
// surround panning is no longer the default it was read with.
bool writeMissingSurround(ProjectFileOut& out, SampleInfo* t) {
  const ChannelSettings* cs = GetTrackChannelSettings(t, 0);
  if (!cs || keptHolds(t, kFccTsur)) return true;
  SurroundPanSettings fresh;
  InitSurroundPanSettings(&fresh);
  uint8_t now[kTsurBytes], defaults[kTsurBytes];
  PackTrackSurround(cs->surround, now);
  PackTrackSurround(fresh, defaults);
  if (std::memcmp(now, defaults, kTsurBytes) == 0) return true;
  return out.chunk(kFccTsur, now, sizeof now);
}

// Kept chunks of one group: the score chunk goes before the notes, every
// other kept chunk after them.
bool writeKept(ProjectFileOut& out, SampleInfo* t, bool score) {
  const uint8_t* p = t->si_FileChunks + kTrciBytes;
  const uint8_t* end = t->si_FileChunks + t->si_FileChunkBytes;
  // A track with chains writes its effect list from them.
  const bool ownList = TrackWritesEffectList(t);
  while (end - p >= 8) {
    const uint32_t size = GetLE32(p + 4);
    const size_t whole = 8 + static_cast<size_t>(size) + (size & 1);
    if (whole > static_cast<size_t>(end - p)) return false;
    bool skip = ownList && IsEffectListChunk(p, static_cast<size_t>(end - p));
    if (!skip && (GetLE32(p) == Fcc("scos")) == score) {
      if (!writeShortSurround(out, t, p, size, &skip) || (!skip && !out.put(p, whole)))
        return false;
    }
    p += whole;
  }
  return true;
}

// One "taux" per entry of the track's send list, except those present
// already marks.
bool writeSends(ProjectFileOut& out, SampleInfo* t, const std::vector<bool>* present) {
  int count = 0;
  const AuxSendEntry* sends = ChannelAuxSends(GetTrackChannelSettings(t, 0), &count);
  for (int i = 0; i < count; ++i) {
    if (present && size_t(i) < present->size() && (*present)[size_t(i)]) continue;
    uint8_t b[kTauxBytes] = {};
    PutI32(b, 0, i);
    PutI32(b, 4, sends[i].target);
    PutU32(b, 8, sends[i].flags);
    PutF32(b, 12, sends[i].gain);
    if (!out.chunk(kFccTaux, b, sizeof b)) return false;
  }
  return true;
}

// Track state of one LIST while it is read.
struct TrackRead {
  int32_t version;
  RubberCurve* curve = nullptr;
  int curveNumber = -1;
  bool older = false;  // curves before version 9200
};

void applyTrci(ProjectReadContext& ctx, SampleInfo* t, const uint8_t* b, TrackRead& tr) {
  const uint32_t options = *ctx.options;
  const bool merge = options & kReadMerge;
  const bool keepState = options & kReadSingleTrack;
  const uint32_t fileFlags = GetU32(b, 40);
  const uint32_t taken = keepState ? 0x10000u : 0x10005u;
  t->si_Flags2 = (t->si_Flags2 & ~taken) | (fileFlags & taken);
  if (GetI32(b, 316) == -65535) {
    *ctx.options |= kReadNoChannelWord;
  } else {
    tr.version = 5600;
  }
  if (GetI32(b, 664)) tr.version = GetI32(b, 664);
  if (!merge || (options & kReadTrackNames)) {
    const std::string label = GetText(b, 44, 32);
    std::snprintf(t->si_Label, sizeof t->si_Label, "%.29s", label.c_str());
  }
  const bool isMaster = ctx.project && ctx.project->pi_MasterSettings == t;
  uint32_t kind = GetU32(b, 320) & ~0x3D71u;
  if (isMaster) kind = (kind & ~2u) | (static_cast<uint32_t>(t->si_TrackKind) & 2u);
  t->si_TrackKind = static_cast<int32_t>((static_cast<uint32_t>(t->si_TrackKind) & 0x3D71u) | kind);
  if (merge) return;
  t->si_MidiInDevice = GetI32(b, 96);
  t->si_MidiOutDevice = GetI32(b, 100);
  if (t->si_MidiInDevice != 998 && t->si_MidiInDevice < 0) t->si_MidiInDevice = 0;
  if (t->si_MidiOutDevice < 0) t->si_MidiOutDevice = 0;
  for (int d = 0; d < 3; ++d) t->si_Displays[d].h = GetI32(b, 264 + 4 * d);
  const std::string path = GetText(b, 358, kPathBytes);
  if (!path.empty() && t->si_Extension)
    std::snprintf(t->si_Extension->se_Path, kPathBytes, "%s", path.c_str());
  t->si_Identity = GetU32(b, 680);
  t->si_TrackId = GetI32(b, 684);
  t->si_CurrentCurve = GetI32(b, 784);
  if (GetI32(b, 628)) SetProjectMarkedWord(ctx.project, GetI32(b, 628));
}

int readTrtx(ProjectReadContext& ctx, const ProjectChunk& c, SampleInfo* t) {
  uint8_t header[kTrtxHeaderBytes] = {};
  if (!ctx.in->readFixed(c, header, sizeof header)) return 0;
  if (GetI32(header, 0) != static_cast<int32_t>(kTrtxHeaderBytes)) return 1;
  const int64_t length = GetI32(header, 4);
  const int64_t room = static_cast<int64_t>(c.size) - static_cast<int64_t>(kTrtxHeaderBytes);
  // The declared length must lie within the chunk.
  if (length <= 0 || length > room) return length == 0 ? 1 : 0;
  AllocTrackBuffer(t, static_cast<int>(length));
  if (!t->si_Buffer) return 0;
  if (!ctx.in->readAt(t->si_Buffer, static_cast<size_t>(length),
                      c.data + static_cast<int64_t>(kTrtxHeaderBytes)))
    return 0;
  t->si_Buffer[length - 1] = 0;
  return 1;
}

void readCntr(ProjectReadContext&, SampleInfo* t, const uint8_t* b, TrackRead& tr) {
  const int number = GetI32(b, 0);
  const int stored = GetI32(b, 100);
  const bool fromKind = tr.version >= 9200 && stored != 0;
  int kind = fromKind ? stored : isFixedKind(number) ? number : kTemporaryCurveId;
  RubberCurve* curve = FindRubberCurve(&t->si_Curves, &t->si_CurveCount, kind, 1);
  tr.curve = curve;
  tr.curveNumber = number;
  if (!curve) return;
  curve->rc_Flags = GetU32(b, 8);
  if (!(fromKind && tr.version < 9200)) curve->rc_Colour = GetU32(b, 16);
  const std::string name = GetText(b, 20, kShortNameBytes);
  std::snprintf(curve->rc_Name, sizeof curve->rc_Name, "%s", name.c_str());
  curve->rc_PlaybackWords[0] = GetI32(b, 96);
  if (tr.version < 9200) {
    tr.older = true;
    const int controller = GetI32(b, 4);
    const int slot = GetI32(b, 88);
    if (controller >= 0 && !isFixedKind(number))
      curve->rc_Id = MakeMidiCurveId(controller, 0, curve->rc_Id);
    else if (slot != 0)
      curve->rc_Id = MakePluginCurveId(slot, GetI32(b, 92));
    if (curve->rc_Id != 7) curve->rc_Flags |= kCurveActive;
    static const uint32_t kVisibleBits[3] = {0x4000, 0x40000, 0x40000000};
    if (isFixedKind(number)) {
      const uint32_t bit = kVisibleBits[number == 0 ? 0 : number == 1 ? 1 : 2];
      curve->rc_Flags =
          (curve->rc_Flags & ~kCurveVisible) | ((t->si_Flags2 & bit) ? kCurveVisible : 0);
    }
  }
}

RubberListEntry* InsertRubberPointSortedAt(RubberCurve* curve, int64_t position, float value) {
  // Behind the last point at or before the position.
  RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__);
  if (!point) return nullptr;
  point->rle_Position = position;
  point->rle_Value = value;
  ListNode* after = nullptr;
  for (ListNode* n = ListFirst(&curve->rc_Points); n; n = ListNext(n)) {
    if (asPoint(n)->rle_Position > position) break;
    after = n;
  }
  ListInsert(&curve->rc_Points, &point->rle_Node, after, &curve->rc_PointCount, 0);
  return point;
}

void readRubb(SampleInfo* t, const uint8_t* b, TrackRead& tr) {
  const int number = GetI32(b, 16);
  RubberCurve* curve = nullptr;
  if (tr.curve && number == tr.curveNumber) {
    curve = tr.curve;
  } else if (isFixedKind(number)) {
    curve = FindRubberCurve(&t->si_Curves, &t->si_CurveCount, number, 0);
    if (!curve) curve = GetTrackRubberCurve(t, number, 1);
  }
  if (!curve) return;
  float value = tr.version < 7300 ? static_cast<float>(GetI32(b, 8)) : GetF32(b, 20);
  if (!(value >= -32768.0f)) value = -32768.0f;  // NaN too
  const bool unbounded = curve->rc_Id == 0 || CurveIdPluginSlotCode(curve->rc_Id) == 73;
  if (!unbounded && value > 32767.0f) value = 32767.0f;
  const int64_t position = GetI64(b, 0);
  ListNode* last = ListLast(&curve->rc_Points);
  if (!last || asPoint(last)->rle_Position <= position) {
    RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__);
    if (!point) return;
    point->rle_Position = position;
    point->rle_Value = value;
    point->rle_Kind = GetI32(b, 12);
    point->rle_Position2 = 0.0;
    ListAddTail(&curve->rc_Points, &point->rle_Node, &curve->rc_PointCount, 0);
  } else if (RubberListEntry* point = InsertRubberPointSortedAt(curve, position, value)) {
    point->rle_Kind = GetI32(b, 12);
  }
}

// The effect chain and plug-in chunks of a track, which a read without
// plug-ins leaves out.
bool isPluginChunk(const ProjectChunk& c) {
  if (c.isList()) return c.type == Fcc("AUFX");
  for (FOURCC id : {Fcc("vstx"), Fcc("vsdw"), Fcc("1tdx"), Fcc("2tdx"), Fcc("ntdx"), Fcc("tdrx"),
                    Fcc("idrx"), Fcc("id2x")})
    if (c.id == id) return true;
  return false;
}

// Chunks a merge leaves with the track: its score settings, and in
// keep-track-state mode its instrument routing.
bool isTrackOwnChunk(const ProjectReadContext& ctx, FOURCC id) {
  return id == Fcc("scos") || (id == Fcc("vaux") && (*ctx.options & kReadSingleTrack));
}

// The channel parts of a track record: what a merge takes from the file.
constexpr std::pair<size_t, size_t> kChannelParts[] = {
    {0, 40}, {76, 80}, {120, 132}, {316, 348}, {628, 652}};

// The track's kept part becomes its own record with the setup record's
// channel parts, its own kept score (and routing) chunks, then the setup's
// mixer chunks. setup: a track record, then whole chunks.
bool mergeSetupInto(ProjectReadContext& ctx, SampleInfo* t, const std::vector<uint8_t>& setup) {
  uint8_t record[kTrciBytes];
  if (hasKeptChunks(t))
    std::memcpy(record, t->si_FileChunks, kTrciBytes);
  else
    freshTrci(record, false);
  const uint32_t own = GetU32(record, 0);
  for (const auto& [from, to] : kChannelParts)
    std::memcpy(record + from, setup.data() + from, to - from);
  const uint32_t keptBits = (*ctx.options & kReadSingleTrack) ? 0x6u : 0x1u;
  PutU32(record, 0, (GetU32(record, 0) & ~keptBits) | (own & keptBits));
  std::vector<uint8_t> block(record, record + kTrciBytes);
  if (hasKeptChunks(t)) {
    const uint8_t* p = t->si_FileChunks + kTrciBytes;
    const uint8_t* end = t->si_FileChunks + t->si_FileChunkBytes;
    while (end - p >= 8) {
      const uint32_t size = GetLE32(p + 4);
      const size_t whole = 8 + static_cast<size_t>(size) + (size & 1);
      if (whole > static_cast<size_t>(end - p)) break;
      if (isTrackOwnChunk(ctx, GetLE32(p))) block.insert(block.end(), p, p + whole);
      p += whole;
    }
  }
  block.insert(block.end(), setup.begin() + kTrciBytes, setup.end());
  if (block.size() > 0x7FFFFFFF) return false;
  auto* copy = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(block.size()), 8));
  if (!copy) return false;
  std::memcpy(copy, block.data(), block.size());
  if (t->si_FileChunks)
    MyGlobalFreeMemPtr(t->si_FileChunks, static_cast<unsigned>(t->si_FileChunkBytes), 8);
  t->si_FileChunks = copy;
  t->si_FileChunkBytes = static_cast<int32_t>(block.size());
  return true;
}

}  // namespace

int CurveFileNumber(int kind, int* counter) {
  if (isFixedKind(kind)) return kind;
  if (*counter == 19) ++*counter;
  return (*counter)++;
}

int WriteTrackChunks(ProjectWriteContext& ctx, SampleInfo* t, bool master) {
  ProjectFileOut& out = *ctx.out;
  uint8_t trci[kTrciBytes];
  buildTrci(ctx, t, master, trci);
  if (!out.chunk(kFccTrci, trci, sizeof trci)) return 0;
  const bool kept = hasKeptChunks(t);
  if (kept && !writeKept(out, t, true)) return 0;
  if (t->si_Buffer && t->si_BufferBytes > 0) {
    const auto length = static_cast<size_t>(t->si_BufferBytes);
    uint8_t header[kTrtxHeaderBytes] = {};
    PutI32(header, 0, static_cast<int32_t>(kTrtxHeaderBytes));
    PutI32(header, 4, static_cast<int32_t>(length));
    if (!out.beginChunk(kFccTrtx) || !out.put(header, sizeof header) ||
        !out.put(t->si_Buffer, length) || !out.end())
      return 0;
  }
  if (kept) {
    if (!writeMissingSurround(out, t) || !writeKept(out, t, false)) return 0;
    // Sends the kept chunks do not hold yet (added since the read).
    int count = 0;
    ChannelAuxSends(GetTrackChannelSettings(t, 0), &count);
    std::vector<bool> present(size_t(count), false);
    StoredTauxIndexes(t->si_FileChunks, t->si_FileChunkBytes, kTrciBytes, &present);
    return writeSends(out, t, &present) ? WriteTrackEffectList(out, t) : 0;
  }
  // The mixer chunks from the track's channel record; without one, what a
  // fresh record holds (surround defaults, zeros for the others).
  const ChannelSettings* cs = GetTrackChannelSettings(t, 0);
  uint8_t tsur[kTsurBytes] = {};
  SurroundPanSettings fresh;
  InitSurroundPanSettings(&fresh);
  PackTrackSurround(cs ? cs->surround : fresh, tsur);
  if (!out.chunk(kFccTsur, tsur, sizeof tsur)) return 0;
  auto mixer = [&](FOURCC id, size_t size) {
    uint8_t b[120] = {};
    StripChunkPayload(cs, id, false, b, size);
    return out.chunk(id, b, size);
  };
  for (FOURCC id : {kFccTeq1, kFccTeq2, kFccTeq3, kFccTeq4})
    if (!mixer(id, 16)) return 0;
  for (FOURCC id : {kFccTpq1, kFccTpq3, kFccTpq5, kFccTpq7})
    if (!mixer(id, 60)) return 0;
  if (!mixer(kFccTcmp, 120) || !mixer(kFccTeco, 56)) return 0;
  return writeSends(out, t, nullptr) ? WriteTrackEffectList(out, t) : 0;
}

int WriteTrackCurveChunks(ProjectWriteContext& ctx, SampleInfo* t) {
  ProjectFileOut& out = *ctx.out;
  int counter = 2;
  for (ListNode* n = ListFirst(&t->si_Curves); n; n = ListNext(n)) {
    RubberCurve* curve = asCurve(n);
    const int number = CurveFileNumber(curve->rc_Id, &counter);
    uint8_t c[kCntrBytes] = {};
    const int controller = CurveIdMidiController(curve);
    PutI32(c, 0, number);
    PutI32(c, 4, controller);
    PutU32(c, 8, curve->rc_Flags);
    PutI32(c, 12, controller);
    PutU32(c, 16, curve->rc_Colour);
    PutText(c, 20, kShortNameBytes, std::string(curve->rc_Name, strnlen(curve->rc_Name, 30)));
    PutI32(c, 88, CurveIdPluginSlotCode(curve->rc_Id));
    PutI32(c, 92, CurveIdParameterOf(curve->rc_Id));
    PutI32(c, 96, curve->rc_PlaybackWords[0]);
    PutI32(c, 100, curve->rc_Id);
    if (!out.chunk(kFccCntr, c, sizeof c)) return 0;
    ListHead* points = (curve->rc_Flags & kCurveSharedPoints) && curve->rc_SharedSource
                           ? &curve->rc_SharedSource->rc_Points
                           : &curve->rc_Points;
    for (ListNode* q = ListFirst(points); q; q = ListNext(q)) {
      const RubberListEntry* point = asPoint(q);
      uint8_t r[kRubbBytes] = {};
      PutI64(r, 0, point->rle_Position);
      PutI32(r, 8, static_cast<int32_t>(point->rle_Value));
      PutI32(r, 12, point->rle_Kind);
      PutI32(r, 16, number);
      PutF32(r, 20, point->rle_Value);
      if (!out.chunk(kFccRubb, r, sizeof r)) return 0;
    }
  }
  return 1;
}

int PeekTrackIdentity(ProjectReadContext& ctx, const ProjectChunk& list, uint32_t* identity,
                      int32_t* id) {
  int found = 0;
  ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccTrci) return ChunkVisit::Next;
    uint8_t b[kTrciBytes] = {};
    if (!ctx.in->readFixed(c, b, sizeof b)) return ChunkVisit::Fail;
    *identity = GetU32(b, 680);
    *id = GetI32(b, 684);
    found = 1;
    return ChunkVisit::Stop;
  });
  return found;
}

int ReadVipTracks(ProjectReadContext& ctx, const ProjectChunk& list, SampleInfo* t) {
  TrackRead tr{ctx.version};
  // Merged into a project (mixer setups, track presets): the file's mixer
  // part replaces the track's; notes, curves and objects stay the track's.
  const bool into = *ctx.options & (kReadMerge | kReadSingleTrack);
  std::vector<uint8_t> kept;
  int64_t cursor = list.data;
  ProjectChunk c;
  for (;;) {
    const ChunkStep step = ctx.in->next(&cursor, list.end, &c);
    if (step == ChunkStep::End) break;
    if (step == ChunkStep::Damaged) return 0;
    if (c.id == kFccTrci) {
      uint8_t b[kTrciBytes] = {};
      PutI32(b, 92, 4);
      PutI32(b, 316, -65535);
      PutI32(b, 696, -1);
      PutI32(b, 700, -1);
      if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
      const bool isMaster = ctx.project->pi_MasterSettings == t;
      // A merge does not take the master from a track record.
      if ((*ctx.options & kReadMerge) && isMaster) return 1;
      applyTrci(ctx, t, b, tr);
      {
        // Kept with the masked word unmasked: the next write masks it with
        // the project's identifier of then.
        const int32_t id = GetI32(b, 628);
        PutI32(b, 632, id ? GetI32(b, 632) ^ ProjectIdMark(id) : 0);
        if (GetI32(b, 316) == -65535) PutI32(b, 316, 32767);
        kept.assign(b, b + kTrciBytes);
      }
    } else if (c.id == kFccTrtx) {
      if (!into && !readTrtx(ctx, c, t)) return 0;
    } else if (c.id == kFccCntr) {
      uint8_t b[kCntrBytes] = {};
      PutI32(b, 96, -65536);
      if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
      readCntr(ctx, t, b, tr);
    } else if (c.id == kFccRubb) {
      uint8_t b[kRubbBytes] = {};
      if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
      readRubb(t, b, tr);
    } else if (c.isList() && c.type == kFccObjs) {
      if (!ReadObjectList(ctx, c, t, -1, nullptr)) return 0;
    } else if (!kept.empty() && c.id != kFccMmsr && !(into && isTrackOwnChunk(ctx, c.id)) &&
               !((*ctx.options & kReadNoPlugins) && isPluginChunk(c))) {
      // The mixer's and other services' chunks, kept whole.
      const int64_t from = c.data - (c.isList() ? 12 : 8);
      const int64_t to = std::min(c.end + (c.size & 1), list.end);
      const size_t at = kept.size();
      kept.resize(at + static_cast<size_t>(to - from));
      if (!ctx.in->readAt(kept.data() + at, static_cast<size_t>(to - from), from)) return 0;
      if (c.size & 1 && to == c.end) kept.push_back(0);  // a pad byte missing at the end
    }
  }
  DeleteRubberCurve(&t->si_Curves, &t->si_CurveCount, kTemporaryCurveId);
  if (into && !kept.empty() && !mergeSetupInto(ctx, t, kept)) return 0;
  if (!into && !kept.empty()) {
    if (t->si_FileChunks)
      MyGlobalFreeMemPtr(t->si_FileChunks, static_cast<unsigned>(t->si_FileChunkBytes), 8);
    t->si_FileChunks =
        static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(kept.size()), 8));
    t->si_FileChunkBytes = t->si_FileChunks ? static_cast<int32_t>(kept.size()) : 0;
    if (t->si_FileChunks) std::memcpy(t->si_FileChunks, kept.data(), kept.size());
  }
  return 1;
}
