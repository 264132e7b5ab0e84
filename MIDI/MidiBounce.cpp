#include "MIDI/MidiBounce.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiSourceProjects.h"
#include "MIDI/MidiTrackState.h"
#include "MIDI/SmfImport.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/ObjectStretch.h"
#include "core/AccessLocks.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"

namespace {

// si_TrackFlags of a muted track (by its own switch or by a solo elsewhere).
constexpr uint32_t kTrackMuted = 0x1;
constexpr uint32_t kTrackMutedBySolo = 0x10;
constexpr uint32_t kObjectSelected = 0x1;  // ple_Flags

int g_lastDropped = 0;

SampleInfo* trackOf(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* objectOf(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

bool isMidiObject(const PlayListEntry* o) {
  return o && o->ple_Kind == kEntryObject && HasMidiSourceFlag(o->ple_Project);
}

bool trackMuted(const SampleInfo* t) {
  return t && (t->si_TrackFlags & (kTrackMuted | kTrackMutedBySolo));
}

// A VIP that may be bounced.
bool bounceable(const ProjektInfo* p) {
  return p && p->pi_Kind == kProjektKindVip && !(p->pi_Flags & kPiCreationFlag);
}

std::vector<SampleInfo*> tracksOf(ProjektInfo* p) {
  std::vector<SampleInfo*> out;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) out.push_back(trackOf(n));
  return out;
}

std::vector<PlayListEntry*> midiObjectsOf(SampleInfo* t) {
  std::vector<PlayListEntry*> out;
  for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
    if (isMidiObject(objectOf(n))) out.push_back(objectOf(n));
  return out;
}

bool trackInProject(ProjektInfo* p, const SampleInfo* t) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    if (trackOf(n) == t) return true;
  return false;
}

bool objectOnTrack(SampleInfo* t, const PlayListEntry* o) {
  for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
    if (objectOf(n) == o) return true;
  return false;
}

int trackIndexOf(ProjektInfo* p, const SampleInfo* t) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (trackOf(n) == t) return i;
  return -1;
}

bool playbackRunning() {
  const MidiBounceServices& s = midiBounceServices();
  return s.playbackRunning && s.playbackRunning();
}

void redraw(ProjektInfo* p) {
  if (auto f = midiBounceServices().redrawArrangement) f(p);
}

// The track's play state taken out while playback runs, so that the bounce
// builds a state of its own; put back with everything playback reads.
struct TrackStateGuard {
  SampleInfo* track;
  void* state;
  int32_t stateBytes;
  uint32_t firstBlock;
  int32_t chasePosition;
};

// The object's MIDI map taken out while playback runs: the render works
// with a copy whose play state is fresh (the object's mapping is kept, so
// the bounce sounds as playback does), freed afterwards.
struct MapGuard {
  SampleInfo* track;
  PlayListEntry* object;
  ObjectMidiMap* map;
  int32_t playCursor;
};

// The bounce's own marks of the tracks' state it changes in any case.
struct TrackRun {
  SampleInfo* track;
  uint8_t portOpen;
  uint8_t suspended;
};

int32_t* playCursorOf(PlayListEntry* o) {
  auto* ext = static_cast<ObjectExtData*>(o->ple_Ext);
  return ext ? &ext->playCursor : nullptr;
}

void freeTrackState(SampleInfo* t) {
  if (t->si_Midi.state) {
    static_cast<MidiTrackState*>(t->si_Midi.state)->~MidiTrackState();
    MyGlobalFreeMemPtr(t->si_Midi.state, static_cast<unsigned>(t->si_Midi.stateBytes), 8);
  }
  t->si_Midi.state = nullptr;
  t->si_Midi.stateBytes = 0;
}

void setSourceRangeWhole(ProjektInfo* source) {
  source->pi_RangeInfo.ri_Left = 0;
  source->pi_RangeInfo.ri_Right = source->pi_Length;
}

// Places `source` as an object at `position` on track index `track`, with
// its musical positions stored and its source trimmed to it.
PlayListEntry* placeSource(ProjektInfo* vip, ProjektInfo* source, int64_t position, int track,
                           const char* name) {
  setSourceRangeWhole(source);
  ProjektInfo* saved = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (SysBase) SysBase->sb_CurrentProjekt = source;
  PlayListEntry* o =
      InsertWaveProjectObject(vip, position, track, 0, 0, 0, name, 0, nullptr, 1, 0, 0);
  if (SysBase) SysBase->sb_CurrentProjekt = saved;
  if (!o) return nullptr;
  o->ple_EndZeit = o->ple_StartZeit + (o->ple_SourceEnd - o->ple_SourceStart);
  TempoStoreObjectMusicalPositions(vip, o, 0, nullptr, nullptr);
  TrimObjectSource(vip, o, false);
  return o;
}

void undoStep(ProjektInfo* vip) {
  ProjektInfo* copy = CreateUndoProjekt(vip, kMidiBounceUndoText, 0, 0, nullptr);
  // The step's id names a menu command; without the command's text the
  // step gets the bounce's own.
  if (copy && (copy->pi_UndoName[0] == 0 || copy->pi_UndoName[0] == '\t')) {
    const std::string clock = copy->pi_UndoName;
    std::snprintf(copy->pi_UndoName, sizeof copy->pi_UndoName, "%s%s", MidiBounceUndoText(),
                  clock.c_str());
  }
}

void reportDropped(int dropped) {
  if (dropped <= 0) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "MIDI Bounce: %d event(s) could not be stored for want of memory.", dropped);
  if (auto f = midiBounceServices().report)
    f(text);
  else
    MessageBoxText(text, 0);
}

// Clears the exclusion marks a command set on its way (and only those).
void clearMarks(const std::vector<PlayListEntry*>& marked) {
  for (PlayListEntry* o : marked) o->ple_State &= ~kObjectBounceExcluded;
}

int64_t spanEnd(const PlayListEntry* o) { return o->ple_EndZeit; }

// Renders one object's span of its track into a fresh source that starts
// at 0 and takes the object over.
ProjektInfo* renderObjectAnew(ProjektInfo* p, SampleInfo* t, PlayListEntry* o) {
  if (!bounceable(p) || !t || !o || !isMidiObject(o)) return nullptr;
  const int index = trackIndexOf(p, t);
  if (index < 0) return nullptr;
  ProjektInfo* old = o->ple_Project;
  // Only this object sounds: the track's other objects are left out.
  std::vector<PlayListEntry*> marked;
  for (PlayListEntry* other : midiObjectsOf(t))
    if (other != o && !(other->ple_State & kObjectBounceExcluded)) {
      other->ple_State |= kObjectBounceExcluded;
      marked.push_back(other);
    }
  const bool wasExcluded = o->ple_State & kObjectBounceExcluded;
  const bool wasRecorded = IsRecordedInPass(o);
  o->ple_State &= ~(kObjectBounceExcluded | kObjectRecordedInPass);
  ProjektInfo* fresh =
      BounceMidiRange(p, index, static_cast<int>(o->ple_StartZeit), static_cast<int>(spanEnd(o)));
  if (wasExcluded) o->ple_State |= kObjectBounceExcluded;
  if (wasRecorded) o->ple_State |= kObjectRecordedInPass;
  clearMarks(marked);
  if (!fresh) return nullptr;
  fresh->midiSourceNumber = old ? old->midiSourceNumber : fresh->midiSourceNumber;
  setSourceRangeWhole(fresh);
  AttachMidiSource(p, o, fresh);
  const int64_t length = o->ple_SourceEnd - o->ple_SourceStart;
  o->ple_SourceStart = 0;
  o->ple_SourceEnd = length;
  return fresh;
}

void finishObject(ProjektInfo* p, PlayListEntry* o) {
  TempoStoreObjectMusicalPositions(p, o, 0, nullptr, nullptr);
  TrimObjectSource(p, o, false);
  if (auto f = midiBounceServices().tellMidiEditor) f(p, o);
}

}  // namespace

MidiBounceServices& midiBounceServices() {
  static MidiBounceServices services;
  return services;
}

int LastMidiBounceDropped() { return g_lastDropped; }

const char* MidiBounceUndoText() {
  return LoadTextById(kMidiBounceUndoText, kMidiBounceUndoFallback);
}

int EmitToBounce(BounceContext* c, const MidiOutEvent* event, double sampleOffset,
                 SysExList* sourceSysEx) {
  if (!c || !event) return -1;
  c->blockOffset = static_cast<int32_t>(sampleOffset);
  if (c->destination) {
    const int before = c->insertedCount;
    InsertMidiEventSorted(c, event, sampleOffset, sourceSysEx);
    return c->insertedCount > before ? 0 : -1;
  }
  if (c->instrumentSink && c->queueMidiBlock)
    return c->queueMidiBlock(c->instrumentSink, event, 1) == 0 ? 0 : -1;
  return -1;
}

ProjektInfo* BounceMidiRange(ProjektInfo* p, int trackIndex, int from, int to) {
  if (!p || p->pi_Kind != kProjektKindVip) return nullptr;
  if (to < from) std::swap(from, to);
  // 1. The context and the destination.
  BounceContext context{};
  ProjektInfo* destination = CreateMidiSourceProject(p, to - from, kMidiBounceSourceName);
  if (!destination) return nullptr;
  SetMidiSourceFlag(destination);
  context.destination = destination;
  context.positionCorrection = from;

  std::vector<SampleInfo*> tracks;
  int i = 0;
  for (SampleInfo* t : tracksOf(p)) {
    if (trackIndex < 0 || trackIndex == i) tracks.push_back(t);
    ++i;
  }

  // 2. The guards while playback runs; the running playback's MIDI render
  // waits for the play lock meanwhile.
  const bool playing = playbackRunning();
  CPlayLock lock(playing ? 1 : 0);
  std::vector<TrackStateGuard> trackGuards;
  std::vector<MapGuard> mapGuards;
  std::vector<TrackRun> runs;
  for (SampleInfo* t : tracks) {
    runs.push_back({t, t->si_Midi.portOpen, t->si_Midi.suspended});
    if (!playing) continue;
    TrackMidiSettings& m = t->si_Midi;
    trackGuards.push_back(
        {t, m.state, m.stateBytes, m.playFlags & kTrackMidiFirstBlock, m.chasePosition});
    m.state = nullptr;
    m.stateBytes = 0;
    for (PlayListEntry* o : midiObjectsOf(t)) {
      int32_t* cursor = playCursorOf(o);
      mapGuards.push_back({t, o, o->ple_MidiMap, cursor ? *cursor : -1});
      o->ple_MidiMap = nullptr;
      if (ObjectMidiMap* fresh = GetObjectMidiMap(o, 1)) {
        if (mapGuards.back().map) *fresh = *mapGuards.back().map;
        fresh->releaseChannels = 0;
      }
    }
  }

  // 3. Playback prepared in bounce mode: note marks cleared, chase anew,
  // program and bank on the first block. While playback runs only the
  // bounced tracks are touched; the others keep sounding as they were.
  if (!playing) PrepareMidiPlayback(p, 2);
  for (SampleInfo* t : tracks) {
    TrackMidiSettings& m = t->si_Midi;
    m.suspended = 0;
    MidiTrackState* state = GetMidiTrackState(t, true);
    if (state) ClearTrackNoteMarks(t);
    m.playFlags |= kTrackMidiFirstBlock;
    m.chasePosition = -1;
    // The bounce chases with the track's own state, port or not.
    m.portOpen = 1;
    for (PlayListEntry* o : midiObjectsOf(t)) MarkObjectForResend(o);
  }

  // 4. The block loop.
  for (int64_t at = from; at < to; at += kMidiBounceBlock) {
    const int n = static_cast<int>(std::min<int64_t>(to - at, kMidiBounceBlock));
    context.blockPosition = at;
    for (SampleInfo* t : tracks) {
      const bool muted = trackMuted(t);
      for (PlayListEntry* o : midiObjectsOf(t)) {
        if (IsRecordedInPass(o) || muted || (o->ple_State & kObjectBounceExcluded)) continue;
        PlayMidiObjectBlock(p, nullptr, o, t, n, &context);
      }
    }
  }
  // 5. The count, the guards back.
  destination->midiEvents.count = context.insertedCount;
  RecountMidiSourceStats(destination);
  for (const MapGuard& g : mapGuards) {
    if (!trackInProject(p, g.track) || !objectOnTrack(g.track, g.object)) continue;
    FreeObjectMidiMap(g.object);
    g.object->ple_MidiMap = g.map;
    if (int32_t* cursor = playCursorOf(g.object)) *cursor = g.playCursor;
  }
  for (const TrackStateGuard& g : trackGuards) {
    if (!trackInProject(p, g.track)) continue;
    freeTrackState(g.track);
    TrackMidiSettings& m = g.track->si_Midi;
    m.state = g.state;
    m.stateBytes = g.stateBytes;
    m.playFlags = (m.playFlags & ~kTrackMidiFirstBlock) | g.firstBlock;
    m.chasePosition = g.chasePosition;
  }
  for (const TrackRun& r : runs) {
    if (!trackInProject(p, r.track)) continue;
    r.track->si_Midi.portOpen = r.portOpen;
    r.track->si_Midi.suspended = r.suspended;
    // Without playback the notes the bounce counted never sounded: no
    // release may go out for them later.
    if (!playing && r.track->si_Midi.state) InitMidiTrackState(r.track);
  }
  g_lastDropped = context.droppedCount;
  return destination;
}

ProjektInfo* BounceMidiToNewObject(ProjektInfo* p, bool replaceAll) {
  if (!bounceable(p)) return nullptr;
  int64_t end = 0;
  bool any = false;
  for (SampleInfo* t : tracksOf(p))
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
      if (objectOf(n)->ple_Kind == kEntryObject) {
        end = std::max(end, objectOf(n)->ple_EndZeit);
        any = true;
      }
  if (!any) end = p->pi_Length;
  ProjektInfo* result =
      BounceMidiRange(p, -1, 0, static_cast<int>(std::min<int64_t>(end, INT32_MAX)));
  if (!result) return nullptr;
  reportDropped(g_lastDropped);
  if (!replaceAll) {
    redraw(p);
    return result;
  }
  std::vector<PlayListEntry*> marked;
  for (SampleInfo* t : tracksOf(p)) {
    if (!trackMuted(t)) continue;
    for (PlayListEntry* o : midiObjectsOf(t))
      if (!(o->ple_State & kObjectBounceExcluded)) {
        o->ple_State |= kObjectBounceExcluded;
        marked.push_back(o);
      }
  }
  for (SampleInfo* t : tracksOf(p))
    for (PlayListEntry* o : midiObjectsOf(t))
      if (!(o->ple_State & kObjectBounceExcluded)) RemovePlayListEntry(p, t, o);
  // The marks were this command's own: the muted tracks' objects play
  // again as before, and later bounces see them as they are.
  clearMarks(marked);
  const int current = std::max(p->pi_CurrentTrack, 0);
  placeSource(p, result, 0, current, kMidiBounceObjectName);
  undoStep(p);
  redraw(p);
  return result;
}

ProjektInfo* BounceMidiRangeToNewObject(ProjektInfo* p, bool insert, bool onlySelected) {
  if (!bounceable(p)) return nullptr;
  const int64_t left = std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
  const int64_t right = std::max(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
  if (right <= left) return nullptr;
  std::vector<PlayListEntry*> marked;
  if (onlySelected)
    for (SampleInfo* t : tracksOf(p))
      for (PlayListEntry* o : midiObjectsOf(t))
        if (!(o->ple_Flags & kObjectSelected) && !(o->ple_State & kObjectBounceExcluded)) {
          o->ple_State |= kObjectBounceExcluded;
          marked.push_back(o);
        }
  ProjektInfo* result = BounceMidiRange(p, -1, static_cast<int>(left), static_cast<int>(right));
  clearMarks(marked);
  if (!result) return nullptr;
  reportDropped(g_lastDropped);
  if (insert) placeSource(p, result, left, std::max(p->pi_CurrentTrack, 0), kMidiBounceObjectName);
  redraw(p);
  undoStep(p);
  return result;
}

PlayListEntry* MergeTrackMidiObjects(ProjektInfo* p, bool* anyRemoved, int mode, SampleInfo* only,
                                     int from, int to) {
  if (anyRemoved) *anyRemoved = false;
  if (!bounceable(p)) return nullptr;
  PlayListEntry* last = nullptr;
  int index = -1;
  for (SampleInfo* t : tracksOf(p)) {
    ++index;
    if (only && t != only) continue;
    const std::vector<PlayListEntry*> objects = midiObjectsOf(t);
    // 1. The span.
    PlayListEntry* first = nullptr;
    PlayListEntry* lastOfSpan = nullptr;
    int64_t start = 0, end = 0;
    if (mode == 0) {
      for (PlayListEntry* o : objects) {
        if (!(o->ple_Flags & kObjectSelected)) continue;
        if (!first || o->ple_StartZeit < start) {
          first = o;
          start = o->ple_StartZeit;
        }
        if (!lastOfSpan || o->ple_EndZeit > end) {
          lastOfSpan = o;
          end = o->ple_EndZeit;
        }
      }
    } else {
      PlayListEntry* overlapping = nullptr;
      for (PlayListEntry* o : objects) {
        if (!first && o->ple_StartZeit <= from && o->ple_EndZeit > from) first = o;
        if (!overlapping && o->ple_StartZeit < to && o->ple_EndZeit > from) overlapping = o;
      }
      if (!first) first = overlapping;
      if (first) {
        start = first->ple_StartZeit;
        end = std::max<int64_t>(to, overlapping->ple_EndZeit);
      }
    }
    if (!first || end <= start) continue;
    // 2. What the new object takes over.
    char name[256];
    std::snprintf(name, sizeof name, "%.255s", first->ple_Name ? first->ple_Name : "");
    ObjectMidiMap map{};
    const bool hasMap = first->ple_MidiMap != nullptr;
    if (hasMap) map = *first->ple_MidiMap;
    const uint32_t colour = first->ple_Colour, colour2 = first->ple_Colour2;
    const int32_t fadeIn = first->ple_FadeIn;
    // The merged object ends as the span's last object ended.
    const int32_t fadeOut = mode == 0 && lastOfSpan ? lastOfSpan->ple_FadeOut : 0;
    const RangeInfo savedRange = p->pi_RangeInfo;
    for (SampleInfo* any : tracksOf(p))
      for (ListNode* n = ListFirst(&any->si_Objects); n; n = ListNext(n))
        objectOf(n)->ple_Flags &= ~kObjectSelected;
    // 3. The bounce of the span.
    ProjektInfo* source = BounceMidiRange(p, index, static_cast<int>(start), static_cast<int>(end));
    if (!source) continue;
    reportDropped(g_lastDropped);
    // 4. The objects inside the span go.
    for (PlayListEntry* o : midiObjectsOf(t))
      if (o->ple_StartZeit >= start && o->ple_EndZeit <= end) {
        if (anyRemoved && midiBounceServices().openInMidiEditor &&
            midiBounceServices().openInMidiEditor(o))
          *anyRemoved = true;
        RemovePlayListEntry(p, t, o);
      }
    // 5. The new object.
    PlayListEntry* merged = placeSource(p, source, start, index, name);
    if (merged) {
      // The bounce already played the first object's mapping into the
      // events (transposition, channels, program, volume, quantisation): the
      // merged object keeps the record's editor values only, or it would
      // map them a second time.
      if (hasMap)
        if (ObjectMidiMap* m = GetObjectMidiMap(merged, 1))
          std::memcpy(m->editValue, map.editValue, sizeof m->editValue);
      merged->ple_Colour = colour;
      merged->ple_Colour2 = colour2;
      merged->ple_FadeIn = fadeIn;
      merged->ple_FadeOut = fadeOut;
      last = merged;
    }
    // 6. The project range back.
    p->pi_RangeInfo = savedRange;
  }
  redraw(p);
  return last;
}

void RebounceMidiObject(ProjektInfo* p, SampleInfo* t, PlayListEntry* o) {
  if (!renderObjectAnew(p, t, o)) return;
  finishObject(p, o);
  reportDropped(g_lastDropped);
}

void ConsolidateMidiObject(ProjektInfo* p, SampleInfo* t, PlayListEntry* o) {
  if (!renderObjectAnew(p, t, o)) return;
  o->ple_State &= ~kObjectRecordingTake;
  if (o->ple_RateFactor != 1.0f) {
    // The new source holds the events at arrangement time already.
    ResetObjectEffectsAndCurves(p, o);
    // Factor 1 over the same span: the object keeps its place and length.
    o->ple_RateFactor = 1.0f;
    o->ple_SourceEnd = o->ple_SourceStart + (o->ple_EndZeit - o->ple_StartZeit);
  }
  finishObject(p, o);
  reportDropped(g_lastDropped);
}

int ReinsertSelectedMidiPerTrack(ProjektInfo* p) {
  if (!bounceable(p)) return 0;
  int index = -1;
  for (SampleInfo* t : tracksOf(p)) {
    ++index;
    PlayListEntry* first = nullptr;
    int64_t start = 0, end = 0;
    for (PlayListEntry* o : midiObjectsOf(t)) {
      if (!(o->ple_Flags & kObjectSelected)) continue;
      if (!first || o->ple_StartZeit < start) {
        first = o;
        start = o->ple_StartZeit;
      }
      end = std::max(end, o->ple_EndZeit);
    }
    if (!first || end <= start) continue;
    ProjektInfo* source = BounceMidiRange(p, index, static_cast<int>(start), static_cast<int>(end));
    if (!source) continue;
    reportDropped(g_lastDropped);
    source->pi_Length = end - start;
    setSourceRangeWhole(source);
    std::snprintf(source->pi_Name, sizeof source->pi_Name, "%.42s",
                  first->ple_Name ? first->ple_Name : "");
    InsertMidiSourceProject(source, p, start, index,
                            kMidiInsertWholeRange | kMidiInsertNoQuestion | kMidiInsertByChannel,
                            nullptr);
  }
  return 0;
}
