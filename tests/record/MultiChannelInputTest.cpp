#include "record/MultiChannelInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "engine/DeviceLayer.h"
#include "engine/MultiChannelDevices.h"
#include "engine/OutputDevices.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/WaveApi.h"
#include "record/RecordFlags.h"
#include "record/RecordBuffers.h"
#include "record/RecordUnit.h"

namespace {

// Device 0 is an 8-channel device; devices 4, 5, 6 are its virtual pairs.
constexpr int kLeader = 0;
constexpr int kFirstPair = 4;
constexpr int kDevices[4] = {kLeader, kFirstPair, kFirstPair + 1, kFirstPair + 2};

struct Member {
  RecordUnit* unit = nullptr;
  RecordBufferRecord record;
  plat::WAVEHDR header{};
  std::vector<uint8_t> memory;
};

class MultiChannelInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingRunning.store(0);  // no overflow buffers: the fill buffers are all there is
    ClearWaveInGroupEntries();
    for (int i = 0; i < kMaxRecordUnits; ++i) GetRecordUnit(i)->deviceIndex = -1;
    InputGroupEntry* lead = GetWaveInGroupEntry(kLeader);
    *lead = {kGroupLeader, 3, 3, kFirstPair};
    for (int k = 0; k < 3; ++k)
      *GetWaveInGroupEntry(kFirstPair + k) = {kGroupVirtualPair, 3, 0, kLeader};
  }
  void TearDown() override {
    for (Member& m : members) {
      if (!m.unit) continue;
      InitRecordBufferState(m.unit);
      m.unit->deviceIndex = -1;
      m.unit->flags = 0;
      m.unit->bufferCount = 0;
      m.unit->bufferRecords[0] = nullptr;
      m.unit->headers[0] = nullptr;
      m.unit->data[0] = nullptr;
      m.unit = nullptr;
    }
    ClearWaveInGroupEntries();
  }

  // Opens unit k on pair k with one fill buffer of `frames` frames.
  Member& open(int k, int channels, int frames, bool inUse = true) {
    Member& m = members[k];
    m.unit = GetRecordUnit(k);
    InitRecordBufferState(m.unit);
    m.unit->deviceIndex = kDevices[k];
    m.unit->channels = channels;
    m.unit->bytesPerSample = 2;
    m.unit->flags = kRuGroupOpened;
    m.unit->bufferCount = 1;
    m.unit->bufferBytes = frames * channels * 2;
    m.memory.assign(static_cast<size_t>(m.unit->bufferBytes), 0);
    m.header.lpData = reinterpret_cast<char*>(m.memory.data());
    m.header.dwBufferLength = static_cast<plat::DWORD>(m.memory.size());
    m.unit->bufferRecords[0] = &m.record;
    m.unit->headers[0] = &m.header;
    m.unit->data[0] = m.memory.data();
    IO_AddRecordBuffer(m.unit, 0);
    if (inUse) GetWaveInGroupEntry(kDevices[k])->groupFlags |= kGroupOpenThroughGroup;
    return m;
  }

  // An 8-channel 16-bit device buffer whose samples are frame * 16 + channel.
  void split(int frames) {
    device.assign(static_cast<size_t>(frames) * 8, 0);
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < 8; ++c) device[f * 8 + c] = static_cast<int16_t>(f * 16 + c);
    plat::WAVEHDR h{};
    h.lpData = reinterpret_cast<char*>(device.data());
    h.dwBytesRecorded = static_cast<plat::DWORD>(device.size() * 2);
    SplitMultiChannelInput(members[0].unit, &h);
  }

  std::vector<int16_t> samples(int k) {
    std::vector<int16_t> out(members[k].memory.size() / 2);
    std::memcpy(out.data(), members[k].memory.data(), members[k].memory.size());
    return out;
  }

  Member members[4];
  std::vector<int16_t> device;
};

TEST_F(MultiChannelInputTest, SplitsChannelsToThePairsInUse) {
  open(0, 2, 4).unit->flags |= kRuGroupMaster;
  open(1, 1, 4);
  open(2, 2, 4, false);
  open(3, 2, 4);
  split(4);
  std::vector<int16_t> pair0, pair1, pair3;
  for (int f = 0; f < 4; ++f) {
    pair0.insert(pair0.end(), {int16_t(f * 16 + 0), int16_t(f * 16 + 1)});
    pair1.push_back(int16_t(f * 16 + 2));
    pair3.insert(pair3.end(), {int16_t(f * 16 + 6), int16_t(f * 16 + 7)});
  }
  EXPECT_EQ(samples(0), pair0);
  EXPECT_EQ(samples(1), pair1);
  EXPECT_EQ(samples(2), std::vector<int16_t>(8, 0));
  EXPECT_EQ(samples(3), pair3);
  // Full buffers went to the recorder with their bytes.
  EXPECT_EQ(members[1].header.dwBytesRecorded, 8u);
  EXPECT_EQ(members[2].header.dwBytesRecorded, 0u);
}

TEST_F(MultiChannelInputTest, DropsTheRestWhenNoFillBufferIsLeft) {
  open(0, 2, 6);
  open(1, 2, 2).unit->flags |= kRuGroupMaster;
  open(2, 2, 6);
  open(3, 2, 6);
  split(6);
  const std::vector<int16_t> pair1{2, 3, 18, 19};
  EXPECT_EQ(samples(1), pair1);
  // The other pairs still get every frame.
  EXPECT_EQ(samples(2)[10], int16_t(5 * 16 + 4));
  EXPECT_EQ(samples(0)[11], int16_t(5 * 16 + 1));
}

TEST_F(MultiChannelInputTest, SplitsNothingWithoutAMasterInUseOrAMemberUnit) {
  struct Case {
    const char* name;
    int masterPair;   // -1 none
    int unusedPair;   // pair not in use, -1 none
    int missingPair;  // pair without a unit, -1 none
  };
  const Case cases[] = {
      {"no master", -1, -1, -1},
      {"master not in use", 2, 2, -1},
      {"member unit missing", 0, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 4; ++k) {
      if (k == c.missingPair) {
        members[k].memory.assign(8, 0);
        continue;
      }
      open(k, 2, 2, k != c.unusedPair);
      if (k == c.masterPair) members[k].unit->flags |= kRuGroupMaster;
    }
    split(2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(samples(k), std::vector<int16_t>(4, 0)) << k;
    TearDown();
    SetUp();
  }
}

TEST_F(MultiChannelInputTest, ChoosesThePhysicalUnitElseTheFirstOpenedPair) {
  Member& physical = open(0, 2, 2);
  Member& second = open(2, 2, 2);
  Member& third = open(3, 2, 2);
  ChooseInputGroupMasters();
  EXPECT_TRUE(physical.unit->flags & kRuGroupMaster);
  EXPECT_FALSE(second.unit->flags & kRuGroupMaster);

  physical.unit->flags = 0;  // no longer opened through the group
  physical.unit->flags |= kRuGroupMaster;
  ChooseInputGroupMasters();
  EXPECT_FALSE(physical.unit->flags & kRuGroupMaster);
  EXPECT_TRUE(second.unit->flags & kRuGroupMaster);
  EXPECT_FALSE(third.unit->flags & kRuGroupMaster);
}

TEST(MultiChannelInputDetection, AnEightChannelInputBecomesALeaderAndThreeVirtualPairs) {
  ASSERT_EQ(plat::waveInGetNumDevs(), 1u);  // the null device, eight input channels
  const int flags4 = MainSettings.Flags4;
  InstallRecordHooks();
  MainSettings.Flags4 &= ~0x4000;
  InitMultiChannelMME(1, 0);
  EXPECT_EQ(GetVirtualWaveInCount(), 0);  // without the extensible format option

  MainSettings.Flags4 |= 0x4000;
  InitMultiChannelMME(1, 0);
  ASSERT_EQ(GetVirtualWaveInCount(), 3);
  const InputGroupEntry* lead = GetWaveInGroupEntry(0);
  EXPECT_EQ(lead->groupFlags, kGroupLeader);
  EXPECT_EQ(lead->pairCount, 3);
  EXPECT_EQ(lead->partnerIndex, 1);
  for (int k = 0; k < 3; ++k) {
    const InputGroupEntry* pair = GetWaveInGroupEntry(1 + k);
    EXPECT_EQ(pair->groupFlags, kGroupVirtualPair);
    EXPECT_EQ(pair->pairCount, 3);
    EXPECT_EQ(pair->partnerIndex, 0);
  }
  // Virtual pairs report the card's capabilities under their pair's name.
  plat::WAVEINCAPS card{}, pair{};
  ASSERT_EQ(DLLwaveInGetDevCaps(0, &card), plat::MMSYSERR_NOERROR);
  ASSERT_EQ(DLLwaveInGetDevCaps(2, &pair), plat::MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(pair.szPname), plat::stereoPairName(card.szPname, 2));
  EXPECT_NE(std::string(pair.szPname), std::string(card.szPname));
  EXPECT_EQ(pair.wChannels, card.wChannels);
  plat::WAVEINCAPS none{};
  EXPECT_EQ(DLLwaveInGetDevCaps(4, &none), plat::MMSYSERR_BADDEVICEID);
  MainSettings.Flags4 &= ~0x4000;
  InitMultiChannelMME(1, 0);  // no groups left for other tests
  MainSettings.Flags4 = flags4;
}

}  // namespace
