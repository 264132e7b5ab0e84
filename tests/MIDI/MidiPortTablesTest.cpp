// The MIDI port tables: names kept across rescans, the port order, the port
// lookups of tracks and devices.
#include "MIDI/MidiPortTables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "platform/midi/MidiPorts.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

std::vector<std::string> gInNames, gOutNames;
std::vector<std::string> scriptedInputs() { return gInNames; }
std::vector<std::string> scriptedOutputs() { return gOutNames; }
const MidiDeviceNameSource kScripted{&scriptedInputs, &scriptedOutputs};

class PortTables : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMidiDeviceNameSource(&kScripted);
    ResetMidiPortTables();
  }
  void TearDown() override { SetMidiDeviceNameSource(nullptr); }
  static std::string inName(int port, unsigned flags = 0) {
    char out[128];
    return GetMidiInputPortName(port, out, sizeof out, flags);
  }
  static std::string outName(int port, unsigned flags = 0) {
    char out[128];
    return GetMidiDeviceName(port, out, sizeof out, flags);
  }
};

TEST_F(PortTables, UserNamesFollowMovedDevicesAndNewOnesComeUnmapped) {
  gInNames = {"Keys", "Pads", "Synth"};
  gOutNames = {"Keys", "Pads", "Synth"};
  ScanMidiDevicesAtStart();
  MidiPortTable& in = MidiInputPorts();
  ASSERT_EQ(in.entryCount, 3);
  ASSERT_EQ(in.portCount, 3);
  std::snprintf(in.entries[2].shownName, sizeof in.entries[2].shownName, "My Synth");
  in.entries[2].portFlags = kMidiPortOff;

  // The synth moves from index 2 to 0; "Pads" is gone, "Drums" is new.
  gInNames = {"Synth", "Keys", "Drums"};
  testkit::ScriptedUiHook ui;
  RescanMidiDevices(0);
  EXPECT_TRUE(MidiDevicesChangedAtLastRescan());
  EXPECT_STREQ(in.entries[0].shownName, "My Synth");
  EXPECT_STREQ(in.entries[0].deviceName, "Synth");
  EXPECT_EQ(in.entries[0].portFlags, kMidiPortOff);
  EXPECT_EQ(in.map[0], 2);  // its map value moved with it
  EXPECT_STREQ(in.entries[1].shownName, "Keys");
  EXPECT_STREQ(in.entries[2].shownName, "Drums");
  EXPECT_EQ(in.map[2], -1);
  EXPECT_EQ(inName(2), "<n.a.>");
  ASSERT_EQ(ui.records().size(), 1u);  // text 444
  EXPECT_FALSE(ui.records()[0].text.empty());

  // Nothing changed: no message; fewer devices lower the port count.
  RescanMidiDevices(0);
  EXPECT_FALSE(MidiDevicesChangedAtLastRescan());
  gInNames = {"Synth"};
  RescanMidiDevices(kMidiRescanQuiet);
  EXPECT_EQ(in.portCount, 1);
  EXPECT_EQ(in.entryCount, 1);
  EXPECT_EQ(ui.records().size(), 1u);
}

TEST_F(PortTables, NamesOfPortsAndDevices) {
  gInNames = {"Keys", "Pads"};
  gOutNames = {"Out A"};
  ScanMidiDevicesAtStart();
  std::snprintf(MidiInputPorts().entries[1].shownName, 128, "Left Pads");
  MidiInputPorts().map[0] = 1;
  struct Row {
    std::string got, expected;
  };
  const Row rows[] = {
      {inName(0), "Left Pads"},
      {inName(kAllMidiInputsPort), "ALL Inputs"},
      {inName(2), "<n.a.>"},
      {inName(-1), "<n.a.>"},
      {inName(1, kMidiNameFromDevice), "Pads"},
      {inName(2, kMidiNameFromDevice), "<n.a.>"},
      {outName(0), "Out A"},
      {outName(kAllMidiInputsPort), "<n.a.>"},
      {outName(1), "<n.a.>"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].got, rows[i].expected) << i;
  char tiny[4];
  EXPECT_STREQ(GetMidiDeviceName(0, tiny, sizeof tiny, 0), "Out");
}

TEST_F(PortTables, OrderLeavesSwitchedOffPortsOutAndKeepsTableOrderOnTies) {
  MidiPortEntry e[4] = {};
  struct Row {
    int32_t positions[4];
    uint32_t off;  // entry index bits
    bool includeOff;
    std::vector<int> map;
    int32_t renumbered[4];
  };
  const Row rows[] = {
      {{1, 2, 3, 4}, 0b0010, false, {0, 2, 3}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 0b0010, true, {0, 1, 2, 3}, {1, 2, 3, 4}},
      {{2, 1, 1, 0}, 0, false, {1, 0, 2, 3}, {2, 1, 3, 4}},  // 1 and 2 share 1
      {{0, 9, -3, 1}, 0, false, {3, 0, 1, 2}, {2, 3, 4, 1}},
      {{5, 5, 2, 2}, 0b1000, false, {2, 0, 1}, {3, 4, 1, 2}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    for (int i = 0; i < 4; ++i) {
      e[i].listPosition = rows[r].positions[i];
      e[i].portFlags = (rows[r].off >> i) & 1 ? kMidiPortOff : 0;
    }
    int32_t map[kMaxMidiPorts];
    const int count = BuildMidiPortOrder(map, e, 4, rows[r].includeOff);
    ASSERT_EQ(count, static_cast<int>(rows[r].map.size())) << r;
    EXPECT_EQ(std::vector<int>(map, map + count), rows[r].map) << r;
    EXPECT_EQ(map[count], -1) << r;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i].listPosition, rows[r].renumbered[i]) << r << i;
  }
}

TEST_F(PortTables, SaveAndRestoreForTheOptionsDialog) {
  gOutNames = {"A", "B", "C"};
  ScanMidiDevicesAtStart();
  MidiPortTable& out = MidiOutputPorts();
  out.entries[0].listPosition = 3;
  out.entries[1].listPosition = 1;
  out.entries[2].listPosition = 2;
  out.entries[2].portFlags = kMidiPortOff;
  MidiPortTable copy{};
  SaveMidiPortTable(&copy, &out);
  EXPECT_EQ(copy.portCount, 3);  // all entries, the switched-off one too
  EXPECT_EQ(std::vector<int>(copy.map, copy.map + 3), (std::vector<int>{1, 2, 0}));
  int32_t buffer[kMaxMidiPorts];
  RestoreMidiPortTable(&out, copy.entries, buffer, 3);
  EXPECT_EQ(out.portCount, 2);
  EXPECT_EQ(out.map[0], 1);
  EXPECT_EQ(out.map[1], 0);  // C is off: A moves up
  EXPECT_EQ(out.map[2], -1);
  RestoreMidiPortTable(&out, copy.entries, buffer, 500);  // limited to 128
  EXPECT_EQ(out.entryCount, 128);
}

TEST_F(PortTables, TrackAndDeviceLookups) {
  gInNames = {"I0", "I1"};
  gOutNames = {"O0", "O1", "O2"};
  ScanMidiDevicesAtStart();
  MidiPortTable& out = MidiOutputPorts();
  out.map[0] = 2;
  out.map[1] = 0;
  out.portCount = 2;  // device 1 is on no port
  SampleInfo* t = AllocSampleRecord();
  t->si_MidiOutDevice = 1;
  t->si_MidiInDevice = 1;
  MainSettings.GlobalMidiPlayDevice = 7;
  MainSettings.GlobalMidiRecordDevice = 5;
  struct Row {
    const char* name;
    int got, expected;
  };
  t->si_Midi.registeredOutPort = 2;  // equal to the mapped count
  const int registeredAtCount = GetTrackRegisteredOutputDevice(t);
  t->si_Midi.registeredOutPort = 1;
  const int registered = GetTrackRegisteredOutputDevice(t);
  const Row rows[] = {
      {"output of the track's port", GetTrackMidiOutputDevice(t), 0},
      {"input of the track's port", GetTrackInputDevice(t), 1},
      {"output without a track", GetTrackMidiOutputDevice(nullptr), 7},
      {"input without a track", GetTrackInputDevice(nullptr), 5},
      {"registered port at the count", registeredAtCount, -1},
      {"registered port inside", registered, 0},
      {"registered input while none", GetTrackRegisteredInputDevice(t), -1},
      {"registered without track", GetTrackRegisteredOutputDevice(nullptr), -1},
      {"port of device 2", FindOutputPortOfDevice(2), 0},
      {"port of device 0", FindOutputPortOfDevice(0), 1},
      {"port of an unmapped device", FindOutputPortOfDevice(1), 0},
      {"input port of device 1", FindInputPortOfDevice(1), 1},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
  MainSettings.GlobalMidiPlayDevice = 0;
  MainSettings.GlobalMidiRecordDevice = 0;
  FreeSampleRecord(t);

  out.entries[1].portFlags = kMidiPortOff;
  EXPECT_TRUE(IsOutputPortOff(1));
  EXPECT_FALSE(IsOutputPortOff(0));
  EXPECT_FALSE(IsOutputPortOff(128));
  EXPECT_FALSE(IsOutputPortOff(-1));

  ProjektInfo* p = AllocProjektRecord();
  EXPECT_FALSE(HasMidiSourceFlag(p));
  SetMidiSourceFlag(p);
  EXPECT_TRUE(HasMidiSourceFlag(p));
  EXPECT_EQ(p->pi_Flags, kMidiSourceProjectFlag);
  FreeProjektRecord(p);
}

TEST_F(PortTables, OpenErrorNamesTheDeviceOnlyWithinTheCount) {
  gInNames = {"In %s %d"};
  gOutNames = {"Out"};
  ScanMidiDevicesAtStart();
  testkit::ScriptedUiHook ui;
  ShowMidiDeviceOpenError(0);
  ShowMidiDeviceOpenError(kMidiDeviceInput | 0);
  ShowMidiDeviceOpenError(1);                     // outside the outputs
  ShowMidiDeviceOpenError(kMidiDeviceInput | 5);  // outside the inputs
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text.rfind("MIDI-Device kann nicht geöffnet werden!Out", 0), 0u)
      << records[0].text;
  // A name with format characters is shown as it stands.
  EXPECT_NE(records[1].text.find("In %s %d"), std::string::npos) << records[1].text;
}

// The real device list: the loopback pair is always there.
TEST(PortTablesOnDevices, LoopbackPairFillsTheTables) {
  SetMidiDeviceNameSource(nullptr);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ScanMidiDevicesAtStart();
  ASSERT_EQ(MidiOutputPorts().entryCount, 1);
  EXPECT_STREQ(MidiOutputPorts().entries[0].deviceName, plat::kLoopbackOutName);
  EXPECT_STREQ(MidiInputPorts().entries[0].shownName, plat::kLoopbackInName);
  RescanMidiDevices(kMidiRescanQuiet);
  EXPECT_FALSE(MidiDevicesChangedAtLastRescan());
}

}  // namespace

namespace {

// With the ALSA sequencer: a virtual port that appears ahead of the loopback
// input moves the loopback's entry, which keeps the user's name; the new
// port's entry is unmapped until the user places it.
TEST(PortTablesOnDevices, AlsaPortAheadOfTheLoopbackMovesItsEntry) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer";
  SetMidiDeviceNameSource(nullptr);
  const uint32_t backends = static_cast<uint32_t>(plat::MidiBackend::Loopback) |
                            static_cast<uint32_t>(plat::MidiBackend::Alsa);
  plat::midiDevices().scan(backends);
  ScanMidiDevicesAtStart();
  MidiPortTable& in = MidiInputPorts();
  const int before = plat::findMidiInDevice(plat::kLoopbackInName);
  ASSERT_GE(before, 0);
  std::snprintf(in.entries[before].shownName, 128, "%s", "My Loop");
  auto port = plat::openVirtualMidiOutput("Corvadyne Table Test");
  if (!port) GTEST_SKIP() << "no virtual ALSA port";
  plat::midiDevices().scan(backends);
  RescanMidiDevices(kMidiRescanQuiet);
  const int after = plat::findMidiInDevice(plat::kLoopbackInName);
  ASSERT_GT(after, before);
  EXPECT_TRUE(MidiDevicesChangedAtLastRescan());
  EXPECT_STREQ(in.entries[after].shownName, "My Loop");
  EXPECT_EQ(in.map[after], before);  // its port still names it
  int added = -1;
  for (int i = 0; i < in.entryCount; ++i)
    if (std::string(in.entries[i].deviceName).find("Corvadyne Table Test") != std::string::npos)
      added = i;
  ASSERT_GE(added, 0);
  EXPECT_EQ(in.map[added], -1);
  port.reset();
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
}

}  // namespace
