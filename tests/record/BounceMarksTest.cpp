#include "record/BounceMarks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/SettingsSwitches.h"
#include "engine/TrackAudibility.h"
#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

class BounceMarks : public ArrangementTest {
 protected:
  // 0 sends to the bus 6; 1 a folder of 2, 3 (itself a folder of 4) and 4;
  // 7 sends to 6 too quietly, 8 through a switched-off send.
  void SetUp() override {
    ArrangementTest::SetUp();
    auto& a = make(9, 1000);
    t = a.tracks;
    t[1]->si_FolderTracks = 3;
    t[3]->si_FolderTracks = 1;
    t[6]->si_TrackKind = kTrackKindBus;
    auto send = [&](int from, float gain, uint32_t flags) {
      MixerChannel* ch = channel(from);
      ASSERT_TRUE(SetAuxSend(ch, 0, AuxSend{6, flags, gain}));
    };
    send(0, 0.5f, 0);
    send(7, 0.000001f, 0);
    send(8, 0.5f, kSendOff);
  }
  std::string leftOut() const {
    std::string s;
    for (SampleInfo* x : t) s += (x->si_State & kTrackBounceLeftOut) ? 'x' : '.';
    return s;
  }
  std::vector<SampleInfo*> t;
};

TEST_F(BounceMarks, AFolderInTheSpanReleasesItsMembersNestedOnesToo) {
  MarkTracksForBounce(arrangement->vip, 1, 1);
  EXPECT_EQ(leftOut(), "x....xxxx");
  // The renderer skips the tracks left out.
  EXPECT_EQ(IsTrackMuted(arrangement->vip, t[5], 0), 1);
  EXPECT_EQ(IsTrackMuted(arrangement->vip, t[2], 0), 0);
  ClearBounceTrackMarks(arrangement->vip);
  EXPECT_EQ(leftOut(), ".........");
  // A member whose folder lies outside the span is marked so.
  MarkTracksForBounce(arrangement->vip, 2, 2);
  EXPECT_EQ(leftOut(), "xx.xxxxxx");
  EXPECT_TRUE(t[2]->si_State & kTrackFolderOutsideSpan);
  EXPECT_FALSE(t[5]->si_State & kTrackFolderOutsideSpan);
}

TEST_F(BounceMarks, AnAudibleSenderToABusInTheSpanIsRenderedForIt) {
  MarkTracksForBounce(arrangement->vip, 6, 6);
  EXPECT_EQ(leftOut(), ".xxxxx.xx");
  EXPECT_TRUE(t[0]->si_State & kTrackFeedsBounce);
  EXPECT_FALSE(t[7]->si_State & kTrackFeedsBounce);  // below 0.00001
  EXPECT_FALSE(t[8]->si_State & kTrackFeedsBounce);  // switched off
  ClearBounceTrackMarks(arrangement->vip);
  EXPECT_FALSE(t[0]->si_State & kTrackFeedsBounce);
  // An empty range with negative bounds marks the current track's span.
  arrangement->vip->pi_CurrentTrack = 5;
  arrangement->vip->pi_RangeInfo.ri_Left = arrangement->vip->pi_RangeInfo.ri_Right = 100;
  MarkTracksForBounce(arrangement->vip, -1, -1);
  EXPECT_EQ(leftOut(), "xxxxx.xxx");
}

TEST_F(BounceMarks, SoloModeWorksOnTheImplicitMute) {
  for (SampleInfo* x : t) x->si_TrackFlags |= kTrackImplicitMute;
  ReleaseTracksSendingTo(arrangement->vip, t[6], kMarkModeSolo);
  EXPECT_FALSE(t[0]->si_TrackFlags & kTrackImplicitMute);
  EXPECT_TRUE(t[0]->si_TrackFlags & kTrackKeptAudible);
  EXPECT_TRUE(t[7]->si_TrackFlags & kTrackImplicitMute);
  ReleaseGroupTracks(arrangement->vip, t[1], kMarkModeSolo);
  for (int i : {1, 2, 3, 4}) EXPECT_FALSE(t[i]->si_TrackFlags & kTrackImplicitMute) << i;
  EXPECT_TRUE(t[5]->si_TrackFlags & kTrackImplicitMute);
  MuteAllTracks(arrangement->vip);
  for (SampleInfo* x : t) EXPECT_TRUE(x->si_TrackFlags & kTrackMute);
}

// t's MIDI routing names instrument id `to`.
void Route(SampleInfo* t, int32_t to) {
  t->si_Midi.instrumentRoutes[t->si_Midi.instrumentRouteCount][0] = to;
  ++t->si_Midi.instrumentRouteCount;
}

TEST_F(BounceMarks, MidiRoutesReleaseTheInstrumentsTheyFeedByTheSetting) {
  const std::string ini = (dir / "settings.ini").string();
  testkit::writeFile(ini, "");
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  // The bus 6 plays the instrument of track 8 through its MIDI routing.
  t[8]->si_Midi.instrumentId = 7;
  Route(t[6], 0x107);  // only the low byte names the instrument
  struct Row {
    int rule;
    const char* leftOut;
  } rows[] = {{2, ".xxxxx.x."}, {1, ".xxxxx.x."}, {0, ".xxxxx.xx"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    SetIniValue(79, r.rule);
    MarkTracksForBounce(arrangement->vip, 6, 6);
    EXPECT_EQ(leftOut(), r.leftOut);
    EXPECT_EQ((t[8]->si_State & kTrackFeedsBounce) != 0, r.rule != 0);
    ClearBounceTrackMarks(arrangement->vip);
  }
  // Track 2 plays the instrument of the soloed track 5 (instrument 9).
  SetIniValue(79, 2);
  t[5]->si_Midi.instrumentId = 9;
  t[2]->si_Midi.instrumentId = -9;
  MarkTracksForBounce(arrangement->vip, 0, 0);
  EXPECT_EQ(leftOut(), ".xxxxxxxx");
  ClearBounceTrackMarks(arrangement->vip);
  t[5]->si_TrackFlags |= kTrackSolo;
  MarkTracksForBounce(arrangement->vip, 0, 0);
  EXPECT_EQ(leftOut(), ".x.xxxxxx");
  ResetIniSwitches();
}

TEST_F(BounceMarks, SoloLiftsTheImplicitMuteOfWhatFeedsOrReceivesAnAudibleTrack) {
  t[8]->si_Midi.instrumentId = 7;
  Route(t[5], 7);
  struct Row {
    uint32_t targetFlags;
    bool lifted;
  } rows[] = {{0, true}, {kTrackMute, false}, {kTrackImplicitMute, false},
              {kTrackMute | kTrackSolo, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.targetFlags);
    t[5]->si_TrackFlags = kTrackImplicitMute;
    t[8]->si_TrackFlags = r.targetFlags;
    UnmuteIfFeedingAudible(arrangement->vip, t[5]);
    EXPECT_EQ((t[5]->si_TrackFlags & kTrackImplicitMute) == 0, r.lifted);
  }
  // The bus 6 hears track 0; the quiet sender 7 and the switched-off 8 do
  // not count.
  for (SampleInfo* x : t) x->si_TrackFlags = 0;
  t[6]->si_TrackFlags = kTrackImplicitMute;
  t[0]->si_TrackFlags = kTrackMute;
  UnmuteIfReceivingAudible(arrangement->vip, t[6]);
  EXPECT_TRUE(t[6]->si_TrackFlags & kTrackImplicitMute);
  t[0]->si_TrackFlags = 0;
  UnmuteIfReceivingAudible(arrangement->vip, t[6]);
  EXPECT_FALSE(t[6]->si_TrackFlags & kTrackImplicitMute);
}

}  // namespace
