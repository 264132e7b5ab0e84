// Arming and muting tracks, and moving an object's ends over its source.
#include <gtest/gtest.h>

#include "arranger/model/ObjectTrim.h"
#include "arranger/model/TrackArming.h"
#include "core/ProjectLifecycle.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"

namespace {

class TrackArmingTest : public ::testing::Test {
 protected:
  ProjektInfo* vip = nullptr;
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Arm.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
  }
  void TearDown() override {
    trackArmingHooks() = TrackArmingHooks{};
    DeleteProjekt(vip);
    FreeSystemBase();
  }
};

ProjektInfo* g_recording = nullptr;

TEST_F(TrackArmingTest, ArmingSetsTheRecordBitAndDisarmingWhileRecordingMarksTheTrack) {
  SampleInfo* t = GetVipTrack(vip, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(RecordArmTrack(vip, 1, -1, 1, 1), 1);
  EXPECT_NE(t->si_TrackFlags & kTrackFlagRecordArmed, 0u);
  EXPECT_EQ(RecordArmTrack(vip, 1, 1, 1, 1), 0) << "armed already";
  // Disarmed while this arrangement records: marked; while another one
  // records, or none: not.
  trackArmingHooks().isRecording = [](ProjektInfo* p) { return p == g_recording ? 1 : 0; };
  const struct {
    ProjektInfo* recording;
    bool marked;
  } rows[] = {{vip, true}, {nullptr, false}};
  for (const auto& row : rows) {
    g_recording = row.recording;
    RecordArmTrack(vip, 1, 1, 1, 1);
    ASSERT_NE(t->si_TrackFlags & kTrackFlagRecordArmed, 0u);
    EXPECT_EQ(t->si_TrackFlags & kTrackFlagDisarmedWhileRecording, 0u) << "armed: not marked";
    EXPECT_EQ(RecordArmTrack(vip, 1, 0, 1, 1), 1);
    EXPECT_EQ(t->si_TrackFlags & kTrackFlagRecordArmed, 0u);
    EXPECT_EQ((t->si_TrackFlags & kTrackFlagDisarmedWhileRecording) != 0, row.marked);
  }
  g_recording = nullptr;
  // A read-only track does not arm; no such track does nothing.
  t->si_Flags2 |= kSiReadOnly;
  EXPECT_EQ(RecordArmTrack(vip, 1, 1, 1, 1), 0);
  EXPECT_EQ(t->si_TrackFlags & kTrackFlagRecordArmed, 0u);
  EXPECT_EQ(RecordArmTrack(vip, 40, 1, 1, 1), 0);
  EXPECT_EQ(RecordArmTrack(nullptr, 0, 1, 1, 1), 0);
  // Mute.
  EXPECT_EQ(SetTrackMute(vip, 0, 1, -1, 1, 1), 1);
  EXPECT_NE(GetVipTrack(vip, 0)->si_TrackFlags & kTrackFlagMute, 0u);
  EXPECT_EQ(SetTrackMute(vip, 0, 1, -1, 1, 1), 0);
  EXPECT_EQ(SetTrackMute(vip, 0, 0, -1, 1, 1), 1);
  EXPECT_EQ(GetVipTrack(vip, 0)->si_TrackFlags & kTrackFlagMute, 0u);
}

// An object at 1000..5000 playing its source from 200 (rate factor 1).
PlayListEntry object() {
  PlayListEntry o{};
  o.ple_StartZeit = 1000;
  o.ple_EndZeit = 5000;
  o.ple_SourceStart = 200;
  o.ple_SourceEnd = 4200;
  o.ple_RateFactor = 1.0f;
  o.ple_FadeIn = 1000;
  o.ple_FadeOut = 1000;
  return o;
}

TEST(ObjectTrim, TheEndsMoveOverTheSourceAndTheFadesStayInside) {
  const struct {
    int64_t delta;
    int64_t end, sourceEnd;
    int32_t fadeIn, fadeOut;
  } lengths[] = {
      {500, 5500, 4700, 1000, 1000},    // longer
      {-2500, 2500, 1700, 1000, 500},   // the fade-out gives way
      {-9000, 1001, 201, 1, 0},         // one sample stays
  };
  for (const auto& row : lengths) {
    PlayListEntry o = object();
    EXPECT_EQ(RecalcObjectSourceRange({&o, row.delta}, 0), 1) << row.delta;
    EXPECT_EQ(o.ple_EndZeit, row.end) << row.delta;
    EXPECT_EQ(o.ple_SourceEnd, row.sourceEnd) << row.delta;
    EXPECT_EQ(o.ple_StartZeit, 1000);
    EXPECT_EQ(o.ple_SavedRanges[3], row.sourceEnd);
    EXPECT_EQ(o.ple_FadeIn, row.fadeIn) << row.delta;
    EXPECT_EQ(o.ple_FadeOut, row.fadeOut) << row.delta;
  }
  const struct {
    int64_t delta;
    int64_t start, sourceStart;
    int32_t fadeIn, fadeOut;
  } starts[] = {
      {300, 1300, 500, 1000, 1000},    // later
      {-150, 850, 50, 1000, 1000},     // earlier
      {-900, 800, 0, 1000, 1000},      // not before the source's start
      {3500, 4500, 3700, 500, 0},      // the fade-in gives way
      {9000, 4999, 4199, 1, 0},        // one sample stays
  };
  for (const auto& row : starts) {
    PlayListEntry o = object();
    EXPECT_EQ(TrimObjectStart({&o, row.delta}), 1) << row.delta;
    EXPECT_EQ(o.ple_StartZeit, row.start) << row.delta;
    EXPECT_EQ(o.ple_SourceStart, row.sourceStart) << row.delta;
    EXPECT_EQ(o.ple_EndZeit - o.ple_StartZeit, o.ple_SourceEnd - o.ple_SourceStart);
    EXPECT_EQ(o.ple_FadeIn, row.fadeIn) << row.delta;
    EXPECT_EQ(o.ple_FadeOut, row.fadeOut) << row.delta;
  }
  PlayListEntry o = object();
  o.ple_StartZeit = 100;
  o.ple_EndZeit = 4100;
  EXPECT_EQ(TrimObjectStart({&o, -500}), 1);
  EXPECT_EQ(o.ple_StartZeit, 0) << "not before the arrangement's start";
  EXPECT_EQ(o.ple_SourceStart, 100);
  SetObjectFades(&o, -5, 99999);
  EXPECT_EQ(o.ple_FadeIn, 0);
  EXPECT_EQ(o.ple_FadeOut, o.ple_EndZeit - o.ple_StartZeit);
}

}  // namespace
