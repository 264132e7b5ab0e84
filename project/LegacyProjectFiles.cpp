#include "project/LegacyProjectFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "arranger/model/CurvePoints.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "core/FileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "platform/base/Paths.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

// Reads the file with every read checked against what is left.
class Reader {
 public:
  explicit Reader(const char* path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<int64_t>(in_.tellg());
      in_.seekg(8);
      pos_ = 8;
    }
  }
  bool ok() const { return static_cast<bool>(in_) && size_ >= 8; }
  int64_t left() const { return size_ - pos_; }
  bool read(void* out, size_t n) {
    if (static_cast<int64_t>(n) > left()) return false;
    if (!in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n))) return false;
    pos_ += static_cast<int64_t>(n);
    return true;
  }
  bool i32(int32_t* v) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    *v = GetI32(b, 0);
    return true;
  }
  // count records of `bytes` each must be present.
  bool fits(int64_t count, int64_t bytes) const { return count >= 0 && count * bytes <= left(); }

 private:
  std::ifstream in_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

SampleInfo* trackAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

std::string fixedText(const uint8_t* b, size_t at, size_t size) { return GetText(b, at, size); }

ProjektInfo* newVip(const char* path, int tracks, int64_t length, int rate, int layout) {
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = tracks;
  r.np_Length = length > 0 ? length : 44100;
  r.np_Bits = 16;
  r.np_SampleRate = rate > 0 ? rate : 44100;
  r.np_Template = layout;
  const std::string folder = fs::path(path).parent_path().string();
  std::string name = fs::path(path).filename().string();
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  p->pi_Displays = 1;
  p->pi_CurrentDisplay = 0;
  return p;
}

// A source by folder and name: loaded already, or opened.
ProjektInfo* findSource(ProjektInfo* vip, const std::string& storedFolder, const std::string& name,
                        int kind) {
  if (name.empty()) return nullptr;
  const std::string file = fs::path(plat::fromWindowsPath(name)).filename().string();
  std::vector<std::string> places;
  std::string folder = plat::fromWindowsPath(storedFolder);
  if (!folder.empty()) places.push_back((fs::path(folder) / file).string());
  places.push_back((fs::path(vip->pi_Path) / file).string());
  for (const std::string& p : places)
    if (ProjektInfo* loaded = FindProjectByFile(p.c_str(), vip)) return loaded;
  if (!projectFileReadHooks().openSource) return nullptr;
  for (const std::string& p : places) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) continue;
    int cancelled = 0;
    if (ProjektInfo* opened = projectFileReadHooks().openSource(p.c_str(), kind, vip, &cancelled))
      return opened;
  }
  return nullptr;
}

int channelCount(ProjektInfo* wave) {
  int n = 0;
  for (ListNode* s = ListFirst(&wave->pi_Samples); s; s = ListNext(s))
    if (reinterpret_cast<SampleInfo*>(s)->si_OverviewLevel == 0) ++n;
  return n;
}

struct ObjectFields {
  std::string name;
  int channel = 0;
  int64_t srcStart = 0, srcEnd = 0, start = 0, end = 0;
  int32_t anchor = 0;
  uint32_t flags = 0;
  uint32_t colour = 0, colour2 = 0;
  uint16_t group = 0, savedGroup = 0;
  int32_t fadeIn = 0, fadeOut = 0;
  int32_t gain = 0xFFFF;
  int64_t min = 0, max = 0;
  bool hasBounds = false;
};

PlayListEntry* makeObject(SampleInfo* track, ProjektInfo* source, const ObjectFields& f) {
  SampleInfo* channel = trackAt(source, f.channel);
  if (!channel) return nullptr;
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  if (!e) return nullptr;
  e->ple_Project = source;
  e->ple_Sample = channel;
  e->ple_SourceStart = f.srcStart;
  e->ple_SourceEnd = f.srcEnd;
  e->ple_StartZeit = f.start;
  e->ple_EndZeit = f.end;
  e->ple_Offset = f.anchor;
  e->ple_Flags = f.flags;
  e->ple_Colour = f.colour;
  e->ple_Colour2 = f.colour2;
  e->ple_Group = f.group;
  e->ple_SavedGroup = f.savedGroup;
  const int64_t length = f.end - f.start;
  e->ple_FadeIn = f.fadeIn < 0 || f.fadeIn >= length ? 0 : f.fadeIn;
  e->ple_FadeOut = f.fadeOut < 0 || f.fadeOut >= length ? 0 : f.fadeOut;
  ClampObjectFades(e);
  e->ple_Volume = f.gain;
  if (f.hasBounds) {
    e->ple_SourceMin = f.min;
    e->ple_SourceMax = f.max;
  }
  SetPlayListEntryName(e, f.name.c_str());
  LockSample(channel);
  InsertObjectSorted(track, e);
  return e;
}

bool readRangesAndMarkers(Reader& in, ProjektInfo* p) {
  int32_t count = 0;
  if (!in.i32(&count) || !in.fits(count, kLegacyRangeBytes)) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t r[kLegacyRangeBytes];
    if (!in.read(r, sizeof r)) return false;
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    if (!m) return false;
    m->mle_Start = GetI32(r, 0);
    m->mle_End = GetI32(r, 4);
    const std::string name = fixedText(r, 16, kLegacyRangeBytes - 16);
    if (name.rfind("Take", 0) == 0) m->mle_Flags |= 0x200;
    SetMarkerName(m, name.c_str());
    ListAddTail(&p->pi_Ranges, &m->mle_Node, &p->pi_RangeCount, 0);
  }
  if (!in.i32(&count) || !in.fits(count, kLegacyRangeSkipBytes)) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t skip[kLegacyRangeSkipBytes];
    if (!in.read(skip, sizeof skip)) return false;
  }
  if (!in.i32(&count) || !in.fits(count, kLegacyMarkerBytes)) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t r[kLegacyMarkerBytes];
    if (!in.read(r, sizeof r)) return false;
    CursorEntryRequest req;
    req.position = GetI32(r, 0);
    const std::string name = fixedText(r, 8, kLegacyMarkerBytes - 8);
    req.name = name.c_str();
    req.mode = 1;
    NewCursorEntry(p, req, 0);
  }
  return true;
}

bool readProjectHeader(Reader& in, ProjektInfo* p) {
  std::vector<uint8_t> h(kLegacyHeaderBytes);
  if (!in.read(h.data(), h.size())) return false;
  ReadLegacyProjectState(p, h.data());
  return true;
}

}  // namespace

void ReadLegacyProjectState(ProjektInfo* p, const uint8_t* block) {
  const std::vector<uint8_t> h(block, block + kLegacyHeaderBytes);
  const int32_t displays = GetI32(h.data(), 0);
  if (displays >= 1 && displays <= 3) p->pi_Displays = displays;
  const int32_t current = GetI32(h.data(), 4);
  if (current >= 0 && current < p->pi_Displays) p->pi_CurrentDisplay = current;
  if (GetI32(h.data(), 20) > 0) p->pi_SampleRate = GetI32(h.data(), 20);
  p->pi_BeatsPerBar = GetI32(h.data(), 24) ? GetI32(h.data(), 24) : 4;
  p->pi_BeatUnit = GetI32(h.data(), 28) ? GetI32(h.data(), 28) : 4;
  const float tempo = GetF32(h.data(), 32);
  p->pi_Tempo = tempo > 0.0f ? tempo : 120.0;
  p->pi_TicksPerQuarter = GetI32(h.data(), 36) > 0 ? GetI32(h.data(), 36) : 384;
  p->pi_SamplesPerBeat = GetI32(h.data(), 40);
  if (GetI32(h.data(), 56)) p->pi_TimeFormat = GetI32(h.data(), 56);
  p->pi_CreatedTime = GetU32(h.data(), 348);
  p->pi_ChangedTime = GetU32(h.data(), 352);
}

namespace {

void finishRead(ProjektInfo* p) {
  p->pi_HasFileName = 1;
  CreateUndoProjekt(p, 562, kUndoKeepChanges, 0, nullptr);
}

void refuse(const char* path, const char* what) {
  const std::string msg = FormatTextArgs(
      "Die Projektdatei\n%s\nist beschädigt (%s) und wird nicht gelesen.", {path, what});
  MessageBoxText(msg.c_str(), 0);
}

void addPoints(Reader& in, SampleInfo* track, int curveId, int32_t count, int32_t pointBytes,
               bool& ok) {
  if (count <= 0) return;
  RubberCurve* c = GetTrackRubberCurve(track, curveId, 1);
  for (int32_t i = 0; i < count && ok; ++i) {
    uint8_t pt[kLegacyPointMax] = {};
    if (!in.read(pt, static_cast<size_t>(pointBytes))) {
      ok = false;
      return;
    }
    if (c) InsertRubberPointSorted(c, GetI32(pt, 0), static_cast<float>(GetI32(pt, 4)), 0, 0.0);
  }
  if (c) c->rc_Flags |= 2;
}

}  // namespace

int32_t ClampLength32(int64_t length, int64_t* pair) {
  if (pair) *pair = length;
  return length >= 0 && length <= kLegacyPositionLimit ? static_cast<int32_t>(length)
                                                       : static_cast<int32_t>(kLegacyPositionLimit);
}

int64_t CombineLength64(int64_t pair, int32_t field32) { return pair ? pair : field32; }

void ApplyTrackRecordFlags(ProjektInfo*, SampleInfo* track) {
  if (!track) return;
  // The record state of the track follows its flags word.
  if (track->si_Flags2 & 0x100)
    track->si_TrackFlags |= 0x100;
  else
    track->si_TrackFlags &= ~0x100u;
}

ProjektInfo* ReadLegacyPlayFile(const char* path, int showWindow) {
  (void)showWindow;
  Reader in(path);
  int32_t tracks = 0, length = 0;
  if (!in.ok() || !in.i32(&tracks) || !in.i32(&length)) return nullptr;
  if (tracks < 1 || tracks > 65) {
    refuse(path, "tracks");
    return nullptr;
  }
  const int layout = tracks == 1 ? 0 : tracks == 2 ? 1 : tracks == 4 ? 2 : 3;
  ProjektInfo* p = newVip(path, tracks, length, 22050, layout);
  if (!p) return nullptr;
  for (int t = 0; t < tracks; ++t) {
    int32_t count = 0;
    if (!in.i32(&count)) return nullptr;
    if (!in.fits(count, kLegacyPlayObjectBytes)) {
      refuse(path, "objects");
      return nullptr;
    }
    SampleInfo* track = trackAt(p, t);
    for (int i = 0; i < count; ++i) {
      uint8_t r[kLegacyPlayObjectBytes];
      if (!in.read(r, sizeof r)) return nullptr;
      const int kind = (r[17] & 0x80) ? 0 : 1;
      ProjektInfo* src = findSource(p, fixedText(r, 84, 130), fixedText(r, 214, 130), kind);
      if (!src || !track) continue;
      ObjectFields f;
      f.srcStart = GetI32(r, 0);
      f.srcEnd = GetI32(r, 4);
      f.start = GetI32(r, 8);
      f.end = GetI32(r, 12);
      if (f.srcStart > src->pi_Length || (!(r[17] & 0x40) && f.srcEnd > src->pi_Length)) {
        MessageBoxText(LoadTextById(21243, "Objekteintrag ist länger als das Wave-Projekt!"), 0);
        return p;
      }
      f.anchor = GetI32(r, 20);
      f.flags = GetU32(r, 24);
      f.colour = GetU32(r, 28);
      f.group = static_cast<uint16_t>(GetI16(r, 32));
      f.savedGroup = static_cast<uint16_t>(GetI16(r, 34));
      f.colour2 = GetU32(r, 36);
      f.fadeIn = GetI32(r, 40);
      f.fadeOut = GetI32(r, 44);
      f.gain = GetI32(r, 48);
      f.channel = GetI16(r, 52);
      f.name = fixedText(r, 54, 30);
      if (f.channel < 0 || f.channel >= channelCount(src)) continue;
      makeObject(track, src, f);
    }
  }
  int32_t rate = 0;
  if (!in.i32(&rate)) return nullptr;
  if (rate > 0) p->pi_SampleRate = rate;
  if (readRangesAndMarkers(in, p)) readProjectHeader(in, p);
  finishRead(p);
  return p;
}

ProjektInfo* ReadLegacyVipFile(const char* path, int showWindow) {
  (void)showWindow;
  Reader in(path);
  uint8_t unused[4], h[kLegacyVipHeaderBytes];
  if (!in.ok() || !in.read(unused, 4) || !in.read(h, sizeof h)) return nullptr;
  const int32_t trackBytes = GetI32(h, 4), pointBytes = GetI32(h, 8), objectBytes = GetI32(h, 12);
  const int32_t tracks = GetI32(h, 20), length = GetI32(h, 24), sources = GetI32(h, 28),
                rate = GetI32(h, 32);
  if (tracks < 1 || tracks >= 66) {
    refuse(path, "tracks");
    return nullptr;
  }
  // Record sizes the fixed records cannot hold are refused.
  if (objectBytes < static_cast<int32_t>(kLegacyVipObjectMin) ||
      objectBytes > static_cast<int32_t>(kLegacyVipObjectMax) ||
      (trackBytes >= 55 && trackBytes <= 61) ||
      trackBytes > static_cast<int32_t>(kLegacyTrackRecordMax) ||
      pointBytes < static_cast<int32_t>(kLegacyPointBytes) ||
      pointBytes > static_cast<int32_t>(kLegacyPointMax)) {
    refuse(path, "record sizes");
    return nullptr;
  }
  if (!in.fits(sources, kLegacySourceEntryBytes)) {
    refuse(path, "sources");
    return nullptr;
  }
  ProjektInfo* p = newVip(path, tracks, length, rate, 9);
  if (!p) return nullptr;
  std::vector<ProjektInfo*> found(static_cast<size_t>(sources), nullptr);
  for (int i = 0; i < sources; ++i) {
    uint8_t e[kLegacySourceEntryBytes];
    if (!in.read(e, sizeof e)) return nullptr;
    const int kind = GetI16(e, 128) == 1 ? 0 : 1;
    found[static_cast<size_t>(i)] =
        findSource(p, fixedText(e, 0, 128), fixedText(e, 130, 130), kind);
    if (found[static_cast<size_t>(i)]) found[static_cast<size_t>(i)]->pi_SourceNumber = i;
  }
  const size_t recordBytes = trackBytes < 51   ? 50
                             : trackBytes < 55 ? 54
                                               : static_cast<size_t>(trackBytes);
  for (int t = 0; t < tracks; ++t) {
    uint8_t r[kLegacyTrackRecordMax] = {};
    PutI32(r, 630, 0);
    PutI32(r, 634, 0);
    if (!in.read(r, recordBytes)) return nullptr;
    SampleInfo* track = trackAt(p, t);
    const int32_t objects = GetI32(r, 0), volPoints = GetI32(r, 4);
    const int32_t panPoints = trackBytes >= 51 ? GetI32(r, 50) : 0;
    if (!in.fits(objects, objectBytes) || volPoints < 0 || panPoints < 0) {
      refuse(path, "objects");
      return nullptr;
    }
    if (track) {
      track->si_Flags2 = GetU32(r, 12);
      const std::string label = fixedText(r, 16, trackBytes < 51 ? 34 : 30);
      std::snprintf(track->si_Label, sizeof track->si_Label, "%s", label.c_str());
      if (recordBytes >= kLegacyTrackRecordMax) {
        track->si_MidiInDevice = GetI32(r, 630);
        track->si_MidiOutDevice = GetI32(r, 634);
      }
      ApplyTrackRecordFlags(p, track);
    }
    for (int i = 0; i < objects; ++i) {
      uint8_t o[kLegacyVipObjectMax] = {};
      if (!in.read(o, static_cast<size_t>(objectBytes))) return nullptr;
      const int source = GetI16(o, 30);
      if (source < 0 || source >= sources || !found[static_cast<size_t>(source)] || !track)
        continue;
      ProjektInfo* src = found[static_cast<size_t>(source)];
      ObjectFields f;
      f.name = fixedText(o, 0, 30);
      f.channel = GetI16(o, 32);
      f.srcStart = GetI32(o, 34);
      f.srcEnd = GetI32(o, 38);
      f.start = GetI32(o, 42);
      f.end = GetI32(o, 46);
      f.anchor = GetI32(o, 52);
      f.flags = GetU32(o, 56);
      f.colour = GetU32(o, 60);
      f.colour2 = GetU32(o, 64);
      f.group = static_cast<uint16_t>(GetI16(o, 68));
      f.savedGroup = static_cast<uint16_t>(GetI16(o, 70));
      f.fadeIn = GetI32(o, 72);
      f.fadeOut = GetI32(o, 76);
      f.gain = GetI32(o, 80);
      f.min = GetI32(o, 88);
      f.max = GetI32(o, 92);
      f.hasBounds = true;
      if (f.channel < 0 || f.channel >= channelCount(src)) continue;
      if (!(f.flags & 0x40) && (f.srcStart > src->pi_Length || f.srcEnd > src->pi_Length)) {
        char q[1024];
        std::snprintf(q, sizeof q,
                      "%s\n\nObject: \"%s\"   Track: %d   VIP Position: %lld\nFile: %s",
                      LoadTextById(21243, "Objekteintrag ist länger als das Wave-Projekt!"),
                      f.name.c_str(), t + 1, static_cast<long long>(f.start),
                      (std::string(src->pi_Path) + src->pi_Name).c_str());
        if (TwoReq(q, 21247, 21368, nullptr, 0)) continue;
        return p;
      }
      const bool nameTrack = (f.flags & 0x1000) != 0;
      f.flags &= ~0x1000u;
      PlayListEntry* e = makeObject(track, src, f);
      if (e) {
        e->ple_FadeInCurve = static_cast<int8_t>(o[104]);
        e->ple_FadeOutCurve = static_cast<int8_t>(o[105]);
        if (nameTrack) {
          const std::string base = fs::path(src->pi_Name).stem().string();
          std::snprintf(track->si_Name, sizeof track->si_Name, "%s", base.c_str());
        }
      }
    }
    bool ok = true;
    if (track) {
      addPoints(in, track, 0, volPoints, pointBytes, ok);
      if (ok && trackBytes >= 51) addPoints(in, track, 1, panPoints, pointBytes, ok);
    }
    if (!ok) return nullptr;
  }
  if (readRangesAndMarkers(in, p)) readProjectHeader(in, p);
  finishRead(p);
  return p;
}
