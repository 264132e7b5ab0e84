#include "MIDI/MidiTrackState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "MIDI/MidiBounce.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPortTables.h"
#include "core/KeyState.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/Progress.h"
#include "core/SettingsSwitches.h"
#include "platform/base/Thread.h"
#include "platform/midi/MidiEngine.h"

namespace {

constexpr uint32_t kPanicProgressText = 368;
constexpr int kSettingNoteOffFlags = 112;  // "VSTiNoteOffFlags"
constexpr int kMaxReleaseTracks = 128;
constexpr int kMidiLamp = 3;

MidiPlayClock gClock;

bool midiPlays() { return gClock.playing ? gClock.playing() : plat::midiEngine().timerRunning(); }
uint32_t currentMidiMs() {
  return gClock.currentMs ? gClock.currentMs() : plat::midiEngine().positionMs();
}

MidiTrackState* stateOf(SampleInfo* track) {
  auto* s = track ? static_cast<MidiTrackState*>(track->si_Midi.state) : nullptr;
  return s && s->enabled ? s : nullptr;
}

// The events of one release, sent in batches of 1024 or handed to a bounce.
class ReleaseBatch {
 public:
  ReleaseBatch(ProjektInfo* project, SampleInfo* track, uint16_t seconds, uint16_t ms, int port,
               BounceContext* context)
      : project_(project),
        track_(track),
        seconds_(seconds),
        ms_(ms),
        port_(port),
        context_(context) {}
  ~ReleaseBatch() { flush(); }

  void add(uint32_t message, uint8_t routeA, uint8_t routeB) {
    MidiEvent e{};
    e.seconds = seconds_;
    e.milliseconds = ms_;
    e.message = message;
    e.sourceTag = static_cast<uint16_t>(track_ ? (track_->si_TrackNumber & 0xFF) : 0);
    e.time = seconds_ + (ms_ == plat::kMidiEventNowMs ? 0 : ms_) * 0.001;
    e.quarterPos = -1.0;
    e.attributes[0] = routeA;
    e.attributes[1] = routeB;
    ++sent_;
    if (context_) {
      MidiOutEvent out{};
      static_cast<plat::MidiEngineEvent&>(out) = e;
      out.time = e.time;
      out.routeA = routeA;
      out.routeB = routeB;
      EmitToBounce(context_, &out, 0.0, nullptr);
      return;
    }
    events_[count_++] = e;
    if (count_ == kMidiJobMaxEvents) flush();
  }
  void flush() {
    if (count_ == 0) return;
    SendMidiJob(count_, 0, events_, port_);
    FlashTransportActivityLed(kMidiLamp);
    count_ = 0;
  }
  int sent() const { return sent_; }

 private:
  ProjektInfo* project_;
  SampleInfo* track_;
  uint16_t seconds_, ms_;
  int port_;
  BounceContext* context_;
  // Releases run on the playback thread too (loop and object ends): the
  // batch lives on the stack, never on the heap.
  MidiEvent events_[kMidiJobMaxEvents];
  int count_ = 0;
  int sent_ = 0;
};

uint32_t noteOff(int channel, int key) {
  return 0x80u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8;
}

// The release of one track (see the header); the events sent.
int releaseTrack(ProjektInfo* project, SampleInfo* track, uint16_t seconds, uint16_t ms, int port,
                 uint32_t channelMask, BounceContext* context) {
  MidiTrackState* s = stateOf(track);
  if (!s) return 0;
  TrackMidiSettings& m = track->si_Midi;
  const auto lookup = midiIoServices().trackInstrument;
  InstrumentLiveInput* instrument = lookup ? lookup(project, track) : nullptr;
  if (instrument && !context) {
    // The instrument host silences it with its next block.
    const int flags = GetIniValue(kSettingNoteOffFlags);
    if (flags & 1) instrument->runFlags |= kInstrumentAllNotesOff;
    if (flags & 4) instrument->runFlags |= kInstrumentNoteOffBurst;
    return 0;
  }
  // The device behind the port: the engine's outputs are device numbers.
  int device = -1;
  if (!context) {
    device = port >= 0 && port < MidiOutputPorts().portCount ? MidiOutputPorts().map[port] : -1;
    if (device < 0 || device >= MidiOutputPorts().entryCount) return 0;
  }
  ReleaseBatch batch(project, track, seconds, ms, device, context);
  const bool routing = instrument && (instrument->capabilities & kInstrumentCapRouting);
  if (routing && m.routeBytesValid) {
    for (int c = 0; c < 16; ++c)
      for (int k = 0; k < 128; ++k) {
        const int n = std::min<int>(s->noteCount[c][k].exchange(0, std::memory_order_relaxed),
                                    kMaxNoteOffsPerKey);
        for (int i = 0; i < n; ++i) batch.add(noteOff(0, k), s->routeA, s->routeB);
      }
  }
  const bool maskGiven = channelMask != 0;
  const uint32_t mask = maskGiven ? channelMask : static_cast<uint32_t>(m.usedChannels);
  const uint8_t routeA = routing ? static_cast<uint8_t>(m.instrumentRoute[0]) : 0;
  const uint8_t routeB = routing ? static_cast<uint8_t>(m.instrumentRoute[1]) : 0;
  for (int c = 0; c < 16; ++c) {
    if (!(mask & (1u << c))) continue;
    for (int k = 0; k < 128; ++k) {
      if (!maskGiven && !s->channelPlayed[c] && !s->notePlayed[c][k]) continue;
      const int n = std::min<int>(s->noteCount[c][k].exchange(0, std::memory_order_relaxed),
                                  kMaxNoteOffsPerKey);
      for (int i = 0; i < n; ++i) batch.add(noteOff(c, k), routeA, routeB);
    }
  }
  const uint32_t flags = s->stateFlags.load(std::memory_order_relaxed);
  if (flags >> kMidiStateSustainShift) {
    for (int c = 0; c < 16; ++c) {
      const uint32_t bit = 1u << (kMidiStateSustainShift + c);
      if (!(mask & (1u << c)) || !(flags & bit)) continue;
      batch.add(0xB0u | static_cast<uint32_t>(c) | 64u << 8, routeA, routeB);
      s->stateFlags.fetch_and(~bit, std::memory_order_relaxed);
    }
  }
  batch.flush();
  if (!maskGiven) ClearTrackNoteMarks(track);
  s->stateFlags.store(0, std::memory_order_relaxed);
  return batch.sent();
}

uint32_t trackChannelMask(const SampleInfo* track) {
  const uint8_t channel = track->si_Midi.channel;
  return channel > 15 ? 0xFFFFu : 1u << channel;
}

template <typename F>
int forEachTrack(ProjektInfo* project, F&& f) {
  if (!project) return 0;
  int index = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && index < kMaxReleaseTracks;
       n = ListNext(n), ++index)
    f(reinterpret_cast<SampleInfo*>(n), index);
  return index;
}

void sendNow(int device, uint32_t message) {
  const plat::MidiEngineEvent e = plat::makeMidiEngineEvent(0, message);
  plat::playEvent(&e, device);
}

}  // namespace

MidiPlayClock& midiPlayClock() { return gClock; }

void MIDIStatusStruct::Reset() {
  std::memset(controller, 0xFF, sizeof controller);
  std::memset(noteVelocity, 0xFF, sizeof noteVelocity);
  std::memset(program, 0xFF, sizeof program);
  std::memset(pressure, 0xFF, sizeof pressure);
  std::memset(pitchBend, 0xFF, sizeof pitchBend);
  std::fill(std::begin(eventTime), std::end(eventTime), kMidiStatusUnsetTime);
}

MidiTrackState* GetMidiTrackState(SampleInfo* track, bool create) {
  if (!track) return nullptr;
  if (track->si_Midi.state || !create) return static_cast<MidiTrackState*>(track->si_Midi.state);
  return InitMidiTrackState(track);
}

MidiTrackState* InitMidiTrackState(SampleInfo* track) {
  if (!track) return nullptr;
  auto* s = static_cast<MidiTrackState*>(track->si_Midi.state);
  if (!s) {
    void* memory = MyGlobalAllocMemPtr(sizeof(MidiTrackState), 8);
    if (!memory) return nullptr;
    s = new (memory) MidiTrackState;
    track->si_Midi.state = s;
    track->si_Midi.stateBytes = static_cast<int32_t>(sizeof(MidiTrackState));
  }
  s->stateFlags.store(0, std::memory_order_relaxed);
  for (auto& channel : s->noteCount)
    for (auto& count : channel) count.store(0, std::memory_order_relaxed);
  s->playWord = 0;
  std::memset(s->playArea, 0, sizeof s->playArea);
  s->status.Reset();
  s->routeA = s->routeB = 0;
  s->track = track;
  s->enabled = 1;
  ClearTrackNoteMarks(track);
  return s;
}

void ClearTrackNoteMarks(SampleInfo* track) {
  if (!track) return;
  if (auto* s = static_cast<MidiTrackState*>(track->si_Midi.state)) {
    std::memset(s->notePlayed, 0, sizeof s->notePlayed);
    std::memset(s->channelPlayed, 0, sizeof s->channelPlayed);
  }
  track->si_Midi.usedChannels = 0;
  track->si_Midi.routeBytesValid = 0;
}

void SetTrackMidiChannelFlag(SampleInfo* track, int channel) {
  MidiTrackState* s = stateOf(track);
  if (!s) return;
  if (channel == kTrackMidiAllChannels) {
    std::memset(s->channelPlayed, 1, sizeof s->channelPlayed);
    track->si_Midi.usedChannels = -1;
  } else if (channel >= 0 && channel < 16) {
    s->channelPlayed[channel] = 1;
    track->si_Midi.usedChannels |= 1 << channel;
  }
}

void SetTrackChannelsFromMask(SampleInfo* track, uint32_t mask) {
  for (int c = 0; c < 16; ++c)
    if (mask & (1u << c)) SetTrackMidiChannelFlag(track, c);
}

void SetTrackNotePlayed(MidiTrackState* s, int channel, int key) {
  if (!s || !s->enabled || !s->track || key < 0 || key > 127) return;
  if (channel == kTrackMidiAllChannels) {
    for (auto& c : s->notePlayed) c[key] = 1;
    s->track->si_Midi.usedChannels = -1;
  } else if (channel >= 0 && channel < 16) {
    s->notePlayed[channel][key] = 1;
    s->track->si_Midi.usedChannels |= 1 << channel;
  }
}

void SetTrackRouteBytes(SampleInfo* track, const uint16_t* instrumentInput) {
  MidiTrackState* s = stateOf(track);
  if (!s || !instrumentInput) return;
  s->routeA = static_cast<uint8_t>(instrumentInput[0]);
  s->routeB = static_cast<uint8_t>(instrumentInput[1]);
  track->si_Midi.routeBytesValid = 1;
}

void CountTrackNote(MidiTrackState* s, int channel, int key, bool on) {
  if (!s || channel < 0 || channel > 15 || key < 0 || key > 127) return;
  std::atomic<uint8_t>& count = s->noteCount[channel][key];
  uint8_t value = count.load(std::memory_order_relaxed);
  if (on) {
    if (value < 255) count.store(static_cast<uint8_t>(value + 1), std::memory_order_relaxed);
  } else if (value > 0) {
    count.store(static_cast<uint8_t>(value - 1), std::memory_order_relaxed);
  }
}

void SetTrackSustain(MidiTrackState* s, int channel, bool held) {
  if (!s || channel < 0 || channel > 15) return;
  const uint32_t bit = 1u << (kMidiStateSustainShift + channel);
  if (held)
    s->stateFlags.fetch_or(bit, std::memory_order_relaxed);
  else
    s->stateFlags.fetch_and(~bit, std::memory_order_relaxed);
}

void ReleaseTrackNotes(ProjektInfo* project, SampleInfo* track, BounceContext* context) {
  if (!track) return;
  const uint32_t mask = trackChannelMask(track);
  if (!context && midiPlays()) {
    const uint32_t now = currentMidiMs();
    releaseTrack(project, track, static_cast<uint16_t>(std::min<uint32_t>(now / 1000, 0xFFFF)),
                 static_cast<uint16_t>(now % 1000), track->si_MidiOutDevice, mask, nullptr);
    return;
  }
  // Not playing: at once, as a "now" job.
  releaseTrack(project, track, 0, plat::kMidiEventNowMs, context ? 0 : track->si_MidiOutDevice,
               mask, context);
}

void ReleaseTrackAllNotes(ProjektInfo* project, SampleInfo* track, BounceContext* context) {
  if (!track) return;
  // Mask 0: the channels the track used, and in them the played keys.
  if (!context && midiPlays()) {
    const uint32_t now = currentMidiMs();
    releaseTrack(project, track, static_cast<uint16_t>(std::min<uint32_t>(now / 1000, 0xFFFF)),
                 static_cast<uint16_t>(now % 1000), track->si_MidiOutDevice, 0, nullptr);
    return;
  }
  releaseTrack(project, track, 0, plat::kMidiEventNowMs, context ? 0 : track->si_MidiOutDevice, 0,
               context);
}

void ReleaseTrackNotesAt(ProjektInfo* project, int64_t position, SampleInfo* track, int port,
                         uint32_t channelMask, BounceContext* context) {
  if (!track || !project) return;
  if (context) {
    // The bounce takes the events at its block offset.
    releaseTrack(project, track, 0, 0, port, channelMask, context);
    return;
  }
  const int64_t start = gClock.playStart ? gClock.playStart(project) : 0;
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const int64_t from = std::max(position, start) - start;
  int64_t ms = static_cast<int64_t>(std::llround(static_cast<double>(from) * 1000.0 / rate));
  ms += gClock.timeOffsetMs ? gClock.timeOffsetMs() : 0;
  ms = std::max<int64_t>(ms - 1, 0);
  releaseTrack(project, track, static_cast<uint16_t>(std::min<int64_t>(ms / 1000, 0xFFFF)),
               static_cast<uint16_t>(ms % 1000), port, channelMask, nullptr);
}

int ReleaseNotesOfOtherTracks(ProjektInfo* project, int64_t position, uint32_t channelMask,
                              bool marksOnly, int exceptTrack) {
  if (!midiPlays()) return 0;
  int count = 0;
  forEachTrack(project, [&](SampleInfo* t, int index) {
    if (index == exceptTrack || !stateOf(t)) return;
    ++count;
    if (marksOnly)
      SetTrackChannelsFromMask(t, channelMask ? channelMask : trackChannelMask(t));
    else
      ReleaseTrackNotesAt(project, position, t, t->si_MidiOutDevice, channelMask, nullptr);
  });
  return count;
}

bool ReleaseNotesAtObjectEnd(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                             int64_t position, int64_t start, int64_t end, int port,
                             BounceContext* context) {
  const ObjectMidiMap* map = object ? object->ple_MidiMap : nullptr;
  const bool whole = map && (map->mapFlags & kMidiMapNotesSounding);
  if (position >= end || !(position >= start || whole)) return false;
  ReleaseTrackNotesAt(project, position, track, port, 0, context);
  return true;
}

int ReleaseAllHangingNotes(ProjektInfo* project) {
  const uint32_t at = currentMidiMs() + 8;
  int sent = 0;
  forEachTrack(project, [&](SampleInfo* t, int) {
    MidiTrackState* s = stateOf(t);
    if (!s) return;
    const auto lookup = midiIoServices().trackInstrument;
    InstrumentLiveInput* instrument = lookup ? lookup(project, t) : nullptr;
    if (instrument) {
      const int flags = GetIniValue(kSettingNoteOffFlags);
      if (flags & 1) instrument->runFlags |= kInstrumentAllNotesOff;
      if (flags & 4) instrument->runFlags |= kInstrumentNoteOffBurst;
    } else {
      const int port = t->si_MidiOutDevice;
      const int device =
          port >= 0 && port < MidiOutputPorts().portCount ? MidiOutputPorts().map[port] : -1;
      if (device >= 0 && device < MidiOutputPorts().entryCount) {
        ReleaseBatch batch(project, t, static_cast<uint16_t>(std::min<uint32_t>(at / 1000, 0xFFFF)),
                           static_cast<uint16_t>(at % 1000), device, nullptr);
        for (int c = 0; c < 16; ++c)
          for (int k = 0; k < 128; ++k) {
            const int n = std::min<int>(s->noteCount[c][k].exchange(0, std::memory_order_relaxed),
                                        kMaxNoteOffsPerKey);
            for (int i = 0; i < n; ++i) batch.add(noteOff(c, k), 0, 0);
          }
        const uint32_t flags = s->stateFlags.load(std::memory_order_relaxed);
        for (int c = 0; c < 16; ++c)
          if (flags & (1u << (kMidiStateSustainShift + c)))
            batch.add(0xB0u | static_cast<uint32_t>(c) | 64u << 8, 0, 0);
        batch.flush();
        sent += batch.sent();
      }
    }
    s->stateFlags.store(0, std::memory_order_relaxed);
    s->enabled = 0;
  });
  return sent;
}

int MidiPanicAllPorts(ProjektInfo* project, int port, bool noteOffs) {
  (void)project;
  AsyncKeyState(kVkEscape);  // clears a press made before
  const MidiPortTable& out = MidiOutputPorts();
  const bool all = port < 0;
  const int first = all ? 0 : port, last = all ? out.portCount : std::min(port + 1, out.portCount);
  if (all) StartProgress(0, 2 * out.portCount, kPanicProgressText, 0, 0, 0);
  int progress = 0;
  bool cut = false;
  for (int p = first; p < last; ++p) {
    const int device = out.map[p];
    if (device < 0 || device >= out.entryCount || IsOutputPortOff(device) ||
        plat::initMidiDevice(device, 0) != 0) {
      progress += 2;
      if (all) UpdateProgress(progress, 0, 0);
      continue;
    }
    for (int c = 0; c < 16; ++c) {
      plat::sleepMs(2);
      const uint32_t ch = static_cast<uint32_t>(c);
      if (noteOffs) {
        for (int k = 0; k < 128; ++k) {
          sendNow(device, noteOff(c, k) | 64u << 16);
          if (k == 64) plat::sleepMs(50);
        }
      } else {
        sendNow(device, 0xB0u | ch | 123u << 8);
      }
      sendNow(device, 0xB0u | ch | 64u << 8);
      sendNow(device, 0xB0u | ch | 1u << 8);
      sendNow(device, 0xE0u | ch | 64u << 16);
      if (c == 7 || c == 15) {
        ++progress;
        if (all) UpdateProgress(progress, 0, 0);
      }
    }
    if (AsyncKeyState(kVkEscape) & 0x8001) {
      cut = true;
    } else {
      sendNow(device, 0xFF);
    }
    plat::closeMidiDevice(device, 0);
    if (cut) break;
  }
  plat::stopMidi();
  if (all) {
    EndProgress();
    return cut ? 0 : 1;
  }
  return 0;  // the engine's stopMidi reports nothing here: it always succeeds
}

void SendTrackProgramAndBank(SampleInfo* track, bool live, BounceContext* context) {
  if (!track) return;
  const TrackMidiSettings& m = track->si_Midi;
  const uint32_t channel =
      m.channel == kTrackMidiAllChannels ? 0u : std::min<uint32_t>(m.channel, 15);
  const bool hasInstrument = m.instrumentId != 0;
  if (live && m.registeredInPort < 0 && !context) return;
  if (context && hasInstrument) context = nullptr;
  if ((hasInstrument && !context) || m.program == kTrackMidiNone) return;
  // Sent on the playback thread at a track's first block: no allocation.
  uint32_t messages[3];
  int count = 0;
  if (m.bankMsb != kTrackMidiNone && m.bankLsb != kTrackMidiNone) {
    messages[count++] = 0xB0u | channel | uint32_t{m.bankMsb} << 16;
    messages[count++] = 0xB0u | channel | 32u << 8 | uint32_t{m.bankLsb} << 16;
  }
  messages[count++] = 0xC0u | channel | uint32_t{m.program} << 8;
  for (int i = 0; i < count; ++i) {
    const uint32_t message = messages[i];
    if (context) {
      MidiOutEvent e{};
      e.message = message;
      e.sourceTag = static_cast<uint16_t>(track->si_TrackNumber & 0xFF);
      EmitToBounce(context, &e, 0.0, nullptr);
    } else if (live) {
      if (auto send = midiIoServices().sendOnMidiRoute)
        send(GetTrackRegisteredInputDevice(track), GetTrackRegisteredOutputDevice(track), message);
    } else {
      const int device = GetTrackMidiOutputDevice(track);
      if (auto send = midiIoServices().sendMidiShortMessage)
        send(message, device, 0);
      else if (device >= 0)
        sendNow(device, message);
    }
  }
}
