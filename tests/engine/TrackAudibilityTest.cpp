#include "engine/TrackAudibility.h"

#include <gtest/gtest.h>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"

namespace {

class TrackAudibility : public ::testing::Test {
 protected:
  void TearDown() override {
    engineServices() = EngineServices{};
    MainSettings.Flags = savedFlags;
    RecordingRunning = 0;
  }
  int32_t savedFlags = MainSettings.Flags;
};

TEST_F(TrackAudibility, MuteSoloAndTheDerivedStatesAcrossModes) {
  constexpr int kModes[] = {-3, -2, -1, 0, 1, 2};
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t state;
    int32_t folderTracks;
    int muted[6];  // per mode of kModes
  } rows[] = {
      {"plain", 0, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"muted", kTrackMute, 0, 0, {1, 0, 1, 1, 1, 1}},
      {"soloed and muted", kTrackMute | kTrackSolo, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"implicitly muted", kTrackImplicitMute, 0, 0, {0, 0, 1, 1, 1, 1}},
      {"render-muted", 0, kTrackRenderMute, 0, {0, 1, 1, 1, 1, 1}},
      {"bounce destination", 0, kTrackBounceDestination, 0, {0, 1, 1, 1, 1, 1}},
      {"never muted",
       kTrackMute | kTrackImplicitMute,
       kTrackNeverMuted | kTrackRenderMute,
       0,
       {1, 0, 0, 0, 0, 0}},
      {"folder", kTrackSolo, 0, 3, {0, 1, 1, 1, 1, 1}},
      {"folder flag", kTrackFolder, kTrackNeverMuted, 0, {0, 1, 1, 1, 1, 1}},
  };
  for (const auto& row : rows) {
    SampleInfo track{};
    track.si_TrackFlags = row.flags;
    track.si_State = row.state;
    track.si_FolderTracks = row.folderTracks;
    for (int m = 0; m < 6; ++m)
      EXPECT_EQ(IsTrackMuted(nullptr, &track, kModes[m]), row.muted[m])
          << row.name << ", mode " << kModes[m];
  }
  SampleInfo folder{};
  folder.si_FolderTracks = 2;
  EXPECT_EQ(TrackIsFolder(&folder), 1);
  EXPECT_NE(IsFolderTrack(&folder), 0u);
  EXPECT_EQ(TrackIsFolder(nullptr), 0);
}

TEST_F(TrackAudibility, SingleTrackScrubbingHearsTheScrubbedTrackAndTheBuses) {
  engineServices().scrubTrackIndex = [] { return 4; };
  SampleInfo scrubbed{}, bus{}, other{};
  scrubbed.si_TrackIndex = 4;
  scrubbed.si_TrackFlags = kTrackMute;
  bus.si_TrackIndex = 9;
  bus.si_TrackKind = 0x2;
  other.si_TrackIndex = 5;
  for (int mode : {-1, 0, 1}) {
    EXPECT_EQ(IsTrackMuted(nullptr, &scrubbed, mode), 0) << mode;
    EXPECT_EQ(IsTrackMuted(nullptr, &bus, mode), 0) << mode;
    EXPECT_EQ(IsTrackMuted(nullptr, &other, mode), 1) << mode;
  }
  EXPECT_EQ(IsTrackMuted(nullptr, &other, 2), 0);
  EXPECT_EQ(IsTrackMuted(nullptr, &scrubbed, 2), 1);
}

TEST_F(TrackAudibility, APunchRangeReplacesTheBlocksInsideItWithTheInput) {
  MainSettings.Flags = static_cast<int32_t>((MainSettings.Flags | 0x4) & ~0x8);
  EngineServices& s = engineServices();
  s.getRecordInputDevice = [](ProjektInfo*) { return 0; };
  s.isQuickPunchMonitoringOff = [] { return 1; };
  s.recordStateWord = [] { return 2u; };
  s.punchRange = [](ProjektInfo*, SampleInfo*, int64_t* in, int64_t* out) {
    *in = 10000;
    *out = 11000;
    return 1;
  };
  SampleInfo track{};
  track.si_TrackFlags = kTrackRecordArmed;
  track.si_ObjectCount = 1;
  const struct {
    int64_t position;
    int content, frames, silentLead;
  } rows[] = {
      {9900, 1, 100, 0},    // ends at the punch-in
      {10412, 0, 512, 0},   // inside: the input replaces it
      {10924, 1, 512, 76},  // contains the punch-out
      {11436, 1, 512, 0},   // after
      {9000, 1, 512, 0},    // wholly before
  };
  for (const auto& row : rows) {
    int frames = 512, lead = 0;
    EXPECT_EQ(TrackHasContent(nullptr, &track, row.position, &frames, &lead), row.content)
        << row.position;
    EXPECT_EQ(frames, row.frames) << row.position;
    EXPECT_EQ(lead, row.silentLead) << row.position;
  }
  // Without a record state, or with its bit 0x1, the objects play.
  s.recordStateWord = [] { return 1u; };
  int frames = 512, lead = 0;
  EXPECT_EQ(TrackHasContent(nullptr, &track, 10412, &frames, &lead), 1);
}

TEST_F(TrackAudibility, ContentDependsOnObjectsArmingAndInputMonitoring) {
  SampleInfo track{};
  int frames = 512, lead = 0;
  MainSettings.Flags = static_cast<int32_t>(MainSettings.Flags & ~0x20C);
  EXPECT_EQ(TrackHasContent(nullptr, &track, 0, &frames, &lead), 0);  // no objects
  track.si_ObjectCount = 2;
  EXPECT_EQ(TrackHasContent(nullptr, &track, 0, &frames, &lead), 1);
  track.si_TrackFlags = kTrackRecordArmed;
  MainSettings.Flags |= 0x200;
  RecordingRunning = 1;
  EXPECT_EQ(TrackHasContent(nullptr, &track, 0, &frames, &lead), 0);  // the input sounds
  RecordingRunning = 0;
  EXPECT_EQ(TrackHasContent(nullptr, &track, 0, &frames, &lead), 1);
  track.si_ObjectCount = 0;
  MainSettings.Flags |= 0x8;  // monitoring: armed tracks always play their input
  EXPECT_EQ(TrackHasContent(nullptr, &track, 0, &frames, &lead), 1);
}

TEST_F(TrackAudibility, MonoTracksFeedTheOutputWhenTheyOrTheirPartnerAreHeard) {
  MainSettings.Flags = static_cast<int32_t>(MainSettings.Flags & ~0x8);
  SampleInfo stereo{};
  stereo.si_Channels = 2;
  EXPECT_EQ(TrackFeedsOutput(nullptr, &stereo), 1);
  SampleInfo mono{};
  mono.si_Channels = 1;
  EXPECT_EQ(TrackFeedsOutput(nullptr, &mono), 0);  // no objects
  mono.si_ObjectCount = 1;
  EXPECT_EQ(TrackFeedsOutput(nullptr, &mono), 1);
  mono.si_TrackFlags = kTrackImplicitMute;
  EXPECT_EQ(TrackFeedsOutput(nullptr, &mono), 0);
  mono.si_TrackFlags = kTrackRecordArmed;
  MainSettings.Flags |= 0x8;
  mono.si_ObjectCount = 0;
  EXPECT_EQ(TrackFeedsOutput(nullptr, &mono), 1);
}

TEST_F(TrackAudibility, AMeterNeedsSomeoneWhoShowsIt) {
  ProjektInfo project{};
  SampleInfo track{};
  track.si_TrackIndex = 3;
  project.pi_CurrentTrack = 3;
  EXPECT_EQ(TrackHasMeter(&project, &track), 0);
  engineServices().mixerHasStrips = [] { return 1; };
  EXPECT_EQ(TrackHasMeter(&project, &track), 1);
  project.pi_CurrentTrack = 1;
  EXPECT_EQ(TrackHasMeter(&project, &track), 0);
  engineServices().findTrackMeterDisplay = [](ProjektInfo*, int index) {
    return index == 3 ? 0 : -1;
  };
  EXPECT_EQ(TrackHasMeter(&project, &track), 1);
}

}  // namespace
