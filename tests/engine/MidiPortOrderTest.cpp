// The MIDI port order through the main settings file (kinds 4 "MidiOut" and
// 5 "MidiIn"), with the engine's persistence installed as the program does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPortTables.h"
#include "core/SettingsIni.h"
#include "engine/MidiIoLink.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

std::vector<std::string> gIn, gOut;
std::vector<std::string> inputs() { return gIn; }
std::vector<std::string> outputs() { return gOut; }
const MidiDeviceNameSource kNames{&inputs, &outputs};

class MidiPortOrder : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    SetMidiDeviceNameSource(&kNames);
    InstallMidiIoServices();
  }
  void TearDown() override {
    SetMidiDeviceNameSource(nullptr);
    midiIoServices() = MidiIoServices{};
    deviceSettingsServices() = DeviceSettingsServices{};
    PlaybackTest::TearDown();
  }
};

TEST_F(MidiPortOrder, OrderNamesAndSwitchesRoundTripAndFollowTheDevices) {
  gIn = {"Keys In", "Pads In"};
  gOut = {"Synth A", "Synth B", "Drums"};
  ResetMidiPortTables();
  ScanMidiDevicesAtStart();
  MidiPortTable& out = MidiOutputPorts();
  out.entries[0].listPosition = 2;
  out.entries[1].listPosition = 3;
  out.entries[1].portFlags = kMidiPortOff;
  out.entries[2].listPosition = 1;
  std::snprintf(out.entries[2].shownName, 128, "%s", "Beat Box");
  MidiPortTable& in = MidiInputPorts();
  in.entries[0].listPosition = 2;
  in.entries[1].listPosition = 1;
  SaveMidiOutputPortOrder();
  SaveMidiInputPortOrder();
  EXPECT_EQ(GetIniInt("MidiOut", "Devices", 0, nullptr), 3);
  const std::string drums = GetIniString("MidiOut", "out02", "", nullptr);
  EXPECT_NE(drums.find("Drums\",0,1,\"Beat Box"), std::string::npos) << drums;
  EXPECT_EQ(GetIniInt("MidiIn", "Devices", 0, nullptr), 2);

  // Next run: the devices come in another order.
  gOut = {"Drums", "Synth A", "Synth B"};
  gIn = {"Pads In", "Keys In"};
  ResetMidiPortTables();
  ScanMidiDevicesAtStart();
  EXPECT_EQ(LoadMidiOutputPortOrder(), 2);  // Synth B is off
  EXPECT_STREQ(out.entries[0].shownName, "Beat Box");
  EXPECT_EQ(out.portCount, 2);
  EXPECT_EQ(out.map[0], 0);  // Drums first
  EXPECT_EQ(out.map[1], 1);  // then Synth A; Synth B left out
  EXPECT_EQ(out.map[2], -1);
  EXPECT_TRUE(IsOutputPortOff(2));
  EXPECT_EQ(LoadMidiInputPortOrder(), 2);
  EXPECT_EQ(in.map[0], 0);  // Pads In was placed first
  EXPECT_STREQ(in.entries[1].shownName, "Keys In");
  EXPECT_EQ(FindOutputPortOfDevice(2), 0);  // off: on no port
}

}  // namespace
