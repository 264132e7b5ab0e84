#include "MIDI/MidiJobCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "MIDI/DrumMaps.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleTime.h"
#include "core/Settings.h"
#include "core/TrackCurves.h"

namespace {

constexpr uint32_t kAsioOutputFlag = 0x20000;  // Flags4: ASIO output
constexpr int kVolumeCurveId = 0;

double tempoFactorOf(const PlayListEntry* o) {
  return o->ple_RateFactor > 0.0001f ? static_cast<double>(o->ple_RateFactor) : 1.0;
}

// The end of the object's output: fades end and notes are released here.
int64_t outputEndOf(const PlayListEntry* o) {
  return o->ple_AudibleEnd > 0 ? o->ple_AudibleEnd : o->ple_EndZeit;
}

bool isNote(uint32_t status) { return status == 0x80 || status == 0x90; }

void postOverload() {
  MidiPlayState& s = midiPlayState();
  // One message per playback run, shown by the main thread: a message box
  // on the audio thread would stall the output.
  if (s.overloadReported.exchange(true)) return;
  s.overloadMessages.fetch_add(1);
  PostMessageBoxToMainThread(kMidiOverloadText, 0);
}

// The track's volume curve value at a position, on the track volume's
// scale, or false where the curve leaves the velocity unchanged.
bool curveValueAt(const RubberCurve* curve, int64_t position, int32_t trackVolume,
                  int64_t projectLength, double* value) {
  const RubberListEntry* before = nullptr;
  const RubberListEntry* after = nullptr;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&curve->rc_Points)); n; n = ListNext(n)) {
    const auto* p = reinterpret_cast<const RubberListEntry*>(n);
    if (p->rle_Position <= position) {
      before = p;
    } else {
      after = p;
      break;
    }
  }
  double x0, v0, x1, v1;
  if (!before && !after) return false;
  if (!before) {
    x0 = 0;
    v0 = trackVolume;
  } else {
    x0 = static_cast<double>(before->rle_Position);
    v0 = static_cast<int32_t>(before->rle_Value);
  }
  if (!after) {
    x1 = static_cast<double>(projectLength);
    v1 = trackVolume;
  } else {
    x1 = static_cast<double>(after->rle_Position);
    v1 = static_cast<int32_t>(after->rle_Value);
  }
  if (!(x1 > x0)) return false;
  const double f = std::clamp((static_cast<double>(position) - x0) / (x1 - x0), 0.0, 1.0);
  *value = v0 + (v1 - v0) * f;
  return true;
}

int clampVelocity(double v) {
  v = std::clamp(v, 1.0, 127.0);
  return static_cast<int>(v + 0.499);
}

// The job buffer of one call and where it goes.
struct JobBuffer {
  MidiOutEvent events[kMidiJobMaxEvents];
  double keys[kMidiJobMaxEvents];
  int count = 0;
};

struct JobTarget {
  int device = -1;
  bool batch = false;
  bool sort = false;
  BounceContext* context = nullptr;
  SysExList* sysEx = nullptr;
};

void flushJob(JobBuffer& b, const JobTarget& target) {
  if (b.count <= 0) return;
  if (target.sort) SortJobEvents(b.count, b.keys, b.events);
  MidiPlayState& s = midiPlayState();
  int result = 0;
  if (target.batch) {
    BounceContext* c = target.context;
    if (c && c->instrumentSink && c->queueMidiBlock)
      result = c->queueMidiBlock(c->instrumentSink, b.events, b.count);
  } else {
    result = SendMidiOutJob(b.count, 0, b.events, target.device, target.sysEx);
    FlashTransportActivityLed(3);
  }
  s.lastJobResult = result;
  if (result == -1 || result == -2) postOverload();
  b.count = 0;
}

void setJobTime(MidiOutEvent& e, double j, double correction) {
  if (j < 0) j = 0;
  double t = j;
  e.time = j / 1000.0;
  if (correction != 0) {
    e.time *= correction;
    t = j * correction;
  }
  e.seconds = static_cast<uint16_t>(std::min(t / 1000.0, 65535.0));
  e.milliseconds = static_cast<uint16_t>(static_cast<int64_t>(t) % 1000);
}

}  // namespace

void SortJobEvents(int count, double* keys, MidiOutEvent* events) {
  if (count < 2 || !keys || !events) return;
  // Insertion sort: stable, in place, and linear on the nearly ordered
  // buffers quantisation leaves.
  for (int i = 1; i < count; ++i) {
    if (!(keys[i] < keys[i - 1])) continue;
    const double key = keys[i];
    const MidiOutEvent e = events[i];
    int j = i;
    while (j > 0 && keys[j - 1] > key) {
      keys[j] = keys[j - 1];
      events[j] = events[j - 1];
      --j;
    }
    keys[j] = key;
    events[j] = e;
  }
}

int FindFirstEventAtTime(const MidiEvent* events, int count, double seconds) {
  if (!events || count <= 0) return -1;
  const MidiEvent* end = events + count;
  const MidiEvent* at = std::lower_bound(events, end, seconds,
                                         [](const MidiEvent& e, double s) { return e.time < s; });
  return at == end ? -1 : static_cast<int>(at - events);
}

void RenderMidiObjectPasses(ProjektInfo* project, SampleInfo* track, MidiPlayUnit* unit,
                            PlayListEntry* object, PlayListEntry* render, int64_t windowStart,
                            int64_t windowEnd, int64_t clipEnd, int trackNumber, int unitIndex,
                            BounceContext* context, int continuation) {
  if (!render) return;
  ObjectMidiMap* map = render->ple_MidiMap;
  const uint8_t before = map ? map->mapFlags : 0;
  BuildMidiObjectJob(project, track, unit, object, render, windowStart, windowEnd, clipEnd,
                     trackNumber, unitIndex, context, 0, continuation);
  if (!(render->ple_State & kObjectRecordingPass)) return;
  if (map)
    map->mapFlags =
        static_cast<uint8_t>((map->mapFlags & ~kMidiMapFirstJob) | (before & kMidiMapFirstJob));
  BuildMidiObjectJob(project, track, unit, object, render, windowStart, windowEnd, clipEnd,
                     trackNumber, unitIndex, context, 1, continuation);
}

void BuildMidiObjectJob(ProjektInfo* project, SampleInfo* track, MidiPlayUnit* unit,
                        PlayListEntry* object, PlayListEntry* render, int64_t A, int64_t B,
                        int64_t C, int trackNumber, int unitIndex, BounceContext* context, int pass,
                        int continuation) {
  if (!render || !track || !project || track->si_Midi.suspended) return;
  const TrackMidiSettings& tm = track->si_Midi;
  const bool instrumentTrack = GetTrackInstrument(project, track, nullptr) != 0;
  ObjectMidiMap* map = render->ple_MidiMap;
  if (!map) return;
  ProjektInfo* source = render->ple_Project;
  if (!source) return;
  MidiPlayState& play = midiPlayState();
  const MidiPlaybackServices& services = midiPlaybackServices();

  // Modes.
  const bool raw = context && context->rawEvents;
  bool unmapped = map->mapFlags & kMidiMapUnmapped;
  if (raw) {
    unmapped = true;
    map->mapFlags &= static_cast<uint8_t>(~(kMidiMapNoChaseState | kMidiMapSendStartState));
  }
  const bool trackSettings = !raw;
  DrumMap* drums =
      trackSettings && track->drumMapId ? FindDrumMap(project, track->drumMapId) : nullptr;
  const uint16_t startChannels = (drums || unmapped) ? 0xFFFF : map->channelMask;

  const MidiEventArray& array = pass == 0 ? source->midiEvents : source->midiRecordEvents;
  if (!array.events || array.count <= 0) return;
  const MidiEvent* events = array.events;
  const int count = array.count;

  // Times in ms of source time.
  const double k = tempoFactorOf(render);
  const int64_t start = render->ple_StartZeit;
  const int64_t srcOffset = render->ple_SourceStart;
  const double Cend = k * SamplesToMsExact(project, static_cast<double>(C - start + srcOffset));
  const double Ws = SamplesToMsExact(project, static_cast<double>(A - start + srcOffset));
  auto posOf = [&](double t) {
    return static_cast<double>(start) + MsToSamplesExact(project, 1000.0 * t) / k -
           static_cast<double>(srcOffset);
  };

  MidiTrackState* state = GetMidiTrackState(track, false);
  if (state && !state->enabled) state = nullptr;
  double T0 = play.clockMs;
  double lastMeter = -100;
  JobTarget target;
  target.context = context;
  target.sysEx = &source->sysExList;
  MIDIStatusStruct* status = nullptr;
  bool lead = false;
  const double rate = SampleTimeRate(project);
  const bool liveInput = services.liveInputMode && services.liveInputMode(project) != 0;
  int liveLatency = 0;
  if (!context) {
    if (liveInput && services.liveInputLatency) liveLatency = services.liveInputLatency(project);
    int latency = liveLatency;
    if ((MainSettings.Flags4 & kAsioOutputFlag) && services.asioOutputLatency)
      latency += services.asioOutputLatency();
    if (rate >= 1) T0 += latency * 1000.0 / rate;
    target.device = GetTrackMidiOutputDevice(track);
    if (target.device < 0 || target.device >= MidiOutputDeviceCount() ||
        IsOutputPortOff(target.device))
      return;
    status = MidiPortStatus(target.device);
    if (!status) return;
  } else {
    status = state ? &state->status : nullptr;
    if (!context->instrumentSink) {
      T0 = 0;
      lead = context->destination != nullptr;
    } else if (context->batchDelivery) {
      target.batch = true;
    } else {
      T0 = 0;
      lead = context->destination != nullptr;
    }
  }
  const bool startStateAllowed = pass == 0 && !raw && status;
  play.lastJobEvents = 0;

  // Quantisation.
  const int q = map->quantizeDivisions;
  bool quantize = q != 0 && !target.batch && pass == 0;
  double O0 = 0, S0 = 0, G = 0;
  if (quantize) {
    O0 = (map->mapFlags & kMidiMapGridFromObject)
             ? 0.0
             : static_cast<double>(SamplesToMs64(project, start));
    S0 = static_cast<double>(SamplesToMs64(project, srcOffset));
    const ProjektInfo* tempoOf = unit && unit->playedVip ? unit->playedVip : project;
    const double tempo = tempoOf->pi_Tempo;
    const int beats = tempoOf->pi_BeatsPerBar < 1 ? 4 : tempoOf->pi_BeatsPerBar;
    if (q * tempo != 0)
      G = beats * 60000.0 / (q * tempo);
    else
      quantize = false;
  }
  target.sort = quantize;

  const double speed = services.playSpeed ? services.playSpeed() : 1.0;
  if (speed == 0) return;
  const double speedFactor = std::fabs(1.0 / speed);
  const double correction = 0;  // the project's time correction factor (none kept yet)

  // Volume rules.
  bool trackVolume = !raw;
  bool meterOn = unit != nullptr && !raw;
  if (!raw) {
    if (tm.playFlags & kTrackMidiNoVolumeScaling) trackVolume = false;
    for (int i = 0; i < std::min(tm.instrumentRouteCount, 8); ++i) {
      const int32_t entry = tm.instrumentRoutes[i][0];
      if (entry == 0 || entry == -1) continue;
      if (tm.instrumentId != 0 && entry == tm.instrumentId) trackVolume = false;
      if (!target.batch || liveInput) meterOn = false;
    }
  }
  const RubberCurve* volumeCurve = nullptr;
  if (trackVolume) {
    RubberCurve* c = FindRubberCurve(&track->si_Curves, &track->si_CurveCount, kVolumeCurveId, 0);
    if (c && (c->rc_Flags & kCurveVisible) && c->rc_PointCount > 0) volumeCurve = c;
  }
  const double volumeFactor = (trackVolume && !volumeCurve && tm.volume != kTrackMidiUnityVolume)
                                  ? (tm.volume + 32768.0) / 65535.0
                                  : 1.0;
  const uint8_t trackChannel = trackSettings ? tm.channel : kTrackMidiAllChannels;
  const uint8_t routeA = state ? state->routeA : 0, routeB = state ? state->routeB : 0;

  auto fadeFactor = [&](double pos) {
    const double fin = render->ple_FadeIn, fout = render->ple_FadeOut;
    const double s0 = static_cast<double>(render->ple_StartZeit);
    const double end = static_cast<double>(outputEndOf(render));
    if (fin >= 1 && pos <= s0 + fin) return (pos - s0) / fin;
    if (fout >= 1 && pos >= end - fout) return (end - pos) / fout;
    return 1.0;
  };

  JobBuffer buffer;  // every slot is written before it is read
  int peak = 0;
  auto emitNow = [&](MidiOutEvent& e, double sampleOffset) {
    e.sourceTag = static_cast<uint16_t>((e.sourceTag & 0xFF00) | (trackNumber & 0xFF));
    EmitToBounce(context, &e, std::max(0.0, sampleOffset), target.sysEx);
  };
  const bool immediate = context && !target.batch;

  // Start state.
  if ((map->mapFlags & kMidiMapSendStartState) && startStateAllowed) {
    const bool fromStatus = !(map->mapFlags & kMidiMapNoChaseState);
    uint16_t served = 0;
    JobTarget startTarget = target;
    startTarget.sort = false;
    const double startSampleOffset = std::max<double>(0, static_cast<double>(start - A));
    bool chasedNote = false;
    auto put = [&](uint32_t message) {
      MidiOutEvent e{};
      e.message = message;
      setJobTime(e, T0, correction);
      if (instrumentTrack) {
        e.routeA = routeA;
        e.routeB = routeB;
      }
      if (immediate) {
        emitNow(e, startSampleOffset);
        return;
      }
      buffer.events[buffer.count] = e;
      buffer.keys[buffer.count] = T0;
      if (++buffer.count >= kMidiStartStateJob) flushJob(buffer, startTarget);
    };
    auto takeController = [&](int ch, int cc) -> int {
      const int v = status->controller[ch][cc];
      if (v == 0xFF) return -1;
      status->controller[ch][cc] = 0xFF;
      status->eventTime[ch * 128 + cc] = kMidiStatusUnsetTime;
      return v;
    };
    auto sendChased = [&](int out) {
      // Pitch bend, pressure, controllers 1..127 but 32, held notes.
      if (status->pitchBend[out] != 0xFFFF) {
        const uint16_t b = status->pitchBend[out];
        put(0xE0u | out | uint32_t(b & 0x7F) << 8 | uint32_t((b >> 7) & 0x7F) << 16);
        status->pitchBend[out] = 0xFFFF;
        status->eventTime[kMidiStatusBendSlot + out] = kMidiStatusUnsetTime;
      }
      if (status->pressure[out] != 0xFF) {
        put(0xD0u | out | uint32_t(status->pressure[out]) << 8);
        status->pressure[out] = 0xFF;
        status->eventTime[kMidiStatusPressureSlot + out] = kMidiStatusUnsetTime;
      }
      for (int cc = 1; cc < 128; ++cc) {
        if (cc == 32) continue;
        const int v = takeController(out, cc);
        if (v < 0) continue;
        put(0xB0u | out | uint32_t(cc) << 8 | uint32_t(v) << 16);
        if (cc == 64 && state) SetTrackSustain(state, out, v >= 64);
      }
      if (!(MainSettings.MidiFlags & 0x4)) return;
      for (int key = 0; key < 128; ++key) {
        const int v = status->noteVelocity[out][key];
        if (v == 0xFF) continue;
        status->noteVelocity[out][key] = 0xFF;
        status->eventTime[kMidiStatusNoteSlot + out * 128 + key] = kMidiStatusUnsetTime;
        double vel = v;
        if (trackVolume && !volumeCurve && tm.volume != kTrackMidiUnityVolume)
          vel *= (tm.volume + 32768.0) / 65535.0;
        vel *= fadeFactor(static_cast<double>(A));
        const int velocity = clampVelocity(vel);
        put(0x90u | out | uint32_t(key) << 8 | uint32_t(velocity) << 16);
        peak = std::max(peak, velocity);
        chasedNote = true;
        map->mapFlags |= kMidiMapNotesSounding;
        if (state) {
          state->stateFlags.fetch_or(kMidiStateCounting, std::memory_order_relaxed);
          if (state->noteCount[out][key].load(std::memory_order_relaxed) < kMaxNoteOffsPerKey)
            CountTrackNote(state, out, key, true);
          SetTrackNotePlayed(state, out, key);
        }
      }
    };
    if (!unmapped) {
      for (int c = 0; c < 16; ++c) {
        if (!(startChannels & (1u << c))) continue;
        const int out = trackChannel != kTrackMidiAllChannels ? (trackChannel & 0xF)
                                                              : (map->channelMap[c] & 0xF);
        if (served & (1u << out)) continue;
        served |= static_cast<uint16_t>(1u << out);
        int program = map->program[c] != 0xFF ? map->program[c] : -1;
        if (program < 0 && fromStatus && status->program[out] != 0xFF) {
          program = status->program[out];
          status->program[out] = 0xFF;
          status->eventTime[kMidiStatusProgramSlot + out] = kMidiStatusUnsetTime;
        }
        if (program >= 0) {
          int msb = map->bank[c][1] != 0xFF ? map->bank[c][1]
                                            : (fromStatus ? takeController(out, 0) : -1);
          int lsb = map->bank[c][0] != 0xFF ? map->bank[c][0]
                                            : (fromStatus ? takeController(out, 32) : -1);
          if (msb >= 0) put(0xB0u | out | uint32_t(msb) << 16);
          if (lsb >= 0) put(0xB0u | out | 32u << 8 | uint32_t(lsb) << 16);
          put(0xC0u | out | uint32_t(program) << 8);
        }
        if (map->volume[c] != 0xFF) put(0xB0u | out | 7u << 8 | uint32_t(map->volume[c]) << 16);
        if (fromStatus) sendChased(out);
      }
    } else {
      for (int c = 0; c < 16; ++c) {
        const int out = trackChannel != kTrackMidiAllChannels ? (trackChannel & 0xF) : c;
        if (status->program[c] != 0xFF) {
          const int program = status->program[c];
          status->program[c] = 0xFF;
          status->eventTime[kMidiStatusProgramSlot + c] = kMidiStatusUnsetTime;
          const int msb = takeController(c, 0), lsb = takeController(c, 32);
          if (msb >= 0) put(0xB0u | out | uint32_t(msb) << 16);
          if (lsb >= 0) put(0xB0u | out | 32u << 8 | uint32_t(lsb) << 16);
          put(0xC0u | out | uint32_t(program) << 8);
        }
        if (out == c) {
          sendChased(c);
        } else {
          // Chased on c, sent on the track's channel: move the values over.
          for (int cc = 0; cc < 128; ++cc) {
            status->controller[out][cc] = status->controller[c][cc];
            status->controller[c][cc] = 0xFF;
            status->noteVelocity[out][cc] = status->noteVelocity[c][cc];
            status->noteVelocity[c][cc] = 0xFF;
          }
          status->pitchBend[out] = status->pitchBend[c];
          status->pitchBend[c] = 0xFFFF;
          status->pressure[out] = status->pressure[c];
          status->pressure[c] = 0xFF;
          sendChased(out);
        }
      }
    }
    flushJob(buffer, startTarget);
    if (chasedNote && meterOn && unit && unit->meter)
      unit->meter(unit->meterOwner, peak * 256, unit->playedSamples + unit->offset);
    map->mapFlags &= static_cast<uint8_t>(~(kMidiMapNoChaseState | kMidiMapSendStartState));
  }

  // Channels released at this job.
  if (map->releaseChannels) {
    ReleaseTrackNotesAt(project, A, track, track->si_MidiOutDevice, map->releaseChannels, context);
    map->releaseChannels = 0;
  }
  if (services.objectMuted && services.objectMuted(object, track)) return;

  // Cursor and lower bound.
  auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(object, 0));
  int cursor = pass == 0 && ext ? ext->playCursor : -1;
  if (cursor >= count) cursor = -1;
  if (cursor >= 1 && posOf(events[cursor].time) >= static_cast<double>(A)) cursor = -1;
  double bound = static_cast<double>(A);
  bool leadStart = false;
  const bool firstJob = map->mapFlags & kMidiMapFirstJob;
  if (firstJob) {
    bound = static_cast<double>(A) - 2.5;
  } else if (lead && A - start >= 0 && A - start < 3 && !continuation) {
    leadStart = true;
    bound = static_cast<double>(A) - MsToSamplesExact(project, 100);
  }
  // Without a cursor the search starts at the source time of the bound (a
  // millisecond early for rounding: the loop below skips what lies before
  // the bound itself).
  const double boundSourceMs =
      k * SamplesToMsExact(project, bound - static_cast<double>(start - srcOffset));
  int i = cursor >= 0 ? cursor : FindFirstEventAtTime(events, count, (boundSourceMs - 1) / 1000.0);

  bool endMark = false;
  double* shifts = nullptr;  // the counting state's playback area: ms shift per channel and key
  if (state) shifts = reinterpret_cast<double*>(state->playArea);
  for (; i >= 0 && i < count; ++i) {
    const MidiEvent& e = events[i];
    if (IsMidiEventDeleted(e)) continue;
    const uint32_t statusByte = e.message & 0xFF;
    const bool channelMessage = statusByte >= 0x80 && statusByte < 0xF0;
    const int channel = static_cast<int>(statusByte & 0xF);
    if (channelMessage && !unmapped && !(map->channelMask & (1u << channel))) continue;
    if ((e.eventFlags & kMidiEventSkip) && !raw) continue;
    const uint32_t kind = statusByte & 0xF0;
    const int key = static_cast<int>((e.message >> 8) & 0x7F);
    const DrumMapEntry* drum = nullptr;
    if (isNote(kind) && drums && trackSettings) {
      drum = drums->entries[key];
      if (drum && ((drum->muteSolo & 1) || (drums->anySolo && !(drum->muteSolo & 2)))) continue;
    }
    int outChannel = channel;
    if (channelMessage) {
      if (trackChannel != kTrackMidiAllChannels)
        outChannel = trackChannel & 0xF;
      else if (drum && drum->outChan >= 0)
        outChannel = drum->outChan & 0xF;
      else if (!unmapped)
        outChannel = map->channelMap[channel] & 0xF;
    }
    const double t = e.time;
    if (t >= (Cend - 1) / 1000.0) endMark = true;
    if (t > Cend / 1000.0) break;
    const double pos = posOf(t);
    if (pos >= static_cast<double>(B)) break;
    if (pos < bound) continue;
    if (statusByte == 0xFF) continue;
    if (!unmapped && kind == 0xB0 && (map->mapFlags & kMidiMapNoControllers)) continue;
    if (!unmapped && statusByte == 0xF0 && (map->mapFlags & kMidiMapNoSysEx)) continue;

    MidiOutEvent& out = buffer.events[buffer.count];
    out = MidiOutEvent{};
    static_cast<plat::MidiEngineEvent&>(out) = e;
    std::memcpy(out.attributes, e.attributes, sizeof out.attributes);
    out.attribute5 = e.attribute5;
    out.eventFlags = e.eventFlags;
    if (pass == 0 && ext) ext->playCursor = i;
    if (channelMessage)
      out.message = (out.message & ~0xFFu) | kind | static_cast<uint32_t>(outChannel);
    if (instrumentTrack) {
      out.routeA = routeA;
      out.routeB = routeB;
    }
    double p = 1000.0 * t / k;
    const int velocityIn = static_cast<int>((e.message >> 16) & 0x7F);
    auto mapKey = [&]() {
      if (drum && trackSettings) return static_cast<int>(drum->outPitch & 0x7F);
      int transposed = key;
      if (!unmapped) transposed += map->transpose[channel];
      if (trackSettings) transposed += tm.transpose;
      return std::clamp(transposed, 0, 127);
    };
    if (kind == 0x90 && velocityIn > 0) {
      if (endMark) continue;
      double v = velocityIn;
      if (!unmapped && render->ple_Volume != 0xFFFF) v = v * render->ple_Volume / 65535.0;
      if (drum && trackSettings) v *= drum->velocityFactor;
      double curve = 0;
      if (volumeCurve && curveValueAt(volumeCurve, static_cast<int64_t>(pos), tm.volume,
                                      project->pi_Length, &curve))
        v = v * (curve + 32768.0) / 65535.0;
      else if (!volumeCurve)
        v *= volumeFactor;
      if (!raw) v *= fadeFactor(pos);
      const int velocity = clampVelocity(v);
      peak = std::max(peak, velocity);
      const int mapped = mapKey();
      out.message = (out.message & 0xFFu) | uint32_t(mapped) << 8 | uint32_t(velocity) << 16;
      if (state) {
        state->stateFlags.fetch_or(kMidiStateCounting, std::memory_order_relaxed);
        if (state->noteCount[outChannel][mapped].load(std::memory_order_relaxed) <
            kMaxNoteOffsPerKey)
          CountTrackNote(state, outChannel, mapped, true);
        SetTrackNotePlayed(state, outChannel, mapped);
      }
      map->mapFlags |= kMidiMapNotesSounding;
      if (quantize) {
        const double n = std::trunc((O0 + p - S0) / G + 0.5);
        const double moved = n * G - O0 + S0;
        if (shifts) {
          const double shift = moved - p;
          std::memcpy(
              reinterpret_cast<uint8_t*>(shifts) + (outChannel * 128 + mapped) * sizeof(double),
              &shift, sizeof shift);
        }
        p = moved;
      }
    } else if (kind == 0x80 || kind == 0x90) {
      if ((firstJob || leadStart) && pos < static_cast<double>(A)) continue;
      const int mapped = mapKey();
      out.message = (out.message & 0xFF00FFu) | uint32_t(mapped) << 8;
      if (state) CountTrackNote(state, outChannel, mapped, false);
      if (quantize && shifts) {
        double shift = 0;
        std::memcpy(
            &shift,
            reinterpret_cast<uint8_t*>(shifts) + (outChannel * 128 + mapped) * sizeof(double),
            sizeof shift);
        p += shift;
      }
    } else if (kind == 0xB0) {
      const int cc = key;
      if (cc == 64 && state) SetTrackSustain(state, outChannel, ((e.message >> 16) & 0x7F) >= 64);
      if ((cc == 0 || cc == 32) && !unmapped &&
          (map->bank[outChannel][0] != 0xFF || map->bank[outChannel][1] != 0xFF))
        continue;
    } else if (kind == 0xC0) {
      if (!unmapped && map->program[outChannel] != 0xFF) continue;
    }
    const double J = std::max(0.0, (p - Ws) * speedFactor + T0);
    setJobTime(out, J, correction);
    ++play.lastJobEvents;
    if (immediate) {
      emitNow(out, pos - static_cast<double>(A));
    } else {
      buffer.keys[buffer.count] = J;
      ++buffer.count;
    }
    if (meterOn && unit && unit->meter && peak >= 1 && J - lastMeter >= 100) {
      unit->meter(unit->meterOwner, peak * 256,
                  unit->playedSamples + unit->offset + static_cast<int64_t>(pos - A) + liveLatency);
      if (auto* data = static_cast<TrackMidiData*>(GetTrackMidiData(track, 0))) {
        data->activity = (data->activity & ~kTrackMidiActivityClear) | kTrackMidiActivity;
      }
      peak = 0;
      lastMeter = std::trunc(J);
    }
    if (buffer.count >= kMidiJobMaxEvents) flushJob(buffer, target);
  }

  if (unitIndex >= 0 && unitIndex < kTrackMidiLevelUnits) {
    if (auto* data = static_cast<TrackMidiData*>(GetTrackMidiData(track, 0))) {
      if (peak * 256 > data->unitLevel[unitIndex][0]) {
        data->unitLevel[unitIndex][0] = data->unitLevel[unitIndex][1] = peak * 256;
        data->activity |= kTrackMidiActivity;
      }
    }
  }
  flushJob(buffer, target);
  map->mapFlags &= static_cast<uint8_t>(~kMidiMapFirstJob);
}
