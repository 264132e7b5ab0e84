// Live routes from the tracks' inputs to their outputs and instruments,
// registered with a scripted audio I/O layer.
#include "MIDI/MidiLiveRoutes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "core/SettingsSwitches.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

struct RouteCall {
  int input, output;
  uint32_t bits;
  int channel;
  uint32_t flags;
  uint16_t filter;
  bool operator==(const RouteCall&) const = default;
};

std::vector<RouteCall> gSet;
std::vector<std::pair<int, int>> gRemoved;
std::vector<uint32_t> gSentOnRoute;
int gSetResult = 0;
bool gMonitoring = false;
InstrumentLiveInput gInstrument{};
SampleInfo* gInstrumentTrack = nullptr;

int setRoute(int in, int out, uint32_t bits, int channel, int, uint32_t flags, uint16_t filter,
             int* index, const DrumMap*) {
  gSet.push_back({in, out, bits, channel, flags, filter});
  if (index) *index = 3;
  return gSetResult;
}
int removeRoute(int in, int out) {
  gRemoved.emplace_back(in, out);
  return 0;
}
int sendOnRoute(int, int, uint32_t message) {
  gSentOnRoute.push_back(message);
  return 0;
}
bool monitoring(ProjektInfo*, SampleInfo*) { return gMonitoring; }
InstrumentLiveInput* trackInstrument(ProjektInfo*, SampleInfo* t) {
  return t == gInstrumentTrack ? &gInstrument : nullptr;
}

std::vector<std::string> names() { return {"P0", "P1", "P2"}; }
const MidiDeviceNameSource kNames{&names, &names};

class LiveRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    gSet.clear();
    gRemoved.clear();
    gSentOnRoute.clear();
    gSetResult = 0;
    gMonitoring = false;
    gInstrument = InstrumentLiveInput{};
    gInstrumentTrack = nullptr;
    MidiIoServices& io = midiIoServices();
    io.setMidiRoute = &setRoute;
    io.removeMidiRoute = &removeRoute;
    io.sendOnMidiRoute = &sendOnRoute;
    io.monitoringApplies = &monitoring;
    io.trackInstrument = &trackInstrument;
    SetMidiDeviceNameSource(&kNames);
    ScanMidiDevicesAtStart();
    SetMidiWarningCountdown(0);
    for (SampleInfo* t : vip.tracks) {
      t->si_MidiInDevice = 0;
      t->si_MidiOutDevice = 1;
    }
  }
  void TearDown() override {
    midiIoServices() = MidiIoServices{};
    SetMidiDeviceNameSource(nullptr);
  }
  void thru(int track, uint8_t channel) {
    vip.tracks[static_cast<size_t>(track)]->si_Midi.midiFlags |= kTrackMidiThru;
    vip.tracks[static_cast<size_t>(track)]->si_Midi.channel = channel;
  }
  MidiVip vip{4};
};

TEST_F(LiveRoutes, ThruTracksShareOneRouteWithTheirChannels) {
  thru(0, 2);
  thru(1, 5);
  vip.tracks[1]->si_Midi.program = 7;
  vip.tracks[2]->si_Midi.channel = 9;  // no thru: no route
  vip.tracks[3]->si_MidiInDevice = 1;
  thru(3, kTrackMidiAllChannels);
  EXPECT_EQ(TrackMidiThruMode(vip.vip, vip.tracks[0]), 1);
  EXPECT_EQ(TrackMidiThruMode(vip.vip, vip.tracks[2]), 0);
  uint16_t filter = 0;
  EXPECT_EQ(ChannelsOfRoute(vip.vip, 0, 1, &filter), (1u << 2) | (1u << 5));
  EXPECT_EQ(filter, 0xFFFF);
  EXPECT_EQ(ChannelsOfRoute(vip.vip, 1, 1, nullptr), kRouteAllChannels);

  UpdateVstiMidiInputRouting(vip.vip, false);
  const std::vector<RouteCall> expected = {
      {0, 1, 0x24, 2, kRouteNew, 0xFFFF},
      {0, 1, 0x24, 5, kRouteNew, 0xFFFF},
      {1, 1, kRouteAllChannels, kTrackMidiAllChannels, kRouteNew, 0xFFFF},
  };
  EXPECT_EQ(gSet, expected);
  EXPECT_EQ(vip.tracks[0]->si_Midi.registeredInPort, 0);
  EXPECT_EQ(vip.tracks[0]->si_Midi.registeredOutPort, 1);
  EXPECT_EQ(vip.tracks[2]->si_Midi.registeredInPort, -1);
  EXPECT_EQ(gSentOnRoute, (std::vector<uint32_t>{0x07C5}));  // the program, live

  // Unchanged ports keep their routes; a track whose thru went off loses it.
  gSet.clear();
  vip.tracks[0]->si_Midi.midiFlags = 0;
  UpdateVstiMidiInputRouting(vip.vip, false);
  EXPECT_EQ(gRemoved, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(vip.tracks[0]->si_Midi.registeredInPort, -1);
  ASSERT_EQ(gSet.size(), 2u);
  EXPECT_EQ(gSet[0].flags, 0u);  // re-registered, not new
  EXPECT_EQ(gSet[0].bits, 1u << 5);

  ResetMidiRoutes(vip.vip);
  EXPECT_EQ(gRemoved.back(), std::make_pair(-1, -1));
  for (SampleInfo* t : vip.tracks) EXPECT_EQ(t->si_Midi.registeredInPort, -1);
}

TEST_F(LiveRoutes, FailedRouteClearsTheTrackAndWarnsAndMonitoredInputGetsItsOwn) {
  thru(0, 1);
  gSetResult = -1;
  UpdateVstiMidiInputRouting(vip.vip, false);
  EXPECT_EQ(vip.tracks[0]->si_Midi.midiFlags, 0);
  EXPECT_EQ(vip.tracks[0]->si_Midi.registeredInPort, -1);
  EXPECT_EQ(MidiWarningCountdown(), kRouteFailedWarning);

  gSetResult = 0;
  gSet.clear();
  vip.tracks[0]->si_Midi.midiFlags = kTrackMidiThru | kTrackMidiMonitored;
  UpdateVstiMidiInputRouting(vip.vip, false);
  ASSERT_EQ(gSet.size(), 2u);
  EXPECT_EQ(gSet[1], (RouteCall{0, 1, 0, 1, kRouteMonitor, 0xFFFF}));
}

TEST_F(LiveRoutes, InstrumentTrackIsBoundOnlyWhileMonitoringApplies) {
  SampleInfo* t = vip.tracks[0];
  thru(0, 4);
  t->si_Midi.instrumentId = 1;
  t->si_Midi.hasInstrumentRoute = 1;
  t->si_Midi.instrumentRoute[0] = 2;
  t->si_Midi.instrumentRoute[1] = 6;
  gInstrumentTrack = t;
  gInstrument.inputCount = 1;
  gInstrument.capabilities = kInstrumentCapRouting;
  UpdateVstiMidiInputRouting(vip.vip, false);
  EXPECT_EQ(TrackMidiThruMode(vip.vip, t), 0);
  EXPECT_EQ(gInstrument.bindingCount, 0);
  EXPECT_TRUE(gSet.empty());

  gMonitoring = true;
  UpdateVstiMidiInputRouting(vip.vip, false);
  UpdateVstiMidiInputRouting(vip.vip, false);  // the binding is not added twice
  EXPECT_EQ(TrackMidiThruMode(vip.vip, t), 2);
  EXPECT_TRUE(gInstrument.kindFlags & kInstrumentLive);
  ASSERT_EQ(gInstrument.bindingCount, 1);
  EXPECT_EQ(gInstrument.bindings[0].trackChannel, 4);
  EXPECT_EQ(gInstrument.routeA, 2);
  EXPECT_EQ(gInstrument.routeB, 6);
  EXPECT_EQ(gInstrument.inputIndex, 3);
  ASSERT_FALSE(gSet.empty());
  EXPECT_EQ(gSet[0].output, -1);
  EXPECT_EQ(gSet[0].flags, kRouteNew | kRouteToInstrument);
  EXPECT_TRUE(t->si_TrackFlags & 0x800);
  int inputs = 0;
  EXPECT_EQ(GetTrackInstrument(vip.vip, t, &inputs), 1);
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(GetTrackInstrument(vip.vip, vip.tracks[1], &inputs), 0);
}

TEST_F(LiveRoutes, ReleasingAnInstrumentTrackAsksTheInstrumentToSilence) {
  SampleInfo* t = vip.tracks[0];
  t->si_Midi.instrumentId = 1;
  gInstrumentTrack = t;
  MidiTrackState* s = InitMidiTrackState(t);
  CountTrackNote(s, 0, 60, true);
  struct Row {
    int setting;  // "VSTiNoteOffFlags"
    uint32_t runFlags;
  };
  const Row rows[] = {{3, kInstrumentAllNotesOff},
                      {4, kInstrumentNoteOffBurst},
                      {5, kInstrumentAllNotesOff | kInstrumentNoteOffBurst},
                      {0, 0}};
  // The switches as a run without a settings file has them.
  const std::string none = ::testing::TempDir() + "/no-such-settings.ini";
  LoadIniSwitches(none.c_str());
  LoadIniTypedSettings(none.c_str());
  EXPECT_EQ(GetIniValue(112), 3);  // the built-in default
  for (const Row& row : rows) {
    gInstrument.runFlags = 0;
    SetIniValue(112, row.setting);
    ReleaseTrackNotes(vip.vip, t, nullptr);
    EXPECT_EQ(gInstrument.runFlags, row.runFlags) << row.setting;
    EXPECT_EQ(s->noteCount[0][60].load(), 1);  // no events were made
  }
  ResetIniSwitches();
}

}  // namespace
