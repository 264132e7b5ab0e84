#include "MIDI/MidiEvents.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/TempoMap.h"
#include "platform/base/File.h"
#include "platform/base/Log.h"
#include "platform/base/MmSystemCodes.h"
#include "platform/midi/MidiEngine.h"

namespace {

bool isNoteOff(uint32_t message) {
  const uint32_t type = message & 0xF0;
  return type == 0x80 || (type == 0x90 && ((message >> 16) & 0x7F) == 0);
}
bool isNoteOn(uint32_t message) { return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) > 0; }
int channelKey(uint32_t message) {
  return static_cast<int>(message & 0x0F) * 128 + static_cast<int>((message >> 8) & 0x7F);
}

// Moves events[at] backwards past every event with a greater time.
void sinkBack(MidiEvent* events, int at) {
  const MidiEvent moving = events[at];
  int i = at;
  while (i > 0 && events[i - 1].time > moving.time) {
    events[i] = events[i - 1];
    --i;
  }
  events[i] = moving;
}

std::atomic<MidiJobStarter> g_jobStarter{nullptr};

}  // namespace

void SetMidiJobStarterForTesting(MidiJobStarter starter) { g_jobStarter.store(starter); }

void SetMidiEventClock(MidiEvent* e, double seconds) {
  const double whole = std::floor(seconds < 0 ? 0.0 : seconds);
  e->seconds = static_cast<uint16_t>(std::min(whole, 65535.0));
  e->milliseconds =
      static_cast<uint16_t>(std::clamp(std::trunc(seconds * 1000.0 - whole * 1000.0), 0.0, 999.0));
  e->reserved1 = 0;
}

void SetMidiEventTime(ProjektInfo* p, PlayListEntry* o, MidiEvent* e, double value, unsigned mode,
                      MarkerListEntry** hint, const double* quarterOffset) {
  if (!e) return;
  const double rate = ProjectRate(p);
  const double offset = quarterOffset ? *quarterOffset : 0.0;
  double shift = 0.0, residual = 0.0;
  if (o) {
    shift = static_cast<double>(o->ple_StartZeit - o->ple_SourceStart);
    if (auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(o, 0)))
      residual = ext->originResidual;
  }
  const unsigned search = hint && *hint ? kMusicalFromHint : 0;
  if (mode & kMidiTimeSeconds) {
    e->time = value;
    e->quarterPos = o ? SamplesToMusicalTime(p, value * rate + shift + residual, hint,
                                             kMusicalQuarters | search, 0) -
                            offset
                      : -1.0;
  } else if (mode & kMidiTimeBars) {
    const double s = MusicalTimeToSamples(p, value, hint, search);
    e->time = s / rate;
    e->quarterPos = SamplesToMusicalTime(p, s, hint, kMusicalQuarters | kMusicalFromHint, 0);
  } else if (mode & kMidiTimeQuarters) {
    const double absolute = (mode & kMidiTimeRelative) ? value : value + offset;
    const double s = MusicalTimeToSamples(p, absolute, hint, kMusicalQuarters | search);
    const double origin = MusicalTimeToSamples(p, offset, nullptr, kMusicalQuarters) - residual;
    e->quarterPos = absolute - offset;
    e->time = std::max(s - origin, 0.0) / rate;
  }
  SetMidiEventClock(e, e->time);
}

void InsertMidiEventSorted(BounceContext* c, const MidiOutEvent* out, double sampleOffset,
                           SysExList* sourceSysEx) {
  if (!c || !out || !c->destination) return;
  ProjektInfo* d = c->destination;
  double position = static_cast<double>(c->blockPosition) + sampleOffset - c->positionCorrection;
  if (!(position > 0)) position = 0;
  MidiEventArray& a = d->midiEvents;
  if (!a.Reserve(1024)) {
    ++c->droppedCount;
    return;
  }
  const int before = a.count;
  if (!a.Resize(c->insertedCount + 1, 2 * a.count)) {
    ++c->droppedCount;
    return;
  }
  MidiEvent& e = a.events[c->insertedCount];
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.message = out->message;
  e.sourceTag = out->sourceTag;
  std::memcpy(e.attributes, out->attributes, sizeof e.attributes);
  e.attribute5 = out->attribute5;
  e.eventFlags = out->eventFlags;
  SetMidiEventTime(d, nullptr, &e, position / ProjectRate(d), kMidiTimeSeconds, nullptr, nullptr);
  if ((e.message & 0xFF) == 0xF0) {
    if (SysExEntry* body = FindSysEx(sourceSysEx, static_cast<int32_t>(e.message >> 8))) {
      const int32_t id = NewSysExId();
      if (SysExEntry* copy = CopySysEx(&d->sysExList, body)) {
        copy->id = id;
        e.message = 0xF0u | static_cast<uint32_t>(id) << 8;
      }
    }
  }
  const int at = c->insertedCount++;
  if (before > 0) sinkBack(a.events, at);
}

bool TrimMidiEventsToWindow(MidiEventArray* a, double from, double to) {
  if (!a || !a->events || a->count <= 0) return true;
  static thread_local int counters[16 * 128];
  std::fill(std::begin(counters), std::end(counters), 0);
  for (int i = 0; i < a->count; ++i) {
    MidiEvent& e = a->events[i];
    if (e.time < from || IsMidiEventDeleted(e)) continue;
    if (e.time > to) break;
    if ((e.message & 0xFF) >= 0xF0) continue;
    int& c = counters[channelKey(e.message)];
    if (isNoteOn(e.message)) {
      ++c;
    } else if (isNoteOff(e.message)) {
      if (c > 0)
        --c;
      else
        e.sourceTag |= plat::kMidiEventDeletedTag;
    }
  }
  std::fill(std::begin(counters), std::end(counters), 0);
  std::vector<MidiEvent> created;
  for (int i = a->count - 1; i >= 0; --i) {
    MidiEvent& e = a->events[i];
    if (e.time < from) break;
    if (IsMidiEventDeleted(e) || e.time >= to || (e.message & 0xFF) >= 0xF0) continue;
    int& c = counters[channelKey(e.message)];
    if (isNoteOff(e.message)) {
      ++c;
    } else if (isNoteOn(e.message) && c < 1) {
      if (to < e.time + 0.002) {
        e.sourceTag |= plat::kMidiEventDeletedTag;
      } else {
        MidiEvent& off = created.emplace_back();
        std::memset(static_cast<void*>(&off), 0, sizeof off);
        off.message = 0x80u | (e.message & 0x0F) | (e.message & 0x7F00) | 64u << 16;
        off.sourceTag = e.sourceTag & 0xFF;
        off.time = to - 0.001;
        off.quarterPos = -1.0;
        SetMidiEventClock(&off, off.time);
        c = 1;  // one note-off ends the key
      }
    }
  }
  const int made = static_cast<int>(created.size());
  if (made == 0) return true;
  const int count = a->count;
  if (!a->Resize(count + made, 0)) return false;
  for (int k = 0; k < made; ++k) {
    a->events[count + k] = created[static_cast<size_t>(made - 1 - k)];
    sinkBack(a->events, count + k);
  }
  return true;
}

bool TrimObjectSource(ProjektInfo* p, PlayListEntry* o, bool recordArray) {
  if (!o || !o->ple_Project || !(o->ple_Project->pi_Flags & 0x8)) return false;
  ProjektInfo* source = o->ple_Project;
  const double rate = ProjectRate(p);
  const double from = static_cast<double>(o->ple_SourceStart) * 1000.0 / rate * 0.001 - 0.00001;
  const double to = static_cast<double>(o->ple_SourceEnd) * 1000.0 / rate * 0.001 + 0.00001;
  return TrimMidiEventsToWindow(recordArray ? &source->midiRecordEvents : &source->midiEvents, from,
                                to);
}

namespace {

// The body of SysEx `id` in `sysEx`, or null.
const SysExEntry* findSysExBody(SysExList* sysEx, int32_t id) {
  for (ListNode* n = ListFirst(&sysEx->list); n; n = ListNext(n)) {
    const auto* e = reinterpret_cast<const SysExEntry*>(n);
    if (e->id == id && e->data && e->length > 0) return e;
  }
  return nullptr;
}

// Sends `events` as engine jobs of at most 1024 events, each with the
// bodies of `sysEx` its SysEx events name (the engine copies them). The
// bodies are gathered on the stack; a job naming more than fit is split
// there, so nothing allocates here. The first failed job's result.
template <class Event>
int sendJobs(int count, int flags, const Event* events, int port, SysExList* sysEx) {
  if (count <= 0 || !events) return 0;
  constexpr int kStackBodies = 64;
  const bool withBodies = sysEx && sysEx->list.head;
  int result = 0;
  for (int done = 0; done < count;) {
    const int limit = std::min(count - done, kMidiJobMaxEvents);
    plat::MidiEngineEvent batch[kMidiJobMaxEvents];
    plat::MidiSysExBody bodies[kStackBodies];
    int bodyCount = 0;
    int n = 0;
    for (; n < limit; ++n) {
      const plat::MidiEngineEvent& e = events[done + n];
      if (withBodies && (e.message & 0xFF) == 0xF0) {
        const int32_t id = static_cast<int32_t>(e.message >> 8);
        bool known = false;
        for (int b = 0; b < bodyCount && !known; ++b) known = bodies[b].id == id;
        if (!known) {
          if (const SysExEntry* body = findSysExBody(sysEx, id)) {
            if (bodyCount == kStackBodies) break;  // the next job takes it
            bodies[bodyCount++] = {id, body->data, static_cast<uint32_t>(body->length)};
          }
        }
      }
      batch[n] = e;
    }
    const MidiJobStarter starter = g_jobStarter.load();
    const int r = starter         ? starter(n, flags, batch, port)
                  : bodyCount > 0 ? plat::startMidiJobEx(n, flags, batch, port, bodies, bodyCount)
                                  : plat::startMidiJob(n, flags, batch, port);
    if (r && !result) result = r;  // the first job that failed
    done += n;
  }
  return result;
}

}  // namespace

int SendMidiJob(int count, int flags, const MidiEvent* events, int port) {
  return sendJobs(count, flags, events, port, nullptr);
}

int SendMidiJobEx(int count, int flags, const MidiEvent* events, int port, SysExList* sysEx) {
  return sendJobs(count, flags, events, port, sysEx);
}

int SendMidiOutJob(int count, int flags, const MidiOutEvent* events, int port, SysExList* sysEx) {
  return sendJobs(count, flags, events, port, sysEx);
}

int PlayMidiEventNow(const plat::MidiEngineEvent* event, int port) {
  return event ? plat::playEvent(event, port) : plat::MMSYSERR_ERROR;
}

bool IsMidiFile(plat::File& file) {
  uint8_t b[4];
  if (file.read(b, 4) != 4) return false;
  if (std::memcmp(b, "MThd", 4) == 0) return true;
  if (std::memcmp(b, "RIFF", 4) != 0) return false;
  if (file.read(b, 4) != 4) return false;
  if (file.read(b, 4) != 4) return false;
  return std::memcmp(b, "RMID", 4) == 0;
}
