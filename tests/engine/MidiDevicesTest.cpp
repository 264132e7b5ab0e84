#include "engine/MidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "platform/midi/MidiPorts.h"
#include "tests/kit/AudioThreadFixture.h"

namespace {

std::atomic<uint32_t> gNow{0};
uint32_t fakeClock() { return gNow.load(); }

struct Posted {
  uint32_t message;
  uintptr_t w;
  intptr_t l;
};

class FrameHook : public ShellHook {
 public:
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t message, uintptr_t w, intptr_t l) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    posted.push_back({message, w, l});
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
  std::vector<Posted> take(uint32_t message) {
    std::lock_guard lock(mutex);
    std::vector<Posted> out;
    for (const auto& p : posted)
      if (p.message == message) out.push_back(p);
    return out;
  }
  std::mutex mutex;
  std::vector<Posted> posted;
};

class MidiDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setShellHook(&frame);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    plat::setMidiClock(&fakeClock);
    gNow = 5000;
    ASSERT_EQ(InitMidiIo(), 1);
    in = plat::findMidiInDevice(plat::kLoopbackInName);
    out = plat::findMidiOutDevice(plat::kLoopbackOutName);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    cable = plat::midiDevices().openOutput(static_cast<size_t>(out));
    ASSERT_TRUE(cable);
    midiIoSettings() = MidiIoSettings{};
  }
  void TearDown() override {
    ClearMidiThruRoute(-1, -1);
    CloseMidiInDevicesByUsage(0, 1);
    FreeMidiIo();
    cable.reset();
    plat::setMidiClock(nullptr);
    setShellHook(nullptr);
  }
  FrameHook frame;
  int in = -1, out = -1;
  std::unique_ptr<plat::MidiOutPort> cable;
};

// A copy route to channels 1 and 10 sends each message twice, each with the
// transposition of its output channel (sent on the main thread: 1180).
TEST_F(MidiDevicesTest, ThruToTwoChannelsTransposesEachCopy) {
  uint32_t start = 1;
  const uint32_t channels = (1u << 0) | (1u << 9);
  ASSERT_EQ(SetMidiThruRoute(in, out, channels, 0, 12, 0, 0x0002, &start, nullptr), 0);
  ASSERT_EQ(SetMidiThruRoute(in, out, channels, 9, -5, 1, 0x0002, &start, nullptr), 0);
  EXPECT_EQ(start, 5000u);
  const MidiInDeviceEntry* d = GetMidiInDevice(in);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->flags & kMidiInThru);
  ASSERT_TRUE(cable->sendShortMessage(0x91 | 60 << 8 | 100 << 16));  // note on, channel 2
  ASSERT_TRUE(cable->sendShortMessage(0x90 | 60 << 8 | 100 << 16));  // channel 1: masked out
  const auto sends = frame.take(kIndirectMidiSendMessage);
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].w, 0x90u | 72 << 8 | 100 << 16);
  EXPECT_EQ(sends[1].w, 0x99u | 55 << 8 | 100 << 16);
  EXPECT_EQ(sends[0].l, out);
  // The main frame sends them on; the copy comes back on the loopback input
  // (outside the route's channel mask, so it is not played through again).
  static int editor = 0;
  midiDeviceHooks().midiEditorWindow = [] { return static_cast<void*>(&editor); };
  HandleIndirectMidiSend(sends[0].w, sends[0].l);
  midiDeviceHooks().midiEditorWindow = nullptr;
  const auto seen = frame.take(kMidiEditorMessage);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].w, static_cast<uintptr_t>(in) << 24 | (0x90u | 72 << 8 | 100 << 16));
  EXPECT_EQ(frame.take(kIndirectMidiSendMessage).size(), 2u);
  uint8_t velocities[64] = {};
  ReadMidiInVelocities(velocities, MidiInDeviceCount());
  EXPECT_EQ(velocities[in], 100);
  EXPECT_EQ(ClearMidiThruRoute(in, out), 0);  // the second user
  EXPECT_EQ(ClearMidiThruRoute(in, out), 0);
  EXPECT_EQ(GetMidiInDevice(in)->handle, nullptr);
}

TEST(MidiThruConversion, ClampsNotesAndDrumMapVelocities) {
  ProjektInfo* project = AllocProjektRecord();
  DrumMap& map = *CreateDrumMap(project);
  for (DrumMapEntry* e : map.entries) e->outChan = 9;
  map.entries[60]->outPitch = 36;
  map.entries[60]->velocityFactor = 2.0f;
  map.entries[62]->outPitch = 38;
  map.entries[62]->velocityFactor = 0.0f;
  MidiThruRoute keep;
  keep.outputChannels = kMidiKeepChannel;
  keep.transpose[0] = 100;
  keep.transpose[1] = -100;
  keep.drumMaps[2] = &map;
  struct Row {
    uint32_t in;
    int outChannel;
    uint32_t expected;
  };
  const Row rows[] = {
      {0x90 | 60 << 8 | 64 << 16, -1, 0x90u | 127 << 8 | 64 << 16},   // above 127
      {0x81 | 20 << 8 | 0 << 16, -1, 0x81u | 0 << 8},                 // below 0
      {0xB0 | 7 << 8 | 99 << 16, -1, 0xB0u | 7 << 8 | 99 << 16},      // not a note
      {0x92 | 60 << 8 | 100 << 16, -1, 0x99u | 36 << 8 | 127 << 16},  // factor gives > 127
      {0x92 | 62 << 8 | 100 << 16, -1, 0x99u | 38 << 8 | 1 << 16},    // factor gives 0
      {0x92 | 62 << 8 | 0 << 16, -1, 0x99u | 38 << 8 | 0 << 16},      // note off by velocity 0
      {0x90 | 60 << 8 | 64 << 16, 1, 0x91u | 0 << 8 | 64 << 16},      // copy: channel 2's transpose
  };
  for (const Row& r : rows)
    EXPECT_EQ(ConvertThruMessage(keep, r.in, r.outChannel), r.expected) << std::hex << r.in;
  FreeProjektRecord(project);
}

// 3000 bytes of SysEx come as blocks of 1024, 1024 and 952 bytes, each
// captured with the time stamp of the first block.
TEST_F(MidiDevicesTest, SysExArrivesInBlocksStampedWithTheFirst) {
  midiIoSettings().midiInDontUseSysex = 0;
  ASSERT_EQ(OpenMidiInDevice(in, 0, kMidiInRecord, nullptr), 0);
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  EXPECT_TRUE(GetMidiInDevice(in)->flags & kMidiInLongPrepared);
  std::vector<uint8_t> dump(3000);
  dump[0] = 0xF0;
  for (size_t i = 1; i + 1 < dump.size(); ++i) dump[i] = static_cast<uint8_t>(i % 128);
  dump.back() = 0xF7;
  gNow = 5010;
  ASSERT_TRUE(cable->sendBytes(dump.data(), 1500));
  gNow = 5100;
  ASSERT_TRUE(cable->sendBytes(dump.data() + 1500, 1500));
  MidiCaptureQueue q;
  ASSERT_EQ(MidiCaptureControl(2, &q), 1);
  ASSERT_EQ(q.sysEx.size(), 3u);
  const size_t sizes[] = {1024, 1024, 952};
  size_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(q.sysEx[i].bytes.size(), sizes[i]);
    EXPECT_EQ(q.sysEx[i].timestamp, 10u) << i;  // ms since the start at 5000
    EXPECT_TRUE(
        std::equal(q.sysEx[i].bytes.begin(), q.sysEx[i].bytes.end(), dump.begin() + offset));
    offset += sizes[i];
  }
  ASSERT_EQ(q.events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(q.events[i].message, static_cast<uint32_t>(i + 1) * 256 + 0xF0);
    EXPECT_EQ(q.events[i].timestamp, 10u);
  }
}

TEST_F(MidiDevicesTest, RecordingStartIsNotRepeatedAndDefaultSettingsTakeNoSysEx) {
  ASSERT_EQ(OpenMidiInDevice(in, 0, kMidiInRecord, nullptr), 0);
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  EXPECT_FALSE(GetMidiInDevice(in)->flags & kMidiInLongPrepared);  // "MidiInDontUseSysex" 1
  gNow = 7000;
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  EXPECT_EQ(GetMidiInDevice(in)->startTime, 5000u);
  ASSERT_TRUE(cable->sendShortMessage(0x90 | 64 << 8 | 90 << 16));
  MidiCaptureQueue q;
  ASSERT_EQ(MidiCaptureControl(2, &q), 1);
  ASSERT_EQ(q.events.size(), 1u);
  EXPECT_EQ(q.events[0].message, 0x90u | 64 << 8 | 90 << 16);
  EXPECT_EQ(q.events[0].device, in);
  EXPECT_EQ(OpenMidiInDevice(999, 0, kMidiInRecord, nullptr), -1);
  EXPECT_EQ(SetMidiThruRoute(in, 999, 1, 0, 0, 0, 0xFFFF, nullptr, nullptr), -1);
}

}  // namespace
