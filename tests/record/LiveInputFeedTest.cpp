// Live input mode: the record-armed tracks of a recording arrangement play
// their input unit's copies through the engine's object renderer, one copy
// per block, the tracks on one unit sharing it; the stop hands the tracks
// back to their objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "DSP/Dither.h"
#include "engine/ObjectRender.h"
#include "record/LiveInputFeed.h"
#include "record/PunchRecording.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/TakeNames.h"

namespace {

constexpr int kFrames = 64;  // stereo 16-bit frames of a unit buffer

class LiveInputFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 3;
    r.np_Name = "Live.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    flags = MainSettings.Flags;
    bufferNumber = MainSettings.BufferNumber;
    MainSettings.Flags |= 0x8;
    MainSettings.BufferNumber = 4;
    mixFormat = MixFormat.load();
    MixFormat.store(kMixFormatFloat);
    unit = GetRecordUnit(3);
    unit->project = vip;
    unit->deviceHandle = reinterpret_cast<plat::HWAVEIN>(1);
    unit->bufferCount = 4;
    unit->bufferBytes = kFrames * 4;
    unit->bytesPerSample = 2;
    unit->channels = 2;
    unit->ru_Format = kRuFormat16;
    for (int i = 0; i < 4; ++i) {
      slots[i].assign(static_cast<size_t>(unit->bufferBytes), 0);
      unit->ru_Copy[i] = slots[i].data();
    }
    unit->ru_CopyPos = unit->ru_CopyReadPos = 0;
    // Tracks 0 and 2 record the unit's two channels; track 1 is not armed.
    for (int t : {0, 2}) {
      SampleInfo* track = GetVipTrack(vip, t);
      track->si_RecordInput = 3;
      track->si_TrackFlags |= kTrackRecordArmed;
    }
    GetVipTrack(vip, 1)->si_RecordInput = 3;
    RecordRunning.store(1);
    InstallLiveInputFeed();
  }
  void TearDown() override {
    MarkLiveInputTracks(vip, false);
    SetObjectRenderServices(nullptr);
    RecordRunning.store(0);
    for (auto& c : unit->ru_Copy) c = nullptr;
    unit->ru_LiveBuffer = nullptr;
    unit->project = nullptr;
    unit->deviceHandle = nullptr;
    unit->bufferCount = unit->bufferBytes = 0;
    MainSettings.Flags = flags;
    MainSettings.BufferNumber = bufferNumber;
    MixFormat.store(mixFormat);
    DeleteProjekt(vip);
    FreeSystemBase();
  }
  // A device buffer whose left samples are `left` and right `right`.
  void deliver(int16_t left, int16_t right) {
    std::vector<int16_t> b;
    for (int i = 0; i < kFrames; ++i) b.insert(b.end(), {left, right});
    ASSERT_EQ(
        KeepLiveInputCopy(unit, reinterpret_cast<const uint8_t*>(b.data()), unit->bufferBytes), 1);
  }
  // The first left and right value the track renders for one block.
  std::pair<float, float> play(int track) {
    ObjectRenderContext context;
    context.project = vip;
    std::vector<float> scratch(2 * kFrames), buffer(2 * kFrames, 7.0f);
    int filled = 0;
    EXPECT_EQ(RenderTrackObjects(nullptr, &context, GetVipTrack(vip, track), scratch.data(),
                                 buffer.data(), 0, kFrames, 0, kRenderAskTail, &filled),
              1);
    for (int i = 2; i < 2 * kFrames; ++i) EXPECT_EQ(buffer[i], buffer[i & 1]) << i;
    return {buffer[0], buffer[1]};
  }
  ProjektInfo* vip = nullptr;
  InputDeviceEntry* unit = nullptr;
  std::vector<uint8_t> slots[4];
  int32_t flags = 0, bufferNumber = 0;
  int mixFormat = 0;
};

TEST_F(LiveInputFeedTest, ArmedTracksPlayTheUnitsCopiesOneCopyPerBlock) {
  MarkLiveInputTracks(vip, true);
  EXPECT_TRUE(GetVipTrack(vip, 0)->si_Flags2 & kSiFlags2MonitorInput);
  EXPECT_TRUE(GetVipTrack(vip, 2)->si_Flags2 & kSiFlags2MonitorInput);
  EXPECT_FALSE(GetVipTrack(vip, 1)->si_Flags2 & kSiFlags2MonitorInput) << "not armed";
  deliver(8192, -16384);
  deliver(16384, 4096);
  // Block 1: both tracks of the unit get the first copy.
  EXPECT_EQ(play(0), std::make_pair(0.25f, -0.5f));
  EXPECT_EQ(play(2), std::make_pair(0.25f, -0.5f)) << "the second track shares the copy";
  // Block 2: the next copy.
  EXPECT_EQ(play(0), std::make_pair(0.5f, 0.125f));
  EXPECT_EQ(play(2), std::make_pair(0.5f, 0.125f));
  // Block 3: caught up with the unit: silence, and no buffer is kept.
  const uint32_t silenced = objectRenderStatus().inputSilenced.load();
  EXPECT_EQ(play(0), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(play(2), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(unit->ru_LiveBuffer, nullptr);
  EXPECT_EQ(objectRenderStatus().inputSilenced.load() - silenced, 2u);
  // One track alone (the other muted) takes a copy each block.
  deliver(1024, 1024);
  deliver(2048, 2048);
  EXPECT_EQ(play(2).first, 1024 / 32768.0f);
  EXPECT_EQ(play(2).first, 2048 / 32768.0f);
}

TEST_F(LiveInputFeedTest, OnlyALiveRecordingMarksTheTracksAndTheStopTakesOnlyItsMarksAway) {
  // A track whose file says it is armed keeps the mark after the stop.
  GetVipTrack(vip, 2)->si_Flags2 |= kSiFlags2MonitorInput;
  MainSettings.Flags &= ~0x8;
  MarkLiveInputTracks(vip, true);
  EXPECT_FALSE(GetVipTrack(vip, 0)->si_Flags2 & kSiFlags2MonitorInput) << "not live input mode";
  MainSettings.Flags |= 0x8;
  MarkLiveInputTracks(vip, true);
  EXPECT_TRUE(GetVipTrack(vip, 0)->si_Flags2 & kSiFlags2MonitorInput);
  MarkLiveInputTracks(vip, false);
  EXPECT_FALSE(GetVipTrack(vip, 0)->si_Flags2 & kSiFlags2MonitorInput);
  EXPECT_TRUE(GetVipTrack(vip, 2)->si_Flags2 & kSiFlags2MonitorInput) << "not set here";
  // Outside a recording an armed track gets no input from the feed.
  deliver(8192, 8192);
  RecordRunning.store(0);
  int kind = -1, frames = 0;
  EXPECT_EQ(LiveInputOfTrack(GetVipTrack(vip, 2), &kind, &frames), nullptr);
  RecordRunning.store(1);
  EXPECT_NE(LiveInputOfTrack(GetVipTrack(vip, 2), &kind, &frames), nullptr);
  EXPECT_EQ(kind, kRuFormat16);
  EXPECT_EQ(frames, kFrames);
}

}  // namespace
