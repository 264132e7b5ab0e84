#include "project/ProjectFileMidi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "AudioEffects/EffectLibrary.h"
#include "core/Memory.h"
#include "core/MidiSourceList.h"
#include "core/ProjectLifecycle.h"
#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr FOURCC kFccMprj = Fcc("mprj");
constexpr FOURCC kFccMphd = Fcc("mphd");
constexpr FOURCC kFccMevt = Fcc("mevt");
constexpr FOURCC kFccSysx = Fcc("sysx");
constexpr FOURCC kFccSxfl = Fcc("sxfl");
constexpr FOURCC kFccSxen = Fcc("sxen");
constexpr FOURCC kFccSxeh = Fcc("sxeh");
constexpr FOURCC kFccSxed = Fcc("sxed");
constexpr FOURCC kFccScvd = Fcc("scvd");
constexpr FOURCC kFccMdrm = Fcc("mdrm");
constexpr FOURCC kFccMdri = Fcc("mdri");
constexpr FOURCC kScoreTextIds[4] = {Fcc("scoc"), Fcc("scoo"), Fcc("scot"), Fcc("scom")};

// Chunks built in memory, sizes fixed when each closes.
class ChunkBytes {
 public:
  size_t begin(FOURCC id) {
    const size_t at = b_.size();
    b_.resize(at + 8);
    PutLE32(b_.data() + at, id);
    return at;
  }
  void end(size_t at) {
    const size_t size = b_.size() - at - 8;
    PutLE32(b_.data() + at + 4, static_cast<uint32_t>(size));
    if (size & 1) b_.push_back(0);
  }
  void chunk(FOURCC id, const void* data, size_t n) {
    const size_t at = begin(id);
    const auto* p = static_cast<const uint8_t*>(data);
    b_.insert(b_.end(), p, p + n);
    end(at);
  }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Calls visit(id, data, size) for each chunk of [data, data + n); false when
// a chunk does not fit (a pad byte missing at the very end is accepted).
template <typename Visit>
bool walk(const uint8_t* data, size_t n, Visit&& visit) {
  size_t at = 0;
  while (at < n) {
    if (n - at < 8) return false;
    const uint32_t size = GetLE32(data + at + 4);
    if (size > n - at - 8) return false;
    if (!visit(GetLE32(data + at), data + at + 8, static_cast<size_t>(size))) return false;
    at += 8 + static_cast<size_t>(size);
    if ((size & 1) && at < n) ++at;
  }
  return true;
}

// --- The kept chunks of the project ---------------------------------------------

FOURCC listType(FOURCC id, const uint8_t* data, size_t size) {
  return id == kFccList && size >= 4 ? GetLE32(data) : 0;
}

// The data of the kept chunk with that id (and for a LIST that type).
bool findKept(const ProjektInfo* p, FOURCC id, FOURCC type, const uint8_t** data, size_t* size) {
  if (!p->pi_FileChunks || p->pi_FileChunkBytes <= 0) return false;
  bool found = false;
  walk(p->pi_FileChunks, static_cast<size_t>(p->pi_FileChunkBytes),
       [&](FOURCC cid, const uint8_t* d, size_t n) {
         if (cid != id || (type && listType(cid, d, n) != type)) return true;
         *data = d;
         *size = n;
         found = true;
         return false;
       });
  return found;
}

// Replaces the kept chunk of that id (and type) by `chunk` (whole, with its
// header and pad byte; empty: removed).
bool replaceKept(ProjektInfo* p, FOURCC id, FOURCC type, const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> block;
  if (p->pi_FileChunks) {
    walk(p->pi_FileChunks, static_cast<size_t>(p->pi_FileChunkBytes),
         [&](FOURCC cid, const uint8_t* d, size_t n) {
           if (cid == id && (!type || listType(cid, d, n) == type)) return true;
           const uint8_t* from = d - 8;
           block.insert(block.end(), from, d + n);
           if (n & 1) block.push_back(0);
           return true;
         });
  }
  block.insert(block.end(), chunk.begin(), chunk.end());
  if (block.size() > 0x7FFFFFFF) return false;
  uint8_t* copy = nullptr;
  if (!block.empty()) {
    copy = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(block.size()), 8));
    if (!copy) return false;
    std::memcpy(copy, block.data(), block.size());
  }
  if (p->pi_FileChunks)
    MyGlobalFreeMemPtr(p->pi_FileChunks, static_cast<unsigned>(p->pi_FileChunkBytes), 8);
  p->pi_FileChunks = copy;
  p->pi_FileChunkBytes = static_cast<int32_t>(block.size());
  return true;
}

bool writeKept(ProjectWriteContext& ctx, FOURCC id, FOURCC type) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!findKept(ctx.project, id, type, &data, &size)) return true;
  return ctx.out->put(data - 8, 8 + size + (size & 1));
}

// Only a virtual project this read makes takes them; merged files leave
// the target's own lists alone.
bool takes(const ProjectReadContext& ctx) {
  return ctx.project && ctx.created && ctx.project->pi_Kind == kProjektKindVip;
}

// The whole chunk (header, data, pad byte) from the file.
bool readWhole(ProjectReadContext& ctx, const ProjectChunk& c, std::vector<uint8_t>* out) {
  const int64_t from = c.data - (c.isList() ? 12 : 8);
  const int64_t bytes = c.end - from;
  if (bytes < 8 || bytes > 0x7FFFFFFE) return false;
  out->assign(static_cast<size_t>(bytes) + (c.size & 1), 0);
  return ctx.in->readAt(out->data(), static_cast<size_t>(bytes), from);
}

// --- MIDI objects -------------------------------------------------------------------

MidiEvent eventOf(const uint8_t* d, size_t n) {
  uint8_t b[kMevtBytes] = {};
  PutF64(b, 16, -1.0);
  PutF64(b, 24, -1.0);
  std::memcpy(b, d, std::min(n, kMevtBytes));
  MidiEvent e{};
  e.seconds = GetLE16(b + 0);
  e.reserved1 = GetLE16(b + 2);
  e.milliseconds = GetLE16(b + 4);
  e.sourceTag = GetLE16(b + 6);
  e.message = GetU32(b, 8);
  e.reserved2 = GetU32(b, 12);
  const double seconds = GetF64(b, 16);
  const double quarter = GetF64(b, 24);
  // Older files have only the 16-bit seconds and milliseconds.
  e.time = seconds >= 0.0 ? seconds : e.seconds + static_cast<double>(e.milliseconds) / 1000.0;
  if (quarter > 0.0)
    e.quarterPos = quarter;
  else
    e.quarterPos = (quarter != 0.0 || seconds != 0.0) ? -1.0 : 0.0;
  e.attributes[0] = b[32];
  e.attributes[1] = b[33];
  e.attributes[2] = b[34];
  e.attribute5 = b[35];
  e.reserved52 = GetU32(b, 36);
  e.editorWord1 = GetI32(b, 40);
  e.editorWord2 = GetI32(b, 44);
  return e;
}

void packEvent(const MidiEvent& e, uint8_t* b) {
  std::memset(b, 0, kMevtBytes);
  PutLE16(b + 0, e.seconds);
  PutLE16(b + 2, e.reserved1);
  PutLE16(b + 4, e.milliseconds);
  PutLE16(b + 6, e.sourceTag);
  PutU32(b, 8, e.message);
  PutU32(b, 12, e.reserved2);
  PutF64(b, 16, e.time);
  PutF64(b, 24, e.quarterPos);
  b[32] = e.attributes[0];
  b[33] = e.attributes[1];
  b[34] = e.attributes[2];
  b[35] = e.attribute5;
  PutU32(b, 36, e.reserved52);
  PutI32(b, 40, e.editorWord1);
  PutI32(b, 44, e.editorWord2);
}

// One "mprj". *made false when it has no header (no MIDI object).
bool parseMprj(const uint8_t* d, size_t n, MidiObject* m, bool* made) {
  *made = false;
  size_t room = 0;
  int32_t lastWords[2] = {0, -1};
  return walk(d, n, [&](FOURCC id, const uint8_t* cd, size_t cn) {
    if (id == kFccMphd) {
      if (*made) return true;  // the first header counts
      uint8_t b[kMphdBytes] = {};
      PutI32(b, 264, 4);
      PutI32(b, 268, 4);
      std::memcpy(b, cd, std::min(cn, kMphdBytes));
      const int32_t count = GetI32(b, 284);
      if (count < 0) return false;
      m->number = GetI32(b, 0);
      m->name = GetText(b, 4, kPathBytes);
      m->signature[0] = GetI32(b, 264);
      m->signature[1] = GetI32(b, 268);
      m->tempo = GetF64(b, 272);
      m->ticksPerQuarter = GetI32(b, 280);
      m->length = GetI32(b, 288);
      m->word = GetI32(b, 292);
      m->flags = GetU32(b, 296) & 1u;
      // No more events than the chunk can hold, whatever the count says.
      room = std::min(static_cast<size_t>(count), n / 8);
      m->events.reserve(room);
      *made = true;
    } else if (id == kFccMevt) {
      if (m->events.size() < room) m->events.push_back(eventOf(cd, cn));
    } else if (id == kFccSysx) {
      return walk(cd, cn, [&](FOURCC sid, const uint8_t* sd, size_t sn) {
        if (sid == kFccSxfl) {
          uint8_t f[4] = {};
          std::memcpy(f, sd, std::min<size_t>(sn, 4));
          m->sysExFlags = GetU32(f, 0);
        } else if (sid == kFccSxen) {
          return walk(sd, sn, [&](FOURCC eid, const uint8_t* ed, size_t en) {
            if (eid == kFccSxeh) {
              uint8_t h[kSxehBytes] = {};
              PutI32(h, 4, -1);
              std::memcpy(h, ed, std::min(en, kSxehBytes));
              lastWords[0] = GetI32(h, 0);
              lastWords[1] = GetI32(h, 4);
            } else if (eid == kFccSxed && lastWords[1] != -1) {
              StoredSysEx entry;
              entry.words[0] = lastWords[0];
              entry.words[1] = lastWords[1];
              entry.data.assign(ed, ed + en);
              m->sysEx.push_back(std::move(entry));
            }
            return true;
          });
        }
        return true;
      });
    }
    return true;
  });
}

bool parseMpli(const uint8_t* d, size_t n, std::vector<MidiObject>* out) {
  out->clear();
  return walk(d, n, [&](FOURCC id, const uint8_t* cd, size_t cn) {
    if (id != kFccMprj) return true;
    MidiObject m;
    bool made = false;
    if (!parseMprj(cd, cn, &m, &made)) return false;
    if (made) out->push_back(std::move(m));
    return true;
  });
}

std::vector<uint8_t> packMpli(const std::vector<MidiObject>& objects) {
  ChunkBytes c;
  const size_t list = c.begin(kFccMpli);
  for (const MidiObject& m : objects) {
    const size_t prj = c.begin(kFccMprj);
    uint8_t h[kMphdBytes] = {};
    PutI32(h, 0, m.number);
    PutText(h, 4, kPathBytes, m.name);
    PutI32(h, 264, m.signature[0]);
    PutI32(h, 268, m.signature[1]);
    PutF64(h, 272, m.tempo);
    PutI32(h, 280, m.ticksPerQuarter);
    PutI32(h, 284, static_cast<int32_t>(m.events.size()));
    PutI32(h, 288, static_cast<int32_t>(m.length));
    PutI32(h, 292, m.word);
    PutU32(h, 296, m.flags & 1u);
    c.chunk(kFccMphd, h, sizeof h);
    for (const MidiEvent& e : m.events) {
      uint8_t b[kMevtBytes];
      packEvent(e, b);
      c.chunk(kFccMevt, b, sizeof b);
    }
    if (!m.sysEx.empty()) {
      const size_t sysx = c.begin(kFccSysx);
      uint8_t f[4];
      PutU32(f, 0, m.sysExFlags);
      c.chunk(kFccSxfl, f, sizeof f);
      for (const StoredSysEx& entry : m.sysEx) {
        const size_t en = c.begin(kFccSxen);
        uint8_t w[kSxehBytes];
        for (int i = 0; i < 3; ++i) PutI32(w, 4 * static_cast<size_t>(i), entry.words[i]);
        c.chunk(kFccSxeh, w, sizeof w);
        c.chunk(kFccSxed, entry.data.data(), entry.data.size());
        c.end(en);
      }
      c.end(sysx);
    }
    c.end(prj);
  }
  c.end(list);
  return c.bytes();
}

// --- Score view ------------------------------------------------------------------------

bool parseScoreView(const uint8_t* d, size_t n, ScoreView* out) {
  *out = ScoreView{};
  return walk(d, n, [&](FOURCC id, const uint8_t* cd, size_t cn) {
    if (id == kFccScvd) {
      std::memcpy(out->record, cd, std::min(cn, sizeof out->record));
      return true;
    }
    for (int i = 0; i < 4; ++i) {
      if (id != kScoreTextIds[i]) continue;
      const size_t length =
          std::min(strnlen(reinterpret_cast<const char*>(cd), cn), kScoreTextChars);
      out->texts[i] = plat::cp1252ToUtf8(std::string(reinterpret_cast<const char*>(cd), length));
    }
    return true;
  });
}

std::vector<uint8_t> packScoreView(const ScoreView& v) {
  ChunkBytes c;
  const size_t at = c.begin(kFccScvh);
  c.chunk(kFccScvd, v.record, sizeof v.record);
  for (int i = 0; i < 4; ++i) {
    if (v.texts[i].empty()) continue;
    const std::string bytes = plat::utf8ToCp1252(v.texts[i]);
    c.chunk(kScoreTextIds[i], bytes.c_str(), bytes.size() + 1);
  }
  c.end(at);
  return c.bytes();
}

template <typename F>
void forEachObject(const ProjektInfo* p, F f) {
  for (ListNode* t = ListFirst(const_cast<ListHead*>(&p->pi_Samples)); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* o = reinterpret_cast<PlayListEntry*>(n);
      if (o->ple_Kind == kEntryObject) f(o);
    }
  }
}

bool isMidiSource(const ProjektInfo* s) { return s && (s->pi_Flags & 8) && s->pi_Kind == kProjektKindWave; }

// The MIDI objects a project file carries: the arrangement's MIDI source
// projects in list order, then any other MIDI source an object plays.
std::vector<ProjektInfo*> midiObjectSources(const ProjektInfo* p) {
  std::vector<ProjektInfo*> list(p->midiSources, p->midiSources + p->midiSourceCount);
  if (p->pi_Kind != kProjektKindVip) return list;
  forEachObject(p, [&](PlayListEntry* o) {
    if (isMidiSource(o->ple_Project) &&
        std::find(list.begin(), list.end(), o->ple_Project) == list.end())
      list.push_back(o->ple_Project);
  });
  return list;
}

MidiObject midiObjectOf(const ProjektInfo* s) {
  MidiObject m;
  m.number = s->midiSourceNumber;
  m.name = s->pi_Name;
  m.signature[0] = s->pi_BeatsPerBar;
  m.signature[1] = s->pi_BeatUnit;
  m.tempo = s->pi_Tempo;
  m.ticksPerQuarter = s->pi_TicksPerQuarter;
  m.length = s->pi_Length;
  m.word = s->midiStateWord;
  m.flags = (s->midiSourceFlags & kMidiSourceKeep) ? 1u : 0u;
  if (s->midiEvents.events)
    m.events.assign(s->midiEvents.events, s->midiEvents.events + s->midiEvents.count);
  m.sysExFlags = s->sysExList.flags;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&s->sysExList.list)); n; n = ListNext(n)) {
    const auto* e = reinterpret_cast<const SysExEntry*>(n);
    StoredSysEx stored;
    stored.words[0] = e->flags;
    stored.words[1] = e->id;
    stored.words[2] = e->reserved;
    if (e->data && e->length > 0) stored.data.assign(e->data, e->data + e->length);
    m.sysEx.push_back(std::move(stored));
  }
  return m;
}

// A MIDI source project record of the arrangement made from a stored MIDI
// object; null when memory is short (nothing is left made).
ProjektInfo* sourceOf(const ProjektInfo* vip, const MidiObject& m) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Bits = 16;
  r.np_SampleFlags = 8;
  r.np_Options = 0x10;
  r.np_Length = m.length;
  r.np_Name = m.name.c_str();
  r.np_SampleRate = vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100;
  ProjektInfo* s = GlobalNewProjekt(&r);
  if (!s) return nullptr;
  s->pi_Flags |= 8;
  s->pi_Length = m.length;
  s->pi_BeatsPerBar = m.signature[0];
  s->pi_BeatUnit = m.signature[1];
  s->pi_Tempo = m.tempo;
  s->pi_TicksPerQuarter = m.ticksPerQuarter;
  s->midiSourceNumber = m.number;
  s->midiStateWord = m.word;
  if (m.flags & 1u) s->midiSourceFlags |= kMidiSourceKeep;
  if (!m.events.empty()) {
    if (!s->midiEvents.Resize(static_cast<int>(m.events.size()), 0)) {
      DeleteProjekt(s);
      return nullptr;
    }
    std::memcpy(static_cast<void*>(s->midiEvents.events), m.events.data(),
                sizeof(MidiEvent) * m.events.size());
  }
  ListInitRaw(&s->sysExList.list, &s->sysExList.count);
  s->sysExList.flags = m.sysExFlags;
  for (const StoredSysEx& stored : m.sysEx) {
    auto* e = static_cast<SysExEntry*>(MyMalloc(sizeof(SysExEntry), "project\\ProjectFileMidi", __LINE__));
    uint8_t* body = static_cast<uint8_t*>(
        MyMalloc(stored.data.empty() ? 1 : stored.data.size(), "project\\ProjectFileMidi", __LINE__));
    if (!e || !body) {
      MyFree(e);
      MyFree(body);
      DeleteProjekt(s);
      return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    e->flags = stored.words[0];
    e->id = stored.words[1];
    e->reserved = stored.words[2];
    e->length = static_cast<int32_t>(stored.data.size());
    if (!stored.data.empty()) std::memcpy(body, stored.data.data(), stored.data.size());
    e->data = body;
    ListAddTail(&s->sysExList.list, &e->node, &s->sysExList.count, -2);
  }
  s->midiNoteCount = 0;
  for (const MidiEvent& e : m.events)
    if ((e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) > 0) ++s->midiNoteCount;
  return s;
}

bool writeMpli(ProjectWriteContext& ctx, const std::vector<MidiObject>& objects) {
  const std::vector<uint8_t> bytes = packMpli(objects);
  return ctx.out->put(bytes.data(), bytes.size());
}

}  // namespace

bool GetProjectMidiObjects(const ProjektInfo* p, std::vector<MidiObject>* out) {
  out->clear();
  if (!p) return false;
  for (ProjektInfo* source : midiObjectSources(p)) out->push_back(midiObjectOf(source));
  return !out->empty();
}

bool SetProjectMidiObjects(ProjektInfo* p, const std::vector<MidiObject>& objects) {
  if (!p) return false;
  std::vector<ProjektInfo*> made;
  for (const MidiObject& m : objects) {
    ProjektInfo* source = sourceOf(p, m);
    if (!source) {
      for (ProjektInfo* s : made) DeleteProjekt(s);
      return false;
    }
    made.push_back(source);
  }
  // The objects that play the old sources keep their numbers and are
  // attached to the new ones of those numbers.
  const std::vector<ProjektInfo*> old(p->midiSources, p->midiSources + p->midiSourceCount);
  forEachObject(p, [&](PlayListEntry* o) {
    if (!o->ple_Project || std::find(old.begin(), old.end(), o->ple_Project) == old.end()) return;
    o->ple_MidiObject = o->ple_Project->midiSourceNumber;
    if (o->ple_Sample) UnLockSample(o->ple_Sample);
    o->ple_Project = nullptr;
    o->ple_Sample = nullptr;
  });
  for (ProjektInfo* s : old) {
    RemoveArrangementMidiSource(p, s);
    DeleteProjekt(s);
  }
  for (ProjektInfo* s : made) AddArrangementMidiSource(p, s);
  replaceKept(p, kFccMpli, 0, {});
  AttachMidiObjectSources(p);
  return true;
}

void AttachMidiObjectSources(ProjektInfo* p) {
  if (!p) return;
  forEachObject(p, [&](PlayListEntry* o) {
    if (o->ple_Project || o->ple_MidiObject <= 0) return;
    for (int i = 0; i < p->midiSourceCount; ++i) {
      ProjektInfo* s = p->midiSources[i];
      if (s->midiSourceNumber != o->ple_MidiObject) continue;
      SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&s->pi_Samples));
      if (!first) return;
      o->ple_Project = s;
      o->ple_Sample = first;
      LockSample(first);
      return;
    }
  });
}

int32_t MidiObjectNumberOf(const ProjektInfo* p, const ProjektInfo* source) {
  const std::vector<ProjektInfo*> list = midiObjectSources(p);
  const auto it = std::find(list.begin(), list.end(), source);
  return it == list.end() ? 0 : int32_t(it - list.begin() + 1);
}

bool GetProjectScoreView(const ProjektInfo* p, ScoreView* out) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!p || !findKept(p, kFccScvh, 0, &data, &size)) return false;
  return parseScoreView(data, size, out);
}

int WriteScoreViewChunk(ProjectWriteContext& ctx) { return writeKept(ctx, kFccScvh, 0) ? 1 : 0; }

int WriteDrumMapList(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccMdrl)) return 0;
  ProjektInfo* p = ctx.project;
  if (p->drumMaps.head) {
    for (ListNode* n = ListFirst(&p->drumMaps); n; n = ListNext(n)) {
      const auto* map = reinterpret_cast<const DrumMap*>(n);
      uint8_t record[kDrumMapRecordBytes] = {};
      DrumMapToRecord(map, record);
      if (!out.chunk(kFccMdrm, record, sizeof record)) return 0;
      for (const DrumMapEntry* entry : map->entries) {
        uint8_t r[kDrumMapEntryRecordBytes] = {};
        DrumMapEntryToRecord(entry, r);
        if (!out.chunk(kFccMdri, r, sizeof r)) return 0;
      }
    }
  }
  return out.end() ? 1 : 0;
}

int WriteSideChainList(ProjectWriteContext& ctx) {
  SideChainRegistry* registry = FindSideChainRegistry(ctx.project);
  if (!registry || registry->EntryCount() == 0) return writeKept(ctx, kFccList, kFccSchl) ? 1 : 0;
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccSchl)) return 0;
  SideChainEntry entry;
  for (bool more = registry->NextEntry(&entry, true); more;
       more = registry->NextEntry(&entry, false)) {
    uint8_t record[kSideChainEntryBytes] = {};
    PutI32(record, 0, entry.word0);
    PutI32(record, 4, entry.number);
    PutI32(record, 8, entry.sourceTrack);
    if (!out.chunk(kFccSche, record, sizeof record)) return 0;
  }
  return out.end() ? 1 : 0;
}

int WriteMidiObjectList(ProjectWriteContext& ctx) {
  ProjektInfo* p = ctx.project;
  std::vector<MidiObject> objects;
  if (!GetProjectMidiObjects(p, &objects)) return 1;
  // Numbered 1, 2, 3 ... in list order; the objects take the new numbers.
  const std::vector<ProjektInfo*> sources = midiObjectSources(p);
  for (size_t i = 0; i < objects.size(); ++i) objects[i].number = static_cast<int32_t>(i + 1);
  forEachObject(p, [&](PlayListEntry* o) {
    if (!o->ple_Project) return;
    const auto it = std::find(sources.begin(), sources.end(), o->ple_Project);
    if (it != sources.end()) o->ple_MidiObject = int32_t(it - sources.begin() + 1);
  });
  for (size_t i = 0; i < sources.size(); ++i) sources[i]->midiSourceNumber = int32_t(i + 1);
  return writeMpli(ctx, objects) ? 1 : 0;
}

int ReadMidiProjectChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (!ctx.project) return 0;
  if (c.id == kFccMpli) ctx.midiListRead = true;
  if (!takes(ctx)) return 1;
  std::vector<uint8_t> whole;
  if (!readWhole(ctx, c, &whole)) return 0;
  const uint8_t* data = whole.data() + 8;
  if (c.id == kFccMpli) {
    std::vector<MidiObject> objects;
    if (!parseMpli(data, c.size, &objects)) return 0;
    return objects.empty() || SetProjectMidiObjects(ctx.project, objects) ? 1 : 0;
  }
  ScoreView view;
  if (!parseScoreView(data, c.size, &view)) return 0;
  return replaceKept(ctx.project, kFccScvh, 0, packScoreView(view)) ? 1 : 0;
}

int ReadDrumMapList(ProjectReadContext& ctx, const ProjectChunk& list) {
  if (!takes(ctx)) return 1;
  // The records first, so that a damaged list adds no map.
  struct StoredMap {
    uint8_t record[kDrumMapRecordBytes] = {};
    std::vector<std::vector<uint8_t>> entries;  // empty: not an "mdri"
  };
  std::vector<StoredMap> maps;
  int expected = 0;
  bool ok = true;
  const int walked = ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (expected > 0) {
      --expected;
      std::vector<uint8_t> r;
      if (c.id == kFccMdri) {
        if (c.size != kDrumMapEntryRecordBytes)
          plat::log(plat::LogLevel::Warning, "drum map entry of %u bytes, not %zu", c.size,
                    kDrumMapEntryRecordBytes);
        r.assign(kDrumMapEntryRecordBytes, 0);
        ok = ok && ctx.in->readFixed(c, r.data(), r.size());
      }
      maps.back().entries.push_back(std::move(r));
    } else if (c.id == kFccMdrm) {
      if (c.size != kDrumMapRecordBytes)
        plat::log(plat::LogLevel::Warning, "drum map record of %u bytes, not %zu", c.size,
                  kDrumMapRecordBytes);
      maps.emplace_back();
      ok = ok && ctx.in->readFixed(c, maps.back().record, kDrumMapRecordBytes);
      expected = kDrumMapInstruments;
    }
    return ok ? ChunkVisit::Next : ChunkVisit::Fail;
  });
  if (!walked || !ok || expected > 0) return 0;
  ProjektInfo* p = ctx.project;
  int32_t highest = p->lastDrumMapId;
  bool first = true;
  for (const StoredMap& stored : maps) {
    DrumMap* map = CreateDrumMap(p);
    if (!map) return 0;
    DrumMapFromRecord(map, stored.record);
    for (int k = 0; k < kDrumMapInstruments; ++k)
      if (!stored.entries[static_cast<size_t>(k)].empty())
        DrumMapEntryFromRecord(map->entries[k], stored.entries[static_cast<size_t>(k)].data());
    highest = first ? map->id : std::max(highest, map->id);
    first = false;
  }
  if (!maps.empty()) p->lastDrumMapId = highest;
  return 1;
}

int ReadSideChainList(ProjectReadContext& ctx, const ProjectChunk& list) {
  if (!takes(ctx)) return 1;
  SideChainRegistry* registry = GetSideChainRegistry(ctx.project);
  if (!registry) return 0;
  // Entries the registry refuses (a nonzero first word, number -1, a number
  // already read) and records of the wrong size are passed over.
  bool first = true;
  const int walked = ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccSche) return ChunkVisit::Next;
    if (c.size != kSideChainEntryBytes) {
      plat::log(plat::LogLevel::Warning, "side-chain entry of %u bytes, not %d", c.size,
                kSideChainEntryBytes);
      return ChunkVisit::Next;
    }
    uint8_t record[kSideChainEntryBytes] = {};
    if (!ctx.in->readFixed(c, record, sizeof record)) return ChunkVisit::Fail;
    SideChainEntry entry;
    entry.word0 = GetI32(record, 0);
    entry.number = GetI32(record, 4);
    entry.sourceTrack = GetI32(record, 8);
    registry->LoadEntry(entry, first);
    first = false;
    return ChunkVisit::Next;
  });
  return walked ? 1 : 0;
}
