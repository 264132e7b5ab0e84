// The output device list: order building, channel names, settings that
// follow a device by its name through the settings file, and multichannel
// devices presented as a leader and virtual stereo pairs.
#include <gtest/gtest.h>

#include <cstring>

#include "core/SettingsIni.h"
#include "engine/DeviceLayer.h"
#include "engine/MultiChannelDevices.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

class OutputDeviceList : public PlaybackTest {};

std::vector<OutputDeviceEntry> Entries(std::initializer_list<int> positions) {
  std::vector<OutputDeviceEntry> e(positions.size());
  size_t i = 0;
  for (int p : positions) e[i++].position = p;
  return e;
}

}  // namespace

TEST(OutputDeviceOrder, RanksPositionsWithoutGapsAndLeavesHiddenEntriesOut) {
  struct Case {
    std::vector<OutputDeviceEntry> entries;
    std::vector<uint32_t> hidden;
    std::vector<int> order;
    std::vector<int> positions;
  };
  Case cases[] = {
      {Entries({3, 1, 1}), {}, {1, 2, 0}, {3, 1, 2}},
      {Entries({5, 7}), {}, {0, 1}, {1, 2}},
      {Entries({2, 1, 1}), {}, {1, 0, 2}, {2, 1, 3}},
      {Entries({0, 1, 2}), {}, {1, 2, 0}, {3, 1, 2}},
      {Entries({1, 2, 3}), {0, 1, 0}, {0, 2}, {1, 2, 3}},
  };
  int row = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(row++);
    for (size_t i = 0; i < c.hidden.size(); ++i) c.entries[i].flags = c.hidden[i];
    int order[kMaxOutputDevices];
    const int n = BuildDeviceOrder(order, c.entries.data(), static_cast<int>(c.entries.size()), 0);
    ASSERT_EQ(n, static_cast<int>(c.order.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(order[i], c.order[i]) << "slot " << i;
    EXPECT_EQ(order[n], -1);
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(c.entries[i].position, c.positions[i]) << "entry " << i;
  }
}

TEST(OutputDeviceNames, ChannelNamesOfStereoDevices) {
  struct Case {
    const char* name;
    unsigned flags;
    const char* result;
  };
  const Case cases[] = {
      {"Card Out (1+2)", 2, "Card Out (1)"},
      {"Card Out (1+2)", 4, "Card Out (2)"},
      {"Left Side++  Right Side", 2, "Left Side"},
      {"Left Side++  Right Side", 4, "Right Side"},
      {"Speakers", 2, "Speakers-L"},
      {"Speakers", 4, "Speakers-R"},
      {"Card (3 + 4)", 2, "Card (3 )"},
      {"Card (3 + 4)", 4, "Card (3 + 4)-R"},
      {"Mix+Bus", 2, "Mix+Bus-L"},
  };
  for (const Case& c : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.name);
    DeriveChannelDeviceName(name, sizeof name, c.flags);
    EXPECT_STREQ(name, c.result) << c.name << " flags " << c.flags;
  }
}

TEST_F(OutputDeviceList, DeviceSettingsRoundTripThroughTheSettingsFileByDeviceName) {
  const std::string file = (dir / "devices.ini").string();
  OutputDeviceEntry entries[kMaxOutputDevices] = {};
  entries[0] = {0, 2, "Main Out", 0, 0, 0, 0};
  entries[1] = {1, 1, "", 0, 0, 0, 0};
  SaveDeviceSettings(0, entries, 2, file.c_str());
  EXPECT_EQ(GetIniString("AudioOut", "out00", "", file.c_str()).find("Null Audio Device"), 0u);
  EXPECT_EQ(GetIniInt("AudioOut", "Devices", 0, file.c_str()), 2);

  OutputDeviceEntry loaded[kMaxOutputDevices] = {};
  EXPECT_EQ(LoadDeviceSettings(0, loaded, file.c_str()), 2);
  EXPECT_EQ(loaded[0].position, 2);
  EXPECT_STREQ(loaded[0].alias, "Main Out");
  EXPECT_EQ(loaded[1].flags, 1u);
  EXPECT_EQ(loaded[1].position, 1);
  EXPECT_STREQ(loaded[1].alias, "");

  // A value whose outer quotes a profile reader dropped, stored under the
  // other device's key: the setting follows the device by its name.
  WriteIniStringToFile("AudioOut", "out00", "Null Stereo\",0,1,\"Desk", file.c_str());
  WriteIniStringToFile("AudioOut", "out01", "Null Audio Device\",1,2,\"Big", file.c_str());
  OutputDeviceEntry swapped[kMaxOutputDevices] = {};
  LoadDeviceSettings(0, swapped, file.c_str());
  EXPECT_STREQ(swapped[1].alias, "Desk");
  EXPECT_EQ(swapped[1].position, 1);
  EXPECT_STREQ(swapped[0].alias, "Big");
  EXPECT_EQ(swapped[0].flags, 1u);
  EXPECT_EQ(swapped[0].position, 2);

  // An unknown device name changes nothing; no ASIO driver named, no ASIO section.
  OutputDeviceEntry untouched[kMaxOutputDevices] = {};
  ApplyDeviceSetting(0, untouched, "Gone Card", 1, 1, "x");
  EXPECT_EQ(untouched[0].flags, 0u);
  SaveDeviceSettings(2, entries, 2, file.c_str());
  EXPECT_EQ(GetIniInt("AsioOut ", "Devices", -1, file.c_str()), -1);
}

TEST_F(OutputDeviceList, AliasesOrderAndHiddenDevicesReachTheOutputNames) {
  OutputDeviceEntry entries[kMaxOutputDevices] = {};
  int order[kMaxOutputDevices];
  const int devices = GetWaveOutDeviceTotal();
  ASSERT_EQ(devices, 2);
  EXPECT_EQ(CopyOutputDeviceList(entries, order, devices, 0), 2);
  EXPECT_STREQ(entries[1].alias, "Null Stereo");  // generated names fill empty aliases
  std::snprintf(entries[0].alias, sizeof entries[0].alias, "%s", "Front");
  entries[0].position = 2;
  entries[1].position = 1;
  ApplyOutputDeviceList(entries, order, devices, 0);
  EXPECT_STREQ(OutputDevices.waveOut[1].alias, "");  // equal to the device's own name
  EXPECT_EQ(GetOutputDeviceCount(), 2);
  EXPECT_EQ(MapOutputDevice(0), 1);
  EXPECT_EQ(MapOutputDevice(1), 0);
  char name[64];
  EXPECT_EQ(GetOutputDeviceName(0, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "Null Stereo");
  EXPECT_NE(GetOutputDeviceName(1, name, sizeof name, 4), nullptr);
  EXPECT_STREQ(name, "Front-R");
  EXPECT_EQ(GetOutputDeviceName(5, name, sizeof name, 0), nullptr);
  EXPECT_STREQ(name, "");
  // Hidden: listed for the editor, not for the engine.
  entries[0].flags = 1;
  ApplyOutputDeviceList(entries, order, devices, 0);
  EXPECT_EQ(GetOutputDeviceCount(), 1);
  EXPECT_EQ(CopyOutputDeviceList(entries, order, devices, 0), 2);
}

TEST_F(OutputDeviceList, AnEightChannelDeviceBecomesALeaderAndThreeVirtualStereoPairs) {
  MainSettings.Flags4 |= 0x4000;
  InitMultiChannelMME(0, 1);
  ASSERT_EQ(GetVirtualWaveOutCount(), 3);  // the stereo device gets none
  EXPECT_EQ(GetWaveOutDeviceTotal(), 5);
  const OutputDeviceEntry& lead = OutputDevices.waveOut[kEightChannel];
  EXPECT_EQ(lead.groupFlags, kGroupLeader);
  EXPECT_EQ(lead.pairCount, 3);
  EXPECT_EQ(lead.partnerIndex, 2);
  const char* names[] = {"Null Audio Device (3+4)", "Null Audio Device (5+6)",
                         "Null Audio Device (7+8)"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(OutputDevices.waveOut[2 + k].groupFlags, kGroupVirtualPair);
    EXPECT_EQ(OutputDevices.waveOut[2 + k].partnerIndex, kEightChannel);
    plat::WAVEOUTCAPS caps;
    ASSERT_EQ(DLLwaveOutGetDevCaps(2 + k, &caps), 0u);
    EXPECT_STREQ(caps.szPname, names[k]);
  }
  EXPECT_NE(DLLwaveOutGetDevCaps(5, nullptr), 0u);

  // Only the unit of pair 5+6 plays: the device opens with eight channels
  // and the merge puts the pair on channels 5 and 6, silence elsewhere.
  MultiUnitMode.store(1);
  ResetOutputDeviceOrder();
  PlayUnit& u = PlayUnits[3];
  u.channels = 2;
  u.bytesPerSample = 2;
  u.bitsPerSample = 16;
  u.deviceIndex = 3;
  u.bufferCount = 1;
  const int frames = 512;
  u.bufferBytes = frames * 4;
  std::vector<uint8_t> ring(static_cast<size_t>(8 * u.bufferBytes), 0);
  u.ringBuffers[0] = ring.data();
  auto* samples = reinterpret_cast<int16_t*>(ring.data());
  for (int f = 0; f < frames; ++f) {
    samples[2 * f] = static_cast<int16_t>(100 + f);
    samples[2 * f + 1] = static_cast<int16_t>(-100 - f);
  }
  plat::WAVEHDR header{};
  u.waveHeaders[0] = &header;
  const plat::WaveFormat stereo = plat::WaveFormat::pcm(44100, 2, 16);
  plat::HWAVEOUT handle = nullptr;
  ASSERT_EQ(DLLwaveOutOpen(&u, &handle, 3, &stereo, 0, 0), 0u);
  u.deviceHandle = handle;
  EXPECT_EQ(PlayUnits[0].deviceHandle, handle);  // the group's device, held by the leader's unit
  EXPECT_EQ(OutputDevices.waveOut[kEightChannel].pairsOpened, 3);
  ChooseOutputGroupMasters();
  EXPECT_TRUE(u.flags & 0x20);
  ASSERT_EQ(MergeOutputPairs(&u, 0), 1);
  EXPECT_EQ(header.dwBufferLength, static_cast<plat::DWORD>(frames * 16));
  for (int f = 0; f < frames; f += 31) {
    for (int c = 0; c < 8; ++c) {
      const int expected = c == 4 ? 100 + f : c == 5 ? -100 - f : 0;
      ASSERT_EQ(samples[8 * f + c], expected) << "frame " << f << " channel " << c;
    }
  }
  plat::waveOutRestart(handle);
  plat::NullDeviceClock::step(1);
  EXPECT_EQ(capture.channels, 8u);
  const std::vector<int16_t> out = capture.snapshot();
  ASSERT_GE(out.size(), 8u * 512);
  EXPECT_EQ(out[8 * 7 + 4], 107);

  // A mono unit on the pair gives its samples to both channels.
  ASSERT_TRUE(RunMainUntil([&] { return plat::waveOutReset(handle) == 0; }, 500));
  u.channels = 1;
  u.bufferBytes = frames * 2;
  for (int f = 0; f < frames; ++f) samples[f] = static_cast<int16_t>(7 * f);
  header.dwFlags = 0;
  ASSERT_EQ(MergeOutputPairs(&u, 0), 1);
  EXPECT_EQ(samples[8 * 9 + 4], 63);
  EXPECT_EQ(samples[8 * 9 + 5], 63);
  EXPECT_EQ(samples[8 * 9 + 0], 0);

  plat::waveOutReset(handle);
  plat::waveOutUnprepareHeader(handle, &header, sizeof header);
  EXPECT_EQ(DLLwaveOutClose(&u), 0u);
  EXPECT_EQ(PlayUnits[0].deviceHandle, nullptr);
  u = PlayUnit{};
  u.unitIndex = 3;
  MultiUnitMode.store(0);
}

TEST_F(OutputDeviceList, AWaveProjectOnAVirtualPairPlaysOnItsChannelsOfTheGroupDevice) {
  MainSettings.Flags4 |= 0x4000;
  InitMultiChannelMME(0, 1);
  SysBase->sb_OutputDevice = 3;  // "Null Audio Device (5+6)"
  std::vector<int16_t> values;
  for (int i = 0; i < 3 * 4096; ++i) {
    values.push_back(static_cast<int16_t>(1000 + i));
    values.push_back(static_cast<int16_t>(-1000 - i));
  }
  ProjektInfo* p = RamWaveProject(dir.path().c_str(), "pair", values, 2);
  ASSERT_TRUE(p);
  p->pi_PlayMode |= 0x8;
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  EXPECT_EQ(PlayUnits[0].flags & 0x70u, 0x70u);
  EXPECT_EQ(std::atomic_ref<int32_t>(PlayUnits[0].queuedBuffers).load(), 4);
  StartPlayback(p, 0);
  for (int i = 0; i < 8 * 5 && PlaybackRunning.load(); ++i) {
    plat::NullDeviceClock::step(1);
    RunMainUntil([] { return false; }, 3);
  }
  // The third pair (7+8) is not used by the project, so the group opens
  // with six channels.
  const std::vector<int16_t> out = capture.snapshot();
  ASSERT_EQ(capture.channels, 6u);
  EXPECT_EQ(OutputDevices.waveOut[kEightChannel].pairsOpened, 2);
  ASSERT_GE(out.size(), 6u * 3 * 4096);
  for (int f = 200; f < 3 * 4096; f += 101)
    for (int c = 0; c < 6; ++c) {
      const int expected = c == 4 ? 1000 + f : c == 5 ? -1000 - f : 0;
      ASSERT_EQ(out[6 * f + c], expected) << "frame " << f << " channel " << c;
    }
}
