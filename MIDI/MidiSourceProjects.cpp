#include "MIDI/MidiSourceProjects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiFileServices.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/FileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"

namespace {

SampleInfo* trackOf(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* objectOf(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
ProjektInfo* projectOf(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }

SampleInfo* firstTrack(ProjektInfo* p) {
  ListNode* n = p ? ListFirst(&p->pi_Samples) : nullptr;
  return n ? trackOf(n) : nullptr;
}

template <typename F>
void forEachObject(ProjektInfo* arrangement, F f) {
  for (ListNode* t = ListFirst(&arrangement->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&trackOf(t)->si_Objects); o;) {
      ListNode* next = ListNext(o);
      if (objectOf(o)->ple_Kind == kEntryObject) f(objectOf(o));
      o = next;
    }
}

ProjektInfo* newProject(NewProjektParams* request) {
  MidiFileServices& s = midiFileServices();
  return s.newProject ? s.newProject(request) : GlobalNewProjekt(request);
}

}  // namespace

// --- Making and copying ------------------------------------------------------------------

ProjektInfo* CreateMidiSourceProject(ProjektInfo* arrangement, int32_t length, const char* name) {
  NewProjektParams r;
  r.np_Length = length;
  r.np_Bits = 16;
  r.np_SampleFlags = 8;
  r.np_Tracks = 1;
  r.np_Kind = kProjektKindWave;
  char folder[kPathBytes] = "";
  char file[kPathBytes] = "";
  if (arrangement) {
    r.np_Options = 0x10;
    std::snprintf(file, sizeof file, "%s", name ? name : "");
    r.np_Tempo = arrangement->pi_Tempo;
    r.np_TicksPerQuarter = arrangement->pi_TicksPerQuarter;
    r.np_SampleRate = arrangement->pi_SampleRate > 0 ? arrangement->pi_SampleRate : 44100;
  } else {
    SplitPathDirName(name ? name : "", folder, file);
    r.np_Tempo = 120.0;
    r.np_TicksPerQuarter = 384;
    r.np_SampleRate = 44100;
  }
  r.np_Name = file;
  r.np_Folder = folder;
  ProjektInfo* p = newProject(&r);
  if (!p) return nullptr;
  p->pi_Flags |= 8;
  p->midiStateWord = -1;
  if (arrangement) AddArrangementMidiSource(arrangement, p);
  return p;
}

ProjektInfo* CopyMidiSourceProject(ProjektInfo* arrangement, ProjektInfo* source, int16_t track,
                                   uint16_t mask, unsigned flags) {
  if (!source) return nullptr;
  const MidiEventArray& from = source->midiEvents;
  auto passes = [&](const MidiEvent& e) {
    if (track == -1 && mask == 0xFFFF) return true;
    if (track != -1 && (e.sourceTag & 0xFF) != uint16_t(track)) return false;
    const uint8_t status = uint8_t(e.message & 0xFF);
    if (status < 0xF0) return (mask & (1u << (status & 0x0F))) != 0;
    if (status == 0xF0 || status == 0xF7) return !(flags & kMidiCopyNoSysEx);
    return !(flags & kMidiCopyNoSystem);
  };
  int passing = 0;
  for (int i = 0; i < from.count; ++i)
    if (passes(from.events[i])) ++passing;
  if (passing == 0 && !(flags & kMidiCopyAlways)) return nullptr;

  NewProjektParams r;
  r.np_Length = source->pi_Length;
  r.np_Bits = 16;
  r.np_SampleFlags = source->pi_Flags | 8;
  r.np_Tracks = 1;
  r.np_Kind = kProjektKindWave;
  r.np_Name = source->pi_Name;
  r.np_Folder = source->pi_Path;
  r.np_SampleRate = source->pi_SampleRate > 0 ? source->pi_SampleRate : 44100;
  r.np_Tempo = source->pi_Tempo;
  r.np_TicksPerQuarter = source->pi_TicksPerQuarter;
  if (arrangement) r.np_Options = 0x10;
  ProjektInfo* p = newProject(&r);
  if (!p) return nullptr;
  p->pi_Flags |= 8;
  p->pi_Length = source->pi_Length;
  p->midiLengthQuarters = source->midiLengthQuarters;
  p->midiSourceNumber = source->midiSourceNumber;
  p->midiStateWord = -1;
  if (passing > 0) {
    if (!p->midiEvents.Resize(passing, 0)) {
      DeleteProjekt(p);
      return nullptr;
    }
    int k = 0;
    for (int i = 0; i < from.count; ++i)
      if (passes(from.events[i])) p->midiEvents.events[k++] = from.events[i];
  }
  if (flags & kMidiCopyRecordEvents) {
    const MidiEventArray& rec = source->midiRecordEvents;
    if (rec.count > 0) {
      if (!p->midiRecordEvents.Resize(rec.count, 0)) {
        DeleteProjekt(p);
        return nullptr;
      }
      std::memcpy(static_cast<void*>(p->midiRecordEvents.events), rec.events,
                  sizeof(MidiEvent) * size_t(rec.count));
    }
  }
  if (!(flags & kMidiCopyNoSysEx) && source->sysExList.list.head) {
    if (!CopySysExList(&p->sysExList, &source->sysExList)) {
      DeleteProjekt(p);
      return nullptr;
    }
    PurgeUnusedSysEx(p);
  }
  p->pi_Tempo = source->pi_Tempo;
  p->pi_BeatsPerBar = source->pi_BeatsPerBar;
  p->pi_BeatUnit = source->pi_BeatUnit;
  RecountMidiSourceStats(p);
  p->pi_RangeInfo = source->pi_RangeInfo;
  CopyRangeEntriesInRange(source, p, 0, source->pi_Length);
  CopyCursorEntriesInRange(source, p, 0, source->pi_Length, 0, 0, 1.0f);
  p->midiOrigin = source;
  if (arrangement) AddArrangementMidiSource(arrangement, p);
  return p;
}

PlayListEntry* AttachMidiSource(ProjektInfo*, PlayListEntry* object, ProjektInfo* source) {
  if (!object) return nullptr;
  SampleInfo* track = source ? firstTrack(source) : nullptr;
  if (track) LockSample(track);
  if (object->ple_Sample) UnLockSample(object->ple_Sample);
  object->ple_Project = source;
  object->ple_Sample = track;
  return object;
}

uint16_t MidiChannelMask(const MidiEventArray* events) {
  if (!events || !events->events) return 0;
  uint16_t mask = 0;
  for (int i = 0; i < events->count && mask != 0xFFFF; ++i) {
    const uint8_t status = uint8_t(events->events[i].message & 0xFF);
    if (status >= 0x80 && status < 0xF0) mask |= uint16_t(1u << (status & 0x0F));
  }
  return mask;
}

int CountChannelBits(uint16_t mask) { return __builtin_popcount(mask); }

void RecountMidiSourceStats(ProjektInfo* source) {
  if (!source || !source->midiEvents.events) return;
  bool seen[256] = {};
  int notes = 0;
  int highest = -1;
  int used = 0;
  for (int i = 0; i < source->midiEvents.count; ++i) {
    const MidiEvent& e = source->midiEvents.events[i];
    if ((e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) > 0) ++notes;
    const int tag = e.sourceTag & 0xFF;
    if (!seen[tag]) {
      seen[tag] = true;
      ++used;
      if (tag > highest) highest = tag;
    }
  }
  source->midiNoteCount = notes;
  source->midiTrackCount = highest + 1;
  source->midiUsedTracks = used;
}

// --- Sharing and purge ---------------------------------------------------------------------

bool IsMidiObject(const PlayListEntry* object) {
  return object && object->ple_Project && object->ple_Sample &&
         (object->ple_Sample->si_Flags & 0x8) != 0;
}

void ReattachMidiSource(ProjektInfo* arrangement, ProjektInfo* oldSource, ProjektInfo* newSource) {
  if (!arrangement || !oldSource) return;
  forEachObject(arrangement, [&](PlayListEntry* o) {
    if (o->ple_Project == oldSource) AttachMidiSource(arrangement, o, newSource);
  });
}

int CloneMidiDataForObjects(ProjektInfo* destination, ProjektInfo* other) {
  if (!destination || !other || destination == other || other->midiSourceCount == 0) return 0;
  int visited = 0;
  for (ListNode* t = ListFirst(&destination->pi_Samples); t; t = ListNext(t)) {
    ++visited;
    for (ListNode* o = ListFirst(&trackOf(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* object = objectOf(o);
      if (object->ple_Kind != kEntryObject || !IsMidiObject(object)) continue;
      ProjektInfo* shared = object->ple_Project;
      if (!IsArrangementMidiSource(other, shared)) continue;
      ProjektInfo* copy = CopyMidiSourceProject(destination, shared, -1, 0xFFFF, 0);
      if (!copy) continue;  // the objects keep the source they have
      copy->midiOrigin = shared;
      ReattachMidiSource(destination, shared, copy);
    }
  }
  return visited;
}

void CloneMidiDataForObject(ProjektInfo* arrangement, ProjektInfo*, PlayListEntry* object) {
  if (!arrangement || !IsMidiObject(object)) return;
  ProjektInfo* shared = object->ple_Project;
  if (IsArrangementMidiSource(arrangement, shared)) return;
  ProjektInfo* copy = CopyMidiSourceProject(arrangement, shared, -1, 0xFFFF, 0);
  if (!copy) return;
  copy->midiOrigin = shared;
  AttachMidiSource(arrangement, object, copy);
}

void MarkMidiSourcesOfArrangement(ProjektInfo* arrangement) {
  if (!arrangement) return;
  forEachObject(arrangement, [](PlayListEntry* o) {
    if (o->ple_Project) o->ple_Project->midiSourceFlags &= ~kMidiSourceNotInUse;
  });
}

int CountMidiSourcesInUse(ProjektInfo* arrangement, PlayListEntry* object, int mode) {
  if (!arrangement || arrangement->midiSourceCount == 0) return 0;
  for (int i = 0; i < arrangement->midiSourceCount; ++i) {
    ProjektInfo* s = arrangement->midiSources[i];
    if (s->midiSourceFlags & kMidiSourceKeep)
      s->midiSourceFlags &= ~kMidiSourceNotInUse;
    else
      s->midiSourceFlags |= kMidiSourceNotInUse;
  }
  if (object) {
    if (object->ple_Project) object->ple_Project->midiSourceFlags &= ~kMidiSourceNotInUse;
  } else {
    MarkMidiSourcesOfArrangement(arrangement);
    if (mode == 1) {
      bool anyUnused = false;
      for (int i = 0; i < arrangement->midiSourceCount; ++i)
        if (arrangement->midiSources[i]->midiSourceFlags & kMidiSourceNotInUse) anyUnused = true;
      if (anyUnused && SysBase)
        for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
          if (projectOf(n) != arrangement) MarkMidiSourcesOfArrangement(projectOf(n));
    }
  }
  int used = 0;
  for (int i = 0; i < arrangement->midiSourceCount; ++i)
    if (!(arrangement->midiSources[i]->midiSourceFlags & kMidiSourceNotInUse)) ++used;
  return used;
}

int CountMidiSourcesInUseAll(ProjektInfo* arrangement, int mode) {
  return CountMidiSourcesInUse(arrangement, nullptr, mode);
}

int PurgeUnusedMidiSources(ProjektInfo* arrangement) {
  if (!arrangement || arrangement->pi_Kind != kProjektKindVip ||
      (arrangement->midiEditFlags & kMidiPurgeLock) || arrangement->midiSourceCount == 0)
    return 0;
  CountMidiSourcesInUseAll(arrangement, 1);
  std::vector<ProjektInfo*> doomed;
  for (int i = 0; i < arrangement->midiSourceCount; ++i) {
    ProjektInfo* s = arrangement->midiSources[i];
    if (s->midiSourceFlags & kMidiSourceNotInUse) {
      if (++s->midiUnusedCount > 2) doomed.push_back(s);
    } else {
      s->midiUnusedCount = 0;
    }
  }
  for (ProjektInfo* s : doomed) {
    RemoveArrangementMidiSource(arrangement, s);
    DeleteProjekt(s);
  }
  return int(doomed.size());
}

void ChannelMaskOfNotes(const MidiEvent* events, int count, int track, uint32_t* mask) {
  if (!mask) return;
  *mask = 0;
  if (!events) return;
  for (int i = 0; i < count; ++i) {
    const MidiEvent& e = events[i];
    if (track != -1 && (e.sourceTag & 0xFF) != track) continue;
    const uint8_t kind = uint8_t(e.message & 0xF0);
    if (kind == 0x90 || kind == 0xB0) *mask |= 1u << (e.message & 0x0F);
  }
}
