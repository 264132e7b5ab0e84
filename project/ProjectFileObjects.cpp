#include "project/ProjectFileObjects.h"
#include "project/ProjectFileEffects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arranger/model/ObjectPositions.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "project/ProjectFileMidi.h"
#include "project/ProjectFileStrip.h"
#include "project/ProjectFileMaster.h"
#include "AudioEffects/ChannelRecords.h"

namespace {

constexpr int32_t kObjectVersion = 10017;
// The source may lie this many samples short of an object before asking.
constexpr int64_t kSilentCut = 32;
constexpr size_t kObjectNameBytes = 29;

PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }
RubberListEntry* asPoint(ListNode* n) { return reinterpret_cast<RubberListEntry*>(n); }

bool hasKeptRecord(const PlayListEntry* o) {
  return o->ple_FileChunks && o->ple_FileChunkBytes >= static_cast<int32_t>(kObjcBytes);
}

// The second curve of a fade or filter pair shares the points of the first.
bool isSecondOfPair(int kind) { return kind == 17 || kind == 18 || (kind >= 10 && kind <= 13); }

int32_t lowWordOr(int64_t value, int32_t otherwise) {
  return (value >> 32) < 1 ? static_cast<int32_t>(value) : otherwise;
}

// The index of the sample among the project's channels, -1 when missing.
int channelIndex(ProjektInfo* project, SampleInfo* sample) {
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i)
    if (reinterpret_cast<SampleInfo*>(n) == sample) return i;
  return -1;
}

int32_t sourceNumberOf(const PlayListEntry* o, int32_t kept) {
  if (o->ple_Project) return o->ple_Project->pi_SourceNumber;
  const std::vector<MissingSource>& missing = MissingSourceList();
  if (o->ple_SourceIndex > 0 && static_cast<size_t>(o->ple_SourceIndex) <= missing.size())
    return missing[static_cast<size_t>(o->ple_SourceIndex - 1)].number;
  return kept;
}

void objcDefaults(uint8_t* b) {
  std::memset(b, 0, kObjcBytes);
  PutI32(b, 164, -1);
  for (size_t at = 176; at <= 188; at += 4) PutI32(b, at, -1);
  PutF32(b, 192, -1.0f);
  PutF32(b, 196, -1.0f);
  PutF32(b, 336, 1.0f);
  PutF32(b, 364, 1.0f);
  for (size_t at : {340u, 344u, 448u, 452u}) PutI32(b, at, -1);
  PutI32(b, 356, -65535);
  PutU32(b, 200, 0x100000);
}

// The record of an object the file did not give: the words without a field
// here get the values of an object without effects.
void objcFresh(uint8_t* b) {
  std::memset(b, 0, kObjcBytes);
  PutI32(b, 356, 0xFFFF);
  PutF32(b, 364, 1.0f);
}

int buildObjc(ProjectWriteContext& ctx, PlayListEntry* o, uint8_t* b) {
  ProjektInfo* p = ctx.project;
  int32_t keptNumber = -1;
  int32_t equalizerWord = 0;
  if (hasKeptRecord(o)) {
    std::memcpy(b, o->ple_FileChunks, kObjcBytes);
    keptNumber = GetI32(b, 0);
  } else {
    objcFresh(b);
  }
  // The equalizer's output gain, from the object's record (none: 0).
  if (const auto* fx = static_cast<const ObjectFxState*>(o->ple_Equalizer))
    std::memcpy(&equalizerWord, &fx->outputGainDb, 4);
  int32_t channel = 0;
  if (o->ple_Project) {
    channel = channelIndex(o->ple_Project, o->ple_Sample);
    if (channel < 0) {
      MessageBoxText("Trouble with PI and SI number in SaveObject !", kMbOk | kMbIconError);
      return 0;
    }
  } else if (hasKeptRecord(o)) {
    channel = GetI32(b, 4);
  }
  ClampObjectFades(o);
  PutI32(b, 0, sourceNumberOf(o, keptNumber));
  PutI32(b, 4, channel);
  PutI32(b, 8, lowWordOr(o->ple_SourceStart, 0));
  PutI32(b, 12, lowWordOr(o->ple_SourceEnd, -1));
  PutI64(b, 16, o->ple_StartZeit);
  PutI64(b, 24, o->ple_EndZeit);
  PutI64(b, 40, o->ple_Offset);
  PutU32(b, 48, o->ple_Flags);
  PutU32(b, 52, o->ple_Colour & ~0x10000000u);
  PutU32(b, 56, o->ple_Colour2 & ~0x10000000u);
  PutI32(b, 60, o->ple_Group);
  PutI32(b, 64, o->ple_SavedGroup);
  PutI64(b, 72, o->ple_FadeIn);
  PutI64(b, 80, o->ple_FadeOut);
  PutI32(b, 88, o->ple_FadeWord);
  PutI32(b, 96, static_cast<int32_t>(o->ple_SourceMin));
  PutI32(b, 100, static_cast<int32_t>(o->ple_SourceMax));
  PutI32(b, 112, o->ple_FadeInCurve);
  PutI32(b, 116, o->ple_FadeOutCurve);
  const std::string name = o->ple_Name ? o->ple_Name : "";
  PutText(b, 120, kObjectNameBytes + 1, name);
  PutF32(b, 152, static_cast<float>(o->ple_Volume) / 65535.0f);
  PutF32(b, 160, o->ple_Tempo);
  PutI32(b, 164, o->ple_SourceWord);
  PutI32(b, 168, o->ple_Pan);
  PutF32(b, 172, o->ple_Pan2);
  PutF32(b, 192, static_cast<float>(o->ple_PanX));
  PutF32(b, 196, static_cast<float>(1.0 - o->ple_PanY));
  PutU32(b, 200, o->ple_Flags2);
  PutText(b, 204, kLongNameBytes, name);
  PutF32(b, 336, o->ple_RateFactor);
  PutI32(b, 340, static_cast<int32_t>(o->ple_SavedRanges[0]));
  PutI32(b, 344, static_cast<int32_t>(o->ple_SavedRanges[1]));
  PutI32(b, 368, p->pi_ProjectId);
  PutI32(b, 372, equalizerWord ^ p->pi_ProjectIdMark);
  const int32_t midiObject = MidiObjectNumberOf(p, o->ple_Project);
  if (midiObject > 0) PutI32(b, 0, -1);  // a MIDI object plays no sound file
  PutI32(b, 408, midiObject > 0 ? midiObject : o->ple_Project ? 0 : o->ple_MidiObject);
  PutI32(b, 412, kObjectVersion);
  PutI64(b, 432, o->ple_SourceStart);
  PutI64(b, 440, o->ple_SourceEnd);
  PutI32(b, 448, o->ple_CurveWord);
  return 1;
}

// The object's echo from its block, when it has one.
bool writeOeco(ProjectFileOut& out, const PlayListEntry* o) {
  uint8_t e[kEchoBytes];
  if (!ObjectStripChunkPayload(o, kFccOeco, nullptr, e, sizeof e)) return true;
  return out.chunk(kFccOeco, e, sizeof e);
}

// An object without kept chunks: its bands and dynamics from its records
// (zeros without them) and its echo when it has one.
bool writeDefaultChunks(ProjectFileOut& out, const PlayListEntry* o) {
  for (int band = 0; band < 4; ++band) {
    uint8_t e[kOequBytes] = {};
    PutI32(e, 0, band);
    uint8_t from[kOequBytes];
    std::memcpy(from, e, sizeof e);
    ObjectStripChunkPayload(o, kFccOequ, from, e, sizeof e);
    if (!out.chunk(kFccOequ, e, sizeof e)) return false;
  }
  uint8_t d[kOcmpBytes] = {};
  ObjectStripChunkPayload(o, kFccOcmp, nullptr, d, sizeof d);
  return out.chunk(kFccOcmp, d, sizeof d) && writeOeco(out, o);
}

// A MIDI object's map goes into "omid" (written from the map, in the place
// a read chunk had).
bool writeOmid(ProjectFileOut& out, const PlayListEntry* o) {
  uint8_t b[kOmidBytes];
  ObjectMidiMapToOmid(o, b);
  return out.chunk(kFccOmid, b, sizeof b);
}

bool isMidiSourceObject(const PlayListEntry* o) {
  constexpr uint32_t kMidiSourceProject = 0x40000;  // MIDI/MidiPortTables.h
  return o->ple_Project && (o->ple_Project->pi_Flags & kMidiSourceProject);
}

bool writeKeptChunks(ProjectFileOut& out, const PlayListEntry* o, bool* wroteOmid) {
  const uint8_t* p = o->ple_FileChunks + kObjcBytes;
  const uint8_t* end = o->ple_FileChunks + o->ple_FileChunkBytes;
  // An object with chains writes its effect list from them.
  const bool ownList = ObjectWritesEffectList(o);
  while (end - p >= 8) {
    const uint32_t size = GetLE32(p + 4);
    const size_t whole = 8 + static_cast<size_t>(size) + (size & 1);
    if (whole > static_cast<size_t>(end - p)) return false;
    if (ownList && IsEffectListChunk(p, static_cast<size_t>(end - p))) {
      // written by WriteObjectEffectList
    } else if (GetLE32(p) == kFccOmid && o->ple_MidiMap && !*wroteOmid) {
      if (!writeOmid(out, o)) return false;
      *wroteOmid = true;
    } else if (GetLE32(p) != kFccOmid || !o->ple_MidiMap) {
      if (!out.put(p, whole)) return false;
    }
    p += whole;
  }
  // An echo made since the read follows the kept chunks.
  return KeptObjectHoldsChunk(o, kFccOeco) || writeOeco(out, o);
}

bool writeCurves(ProjectFileOut& out, PlayListEntry* o) {
  for (ListNode* n = ListFirst(&o->ple_Curves); n; n = ListNext(n)) {
    RubberCurve* curve = asCurve(n);
    const int kind = ObjectCurveFileKind(curve->rc_Id);
    uint8_t c[kOrulBytes] = {};
    PutI32(c, 0, kind);
    PutI32(c, 4, -1);
    PutU32(c, 8, curve->rc_Flags);
    PutI32(c, 12, -1);
    PutU32(c, 16, curve->rc_Colour);
    PutText(c, 20, 28, std::string(curve->rc_Name, strnlen(curve->rc_Name, sizeof curve->rc_Name)));
    PutI16(c, 48, static_cast<int16_t>(curve->rc_Words[0]));
    PutF32(c, 84, curve->rc_Minimum);
    PutF32(c, 88, curve->rc_Maximum);
    if (!out.chunk(kFccOrul, c, sizeof c)) return false;
    if (isSecondOfPair(curve->rc_Id)) continue;
    for (ListNode* q = ListFirst(&curve->rc_Points); q; q = ListNext(q)) {
      const RubberListEntry* point = asPoint(q);
      uint8_t r[kOrupBytes] = {};
      PutI64(r, 0, point->rle_Position);
      PutI32(r, 8, static_cast<int32_t>(point->rle_Value));
      PutI32(r, 12, point->rle_Kind);
      PutI32(r, 16, kind);
      PutF32(r, 20, point->rle_Value);
      if (!out.chunk(kFccOrup, r, sizeof r)) return false;
    }
  }
  return true;
}

// --- Reading ----------------------------------------------------------------------

struct ObjectRead {
  std::vector<uint8_t> kept;  // the record, then whole chunks
  bool haveRecord = false;
  int32_t version = 0;
  RubberCurve* curve = nullptr;
  int curveKind = -1;
};

bool isTakeFile(const ProjectReadContext& ctx) { return ctx.midiListRead && IsTakeFileRead(ctx); }

// The 296-byte record of take files in the layout of the 456-byte one.
void fromTakeRecord(const uint8_t* t, uint8_t* b) {
  std::memcpy(b, t, 176);
  std::memcpy(b + 336, t + 188, 4);
  std::memcpy(b + 340, t + 192, 4);
  std::memcpy(b + 344, t + 196, 4);
  std::memcpy(b + 408, t + 256, 4);
}

ProjektInfo* matchSource(const ProjectReadContext& ctx, int32_t number, int32_t midiNumber) {
  // MIDI objects come with the MIDI service; until then none matches.
  if (midiNumber >= 1 || !SysBase || number < 0 || number >= ctx.sourceNumber) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    if (asProject(n)->pi_SourceNumber == number) return asProject(n);
  return nullptr;
}

int32_t missingIndexOf(const ProjectReadContext& ctx, int32_t number) {
  const std::vector<MissingSource>& missing = MissingSourceList();
  for (size_t i = std::min(ctx.missingBase, missing.size()); i < missing.size(); ++i)
    if (missing[i].number == number) return static_cast<int32_t>(i + 1);
  return 0;
}

SampleInfo* channelAt(ProjektInfo* project, int32_t index) {
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

int64_t clampFade(int64_t fade, int64_t span) {
  if (fade < 0 || fade > span) return 0;
  return std::min<int64_t>(fade, 0x7FFFFFFF);
}

double clampUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Asks once per object whose source is 32 samples or more too short: 1 go
// on, 0 stop reading objects.
int askLongObject(ProjectReadContext& ctx, SampleInfo* track, const PlayListEntry* o,
                  const ProjektInfo* source) {
  int number = 1;
  for (ListNode* n = ListFirst(&ctx.project->pi_Samples); n; n = ListNext(n), ++number)
    if (reinterpret_cast<SampleInfo*>(n) == track) break;
  const std::string label(track->si_Label, strnlen(track->si_Label, sizeof track->si_Label));
  const char* path = source->pi_SavedPath[0] ? source->pi_SavedPath : source->pi_Name;
  char text[1200];
  std::snprintf(text, sizeof text,
                "%s\n\nObject: \"%s\"   Track %d \"%s\"   VIP Position: %d\nFile: %s",
                "Objekteintrag ist länger als das Wave-Projekt!", o->ple_Name ? o->ple_Name : "",
                number, label.c_str(), static_cast<int32_t>(o->ple_StartZeit), path);
  const int answer = ThreeReq(text, ReqButtonText("&Weiter"), ReqButtonText("&Abbruch"),
                              ReqButtonText("Alle laden"), 0);
  if (answer == 2) return 0;
  if (answer == 5) *ctx.options |= kReadAllLongObjects;
  return 1;
}

// Cuts an object whose source range passes its source's end.
int cutToSource(ProjectReadContext& ctx, SampleInfo* track, PlayListEntry* o) {
  const int64_t length = ObjectSourceLength(o);
  if (length < 0 || (o->ple_Flags & kPleNoLengthCheck)) return 1;
  if (o->ple_SourceStart <= length && o->ple_SourceEnd <= length) return 1;
  if (o->ple_SourceEnd - length >= kSilentCut && !(*ctx.options & kReadAllLongObjects) &&
      !askLongObject(ctx, track, o, o->ple_Project))
    return 0;
  if (o->ple_SourceStart > length)
    o->ple_SourceStart = std::max<int64_t>(0, o->ple_SourceStart - (o->ple_SourceEnd - length));
  if (o->ple_SourceEnd > length) o->ple_SourceEnd = length;
  const int64_t span = std::max<int64_t>(0, o->ple_SourceEnd - o->ple_SourceStart);
  o->ple_EndZeit = o->ple_StartZeit + std::min(span, o->ple_EndZeit - o->ple_StartZeit);
  o->ple_RateFactor = 1.0f;
  return 1;
}

// The object of a record: 1 made (or none to make), 0 the user stopped.
int createObject(ProjectReadContext& ctx, SampleInfo* track, const uint8_t* b, int64_t insertAt,
                 PlayListEntry** out) {
  auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  if (!o) return 1;
  const int32_t number = GetI32(b, 0);
  const int32_t midi = GetI32(b, 408);
  if (ProjektInfo* source = matchSource(ctx, number, midi)) {
    o->ple_Project = source;
    o->ple_Sample = channelAt(source, GetI32(b, 4));
    if (!o->ple_Sample) o->ple_Sample = channelAt(source, 0);
  } else {
    o->ple_SourceIndex = missingIndexOf(ctx, number);
    o->ple_MidiObject = midi > 0 ? midi : 0;
  }
  o->ple_StartZeit = GetI64(b, 16);
  o->ple_EndZeit = GetI64(b, 24);
  if (o->ple_EndZeit < o->ple_StartZeit) o->ple_EndZeit = o->ple_StartZeit;
  if (insertAt >= 0) {
    o->ple_EndZeit = insertAt + (o->ple_EndZeit - o->ple_StartZeit);
    o->ple_StartZeit = insertAt;
  }
  o->ple_SourceStart = FullOrLegacy(GetI64(b, 432), GetI32(b, 8));
  o->ple_SourceEnd = FullOrLegacy(GetI64(b, 440), GetI32(b, 12));
  o->ple_RateFactor = GetF32(b, 336);
  if (!std::isfinite(o->ple_RateFactor)) o->ple_RateFactor = 1.0f;
  if (o->ple_RateFactor != 1.0f) {
    o->ple_SourceStart =
        static_cast<int64_t>(static_cast<double>(o->ple_SourceStart) * o->ple_RateFactor);
    o->ple_SourceEnd =
        static_cast<int64_t>(static_cast<double>(o->ple_SourceEnd) * o->ple_RateFactor);
  }
  o->ple_Offset = static_cast<int32_t>(GetI64(b, 40));
  o->ple_Flags = GetU32(b, 48) & ~0x1000u;
  o->ple_Colour = GetU32(b, 52);
  o->ple_Colour2 = GetU32(b, 56);
  o->ple_Group = static_cast<uint16_t>(GetI32(b, 60));
  o->ple_SavedGroup = static_cast<uint16_t>(GetI32(b, 64));
  const int64_t span = o->ple_EndZeit - o->ple_StartZeit;
  o->ple_FadeIn = static_cast<int32_t>(clampFade(GetI64(b, 72), span));
  o->ple_FadeOut = static_cast<int32_t>(clampFade(GetI64(b, 80), span));
  o->ple_FadeWord = GetI32(b, 88);
  o->ple_SourceMin = GetI32(b, 96);
  o->ple_SourceMax = GetI32(b, 100);
  o->ple_FadeInCurve = static_cast<int16_t>(std::clamp(GetI32(b, 112), -100, 100));
  o->ple_FadeOutCurve = static_cast<int16_t>(std::clamp(GetI32(b, 116), -100, 100));
  const float gain = GetF32(b, 152);
  const double volume = std::isfinite(gain) ? gain * 65535.0 + 0.1 : 65535.0;
  o->ple_Volume = static_cast<int32_t>(std::clamp(volume, 0.0, 2147483647.0));
  o->ple_Tempo = GetF32(b, 160);
  o->ple_SourceWord = GetI32(b, 164);
  o->ple_Pan = std::clamp(GetI32(b, 168), -32768, 32767);
  const float pan2 = GetF32(b, 172);
  o->ple_Pan2 = std::isfinite(pan2) ? pan2 : 0.0f;
  o->ple_PanX = clampUnit(GetF32(b, 192));
  o->ple_PanY = clampUnit(1.0 - GetF32(b, 196));
  o->ple_Flags2 = GetU32(b, 200);
  o->ple_SavedRanges[0] = GetI32(b, 340) == -1 ? o->ple_SourceMin : GetI32(b, 340);
  o->ple_SavedRanges[1] = GetI32(b, 344) == -1 ? o->ple_SourceMax : GetI32(b, 344);
  o->ple_CurveWord = GetI32(b, 448);
  // The short name's bytes stand in for the first bytes of the long one.
  uint8_t name[kLongNameBytes];
  std::memcpy(name, b + 204, sizeof name);
  std::memcpy(name, b + 120, kObjectNameBytes);
  SetPlayListEntryName(o, GetText(name, 0, sizeof name).c_str());
  if (o->ple_Project && !cutToSource(ctx, track, o)) {
    o->ple_Project = nullptr;
    o->ple_Sample = nullptr;
    FreePlayListEntry(o, 0);
    ctx.error = "cancelled";
    return 0;
  }
  if (o->ple_Sample) LockSample(o->ple_Sample);
  ClampObjectFades(o);
  InsertObjectSorted(track, o);
  *out = o;
  return 1;
}

void readOrul(PlayListEntry* o, const uint8_t* b, ObjectRead& r) {
  const int kind = ObjectCurveFileKind(GetI32(b, 0));
  RubberCurve* curve = FindRubberCurve(&o->ple_Curves, &o->ple_CurveCount, kind, 1);
  r.curve = curve;
  r.curveKind = kind;
  if (!curve) return;
  curve->rc_Flags = GetU32(b, 8) & ~0x3000u;
  curve->rc_Colour = r.version >= 9801 ? GetU32(b, 16) : 0xFFFFFFFFu;
  const std::string name = GetText(b, 20, 28);
  std::snprintf(curve->rc_Name, sizeof curve->rc_Name, "%s", name.c_str());
  curve->rc_Words[0] = GetI16(b, 48);
  curve->rc_Minimum = GetF32(b, 84);
  curve->rc_Maximum = GetF32(b, 88);
  curve->rc_CachedPoint = nullptr;
  curve->rc_CachedPosition = 0;
}

void readOrup(PlayListEntry* o, const uint8_t* b, ObjectRead& r) {
  const int kind = ObjectCurveFileKind(GetI32(b, 16));
  if (!r.curve || kind != r.curveKind) {
    r.curve = FindRubberCurve(&o->ple_Curves, &o->ple_CurveCount, kind, 0);
    r.curveKind = kind;
  }
  RubberCurve* curve = r.curve;
  if (!curve) return;
  float value = r.version < 7300 ? static_cast<float>(GetI32(b, 8)) : GetF32(b, 20);
  if (std::isnan(value)) value = 0.0f;
  RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__);
  if (!point) return;
  point->rle_Position = GetI64(b, 0);
  point->rle_Value = value;
  point->rle_Kind = GetI32(b, 12);
  point->rle_Position2 = 0.0;
  // In order: behind the last point at or before the position.
  ListNode* after = nullptr;
  ListNode* last = ListLast(&curve->rc_Points);
  if (last && asPoint(last)->rle_Position > point->rle_Position) {
    for (ListNode* n = ListFirst(&curve->rc_Points); n; n = ListNext(n)) {
      if (asPoint(n)->rle_Position > point->rle_Position) break;
      after = n;
    }
    ListInsert(&curve->rc_Points, &point->rle_Node, after, &curve->rc_PointCount, 0);
  } else {
    ListAddTail(&curve->rc_Points, &point->rle_Node, &curve->rc_PointCount, 0);
  }
}

// An equalizer band chunk names band 0 to 3.
bool equalizerBandOk(ProjectReadContext& ctx, const ProjectChunk& c) {
  uint8_t b[4] = {};
  if (!ctx.in->readFixed(c, b, sizeof b)) return false;
  const int32_t band = GetI32(b, 0);
  return band >= 0 && band <= 3;
}

// Keeps a whole chunk (header, data, pad byte).
bool keepChunk(ProjectReadContext& ctx, const ProjectChunk& c, int64_t listEnd,
               std::vector<uint8_t>& kept) {
  const int64_t from = c.data - (c.isList() ? 12 : 8);
  const int64_t to = std::min(c.end + (c.size & 1), listEnd);
  const size_t at = kept.size();
  kept.resize(at + static_cast<size_t>(to - from));
  if (!ctx.in->readAt(kept.data() + at, static_cast<size_t>(to - from), from)) {
    kept.resize(at);
    return false;
  }
  if ((c.size & 1) && to == c.end) kept.push_back(0);
  return true;
}

void storeKept(PlayListEntry* o, const std::vector<uint8_t>& kept) {
  if (kept.size() < kObjcBytes || kept.size() > 0x7FFFFFFF) return;
  auto* block = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(kept.size()), 8));
  if (!block) return;
  std::memcpy(block, kept.data(), kept.size());
  o->ple_FileChunks = block;
  o->ple_FileChunkBytes = static_cast<int32_t>(kept.size());
}

}  // namespace

void ObjectMidiMapToOmid(const PlayListEntry* o, uint8_t* b) {
  std::memset(b, 0, kOmidBytes);
  PutF32(b, 0, o->ple_Tempo);
  const ObjectMidiMap* m = o->ple_MidiMap;
  if (!m) return;
  std::memcpy(b + 4, m->transpose, 16);
  std::memcpy(b + 20, m->channelMap, 16);
  std::memcpy(b + 36, m->program, 16);
  std::memcpy(b + 52, m->bank, 32);
  PutI16(b, 84, static_cast<int16_t>(m->channelMask));
  PutI16(b, 86, static_cast<int16_t>(m->sourceTrack));
  b[88] = m->quantizeDivisions;
  b[89] = static_cast<uint8_t>(m->mapFlags & 0xF);
  for (int i = 0; i < 16; ++i) {
    b[90 + i] = static_cast<uint8_t>(m->volume[i] + 1);  // 255 (none) as 0
    b[106 + i] = static_cast<uint8_t>(m->editValue[i] + 1);
  }
}

void ObjectMidiMapFromOmid(PlayListEntry* o, const uint8_t* b) {
  o->ple_Tempo = GetF32(b, 0);
  ObjectMidiMap* m = GetObjectMidiMap(o, 1);
  if (!m) return;
  std::memcpy(m->transpose, b + 4, 16);
  std::memcpy(m->channelMap, b + 20, 16);
  std::memcpy(m->program, b + 36, 16);
  std::memcpy(m->bank, b + 52, 32);
  m->channelMask = static_cast<uint16_t>(GetI16(b, 84));
  m->sourceTrack = 0xFFFF;
  m->quantizeDivisions = b[88];
  m->mapFlags = static_cast<uint8_t>((m->mapFlags & 0xF0) | (b[89] & 0xF));
  for (int i = 0; i < 16; ++i) {
    m->volume[i] = static_cast<uint8_t>(b[90 + i] - 1);
    m->editValue[i] = static_cast<uint8_t>(b[106 + i] - 1);
  }
}

bool IsTakeFileRead(const ProjectReadContext& ctx) {
  const std::string& path = ctx.path;
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return ext == ".TAK";
}

int ObjectCurveFileKind(int kind) {
  switch (kind) {
    case 0:
      return 17;
    case 17:
      return 0;
    case 1:
      return 18;
    case 18:
      return 1;
    default:
      return kind;
  }
}

int WriteObjectList(ProjectWriteContext& ctx, PlayListEntry* o) {
  ProjectFileOut& out = *ctx.out;
  uint8_t objc[kObjcBytes];
  if (!buildObjc(ctx, o, objc)) return 0;
  if (!out.beginList(kFccList, kFccObjs) || !out.chunk(kFccObjc, objc, sizeof objc)) return 0;
  bool wroteOmid = false;
  const bool ok =
      hasKeptRecord(o) ? writeKeptChunks(out, o, &wroteOmid) : writeDefaultChunks(out, o);
  if (!ok || !WriteObjectEffectList(out, o)) return 0;
  if (!wroteOmid && o->ple_MidiMap && isMidiSourceObject(o) && !writeOmid(out, o)) return 0;
  if (!writeCurves(out, o)) return 0;
  return out.end() ? 1 : 0;
}

int WriteTrackObjects(ProjectWriteContext& ctx, SampleInfo* track) {
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    PlayListEntry* o = asObject(n);
    if (o->ple_Kind != kEntryObject) continue;
    if (!WriteObjectList(ctx, o)) return 0;
  }
  return 1;
}

int ReadObjectList(ProjectReadContext& ctx, const ProjectChunk& list, SampleInfo* track,
                   int64_t insertAt, PlayListEntry** object) {
  if (object) *object = nullptr;
  PlayListEntry* o = nullptr;
  ObjectRead r;
  r.version = ctx.version;
  int64_t cursor = list.data;
  ProjectChunk c;
  for (;;) {
    const ChunkStep step = ctx.in->next(&cursor, list.end, &c);
    if (step != ChunkStep::Chunk) break;  // a damaged chunk ends the LIST
    if (c.id == kFccObjc) {
      if (r.haveRecord) continue;
      uint8_t b[kObjcBytes];
      objcDefaults(b);
      if (isTakeFile(ctx)) {
        uint8_t t[kObjcTakeBytes];
        std::memcpy(t, b, sizeof t);
        if (!ctx.in->readFixed(c, t, sizeof t)) break;
        fromTakeRecord(t, b);
      } else if (!ctx.in->readFixed(c, b, sizeof b)) {
        break;
      }
      r.haveRecord = true;
      if (GetI32(b, 412)) r.version = GetI32(b, 412);
      if (!createObject(ctx, track, b, insertAt, &o)) return 0;
      if (!o) break;
      // Kept with the masked word unmasked: the next write masks it with the
      // project's identifier of then.
      const int32_t id = GetI32(b, 368);
      PutI32(b, 372, id ? GetI32(b, 372) ^ ProjectIdMark(id) : 0);
      r.kept.assign(b, b + kObjcBytes);
    } else if (!o || (*ctx.options & kReadNoPlugins)) {
      continue;  // nothing belongs to an object before its record; only it without plug-ins
    } else if (c.id == kFccOrul) {
      uint8_t b[kOrulBytes] = {};
      PutF32(b, 84, -32767.0f);
      PutF32(b, 88, 32767.0f);
      if (!ctx.in->readFixed(c, b, sizeof b)) break;
      readOrul(o, b, r);
    } else if (c.id == kFccOrup) {
      uint8_t b[kOrupBytes] = {};
      if (!ctx.in->readFixed(c, b, sizeof b)) break;
      readOrup(o, b, r);
    } else if (c.id == kFccOmid) {
      uint8_t b[kOmidBytes] = {};
      if (!ctx.in->readFixed(c, b, sizeof b)) break;
      ObjectMidiMapFromOmid(o, b);
      if (!keepChunk(ctx, c, list.end, r.kept)) break;  // its place among the chunks
    } else if (c.id == kFccOequ && !equalizerBandOk(ctx, c)) {
      continue;  // a band the record does not have
    } else if (!keepChunk(ctx, c, list.end, r.kept)) {
      break;
    }
  }
  if (o) storeKept(o, r.kept);
  // A frozen object whose freeze file is missing may be a pending restore.
  if (o && (o->ple_Flags2 & (0x800000u | 0x400000u)) && !o->ple_Project &&
      projectFileReadHooks().restorePendingFreeze &&
      projectFileReadHooks().restorePendingFreeze(ctx.project, track, o, ctx.options))
    o = nullptr;
  if (object) *object = o;
  return 1;
}
