#include "MIDI/MidiPlayback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <thread>

#include "MIDI/DrumMaps.h"
#include "MIDI/Metronome.h"
#include "MIDI/MidiClock.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiIoServices.h"
#include "MIDI/Midi1.h"
#include "MIDI/MidiJobCore.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/TempoMap.h"
#include "core/Requesters.h"
#include "core/SampleTime.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/TrackCurves.h"
#include "platform/midi/MidiEngine.h"

namespace {

constexpr int kMidiDisabledText = 19145;
constexpr uint32_t kPunchFlag = 0x4;  // Flags: punch recording
constexpr uint32_t kRecordOptionPunchByMarkers = 0x40;

std::unique_ptr<MIDIStatusStruct[]> g_portStatus;
int g_portStatusCount = 0;
int g_deviceCountOverride = -1;
std::atomic<MidiStopSleep> g_stopSleep{nullptr};

// Opens `device` once per playback run; true when it is open.
bool openRunDevice(int device) {
  MidiPlayState& play = midiPlayState();
  if (device < 0 || static_cast<size_t>(device) >= play.openOutputs.size()) return false;
  if (play.openOutputs.test(static_cast<size_t>(device))) return true;
  if (plat::initMidiDevice(device, 0) != 0) return false;
  play.openOutputs.set(static_cast<size_t>(device));
  return true;
}

void closeRunDevices() {
  MidiPlayState& play = midiPlayState();
  for (size_t d = 0; d < play.openOutputs.size() && play.openOutputs.any(); ++d) {
    if (!play.openOutputs.test(d)) continue;
    plat::closeMidiDevice(static_cast<int>(d), 0);
    play.openOutputs.reset(d);
  }
}

void stopSleep(int ms) {
  if (ms <= 0) return;
  if (MidiStopSleep s = g_stopSleep.load()) {
    s(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename F>
void forEachTrack(ProjektInfo* project, F&& f) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    f(reinterpret_cast<SampleInfo*>(n));
}

template <typename F>
void forEachObject(SampleInfo* track, F&& f) {
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject) f(o);
  }
}

bool isMidiObject(const PlayListEntry* o) {
  return o && o->ple_Kind == kEntryObject && HasMidiSourceFlag(o->ple_Project);
}

bool isVip(const ProjektInfo* p) { return p && p->pi_Kind == kProjektKindVip; }

int64_t recordRangeStart(ProjektInfo* project) {
  const MidiPlaybackServices& s = midiPlaybackServices();
  if (s.recordRangeStart) return s.recordRangeStart(project);
  return project ? project->pi_RangeInfo.ri_Left : 0;
}

double playSpeed() {
  const MidiPlaybackServices& s = midiPlaybackServices();
  return s.playSpeed ? s.playSpeed() : 1.0;
}

bool trackHasInstrument(ProjektInfo* project, SampleInfo* track) {
  return track->si_Midi.instrumentId != 0 || GetTrackInstrument(project, track, nullptr) != 0;
}

bool trackHasMidiCurve(SampleInfo* track) {
  for (ListNode* n = ListFirst(&track->si_Curves); n; n = ListNext(n)) {
    auto* c = reinterpret_cast<RubberCurve*>(n);
    if ((c->rc_Flags & 1) && CurveIdMidiController(c) >= 0 && c->rc_PointCount > 0) return true;
  }
  return false;
}

void ensurePortStatus() {
  const int count = std::max(MidiOutputDeviceCount(), 1);
  if (g_portStatus && g_portStatusCount >= count) return;
  // Made once on the main thread (preparation); kept for the program's life.
  g_portStatus.reset(new (std::nothrow) MIDIStatusStruct[static_cast<size_t>(count)]);
  g_portStatusCount = g_portStatus ? count : 0;
}

void resetPortStatus() {
  for (int i = 0; i < g_portStatusCount; ++i) g_portStatus[i].Reset();
}

void startEngineTimer() {
  const plat::MidiTimerParam param{1000, 1000, 1};
  plat::startMidiTimer(&param);
}

// The punch range of the recording guard.
void punchRange(ProjektInfo* project, int64_t* in, int64_t* out) {
  const RangeInfo& r = project->pi_RangeInfo;
  *in = r.ri_Left;
  *out = r.ri_Right > r.ri_Left ? r.ri_Right : project->pi_Length;
  const MidiPlaybackServices& s = midiPlaybackServices();
  const uint32_t options = s.recordOptions ? s.recordOptions() : 0;
  int64_t markerIn = 0, markerOut = 0;
  if ((options & kRecordOptionPunchByMarkers) && s.punchMarkers &&
      s.punchMarkers(project, &markerIn, &markerOut)) {
    *in = std::max(markerIn, r.ri_Left);
    *out = markerOut;
  }
}

// True when the recording guard silences this track for the window.
bool recordingSilences(ProjektInfo* project, SampleInfo* track, int64_t W, int64_t E) {
  const MidiPlaybackServices& s = midiPlaybackServices();
  if (!s.recordingRunning || !s.recordingRunning(project)) return false;
  const uint32_t options = s.recordOptions ? s.recordOptions() : 0;
  if (options & 1) return false;
  if ((track->si_TrackFlags & kTrackArmedForRecording) == 0) return false;
  int mode = MainSettings.MidiRecordMode == 2 ? 1 : MainSettings.MidiRecordMode;
  if (mode == 1 || mode == 2) return false;
  if (!(MainSettings.Flags & kPunchFlag)) return true;
  int64_t in = 0, out = 0;
  punchRange(project, &in, &out);
  return (W < in && E > in) || (W >= in && E < out);
}

// The next object on the track after `object` (list order is time order).
PlayListEntry* nextObject(PlayListEntry* object) {
  for (ListNode* n = ListNext(&object->ple_Node); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject) return o;
  }
  return nullptr;
}

void setMidiStatus(const char* text) {
  MidiPlayState& s = midiPlayState();
  std::snprintf(s.statusText, sizeof s.statusText, "%s", text);
}

}  // namespace

MidiPlaybackServices& midiPlaybackServices() {
  static MidiPlaybackServices services;
  return services;
}

MidiPlayState& midiPlayState() {
  static MidiPlayState state;
  return state;
}

void SetMidiStopSleepForTesting(MidiStopSleep sleep) { g_stopSleep.store(sleep); }
void SetMidiOutputDeviceCountForTesting(int count) { g_deviceCountOverride = count; }

int MidiOutputDeviceCount() {
  if (g_deviceCountOverride >= 0) return g_deviceCountOverride;
  return std::min(MidiOutputPorts().entryCount, kMaxMidiPorts);
}

MIDIStatusStruct* MidiPortStatus(int device) {
  if (!g_portStatus || device < 0 || device >= g_portStatusCount) return nullptr;
  return &g_portStatus[device];
}

int MidiPortStatusCount() { return g_portStatusCount; }

// --- Preparation ---------------------------------------------------------------

ObjectMidiMap* MarkObjectForResend(PlayListEntry* object) {
  ObjectMidiMap* map = GetObjectMidiMap(object, 1);
  if (!map) return nullptr;
  map->mapFlags |= kMidiMapFirstJob | kMidiMapSendStartState;
  map->mapFlags &= static_cast<uint8_t>(~kMidiMapNotesSounding);
  // The block scan starts over at the object's source start.
  if (auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(object, 1))) ext->playCursor = -1;
  return map;
}

int PrepareMidiPlayback(ProjektInfo* project, int mode) {
  if (!project) return 0;
  MidiPlayState& play = midiPlayState();
  play.overloadReported.store(false);
  forEachTrack(project, [&](SampleInfo* t) {
    t->si_Midi.suspended = 0;
    if (t->si_Midi.state) ClearTrackNoteMarks(t);
    t->si_Midi.playFlags |= kTrackMidiFirstBlock;
  });
  const int devices = MidiOutputDeviceCount();
  if (!play.midiRunning || mode != 0) {
    if (!isVip(project)) {
      if (mode != 0) return 1;
      if (HasMidiSourceFlag(project) && MainSettings.GlobalMidiPlayDevice != -2 && devices > 0) {
        if (MainSettings.MidiDisable) {
          MessageBoxId(kMidiDisabledText, 0);
          return 0;
        }
        const int device = MainSettings.GlobalMidiPlayDevice;
        play.midiRunning = OpenMidiOutputForPlayback(project, device, true, 0) ? 1 : 0;
        if (!play.midiRunning) {
          play.warningCountdown = kMidiOpenErrorTicks;
          ShowMidiDeviceOpenError(static_cast<uint32_t>(device));
          play.warningCountdown = 1;
          return 0;
        }
      }
    } else {
      bool portObject = false, otherContent = false, anyTrack = false, anyNeedsPort = false;
      play.instrumentMidiUsed = 0;
      forEachTrack(project, [&](SampleInfo* t) {
        anyTrack = true;
        // The factory drum map is made here, never on the playback thread.
        if (t->drumMapId) FindDrumMap(project, t->drumMapId);
        const bool instrument = trackHasInstrument(project, t);
        bool midi = false;
        forEachObject(t, [&](PlayListEntry* o) {
          if (!isMidiObject(o)) {
            otherContent = true;
            return;
          }
          midi = true;
          MarkObjectForResend(o);
          if (instrument)
            play.instrumentMidiUsed = 1;
          else
            portObject = true;
          if (instrument) otherContent = true;
        });
        // The track's play state is made here, never on the playback thread.
        if (midi) GetMidiTrackState(t, true);
        t->si_Midi.chasePosition = -1;
        const bool monitored = (t->si_Midi.midiFlags & kTrackMidiMonitored) && !instrument;
        if ((midi && !instrument) || trackHasMidiCurve(t) || monitored) anyNeedsPort = true;
      });
      if (mode == 0 && anyNeedsPort && devices > 0) {
        if (MainSettings.MidiDisable && !otherContent) {
          MessageBoxId(kMidiDisabledText, 0);
          return 0;
        }
        play.midiRunning = 0;
        if (!MainSettings.MidiDisable) {
          if (!anyTrack) {
            play.warningCountdown = kMidiWarningTicks;
          } else {
            bool first = true, failed = false;
            int failedDevice = -1;
            forEachTrack(project, [&](SampleInfo* t) {
              if (failed) return;
              const int device = GetTrackMidiOutputDevice(t);
              const bool ok = OpenMidiOutputForPlayback(project, device, first, 0);
              first = false;
              // A gone or switched-off device only keeps this track silent.
              if (!ok && !otherContent && device >= 0 && device < devices &&
                  !IsOutputPortOff(device)) {
                failed = true;
                failedDevice = device;
                return;
              }
              play.midiRunning |= ok ? 1 : 0;
              t->si_Midi.portOpen = ok ? 1 : 0;
              t->si_Midi.chasePosition = -1;
            });
            if (failed) {
              play.warningCountdown = kMidiOpenErrorTicks;
              ShowMidiDeviceOpenError(static_cast<uint32_t>(failedDevice));
              play.warningCountdown = 1;
              plat::stopMidi();
              closeRunDevices();
              return 0;
            }
            if (!play.midiRunning) play.warningCountdown = kMidiWarningTicks;
          }
        }
      } else if (play.instrumentMidiUsed || (mode == 2 && portObject)) {
        OpenMidiOutputForPlayback(project, 0, true, mode == 2 ? 2 : 1);
      }
      if (mode != 0) return 1;
    }
  }
  // The click sounds are read here, on the main thread, never by the
  // audio thread's scheduler; the MIDI metronome opens its output and its
  // clock starts with the engine's. The base tempo record is made here
  // too, and the tempo map published for the scheduler, which reads the
  // published copy on the audio thread.
  LoadClickWaves();
  BaseTempo(project);
  PublishTempoSnapshot(project, (project->pi_TempoFlags & kTempoMapOff) != 0);
  MetronomeState& metronome = metronomeState();
  if ((static_cast<uint32_t>(MainSettings.Flags2) & kFlags2ClickPlaying) &&
      (static_cast<uint32_t>(MainSettings.Flags6) & kFlags6MidiMetronome)) {
    UpdateMetronomeParameters(project, -1, 0);
    EnsureMidiOutputRunning(project);
    metronome.clickMs = play.clockMs;
  }
  // MIDI clock output: its device opens here and the engine clock runs
  // from now on.
  if ((static_cast<uint32_t>(MainSettings.SyncFlags) & kSyncFlagsClockOut) &&
      (static_cast<uint32_t>(MainSettings.SyncFlags) & kSyncFlagsClockOutOn)) {
    openRunDevice(MainSettings.SyncMidiOut);
    metronome.clockMs = play.clockMs;
    if (!play.timerRunning) {
      StartMidiClock(project);
      metronome.stateWord |= 1;
    }
  }
  return 1;
}

bool OpenMidiOutputForPlayback(ProjektInfo* project, int device, bool open, int mode) {
  MidiPlayState& play = midiPlayState();
  if (open || mode != 0) {
    if (open && mode == 0) play.windowStart = recordRangeStart(project);
    if (mode == 0 || mode == 1) play.clockMs = SamplesToMs(project, play.countInLength);
    ensurePortStatus();
    resetPortStatus();
    if (mode == 1 || mode == 2) return true;
  }
  if (device < 0 || device >= MidiOutputDeviceCount() || IsOutputPortOff(device)) return false;
  if (play.warmUp) {
    // The engine's first start in the program's life is a dry run, so the
    // first real start does not pay for the timer thread and port set-up.
    // The device stays open for the run that follows.
    openRunDevice(device);
    plat::resetMidiSynch();
    startEngineTimer();
    plat::stopMidi();
    play.warmUp = 0;
  }
  return openRunDevice(device);
}

void SetMidiWindowStart(MidiPlayUnit*, int64_t position) { midiPlayState().windowStart = position; }

bool StartMidiClock(ProjektInfo*) {
  MidiPlayState& play = midiPlayState();
  plat::resetMidiSynch();
  const plat::MidiTimerParam param{1000, 1000, 1};
  if (plat::startMidiTimer(&param) == 0) play.timerRunning = 1;
  play.syncSamples = 0;
  return play.timerRunning != 0;
}

void AdvanceMidiWindow(ProjektInfo* project, int samples) {
  MidiPlayState& play = midiPlayState();
  play.windowStart += samples;
  const double speed = std::fabs(playSpeed());
  // At speed 0 nothing plays: the clock stays where it is.
  if (speed == 0 || samples <= 0) return;
  play.clockMs += samples * 1000.0 / SampleTimeRate(project) / speed;
}

// --- Block render ----------------------------------------------------------------

int PlayMidiObjectBlock(ProjektInfo* project, MidiPlayUnit* unit, PlayListEntry* object,
                        SampleInfo* track, int n, BounceContext* context) {
  if (!project || !object || !track || n <= 0) return 0;
  const MidiPlaybackServices& services = midiPlaybackServices();
  if (services.bounceInProgress && services.bounceInProgress()) return 0;
  ObjectMidiMap* map = GetObjectMidiMap(object, 0);
  if (!map) return 0;  // made at preparation; never allocated on the playback thread
  if (!object->ple_Project) return 0;
  MidiPlayState& play = midiPlayState();

  const int64_t W = context && !context->batchDelivery ? context->blockPosition : play.windowStart;
  const int64_t E = W + n;
  const bool instrumentTrack =
      trackHasInstrument(project, track) || (context && context->destination);
  TrackMidiSettings& tm = track->si_Midi;

  // Track chase.
  if (tm.chasePosition < 0) {
    ChaseTrackToPosition(project, track, W, instrumentTrack);
    if (tm.playFlags & kTrackMidiFirstBlock) {
      SendTrackProgramAndBank(track, false, context);
      tm.playFlags &= ~kTrackMidiFirstBlock;
    }
    tm.chasePosition = static_cast<int32_t>(std::min<int64_t>(W, INT32_MAX));
  } else if (tm.chasePosition > W) {
    // The window jumped back (loop or relocation): chase again and resend
    // every object's start state.
    tm.chasePosition = static_cast<int32_t>(std::min<int64_t>(W, INT32_MAX));
    ChaseTrackToPosition(project, track, W, instrumentTrack);
    forEachObject(track, [](PlayListEntry* o) {
      if (o->ple_MidiMap) {
        o->ple_MidiMap->mapFlags |= kMidiMapFirstJob | kMidiMapSendStartState;
        o->ple_MidiMap->mapFlags &= static_cast<uint8_t>(~kMidiMapNotesSounding);
        if (auto* ext = static_cast<ObjectExtData*>(o->ple_Ext)) ext->playCursor = -1;
      }
    });
  }

  // Recording guard.
  if (!context || !context->destination) {
    if (recordingSilences(project, track, W, E)) {
      if (MainSettings.Flags & kPunchFlag) ReleaseTrackNotes(project, track, context);
      return 0;
    }
  }

  // Clip end.
  int64_t own = object->ple_AudibleEnd > 0 ? object->ple_AudibleEnd : object->ple_EndZeit;
  if (PlayListEntry* next = nextObject(object))
    if (next->ple_StartZeit < own && !(next->ple_Flags & kObjectNotCutByPrevious))
      own = next->ple_StartZeit;
  int64_t C = own;
  if (unit) {
    int64_t unitEnd = unit->endPosition;
    int64_t left = 0, right = 0;
    if ((unit->flags & kMidiUnitPlaysEditRange) && services.editRange &&
        services.editRange(project, &left, &right) && right > left)
      unitEnd = right;
    if (unitEnd != INT64_MAX) C = std::min(C, unitEnd - 1);
  }
  const int port = track->si_MidiOutDevice;
  const int trackNumber = track->si_TrackNumber;
  const int unitIndex = unit ? unit->unitIndex : -1;

  if (E < object->ple_StartZeit || own < W) {
    if (map->mapFlags & kMidiMapNotesSounding) {
      ReleaseTrackNotes(project, track, context);
      map->mapFlags &= static_cast<uint8_t>(~kMidiMapNotesSounding);
    }
  } else {
    if (!(object->ple_Flags & kObjectLooped) || object->ple_LoopEnd <= object->ple_LoopStart) {
      RenderMidiObjectPasses(project, track, unit, object, object, W, E, C, trackNumber, unitIndex,
                             context, 0);
    } else {
      // Loop: a copy of the object and its map, segment by segment.
      PlayListEntry copy = *object;
      ObjectMidiMap copyMap = *map;
      copy.ple_MidiMap = &copyMap;
      const int64_t loopStart = object->ple_LoopStart, loopEnd = object->ple_LoopEnd;
      const int64_t loopLength = loopEnd - loopStart;
      int64_t segStart = std::max(W, object->ple_StartZeit);
      int64_t remaining = std::min(object->ple_EndZeit, E) - segStart;
      int64_t src = object->ple_SourceStart + (segStart - object->ple_StartZeit);
      if (src >= loopStart) src = loopStart + (src - loopStart) % loopLength;
      bool first = true;
      while (remaining > 0) {
        const int64_t segEndSrc = src < loopStart ? loopStart : loopEnd;
        const int64_t len = std::min(remaining, segEndSrc - src);
        if (len <= 0) break;
        copy.ple_SourceStart = src;
        copy.ple_SourceEnd = src + len;
        copy.ple_StartZeit = segStart;
        copy.ple_EndZeit = segStart + len;
        copy.ple_AudibleEnd = copy.ple_EndZeit;
        const int64_t segClip = std::min(segStart + (segEndSrc - src), C);
        const int continuation = first && segStart == object->ple_StartZeit ? 0 : 1;
        // The block's window with the copy's times: each repetition's
        // events keep their own place in the block.
        RenderMidiObjectPasses(project, track, unit, object, &copy, W, E, segClip, trackNumber,
                               unitIndex, context, continuation);
        if (src + len == loopEnd)
          ReleaseNotesAtObjectEnd(project, track, &copy, segStart + len, segStart,
                                  segStart + len + 1, port, context);
        segStart += len;
        remaining -= len;
        src = src + len >= loopEnd ? loopStart : src + len;
        first = false;
      }
      map->mapFlags = copyMap.mapFlags;
      map->releaseChannels = copyMap.releaseChannels;
    }
    if (ReleaseNotesAtObjectEnd(project, track, object, C, W, E, port, context))
      map->mapFlags &= static_cast<uint8_t>(~kMidiMapNotesSounding);
    map->mapFlags &= static_cast<uint8_t>(~kMidiMapFirstJob);
  }
  tm.chasePosition = static_cast<int32_t>(std::min<int64_t>(W, INT32_MAX));
  return static_cast<int>(E - W);
}

// --- Chase -----------------------------------------------------------------------

void ChaseTrackToPosition(ProjektInfo* project, SampleInfo* track, int64_t position,
                          bool ownStatus) {
  if (!project || !track) return;
  MidiTrackState* state = GetMidiTrackState(track, false);
  if (!state) return;  // made at preparation
  if (!state->enabled) InitMidiTrackState(track);
  MIDIStatusStruct* status = nullptr;
  if (ownStatus) {
    state->status.Reset();
    status = &state->status;
  } else {
    const int device = GetTrackMidiOutputDevice(track);
    if (device < 0 || device >= MidiOutputDeviceCount()) return;
    status = MidiPortStatus(device);
    if (!status) return;
  }
  if (!track->si_Midi.portOpen && !trackHasInstrument(project, track)) return;
  DrumMap* drums = track->drumMapId ? FindDrumMap(project, track->drumMapId) : nullptr;
  forEachObject(track, [&](PlayListEntry* o) {
    if (isMidiObject(o) && o->ple_StartZeit < position)
      ChaseObjectEvents(project, track, o, position, status, drums);
  });
}

void ChaseObjectEvents(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                       int64_t position, MIDIStatusStruct* status, DrumMap* drums) {
  if (!object || !object->ple_Project || !status) return;
  const MidiEventArray& a = object->ple_Project->midiEvents;
  if (!a.events || a.count <= 0) return;
  ObjectMidiMap* map = object->ple_MidiMap;
  if (!map) return;
  const double k = object->ple_RateFactor > 0.0001f ? object->ple_RateFactor : 1.0;
  const int64_t start = object->ple_StartZeit, srcOffset = object->ple_SourceStart;
  const double cutOff =
      k * SamplesToMsExact(project, static_cast<double>(std::min(position - start + srcOffset,
                                                                 object->ple_SourceEnd)));
  const double A0 = SamplesToMsExact(project, static_cast<double>(start - srcOffset));
  const bool unmapped = map->mapFlags & kMidiMapUnmapped;
  const TrackMidiSettings& tm = track->si_Midi;
  for (int i = 0; i < a.count; ++i) {
    const MidiEvent& e = a.events[i];
    // Deleted events are gone for every reader, the chase included.
    if (IsMidiEventDeleted(e)) continue;
    const uint32_t statusByte = e.message & 0xFF;
    if (statusByte < 0x80 || statusByte >= 0xF0) {
      if (e.time * 1000.0 >= cutOff) break;
      continue;
    }
    const int channel = static_cast<int>(statusByte & 0xF);
    const uint32_t kind = statusByte & 0xF0;
    const int d1 = static_cast<int>((e.message >> 8) & 0x7F);
    const int d2 = static_cast<int>((e.message >> 16) & 0x7F);
    if (!unmapped && !(map->channelMask & (1u << channel))) continue;
    const DrumMapEntry* drum = nullptr;
    const bool note = kind == 0x80 || kind == 0x90;
    if (note && drums) {
      drum = drums->entries[d1];
      if (drum && ((drum->muteSolo & 1) || (drums->anySolo && !(drum->muteSolo & 2)))) continue;
    }
    int out = channel;
    if (tm.channel != kTrackMidiAllChannels)
      out = tm.channel & 0xF;
    else if (drum && drum->outChan >= 0)
      out = drum->outChan & 0xF;
    else if (!unmapped)
      out = map->channelMap[channel] & 0xF;
    if (e.time * 1000.0 >= cutOff) break;
    const double g = A0 + 1000.0 * e.time / k;
    const int32_t gt = static_cast<int32_t>(g);
    if (note) {
      int key = d1;
      if (drum) {
        key = drum->outPitch & 0x7F;
      } else {
        if (!unmapped) key += map->transpose[channel];
        key = std::clamp(key + tm.transpose, 0, 127);
      }
      int32_t& slot = status->eventTime[kMidiStatusNoteSlot + out * 128 + key];
      if (slot < g) {
        slot = gt;
        if (kind == 0x80 || d2 == 0) {
          status->noteVelocity[out][key] = 0xFF;
        } else {
          double v = d2;
          if (drum) v *= drum->velocityFactor;
          status->noteVelocity[out][key] =
              static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.499), 1, 127));
        }
      }
    } else if (kind == 0xB0) {
      int32_t& slot = status->eventTime[out * 128 + d1];
      if (slot < g) {
        slot = gt;
        status->controller[out][d1] = static_cast<uint8_t>(d2);
      }
    } else if (kind == 0xC0) {
      int32_t& slot = status->eventTime[kMidiStatusProgramSlot + out];
      if (slot < g) {
        slot = gt;
        status->program[out] = static_cast<uint8_t>(d1);
      }
    } else if (kind == 0xD0) {
      int32_t& slot = status->eventTime[kMidiStatusPressureSlot + out];
      if (slot < g) {
        slot = gt;
        status->pressure[out] = static_cast<uint8_t>(d1);
      }
    } else if (kind == 0xE0) {
      int32_t& slot = status->eventTime[kMidiStatusBendSlot + out];
      if (slot < g) {
        slot = gt;
        status->pitchBend[out] = static_cast<uint16_t>(d1 + 128 * d2);
      }
    }
  }
}

void ChaseProjectEvents(ProjektInfo* project, int64_t position, int device) {
  MIDIStatusStruct* status = MidiPortStatus(device);
  if (!project || !status) return;
  const MidiEventArray& a = project->midiEvents;
  const double limit = SamplesToMsExact(project, static_cast<double>(position));
  for (int i = 0; i < a.count && a.events; ++i) {
    const MidiEvent& e = a.events[i];
    if (!(e.time * 1000.0 < limit)) break;
    if (IsMidiEventDeleted(e)) continue;
    const uint32_t s = e.message & 0xFF;
    const int channel = static_cast<int>(s & 0xF);
    if ((s & 0xF0) == 0xB0)
      status->controller[channel][(e.message >> 8) & 0x7F] = (e.message >> 16) & 0x7F;
    else if ((s & 0xF0) == 0xC0)
      status->program[channel] = (e.message >> 8) & 0x7F;
  }
}

// --- Stop ------------------------------------------------------------------------

int StopMidiPlayback(ProjektInfo* project) {
  MidiPlayState& play = midiPlayState();
  StopMetronome(false);
  if (!play.midiRunning) {
    if (play.instrumentMidiUsed) {
      ReleaseAllHangingNotes(project);
      play.instrumentMidiUsed = 0;
    }
    plat::stopMidi();
    play.timerRunning = 0;
    closeRunDevices();
    return 1;
  }
  const int released = ReleaseAllHangingNotes(project);
  plat::flushAllJobs();
  // Let the engine drain what it holds before it stops.
  int wait = 100;
  if (play.lastJobEvents > 50) wait += 2 * play.lastJobEvents;
  if (released > 20) wait += 2 * released;
  stopSleep(wait);
  plat::stopMidi();
  play.statusText[0] = 0;
  if (play.warningCountdown != 0) play.warningCountdown = 1;
  play.midiRunning = 0;
  play.timerRunning = 0;
  if (isVip(project))
    forEachTrack(project, [](SampleInfo* t) {
      t->si_Midi.portOpen = 0;
      SendTrackProgramAndBank(t, true, nullptr);
    });
  closeRunDevices();
  return 1;
}

// --- MIDI wave projects ----------------------------------------------------------

int PlayMidiObjectFromPosition(ProjektInfo* project, int position, int device) {
  if (!project) return 0;
  if (device == -1) device = MainSettings.GlobalMidiPlayDevice;
  if (device < 0 || device >= MidiOutputDeviceCount()) return 0;
  StopMidiPlayback(project);
  if (IsOutputPortOff(device)) return 0;
  MidiPlayState& play = midiPlayState();
  const int32_t ms = SamplesToMs(project, position);
  const uint16_t startSeconds = static_cast<uint16_t>(std::min(ms / 1000, 0xFFFF));
  const uint16_t startMs = static_cast<uint16_t>(ms % 1000);
  openRunDevice(device);  // closed by the next StopMidiPlayback
  static MidiEvent jobBuffer[kMidiJobMaxEvents];  // main thread only
  int n = 0;
  auto flush = [&](bool withSysEx) {
    if (n == 0) return;
    play.lastJobResult = withSysEx ? SendMidiJobEx(n, 0, jobBuffer, device, &project->sysExList)
                                   : SendMidiJob(n, 0, jobBuffer, device);
    FlashTransportActivityLed(3);
    n = 0;
  };
  if (position > 0) {
    ensurePortStatus();
    // What an earlier play from another position found is not this one's.
    if (MIDIStatusStruct* status = MidiPortStatus(device)) status->Reset();
    ChaseProjectEvents(project, position, device);
    MIDIStatusStruct* status = MidiPortStatus(device);
    for (int c = 0; status && c < 16; ++c) {
      for (int cc = 0; cc < 128; ++cc) {
        if (status->controller[c][cc] == 0xFF) continue;
        jobBuffer[n] = MidiEvent{};
        jobBuffer[n].message =
            0xB0u | c | uint32_t(cc) << 8 | uint32_t(status->controller[c][cc]) << 16;
        if (++n == kMidiJobMaxEvents) flush(false);
      }
      if (status->program[c] != 0xFF) {
        jobBuffer[n] = MidiEvent{};
        jobBuffer[n].message = 0xC0u | c | uint32_t(status->program[c]) << 8;
        if (++n == kMidiJobMaxEvents) flush(false);
      }
    }
    flush(false);
  }
  const MidiEventArray& a = project->midiEvents;
  int i = FindFirstEventAtTime(a.events, a.count, (startSeconds * 1000.0 + startMs) / 1000.0);
  for (; i >= 0 && i < a.count; ++i) {
    const MidiEvent& e = a.events[i];
    if (IsMidiEventDeleted(e)) continue;
    MidiEvent& out = jobBuffer[n];
    out = e;
    int seconds = int(e.seconds) - startSeconds;
    int millis = int(e.milliseconds) - startMs;
    if (millis < 0) {
      millis += 1000;
      --seconds;
    }
    out.seconds = static_cast<uint16_t>(std::max(seconds, 0));
    out.milliseconds = static_cast<uint16_t>(millis);
    if (++n == kMidiJobMaxEvents) flush(true);
  }
  flush(true);
  play.midiRunning = 1;
  startEngineTimer();
  return 0;
}

// --- Audio sync ------------------------------------------------------------------

int MidiSynchEngine(int audioMs, int strength, int* outMicroseconds) {
  return plat::synchMidiEngine(static_cast<uint32_t>(std::max(audioMs, 0)), strength,
                               outMicroseconds);
}

void SetMidiSyncStatusText(int result, int microseconds) {
  if (result == -1) {
    setMidiStatus("Lost Synch");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "MidiSynch %s%d%% / %d us",
                result > 0 ? "+" : (result < 0 ? "-" : " "), std::abs(result), microseconds);
  setMidiStatus(text);
}

// --- Start-up --------------------------------------------------------------------

int CountWindowsWithTitle(const char* text) {
  if (!text || !*text) return 0;
  // Each running instance of this program has one main window whose title
  // begins with the program's name; instances are counted through their
  // locks (platform/midi). Windows of other programs are not seen here.
  static constexpr const char kTitle[] = "Corvadyne";
  const size_t n = std::strlen(text);
  if (n > sizeof kTitle - 1 || strncasecmp(text, kTitle, n) != 0) return 0;
  return plat::countProgramInstances();
}

void InitMidiEngineForProgram() {
  // The engine of platform/midi loads nothing from the program folder, so
  // the working folder is left as it is.
  const int windows = CountWindowsWithTitle("Corvadyne") + CountWindowsWithTitle("Cedrova");
  plat::InitMidiEngine(windows > 1 ? 1 : 0);
}

void InstallMidiPlaybackClock() {
  MidiPlayClock& c = midiPlayClock();
  c.playStart = [](ProjektInfo*) { return midiPlayState().windowStart; };
  c.timeOffsetMs = [] { return static_cast<int32_t>(midiPlayState().clockMs); };
}

const char* TickMidiWarningCountdown() {
  std::atomic<int32_t>& c = midiPlayState().warningCountdown;
  int32_t value = c.load();
  while (value > 0 && !c.compare_exchange_weak(value, value - 1)) {
  }
  return value > 0 ? kMidiDeviceMissingText : nullptr;
}
