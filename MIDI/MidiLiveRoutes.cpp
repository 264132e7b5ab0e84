#include "MIDI/MidiLiveRoutes.h"

#include <atomic>

#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "platform/base/Time.h"

namespace {

constexpr int kSettingOldStyleMonitoring = 99;  // "AsioEnableOldStyleVSTiMonitoring"
constexpr uint32_t kTrackInstrumentLive = 0x800;
constexpr uint32_t kMidiInInstrumentUsage = 64;

std::atomic<int> gWarning{0};

// The engine option bit 28 of "Flags" (monitoring of software instruments
// through the low-latency driver).
bool MainSettingsOptionBit28() {
  return (static_cast<uint32_t>(MainSettings.Flags) & 0x10000000u) != 0;
}

bool monitoring(ProjektInfo* project, SampleInfo* track) {
  const auto applies = midiIoServices().monitoringApplies;
  return applies && applies(project, track);
}

InstrumentLiveInput* instrumentOf(ProjektInfo* project, SampleInfo* track) {
  const auto lookup = midiIoServices().trackInstrument;
  return lookup && track && track->si_Midi.instrumentId != 0 ? lookup(project, track) : nullptr;
}

int inputDevice(int port) {
  if (port == kAllMidiInputsPort) return port;
  return port >= 0 && port < kMaxMidiPorts ? MidiInputPorts().map[port] : -1;
}

int outputDevice(int port) {
  return port >= 0 && port < MidiOutputPorts().portCount ? MidiOutputPorts().map[port] : -1;
}

template <typename F>
void forEachTrack(ProjektInfo* project, F&& f) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    f(reinterpret_cast<SampleInfo*>(n));
}

void makeLive(InstrumentLiveInput* instrument) {
  instrument->kindFlags |= kInstrumentLive;
  if (GetIniValue(112) & 1) instrument->kindFlags |= kInstrumentAllNotesOff;
  instrument->liveTimeMs = plat::tickCountMs();
}

void bindTrack(InstrumentLiveInput* instrument, SampleInfo* track) {
  const TrackMidiSettings& m = track->si_Midi;
  for (int b = 0; b < instrument->bindingCount; ++b) {
    const InstrumentBinding& x = instrument->bindings[b];
    if (x.inputPort == track->si_MidiInDevice && x.channelFilter == m.channelFilter &&
        x.inputChannel == m.inputChannel && x.keySplit == m.keySplit &&
        x.drumMap == track->drumMapId)
      return;
  }
  if (instrument->bindingCount >= kMaxInstrumentBindings) return;
  instrument->bindings[instrument->bindingCount++] = {
      track->si_MidiInDevice, m.channelFilter, m.inputChannel,        m.keySplit,
      track->drumMapId,       m.channel,       track->si_TrackNumber, 0};
}

void resetInstrument(InstrumentLiveInput* instrument, bool live) {
  if (live)
    instrument->kindFlags |= kInstrumentLive;
  else
    instrument->kindFlags &= ~kInstrumentLive;
  instrument->bindingCount = 0;
  instrument->inputIndex = -1;
}

}  // namespace

int MidiWarningCountdown() { return gWarning.load(); }
void SetMidiWarningCountdown(int value) { gWarning.store(value); }

int TrackMidiThruMode(ProjektInfo* project, SampleInfo* track) {
  if (!track || !(track->si_Midi.midiFlags & kTrackMidiThru)) return 0;
  if (track->si_Midi.instrumentId == 0) return 1;
  const bool option28 = MainSettingsOptionBit28();
  if (monitoring(project, nullptr) || (GetIniValue(kSettingOldStyleMonitoring) && option28))
    return 2;
  return 0;
}

uint32_t ChannelsOfRoute(ProjektInfo* project, int inputPort, int outputPort, uint16_t* filter) {
  uint32_t bits = 0;
  forEachTrack(project, [&](SampleInfo* t) {
    if (!TrackMidiThruMode(project, t) || t->si_MidiInDevice != inputPort ||
        t->si_MidiOutDevice != outputPort)
      return;
    bits |= t->si_Midi.channel > 15 ? kRouteAllChannels : 1u << t->si_Midi.channel;
    if (filter) *filter |= t->si_Midi.channelFilter;
  });
  return bits;
}

void RefreshTrackRoute(ProjektInfo* project, SampleInfo* track) {
  if (!track || track->si_Midi.registeredInPort < 0) return;
  const auto set = midiIoServices().setMidiRoute;
  if (!set) return;
  uint16_t filter = 0;
  const uint32_t bits = ChannelsOfRoute(project, track->si_Midi.registeredInPort,
                                        track->si_Midi.registeredOutPort, &filter);
  int index = -1;
  set(inputDevice(track->si_Midi.registeredInPort), outputDevice(track->si_Midi.registeredOutPort),
      bits, track->si_Midi.channel, track->si_Midi.inputChannel, 0, filter, &index, nullptr);
}

void ResetMidiRoutes(ProjektInfo* project) {
  if (auto remove = midiIoServices().removeMidiRoute) remove(-1, -1);
  forEachTrack(project, [](SampleInfo* t) {
    t->si_Midi.registeredInPort = -1;
    t->si_Midi.registeredOutPort = -1;
  });
}

void UpdateVstiMidiInputRouting(ProjektInfo* project, bool refreshMonitoring) {
  if (!project) return;
  const MidiIoServices& io = midiIoServices();
  const bool projectMonitoring = monitoring(project, nullptr);
  // 1. Every instrument starts without live input.
  if (io.findProjectInstrument) {
    int iterator = 0;
    for (int i = 0; i < 64; ++i) {
      SampleInfo* owner = nullptr;
      InstrumentLiveInput* instrument = io.findProjectInstrument(project, i, &iterator, &owner);
      if (!instrument) break;
      resetInstrument(instrument, owner && (monitoring(project, owner) ||
                                            (projectMonitoring &&
                                             (owner->si_TrackFlags & kTrackInstrumentLive))));
    }
  }
  bool inputUsed[kMaxMidiPorts] = {};
  forEachTrack(project, [&](SampleInfo* t) {
    TrackMidiSettings& m = t->si_Midi;
    const int mode = TrackMidiThruMode(project, t);
    InstrumentLiveInput* instrument = instrumentOf(project, t);
    uint32_t routeFlags = 0;
    int outPort = -1;
    if (mode == 2) {
      routeFlags = kRouteNew | kRouteToInstrument;
    } else if (mode == 1) {
      routeFlags = kRouteNew;
      outPort = t->si_MidiOutDevice;
    }
    if (m.registeredInPort >= 0) {
      routeFlags &= ~kRouteNew;
      if (m.registeredInPort != t->si_MidiInDevice || m.registeredOutPort != outPort || mode == 0) {
        const auto remove = io.removeMidiRoute;
        if (!remove ||
            remove(inputDevice(m.registeredInPort), outputDevice(m.registeredOutPort)) != 0)
          routeFlags |= kRouteNew;
        if (mode == 0) {
          m.registeredInPort = m.registeredOutPort = -1;
        }
      }
    }
    if (instrument && mode == 2) {
      if (!(instrument->kindFlags & kInstrumentLive)) makeLive(instrument);
      bindTrack(instrument, t);
      if (instrument->inputCount >= 1 && m.hasInstrumentRoute) {
        instrument->routeA = static_cast<uint8_t>(m.instrumentRoute[0]);
        instrument->routeB = static_cast<uint8_t>(m.instrumentRoute[1]);
        instrument->routingValid = 1;
      } else {
        instrument->routingValid = 0;
      }
    }
    if (mode == 0) return;
    uint16_t filter = m.channelFilter;
    uint32_t bits = 0;
    if (mode == 1) bits = ChannelsOfRoute(project, t->si_MidiInDevice, outPort, &filter);
    int index = -1;
    const int in = inputDevice(t->si_MidiInDevice);
    const int out = mode == 1 ? outputDevice(outPort) : -1;
    const int result = io.setMidiRoute && in >= 0 && (mode == 2 || out >= 0)
                           ? io.setMidiRoute(in, out, bits, m.channel, m.inputChannel, routeFlags,
                                             filter, &index, nullptr)
                           : -1;
    if (result == 0) {
      if ((routeFlags & kRouteToInstrument) && in >= 0 && in < kMaxMidiPorts) inputUsed[in] = true;
      if (instrument) instrument->inputIndex = index;
      m.registeredInPort = t->si_MidiInDevice;
      m.registeredOutPort = outPort;
      SendTrackProgramAndBank(t, true, nullptr);
    } else {
      m.registeredInPort = m.registeredOutPort = -1;
      m.midiFlags = 0;
      gWarning.store(kRouteFailedWarning);
    }
    // 7. A monitored input also goes to its output device.
    if ((m.midiFlags & kTrackMidiMonitored) && io.setMidiRoute && in >= 0) {
      int ignored = -1;
      io.setMidiRoute(in, outputDevice(t->si_MidiOutDevice), 0, m.channel, m.inputChannel,
                      kRouteMonitor, 0xFFFF, &ignored, nullptr);
    }
  });
  // 8. The tracks' instrument-live flags.
  forEachTrack(project, [&](SampleInfo* t) {
    InstrumentLiveInput* instrument = instrumentOf(project, t);
    if (instrument && (instrument->kindFlags & kInstrumentLive))
      t->si_TrackFlags |= kTrackInstrumentLive;
    else
      t->si_TrackFlags &= ~kTrackInstrumentLive;
  });
  // 9. Inputs no instrument route uses lose that usage.
  if (io.closeMidiInDevice)
    for (int d = 0; d < kMaxMidiPorts && d < MidiInputPorts().entryCount; ++d)
      if (!inputUsed[d]) io.closeMidiInDevice(d, kMidiInInstrumentUsage);
  // 10. Monitoring makes every project instrument live.
  if (projectMonitoring && io.findProjectInstrument) {
    int iterator = 0;
    for (int i = 0; i < 64; ++i) {
      SampleInfo* owner = nullptr;
      InstrumentLiveInput* instrument = io.findProjectInstrument(project, i, &iterator, &owner);
      if (!instrument) break;
      if (!(instrument->kindFlags & kInstrumentLive)) makeLive(instrument);
    }
  }
  if (refreshMonitoring && MainSettingsOptionBit28() && io.updateMonitoringMatrix)
    io.updateMonitoringMatrix(project, 0);
}
