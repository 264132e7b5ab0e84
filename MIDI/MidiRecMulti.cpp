#include "MIDI/MidiRecMulti.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiSourceProjects.h"
#include "MIDI/TempoMap.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"
#include "platform/midi/MidiPorts.h"

namespace {

// The track bits this recorder reads (si_TrackFlags; the same values as
// the record side's kTrackMidiRecordArmed).
constexpr uint32_t kTrackMidiArmed = 0x10000000;
// Input usages of the audio I/O layer's devices.
constexpr uint32_t kUsageRecord = 0x2;
constexpr uint32_t kUsageMonitor = 0x8;
constexpr uint32_t kUsageBoth = 0xA;
// pi_PlayMode bit 3: loop playback.
constexpr uint32_t kPlayModeLoop = 0x8;

// Per track: the input read cursor (chunk index, entry index) and the take
// object of the running pass.
struct TrackRecord {
  int chunk = 0;
  int entry = -1;
  PlayListEntry* take = nullptr;
  bool ownTake = false;  // made by this recorder (not an existing object)
};

MidiRecordServices g_services;
MidiRecordState g_state;
std::unordered_map<SampleInfo*, TrackRecord> g_tracks;

template <class F>
void forEachTrack(ProjektInfo* p, F f) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    f(reinterpret_cast<SampleInfo*>(n), i);
}

int trackIndexOf(ProjektInfo* p, const SampleInfo* t) {
  int found = -1;
  forEachTrack(p, [&](SampleInfo* s, int i) {
    if (s == t) found = i;
  });
  return found;
}

bool armed(const SampleInfo* t) { return (t->si_TrackFlags & kTrackMidiArmed) != 0; }
bool monitors(const SampleInfo* t) { return (t->si_Midi.midiFlags & kTrackMidiMonitored) != 0; }

// Runs a device call on the input port of every armed or monitored track;
// false when the call is missing or one of them failed.
template <typename Call>
bool forEachUsedPort(ProjektInfo* p, Call call) {
  bool ok = true;
  forEachTrack(p, [&](SampleInfo* t, int) {
    if (!armed(t) && !monitors(t)) return;
    if (!call || call(GetTrackInputDevice(t), kUsageBoth) != 0) ok = false;
  });
  return ok;
}

int rateOf(const ProjektInfo* p) { return p && p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100; }
double samplesToMs(int64_t samples, int rate) { return double(samples) * 1000.0 / rate; }
int64_t msToSamples(double ms, int rate) { return std::llround(ms * rate / 1000.0); }

// The record range: its smaller end and its end (the project length when
// the range is empty).
void recordRange(const ProjektInfo* p, int64_t* start, int64_t* end) {
  int64_t l = p->pi_RangeInfo.ri_Left, r = p->pi_RangeInfo.ri_Right;
  if (l > r) std::swap(l, r);
  *start = l;
  *end = l == r ? std::max<int64_t>(p->pi_Length, l) : r;
}

uint32_t nowMs() { return plat::midiClockMs(); }

bool isNoteOff(uint32_t m) {
  return (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) == 0);
}
bool isNoteOn(uint32_t m) { return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0; }

bool objectOnTrack(SampleInfo* t, const PlayListEntry* o) {
  for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
    if (reinterpret_cast<PlayListEntry*>(n) == o) return true;
  return false;
}

void clearRange(ProjektInfo* p, int track, int64_t position, int64_t length) {
  if (length <= 0) return;
  if (auto f = g_services.clearRecordRange) f(p, track, 1, position, 0, length, 0);
}

// The identity map of a take, with the track's channel filter.
void initTakeMap(PlayListEntry* o, const SampleInfo* t) {
  ObjectMidiMap* map = GetObjectMidiMap(o, 1);
  if (!map) return;
  for (int i = 0; i < 16; ++i) {
    map->transpose[i] = 0;
    map->channelMap[i] = static_cast<uint8_t>(i);
    map->program[i] = 0xFF;
    map->bank[i][0] = map->bank[i][1] = 0xFF;
  }
  // A filter of 0 names no channel: the take then plays them all.
  if (t->si_Midi.channelFilter != 0) map->channelMask = t->si_Midi.channelFilter;
}

// A new take at passStart of `length` samples; null when the source or
// the object cannot be made.
PlayListEntry* createTake(ProjektInfo* p, SampleInfo* t, int trackIndex, int64_t passStart,
                          int64_t length, int takeNumber) {
  const bool loop = (p->pi_PlayMode & kPlayModeLoop) != 0;
  const int64_t sourceStart = passStart < 0 ? -passStart : 0;
  const int64_t position = std::max<int64_t>(passStart, 0);
  const int64_t objectLength = std::max<int64_t>(length - sourceStart, 1);
  ProjektInfo* src = CreateMidiSourceProject(
      p, static_cast<int32_t>(std::max<int64_t>(length, sourceStart + 1)), t->si_Name);
  if (!src) return nullptr;
  SetMidiSourceFlag(src);
  src->midiRecordEvents.Reserve(256);
  src->midiEvents.Reserve(loop ? 512 : 1280);
  src->pi_RangeInfo.ri_Left = 0;
  src->pi_RangeInfo.ri_Right = src->pi_Length;
  clearRange(p, trackIndex, position, objectLength);
  char name[32];
  std::snprintf(name, sizeof name, "MIDI Take%d", takeNumber);
  ProjektInfo* saved = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  if (SysBase) SysBase->sb_CurrentProjekt = src;
  PlayListEntry* o =
      InsertWaveProjectObject(p, position, trackIndex, 0, 0, 0, name, 0, nullptr, 1, 0, 0);
  if (SysBase) SysBase->sb_CurrentProjekt = saved;
  if (!o) return nullptr;
  o->ple_SourceStart = sourceStart;
  o->ple_SourceEnd = sourceStart + objectLength;
  o->ple_EndZeit = o->ple_StartZeit + objectLength;
  o->ple_State |= kObjectRecordingTake;
  initTakeMap(o, t);
  return o;
}

// The take's end follows the recording.
void extendTake(ProjektInfo* p, SampleInfo* t, int trackIndex, PlayListEntry* o, int64_t newEnd) {
  if (newEnd <= o->ple_EndZeit) return;
  if (MainSettings.MidiRecordMode == 1) {
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
      auto* other = reinterpret_cast<PlayListEntry*>(n);
      if (other != o && IsMidiObject(other) && other->ple_StartZeit >= o->ple_EndZeit &&
          other->ple_StartZeit < newEnd)
        newEnd = std::max(newEnd, other->ple_EndZeit);
    }
  }
  clearRange(p, trackIndex, o->ple_EndZeit, newEnd - o->ple_EndZeit);
  o->ple_SourceEnd = o->ple_SourceStart + (newEnd - o->ple_StartZeit);
  o->ple_EndZeit = newEnd;
  if (ProjektInfo* src = o->ple_Project; src && src->pi_Length < o->ple_SourceEnd) {
    src->pi_Length = o->ple_SourceEnd;
    src->pi_RangeInfo.ri_Right = src->pi_Length;
  }
}

// One above the highest "MIDI Take%d" on the arrangement's tracks.
int nextTakeNumber(ProjektInfo* p) {
  int highest = 0;
  forEachTrack(p, [&](SampleInfo* t, int) {
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
      const char* name = reinterpret_cast<PlayListEntry*>(n)->ple_Name;
      int number = 0;
      if (name && std::sscanf(name, "MIDI Take%d", &number) == 1)
        highest = std::max(highest, number);
    }
  });
  return highest + 1;
}

bool keptEvent(const MidiEvent& e) {
  if (IsMidiEventDeleted(e)) return false;
  const uint32_t type = e.message & 0xF0;
  return !isNoteOff(e.message) && type != 0xA0 && type != 0xD0;
}

// The take's events after a pass: the recorded ones, or both merged by time
// (old first at equal times); punch replace drops the old events inside
// the window and ends old notes at its edges.
std::vector<MidiEvent> mergedEvents(const MidiEventArray& old, const MidiEventArray& rec, int mode,
                                    double from, double to, bool* ok) {
  *ok = true;
  std::vector<MidiEvent> out;
  if (old.count == 0 || (mode != 1 && mode != 3)) {
    for (int i = 0; i < rec.count; ++i)
      if (!IsMidiEventDeleted(rec.events[i])) out.push_back(rec.events[i]);
    return out;
  }
  int i = 0, j = 0;
  auto dropOld = [&](const MidiEvent& e) {
    if (IsMidiEventDeleted(e)) return true;
    return mode == 3 && e.time >= from - 0.00001 && e.time < to - 0.00001;
  };
  while (i < old.count || j < rec.count) {
    const bool takeOld =
        j >= rec.count || (i < old.count && old.events[i].time <= rec.events[j].time);
    if (takeOld) {
      if (!dropOld(old.events[i])) out.push_back(old.events[i]);
      ++i;
    } else {
      if (!IsMidiEventDeleted(rec.events[j])) out.push_back(rec.events[j]);
      ++j;
    }
  }
  if (mode == 3 && !out.empty()) {
    MidiEventArray a{};
    a.Init();
    if (!a.Resize(static_cast<int>(out.size()), 0)) {
      *ok = false;
      return out;
    }
    std::copy(out.begin(), out.end(), a.events);
    const double last = out.back().time;
    TrimMidiEventsToWindow(&a, 0, from - 0.00001);
    TrimMidiEventsToWindow(&a, to - 0.00001, last + 0.00001);
    out.clear();
    for (int k = 0; k < a.count; ++k)
      if (!IsMidiEventDeleted(a.events[k])) out.push_back(a.events[k]);
    std::stable_sort(out.begin(), out.end(),
                     [](const MidiEvent& x, const MidiEvent& y) { return x.time < y.time; });
    a.Free();
  }
  return out;
}

void removeTake(SampleInfo* t, PlayListEntry* o) {
  if (!objectOnTrack(t, o)) return;
  ListRemove(&o->ple_Node, &t->si_ObjectCount, -2);
  FreePlayListEntry(o, 0);
}

// The pass end of one track: the recorded events become the take's.
// True when the take kept an event.
bool endPass(ProjektInfo* p, SampleInfo* t, TrackRecord& tr, int64_t passStart, int64_t inPass,
             int64_t windowLength) {
  PlayListEntry* o = tr.take;
  ProjektInfo* src = o ? o->ple_Project : nullptr;
  if (!src) return false;
  const int rate = rateOf(p);
  const int mode = MainSettings.MidiRecordMode;
  const double from = samplesToMs(passStart + o->ple_SourceStart - o->ple_StartZeit, rate) * 0.001;
  int64_t window = windowLength > 0 ? windowLength : inPass;
  if (mode == 3 && inPass > rate / 5) window = inPass;
  const double to =
      from + double(std::min<int64_t>(o->ple_SourceEnd - o->ple_SourceStart, window)) / rate;
  MidiEventArray& rec = src->midiRecordEvents;
  PullEarlyEventsToStart(&rec, from);
  TrimMidiEventsToWindow(&rec, 0, to);
  bool keep = false;
  for (int i = 0; i < rec.count && !keep; ++i) keep = keptEvent(rec.events[i]);
  if (!keep) {
    rec.count = 0;
    if (tr.ownTake && src->midiEvents.count == 0) {
      removeTake(t, o);
      tr.take = nullptr;
    }
    return false;
  }
  bool ok = true;
  std::vector<MidiEvent> result = mergedEvents(src->midiEvents, rec, mode, from, to, &ok);
  if (!ok) return false;  // memory short: the recorded events stay for the next try
  ProjektInfo* copy =
      CopyMidiSourceProject(p, src, -1, 0xFFFF, kMidiCopyAlways | kMidiCopyRecordEvents);
  ProjektInfo* target = src;
  if (copy && AttachMidiSource(p, o, copy)) {
    target = copy;
    src->midiRecordEvents.count = 0;  // the old source keeps its events for undo
  }
  if (!target->midiEvents.Resize(static_cast<int>(result.size()), 0)) {
    return false;
  }
  std::copy(result.begin(), result.end(), target->midiEvents.events);
  target->midiRecordEvents.count = 0;
  RecountMidiSourceStats(target);
  TempoStoreObjectMusicalPositions(p, o, 0, nullptr, nullptr);
  return true;
}

// The live buffer fetched last (kind 1), held until a fetch with
// kLiveFetchToRecord hands it back. Touched only by whoever holds busy.
MidiInputQueue* g_live = nullptr;

bool recordingRuns() {
  return g_state.state == kMidiRecArmed || g_state.state == kMidiRecRecording;
}

// FetchLiveMidiInput's work, with busy held by the caller.
MidiInputQueue* fetchLive(ProjektInfo* p, InstrumentLiveInput* inst, int blockSize, int flags,
                          int64_t blockStart) {
  if (flags & kLiveFetchSwap) {
    if (g_live) ReleaseMidiInputQueueBuffer(1);
    g_live = GetMidiInputQueue(1, nullptr);
  }
  MidiInputQueue* q = g_live;
  if (!q) return nullptr;
  if ((flags & kLiveFetchFeed) && p && inst)
    FeedLiveMidiToInstrument(p, inst, q, blockSize, blockStart);
  if (flags & kLiveFetchToRecord) {
    if (recordingRuns()) QueueInjectedMidiEvent(q, nullptr);
    ReleaseMidiInputQueueBuffer(1);
    g_live = nullptr;
  }
  return q;
}

// The layer's SysEx bodies join the queue that recording reads.
void addSysExBody(int32_t id, const uint8_t* data, int bytes) {
  if (bytes <= 0) return;
  if (SysExEntry* e = AddSysEx(&g_state.readQueue.sysEx, bytes, id, 0))
    std::copy(data, data + bytes, e->data);
}

// Waits (main thread) until the audio threads' live fetch lets go of busy.
void takeBusy() {
  int expected = 0;
  while (!g_state.busy.compare_exchange_weak(expected, 1)) {
    expected = 0;
    std::this_thread::yield();
  }
}

}  // namespace

MidiRecordServices& midiRecordServices() { return g_services; }
MidiRecordState& midiRecordState() { return g_state; }

// --- Queue helpers -----------------------------------------------------------------

void ClearMidiInputQueue(MidiInputQueue* q) {
  if (!q) return;
  q->first = q->last = q->filling = nullptr;
  q->chunkCount = 0;
  ListInit(&q->sysEx.list, &q->sysEx.count, 0);
  q->sysEx.flags = 0;
}

void FreeMidiInputQueueChunks(MidiInputQueue* q) {
  if (!q) return;
  q->filling = nullptr;
  int n = q->chunkCount;
  while (q->first && n-- > 0) {
    MidiInputChunk* c = q->first;
    q->first = c->next;
    --q->chunkCount;
    GiveBackMidiInputChunk(c);
  }
  if (!q->first) {
    q->last = nullptr;
    q->chunkCount = 0;
  }
}

void MoveQueueContents(MidiInputQueue* from, MidiInputQueue* to) {
  if (!from || !to || from == to) return;
  if (from->first) {
    if (to->last)
      to->last->next = from->first;
    else
      to->first = from->first;
    to->last = from->last;
    to->chunkCount += from->chunkCount;
  }
  from->first = from->last = from->filling = nullptr;
  from->chunkCount = 0;
  if (!to->sysEx.list.head) ListInit(&to->sysEx.list, &to->sysEx.count, 0);
  if (from->sysEx.list.head) {
    while (ListNode* n = ListRemHead(&from->sysEx.list, &from->sysEx.count, -2))
      ListAddTail(&to->sysEx.list, n, &to->sysEx.count, -2);
  }
}

void ReleaseMidiInputQueue(MidiInputQueue* q, int kind) {
  if (q) {
    ReleaseSysExEntries(&q->sysEx);
    for (MidiInputChunk* c = q->first; c; c = c->next) c->flags &= ~kMidiChunkClosed;
  }
  ReleaseMidiInputQueueBuffer(kind);
}

PlayListEntry* SetRecordedInPass(PlayListEntry* o) {
  if (o) o->ple_State |= kObjectRecordedInPass;
  return o;
}

PlayListEntry* GetTrackMidiTake(SampleInfo* t) {
  auto it = g_tracks.find(t);
  return it == g_tracks.end() ? nullptr : it->second.take;
}

void SetTrackMidiTake(SampleInfo* t, PlayListEntry* o) {
  TrackRecord& tr = g_tracks[t];
  tr.take = o;
  tr.ownTake = false;
}

double MidiRecordTimeFactor() {
  const auto ref = static_cast<double>(g_state.latencyReferenceMs);
  double drift = 1.0;
  for (int k = 0; k < 2; ++k) {
    const double expected = g_state.driftExpected[k], end = g_state.driftMeasuredEnd[k];
    if (expected > 0 && end > ref) {
      drift = (end - ref) / expected;
      break;
    }
  }
  if (drift < 0.95 || drift > 1.05) drift = 1.0;
  const double speed = g_state.playSpeed > 0 ? g_state.playSpeed : 1.0;
  return drift / speed;
}

// --- Inputs ------------------------------------------------------------------------

int PrepareMidiInputs(ProjektInfo* p, int flags) {
  g_state.state = kMidiRecIdle;
  if (!p || p->pi_Kind != kProjektKindVip) return 0;
  int opened = 0;
  int failedPort = -1;
  void* owner = g_services.mainWindow ? g_services.mainWindow() : nullptr;
  forEachTrack(p, [&](SampleInfo* t, int) {
    if (failedPort >= 0) return;
    uint32_t usage = 0;
    if ((flags & kMidiInputsRecord) && armed(t)) usage |= kUsageRecord;
    if ((flags & kMidiInputsMonitor) && monitors(t)) usage |= kUsageMonitor;
    if (!usage) return;
    const int port = GetTrackInputDevice(t);
    const int result =
        g_services.openMidiInDevice ? g_services.openMidiInDevice(port, owner, usage, nullptr) : -1;
    if (result != 0)
      failedPort = port < 0 ? 0 : port;
    else
      ++opened;
  });
  if (failedPort >= 0) {
    if (g_services.closeAllMidiInDevices) g_services.closeAllMidiInDevices(kUsageBoth, 0);
    midiPlayState().warningCountdown.store(kMidiRecOpenWarningTicks);
    ShowMidiDeviceOpenError(kMidiDeviceInput | static_cast<uint32_t>(failedPort));
    return -1;
  }
  return opened ? 1 : 0;
}

int StartMidiInputs(ProjektInfo* p, int flags) {
  if (!p || p->pi_Kind != kProjektKindVip) return 0;
  // Whatever a former recording left goes back to the pool first.
  FreeMidiInputQueueChunks(&g_state.recordQueue);
  FreeMidiInputQueueChunks(&g_state.readQueue);
  ClearMidiInputQueue(&g_state.recordQueue);
  ClearMidiInputQueue(&g_state.readQueue);
  g_tracks.clear();
  ResetMidiInputQueues();
  PrepareMidiInputChunks(kMidiRecPoolChunks);
  EnableMidiInputQueue(true);
  int started = 0;
  bool failed = false;
  forEachTrack(p, [&](SampleInfo* t, int) {
    if (failed) return;
    uint32_t usage = 0;
    if ((flags & kMidiInputsRecord) && armed(t)) {
      usage = kUsageRecord;
      // The track's MIDI activity and levels start again; the last-value
      // words of the record belong to playback and stay.
      if (auto* data = static_cast<TrackMidiData*>(GetTrackMidiData(t, 1))) {
        data->activity = 0;
        for (auto& level : data->unitLevel) level[0] = level[1] = 0;
      }
      g_tracks[t];  // the cursor at chunk 0, entry -1
    } else if ((flags & kMidiInputsMonitor) && monitors(t)) {
      usage = kUsageMonitor;
    }
    if (!usage) return;
    const int port = GetTrackInputDevice(t);
    const int result =
        g_services.startMidiInDevice
            ? g_services.startMidiInDevice(port, flags & kMidiInputsDeferStart, usage)
            : -1;
    if (result != 0)
      failed = true;
    else
      ++started;
  });
  if (failed) {
    if (g_services.closeAllMidiInDevices) g_services.closeAllMidiInDevices(kUsageBoth, 0);
    EnableMidiInputQueue(false);
    return 0;
  }
  if (!started) {
    EnableMidiInputQueue(false);
    return 0;
  }
  if (g_state.state == kMidiRecIdle) g_state.state = kMidiRecArmed;
  g_state.project = p;
  if (flags & kMidiInputsRecord) g_state.takeNumber = nextTakeNumber(p);
  for (int k = 0; k < 2; ++k) g_state.driftExpected[k] = g_state.driftMeasuredEnd[k] = 0;
  g_state.punchInCount = 0;
  g_state.loopWrap[0] = g_state.loopWrap[1] = 0;
  g_state.inputPending = g_state.takeProcessed = false;
  g_state.lastPosition = -1;
  int64_t rangeStart = 0, rangeEnd = 0;
  recordRange(p, &rangeStart, &rangeEnd);
  g_state.inputStartPosition = (flags & kMidiInputsAtPlayPosition) && g_services.playPosition
                                   ? g_services.playPosition(p)
                                   : rangeStart;
  g_state.passStart = g_state.inputStartPosition;
  g_state.passOffset = 0;
  g_state.recordedEnd = g_state.passStart;
  g_state.startTimeMs = g_state.referenceTimeMs = nowMs();
  // No live consumer has fetched yet: the record step fetches from the start.
  g_state.lastLiveFetchMs.store(g_state.startTimeMs - 1001);
  g_state.latencyMs = MainSettings.MidiRecordOffset;
  g_state.playSpeed = 1.0;
  if (!(flags & kMidiInputsDeferStart)) {
    g_state.latencyReferenceMs = g_state.startTimeMs;
    g_state.inputKind =
        ((flags & kMidiInputsRecord) ? 1 : 0) | ((flags & kMidiInputsMonitor) ? 2 : 0);
  }
  return 1;
}

int StartMidiRecording(ProjektInfo* p, bool recording) {
  if (PrepareMidiInputs(p, kMidiInputsMonitor) <= 0) return 0;
  return StartMidiInputs(
      p, recording ? kMidiInputsMonitor : kMidiInputsMonitor | kMidiInputsAtPlayPosition);
}

bool StopMidiInputs(ProjektInfo* p, bool drain) {
  if (!p) return false;
  const bool ok = forEachUsedPort(p, g_services.stopMidiInDevice);
  g_state.inputKind = 0;
  EnableMidiInputQueue(false);
  takeBusy();
  if (g_live) {
    ReleaseMidiInputQueueBuffer(1);
    g_live = nullptr;
  }
  if (!drain) {
    // The finished buffer goes to the record queue for FinishMidiRecording.
    if (MidiInputQueue* q = GetMidiInputQueue(2, nullptr)) {
      QueueInjectedMidiEvent(q, nullptr);
      ReleaseMidiInputQueueBuffer(2);
    }
  }
  g_state.busy.store(0);
  if (drain) DrainMidiInputToAutomation(p);
  return ok;
}

bool CloseMidiInputs(ProjektInfo* p) {
  if (!p) return false;
  return forEachUsedPort(p, g_services.closeMidiInDevice);
}

void StopMidiRecording(ProjektInfo* p) {
  StopMidiInputs(p, true);
  CloseMidiInputs(p);
}

// --- Recording ---------------------------------------------------------------------

void PullEarlyEventsToStart(MidiEventArray* a, double start) {
  if (!a) return;
  for (int i = 0; i < a->count; ++i) {
    MidiEvent& e = a->events[i];
    if (IsMidiEventDeleted(e)) continue;
    if (e.time > start + 0.0001) break;
    if ((e.message & 0xF0) == 0xF0) continue;
    // Only events at or before the start are pulled, so each moves once.
    if (e.time < start - 0.13 || e.time > start) continue;
    e.time = isNoteOff(e.message) ? start + 0.1301 : start + 0.0001;
    const double ms = e.time * 1000.0;
    const auto whole = static_cast<uint32_t>(std::llround(ms));
    e.seconds = static_cast<uint16_t>(std::min<uint32_t>(whole / 1000, 65535));
    e.milliseconds = static_cast<uint16_t>(whole % 1000);
    // Forward past every following event at a smaller or equal time.
    int k = i;
    while (k + 1 < a->count && a->events[k + 1].time <= a->events[k].time) {
      std::swap(a->events[k], a->events[k + 1]);
      ++k;
    }
    if (k != i) --i;  // the event now at i is yet to be looked at
  }
}

bool RecordMidiTrack(ProjektInfo* p, SampleInfo* t, MidiInputQueue* queue, int64_t passStart,
                     int64_t positionInPass, int takeNumber, int64_t passOffset,
                     int64_t windowLength, int flags) {
  if (!p || !t || !queue) return false;
  const int trackIndex = trackIndexOf(p, t);
  if (trackIndex < 0) return false;
  const int rate = rateOf(p);
  TrackRecord& tr = g_tracks[t];
  const int64_t inPass = std::max<int64_t>(positionInPass - passOffset, 0);
  const int64_t span = windowLength > 0 ? std::min(inPass, windowLength) : inPass;
  const bool loop = (p->pi_PlayMode & kPlayModeLoop) != 0;
  int64_t rangeStart = 0, rangeEnd = 0;
  recordRange(p, &rangeStart, &rangeEnd);

  // 2. The take object.
  if (tr.take && !objectOnTrack(t, tr.take)) tr.take = nullptr;
  if (tr.take) {
    int64_t newEnd = passStart + span;
    if (!loop) newEnd = std::min(newEnd, rangeEnd);
    extendTake(p, t, trackIndex, tr.take, newEnd);
  } else {
    int64_t length = std::max<int64_t>(span, 0);
    tr.take = createTake(p, t, trackIndex, passStart, length, takeNumber);
    tr.ownTake = tr.take != nullptr;
    if (!tr.take) return false;
  }
  PlayListEntry* o = tr.take;
  ProjektInfo* src = o->ple_Project;
  if (!src) return false;

  // 4. New events from the track's port.
  const int port = GetTrackInputDevice(t);
  const int split = t->si_Midi.keySplit;
  const double factor = MidiRecordTimeFactor();
  const double passStartMs = samplesToMs(passOffset, rate);
  const int64_t endIn = (flags & kMidiRecFinal) || windowLength <= 0 ? span : windowLength;
  const double passEndMs = samplesToMs(passOffset + endIn, rate);
  const double takeOffsetMs = samplesToMs(o->ple_SourceStart + passStart - o->ple_StartZeit, rate);
  MidiEventArray& rec = src->midiRecordEvents;
  std::vector<int32_t> sysExIds;
  bool stop = false;
  int ci = 0;
  for (MidiInputChunk* c = queue->first; c && !stop; c = c->next, ++ci) {
    if (ci < tr.chunk) continue;
    for (int e = ci == tr.chunk ? tr.entry + 1 : 0; e < c->count; ++e) {
      const MidiInputEntry& en = c->entries[e];
      const uint32_t m = en.message;
      const uint32_t type = m & 0xF0;
      const bool ignored =
          (en.entryFlags & kMidiEntryThruConsumed) && !(en.entryFlags & kMidiEntryInjected);
      const bool sysEx = (m & 0xFF) == 0xF0;
      // Of the system messages only SysEx is recorded (with its body).
      bool skip = en.port != port || ignored || !(en.entryFlags & kMidiEntryValid) ||
                  (type == 0xF0 && !sysEx) || type < 0x80;
      if (!skip && (type == 0x80 || type == 0x90) && split != 0) {
        const int key = static_cast<int>((m >> 8) & 0x7F);
        skip = split > 0 ? key < split : key >= -split;
      }
      if (skip) {
        tr.chunk = ci;
        tr.entry = e;
        continue;
      }
      const double ms = double(static_cast<int32_t>(en.timestamp - g_state.startTimeMs)) * factor -
                        g_state.latencyMs;
      if (ms > passEndMs || (ms > passEndMs - kMidiRecEdgeMs && isNoteOn(m))) {
        g_state.inputPending = true;
        stop = true;
        break;
      }
      double rel = ms - passStartMs;
      if (rel <= -kMidiRecEdgeMs) {
        tr.chunk = ci;
        tr.entry = e;
        continue;
      }
      rel = std::max(rel, 0.0) + takeOffsetMs;
      if (!rec.Resize(rec.count + 1, rec.capacity * 2)) {
        stop = true;  // memory short: the entries stay in the queue
        break;
      }
      if (sysEx) sysExIds.push_back(static_cast<int32_t>(m >> 8));
      MidiEvent& ev = rec.events[rec.count - 1];
      ev = MidiEvent{};
      ev.message = m;
      ev.time = rel * 0.001;
      ev.seconds = static_cast<uint16_t>(std::min<double>(std::floor(rel / 1000.0), 65535.0));
      ev.milliseconds = static_cast<uint16_t>(static_cast<int64_t>(rel) % 1000);
      ev.sourceTag = 0;
      ev.quarterPos = -1.0;
      auto wholeMs = [](const MidiEvent& x) {
        return uint32_t{x.seconds} * 1000u + x.milliseconds;
      };
      for (int k = rec.count - 1; k > 0 && wholeMs(rec.events[k - 1]) > wholeMs(rec.events[k]); --k)
        std::swap(rec.events[k - 1], rec.events[k]);
      tr.chunk = ci;
      tr.entry = e;
    }
    if (!stop && c->count >= kMidiInputChunkEntries) {
      tr.chunk = ci + 1;
      tr.entry = -1;
    }
  }

  // 5. The bodies of the recorded SysEx messages go with the take (copied:
  // another track on the same port may record them too).
  for (int32_t id : sysExIds)
    if (const SysExEntry* body = queue->sysEx.list.head ? FindSysEx(&queue->sysEx, id) : nullptr) {
      if (CopySysEx(&src->sysExList, body)) src->sysExList.flags |= 0x1;
    }

  // 3. The pass end.
  bool kept = false;
  if (flags & kMidiRecPassEnd) kept = endPass(p, t, tr, passStart, inPass, windowLength);
  return kept;
}

bool ProcessMidiRecording(ProjektInfo* p, int flags) {
  if (!p) return false;
  const int rate = rateOf(p);
  // 1. The position.
  const auto elapsed = static_cast<int32_t>(g_state.referenceTimeMs - g_state.startTimeMs);
  const int64_t position = msToSamples(std::max<int32_t>(elapsed, 0), rate);
  // 2. The queues.
  if (!(flags & kMidiRecNoFetch)) {
    // The live consumers hand the input to the record queue themselves
    // while they run; when they have not fetched for a second, this step
    // fetches it. A live fetch that runs right now keeps the queue until
    // the next step.
    int expected = 0;
    if (g_state.busy.compare_exchange_strong(expected, 1)) {
      const auto quiet =
          static_cast<int32_t>(g_state.referenceTimeMs - g_state.lastLiveFetchMs.load());
      if (quiet > 1000 || quiet < 0)
        fetchLive(p, nullptr, 0, kLiveFetchSwap | kLiveFetchToRecord, 0);
      MoveQueueContents(&g_state.recordQueue, &g_state.readQueue);
      g_state.busy.store(0);
    }
    // After the entries: every body an entry taken names is among them.
    if (g_services.takeSysExBodies) g_services.takeSysExBodies(&addSysExBody);
    PrepareMidiInputChunks(kMidiRecPoolChunks);
  }
  // 3. The window.
  int64_t rangeStart = 0, rangeEnd = 0;
  recordRange(p, &rangeStart, &rangeEnd);
  int64_t windowStart = g_state.passStart;
  int64_t windowEnd = rangeEnd;
  int64_t punchIn = 0, punchOut = 0;
  if (g_services.punchWindow && g_services.punchWindow(p, &punchIn, &punchOut) &&
      punchOut > punchIn)
    windowEnd = punchOut;
  const bool loop = (p->pi_PlayMode & kPlayModeLoop) != 0;
  if (loop) windowEnd = std::max(rangeEnd, windowStart);  // the loop range
  const int64_t windowLength = std::max<int64_t>(windowEnd - windowStart, 0);
  // 4. Loop passes: the k-th pass begins k whole loop lengths after the
  // first, so every take of the loop starts at the loop start. The pass
  // that the position left ends at its window end; what was played after
  // it stays in the queue for the next pass.
  if (loop && windowLength > 0 && position - g_state.passOffset >= windowLength) {
    bool kept = false;
    forEachTrack(p, [&](SampleInfo* t, int) {
      if (!armed(t)) return;
      kept |=
          RecordMidiTrack(p, t, &g_state.readQueue, g_state.passStart,
                          g_state.passOffset + windowLength, g_state.takeNumber, g_state.passOffset,
                          windowLength, kMidiRecPunchOut | kMidiRecLoopPass);
      TrackRecord& tr = g_tracks[t];
      if (tr.take) tr.take->ple_State &= ~kObjectRecordingTake;
      tr.take = nullptr;
    });
    if (kept) {
      g_state.takeProcessed = true;
      ++g_state.takeNumber;
    }
    g_state.passOffset += (position - g_state.passOffset) / windowLength * windowLength;
    g_state.inputPending = false;
    flags |= kMidiRecLoopPass;
  }
  // 5. Every record-armed track.
  bool any = false;
  forEachTrack(p, [&](SampleInfo* t, int) {
    if (!armed(t)) return;
    any |= RecordMidiTrack(p, t, &g_state.readQueue, g_state.passStart, position,
                           g_state.takeNumber, g_state.passOffset, windowLength, flags);
  });
  if (any) {
    g_state.takeProcessed = true;
    if (flags & kMidiRecPassEnd) ++g_state.takeNumber;
  }
  // 6. The recorded end.
  g_state.recordedEnd = g_state.passStart + std::max<int64_t>(position - g_state.passOffset, 0);
  // 7. The final step consolidates the objects recorded into in this pass.
  if (flags & kMidiRecFinal) {
    forEachTrack(p, [&](SampleInfo* t, int) {
      if (!armed(t)) return;
      std::vector<PlayListEntry*> marked;
      for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
        if (IsRecordedInPass(reinterpret_cast<PlayListEntry*>(n)))
          marked.push_back(reinterpret_cast<PlayListEntry*>(n));
      for (PlayListEntry* o : marked) {
        ClearRecordedInPass(o);
        ConsolidateMidiObject(p, t, o);
      }
    });
  }
  return any;
}

bool MidiRecordTimer() {
  ProjektInfo* p = g_state.project;
  if (!p || p->pi_Kind != kProjektKindVip || g_state.state == kMidiRecIdle) return false;
  int64_t rangeStart = 0, rangeEnd = 0;
  recordRange(p, &rangeStart, &rangeEnd);
  int64_t punchIn = rangeStart, punchOut = rangeEnd;
  if (g_services.punchWindow) {
    int64_t in = 0, out = 0;
    if (!g_services.punchWindow(p, &in, &out)) return g_state.state == kMidiRecRecording;
    punchIn = in;
    punchOut = out > in ? out : rangeEnd;
  }
  // A record range that starts inside the window starts the recording.
  if (rangeStart > punchIn && rangeStart < punchOut) punchIn = rangeStart;
  const uint32_t now = nowMs();
  const int rate = rateOf(p);
  const int64_t position =
      g_state.inputStartPosition +
      msToSamples(std::max<int32_t>(static_cast<int32_t>(now - g_state.startTimeMs), 0), rate);
  // 3. Into the window: recording, the pass starts at the punch-in.
  if (position >= punchIn && position < punchOut && g_state.state != kMidiRecRecording &&
      g_state.state != kMidiRecFinished) {
    g_state.state = kMidiRecRecording;
    ++g_state.punchInCount;
    g_state.passStart = std::max(punchIn, g_state.inputStartPosition);
    g_state.passOffset = g_state.passStart - g_state.inputStartPosition;
  }
  const bool backwards = g_state.lastPosition >= 0 && position < g_state.lastPosition;
  // Loop recording ends its passes itself (ProcessMidiRecording) and runs
  // until the record stop.
  const bool loop = (p->pi_PlayMode & kPlayModeLoop) != 0;
  if (g_state.state == kMidiRecRecording) {
    g_state.referenceTimeMs = now;
    if (loop || (position < punchOut && !backwards)) {
      ProcessMidiRecording(p, 0);
    } else {
      if (backwards) {
        g_state.loopWrap[1] = g_state.loopWrap[0] ? 0 : 1;
        g_state.loopWrap[0] = 1;
      }
      g_state.takeProcessed = false;
      ProcessMidiRecording(p, kMidiRecPunchOut);
      if (position >= punchOut) g_state.state = kMidiRecFinished;
      if (g_state.takeProcessed) CreateUndoProjekt(p, kMidiRecUndoText, 0, 0, nullptr);
    }
  }
  g_state.lastPosition = position;
  return g_state.state == kMidiRecRecording;
}

int FinishMidiRecording(ProjektInfo* p, bool keep) {
  if (!p) return 1;
  takeBusy();
  MoveQueueContents(&g_state.recordQueue, &g_state.readQueue);
  g_state.busy.store(0);
  if (g_services.takeSysExBodies) g_services.takeSysExBodies(&addSysExBody);
  if (keep && (g_state.state == kMidiRecRecording)) {
    g_state.referenceTimeMs = nowMs();
    ProcessMidiRecording(p, kMidiRecNoFetch | kMidiRecFinal);
  }
  forEachTrack(p, [&](SampleInfo* t, int) {
    if (!armed(t)) return;
    auto it = g_tracks.find(t);
    if (it == g_tracks.end() || !it->second.take) return;
    PlayListEntry* o = it->second.take;
    if (!objectOnTrack(t, o)) return;
    o->ple_State &= ~kObjectRecordingTake;
    // A take whose pass did not end holds only recorded events: without
    // keep they go, and a take of our own without events goes with them.
    if (ProjektInfo* src = o->ple_Project) {
      src->midiRecordEvents.count = 0;
      if (it->second.ownTake && src->midiEvents.count == 0) removeTake(t, o);
    }
  });
  g_tracks.clear();
  ReleaseSysExEntries(&g_state.readQueue.sysEx);
  FreeMidiInputQueueChunks(&g_state.readQueue);
  FreeMidiInputQueueChunks(&g_state.recordQueue);
  ClearMidiInputQueue(&g_state.readQueue);
  ClearMidiInputQueue(&g_state.recordQueue);
  g_state.state = kMidiRecIdle;
  g_state.project = nullptr;
  return 1;
}

// --- Live input ---------------------------------------------------------------------

MidiInputQueue* FetchLiveMidiInput(ProjektInfo* p, InstrumentLiveInput* inst, int blockSize,
                                   int flags, int64_t blockStart) {
  const bool guarded = inst || (flags & kLiveFetchNoInstrument);
  if (guarded) {
    int expected = 0;
    if (!g_state.busy.compare_exchange_strong(expected, 1)) return nullptr;
    g_state.lastLiveFetchMs.store(nowMs());
  }
  MidiInputQueue* q = fetchLive(p, inst, blockSize, flags, blockStart);
  if (guarded) g_state.busy.store(0);
  return q;
}

int FeedLiveMidiToInstrument(ProjektInfo* p, InstrumentLiveInput* inst, const MidiInputQueue* q,
                             int blockSize, int64_t blockStart) {
  if (!inst || !q || blockSize <= 0 || !g_services.deliverInstrumentEvent) return 0;
  const double perMs = rateOf(p) / 1000.0;
  const bool timed = inst->liveTimeMs != 0;
  const int bindings = std::clamp(inst->bindingCount, 0, kMaxInstrumentBindings);
  int delivered = 0;
  for (const MidiInputChunk* c = q->first; c; c = c->next) {
    const int count = std::min(c->count, kMidiInputChunkEntries);
    for (int e = 0; e < count; ++e) {
      const MidiInputEntry& en = c->entries[e];
      if (!(en.entryFlags & kMidiEntryValid) || (en.entryFlags & kMidiEntryThruConsumed)) continue;
      bool mine = false;
      for (int b = 0; b < bindings && !mine; ++b) mine = inst->bindings[b].inputPort == en.port;
      if (!mine) continue;
      MidiOutEvent ev{};
      ev.message = en.message;
      ev.time = -1.0;
      if (inst->routingValid) {
        ev.routeA = inst->routeA;
        ev.routeB = inst->routeB;
      }
      int64_t offset = delivered;
      if (timed)
        offset =
            std::llround(double(static_cast<int32_t>(en.timestamp - inst->liveTimeMs)) * perMs +
                         double(inst->liveSamples - blockStart));
      offset = std::clamp<int64_t>(offset, 0, blockSize - 1);
      g_services.deliverInstrumentEvent(inst, &ev, static_cast<int>(offset));
      ++delivered;
    }
  }
  return delivered;
}

bool QueueInjectedMidiEvent(MidiInputQueue* q, const MidiInputEntry* entry) {
  MidiInputQueue& r = g_state.recordQueue;
  if (q) {
    for (MidiInputChunk* c = q->first; c; c = c->next) c->flags |= kMidiChunkClosed;
    MoveQueueContents(q, &r);
  }
  if (!entry) return true;
  MidiInputChunk* c = r.last;
  if (!c || c->count >= kMidiInputChunkEntries) {
    c = TakeMidiInputChunk();
    if (!c) {
      CountMidiInputQueueDrop("injected entry");
      return false;
    }
    if (r.last)
      r.last->next = c;
    else
      r.first = c;
    r.last = c;
    ++r.chunkCount;
  }
  MidiInputEntry injected = *entry;
  injected.entryFlags |= kMidiEntryInjected | kMidiEntryValid;
  c->entries[c->count++] = injected;
  return true;
}

// --- Controller learning -----------------------------------------------------------

namespace {

struct LearnState {
  int lastController = -1;
  int count = 0;
  bool sysEx = false;
  SysExLearnPattern pattern{};
};
LearnState g_learn;

const SysExEntry* findSysEx(const MidiInputQueue* q, int32_t id) {
  if (!q || !q->sysEx.list.head) return nullptr;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&q->sysEx.list)); n; n = ListNext(n)) {
    const auto* e = reinterpret_cast<const SysExEntry*>(n);
    if (e->id == id) return e;
  }
  return nullptr;
}

}  // namespace

void ResetMidiLearning() { g_learn = LearnState{}; }

bool OpenLearnMidiInput(ProjektInfo*, SampleInfo* track) {
  if (!track || !g_services.openMidiInDevice || !g_services.startMidiInDevice) return false;
  const int port = GetTrackInputDevice(track);
  void* owner = g_services.mainWindow ? g_services.mainWindow() : nullptr;
  if (g_services.openMidiInDevice(port, owner, kUsageMonitor, nullptr) != 0) return false;
  PrepareMidiInputChunks(kMidiRecPoolChunks);
  EnableMidiInputQueue(true);
  ResetMidiLearning();
  return g_services.startMidiInDevice(port, 0, kUsageMonitor) == 0;
}

bool CloseLearnMidiInput(ProjektInfo*, SampleInfo* track) {
  if (!track) return false;
  const int port = GetTrackInputDevice(track);
  bool ok = true;
  if (g_services.stopMidiInDevice) ok &= g_services.stopMidiInDevice(port, kUsageMonitor) == 0;
  if (g_services.closeMidiInDevice) ok &= g_services.closeMidiInDevice(port, kUsageMonitor) == 0;
  if (g_state.state == kMidiRecIdle) EnableMidiInputQueue(false);
  return ok;
}

int MatchSysExPattern(const uint8_t* sample, int length, SysExLearnPattern* pattern) {
  if (!sample || !pattern || length != pattern->length || length <= 0 || length > kLearnSysExBytes)
    return -1;
  const bool nibbles = (pattern->flags & kLearnTwoNibbles) != 0;
  int first = -1, differing = 0;
  for (int i = 0; i < length; ++i) {
    if (sample[i] == pattern->data[i]) continue;
    if (first < 0) first = i;
    ++differing;
    // One byte may differ; with the two-nibble value also the one after it.
    if (differing > (nibbles ? 2 : 1) || (differing == 2 && i != first + 1)) return -1;
  }
  if (first >= 0) {
    if (pattern->varying < 0) pattern->varying = first;
    if (first != pattern->varying && !(nibbles && first == pattern->varying + 1)) return -1;
  }
  const int v = pattern->varying;
  if (v < 0) return -1;
  if (nibbles) {
    if (v + 1 >= length) return -1;
    return (sample[v] & 0x7) << 4 | (sample[v + 1] & 0xF);
  }
  return sample[v];
}

int LearnMidiControllerFromQueue(const MidiInputQueue* q, SysExLearnPattern* out, bool twoNibble) {
  if (!q) return -1;
  for (const MidiInputChunk* c = q->first; c; c = c->next) {
    const int count = std::min(c->count, kMidiInputChunkEntries);
    for (int e = 0; e < count; ++e) {
      const MidiInputEntry& en = c->entries[e];
      if (!(en.entryFlags & kMidiEntryValid)) continue;
      const uint32_t m = en.message;
      bool same = false;
      if ((m & 0xF0) == 0xB0) {
        const int controller = static_cast<int>(m & 0xFFFF);
        same = !g_learn.sysEx && controller == g_learn.lastController;
        g_learn.sysEx = false;
        g_learn.lastController = controller;
      } else if ((m & 0xFF) == 0xF0) {
        const SysExEntry* body = findSysEx(q, static_cast<int32_t>(m >> 8));
        if (!body || body->length < 1 || body->length > kLearnSysExBytes) {
          g_learn.count = 0;
          g_learn.lastController = -1;
          g_learn.sysEx = false;
          continue;
        }
        if (g_learn.sysEx)
          same = MatchSysExPattern(body->data, body->length, &g_learn.pattern) >= 0;
        if (!same) {
          g_learn.pattern = SysExLearnPattern{};
          g_learn.pattern.length = body->length;
          g_learn.pattern.varying = -1;
          g_learn.pattern.flags = twoNibble ? kLearnTwoNibbles : 0;
          std::copy(body->data, body->data + body->length, g_learn.pattern.data);
        }
        g_learn.sysEx = true;
        g_learn.lastController = -1;
      } else {
        g_learn.count = 0;
        g_learn.lastController = -1;
        g_learn.sysEx = false;
        continue;
      }
      g_learn.count = same ? g_learn.count + 1 : 1;
      if (g_learn.count > 4) {
        g_learn.count = 0;
        if (g_learn.sysEx) {
          if (out) *out = g_learn.pattern;
          return kLearnedSysEx;
        }
        return g_learn.lastController;
      }
    }
  }
  return -1;
}

int LearnMidiController(SysExLearnPattern* pattern, bool twoNibble) {
  MidiInputQueue* q =
      FetchLiveMidiInput(nullptr, nullptr, 0, kLiveFetchSwap | kLiveFetchNoInstrument, 0);
  if (!q) return -1;
  const int result = LearnMidiControllerFromQueue(q, pattern, twoNibble);
  // Handed back at once: the next call swaps again.
  int expected = 0;
  if (g_state.busy.compare_exchange_strong(expected, 1)) {
    if (g_live) ReleaseMidiInputQueueBuffer(1);
    g_live = nullptr;
    g_state.busy.store(0);
  }
  return result;
}

// --- Automation from input -----------------------------------------------------------

int DrainMidiInputToAutomation(ProjektInfo* p) {
  if (!p) return 0;
  takeBusy();
  MidiInputQueue* q = GetMidiInputQueue(2, nullptr);
  g_state.busy.store(0);
  if (!q) return 0;
  if (g_services.takeSysExBodies) g_services.takeSysExBodies(&addSysExBody);
  const int rate = rateOf(p);
  int points = 0;
  for (const MidiInputChunk* c = q->first; c; c = c->next) {
    const int count = std::min(c->count, kMidiInputChunkEntries);
    for (int e = 0; e < count; ++e) {
      const MidiInputEntry& en = c->entries[e];
      if (!(en.entryFlags & kMidiEntryValid)) continue;
      const uint32_t m = en.message;
      const int64_t position =
          g_state.inputStartPosition +
          msToSamples(double(static_cast<int32_t>(en.timestamp - g_state.startTimeMs)), rate);
      auto record = g_services.recordControllerPoint;
      if ((m & 0xF0) == 0xB0) {
        const int value = (static_cast<int>((m >> 16) & 0x7F) - 64) * 512;
        if (record)
          record(p, en.port, static_cast<int>(m & 0x0F), static_cast<int>((m >> 8) & 0x7F), value,
                 position, nullptr, 0);
        ++points;
      } else if ((m & 0xFF) == 0xF0 && g_state.readQueue.sysEx.list.head) {
        const SysExEntry* body = FindSysEx(&g_state.readQueue.sysEx, static_cast<int32_t>(m >> 8));
        if (!body || body->length < 1 || body->length > kLearnSysExBytes) continue;
        if (record) record(p, en.port, 0, -1, 0, position, body->data, body->length);
        ++points;
      }
    }
  }
  ReleaseMidiInputQueueBuffer(2);
  return points;
}
