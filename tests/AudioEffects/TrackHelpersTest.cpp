// The track helpers: the input range text, which tracks take part in an
// operation, hiding, folders, the automation mode steps, references between
// tracks after the track list changed, and rounding to the beat grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/TrackHelpers.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"

namespace {

struct Project {
  explicit Project(int n) {
    vip.pi_Kind = kProjektKindVip;
    ListInitRaw(&vip.pi_Samples, &count);
    for (int i = 0; i < n; ++i) {
      tracks.push_back(std::make_unique<SampleInfo>());
      ListAddTail(&vip.pi_Samples, &tracks.back()->si_Node, &count, -1);
    }
  }
  SampleInfo& operator[](int i) { return *tracks[static_cast<size_t>(i)]; }
  ProjektInfo vip{};
  int32_t count = 0;
  std::vector<std::unique_ptr<SampleInfo>> tracks;
};

int32_t Route(int source, int firstChannel) { return source | (firstChannel << 16); }

TEST(TrackHelpers, TheInputRangeTextFollowsTheRecordTypeAndOtherSources) {
  struct Row {
    int type;
    std::vector<int32_t> routes;
    int source;
    const char* text;
  } rows[] = {
      {4, {Route(3, 0)}, 3, " (1-2)"},
      {4, {Route(3, 0), Route(5, 2)}, 3, " (1-2)+"},
      {2, {Route(3, 0)}, 3, " (2)"},
      {1, {Route(3, 0)}, 3, " (1)"},
      {8, {Route(3, 4)}, 3, " (5-6)"},
      {1, {0, -1, Route(7, 1), Route(7, 3)}, 7, " (2-4)"},  // none entries skipped
      {4, {0, -1}, 0, ""},
  };
  for (const Row& row : rows) {
    SampleInfo t{};
    t.si_RecordChannelMode = row.type;
    t.si_InputRouteCount = static_cast<int32_t>(row.routes.size());
    for (size_t i = 0; i < row.routes.size(); ++i) t.si_InputRoutes[i][2] = row.routes[i];
    char text[32] = "x";
    EXPECT_EQ(FormatTrackInputRange(&t, text), row.source);
    EXPECT_STREQ(text, row.text) << row.type;
    EXPECT_EQ(FormatTrackInputRange(&t, nullptr), row.source);
  }
  SampleInfo instrument{};
  instrument.si_Instrument = 5;
  SampleInfo recorder{};
  recorder.si_InputRouteCount = 2;
  recorder.si_InputRoutes[0][2] = Route(3, 0);
  recorder.si_InputRoutes[1][2] = Route(5, 0);
  EXPECT_TRUE(TrackRecordsInstrument(&recorder, &instrument));
  instrument.si_Instrument = 4;
  EXPECT_FALSE(TrackRecordsInstrument(&recorder, &instrument));
}

TEST(TrackHelpers, OperationKindsExcludeTheirTracks) {
  SampleInfo master{}, hidden{}, folder{}, internal{}, mixerHidden{}, aux{}, plain{};
  master.si_TrackKind = kTrackKindMaster;
  hidden.si_SizeCodes[0] = -2;
  folder.si_FolderTracks = 3;
  internal.si_Flags2 = 0x400;
  mixerHidden.si_Flags2 = 0x100000;
  aux.si_TrackKind = 4;
  struct Row {
    SampleInfo* track;
    const char* name;
    bool excluded[7];  // kinds 0..6
  } rows[] = {
      {&master, "master", {true, true, true, true, true, true, true}},
      {&hidden, "hidden", {true, false, false, false, false, false, false}},
      {&folder, "folder", {false, false, true, true, true, true, true}},
      {&internal, "internal", {false, false, true, true, true, true, false}},
      {&mixerHidden, "mixer-hidden", {false, false, false, false, true, false, false}},
      {&aux, "aux bus", {false, false, false, false, false, false, true}},
      {&plain, "plain", {false, false, false, false, false, false, false}},
  };
  for (const Row& row : rows)
    for (unsigned kind = 0; kind < 7; ++kind)
      EXPECT_EQ(IsTrackExcluded(nullptr, row.track, kind), row.excluded[kind])
          << row.name << " kind " << kind;
}

TEST(TrackHelpers, HidingKeepsTheSizeAndNeverTheLastShownTrack) {
  Project p(3);
  p[0].si_SizeCodes[0] = 40;
  EXPECT_TRUE(SetTrackHidden(&p.vip, &p[0], 1 | 0x10000));
  EXPECT_EQ(p[0].si_SizeCodes[0], -40);
  EXPECT_TRUE(SetTrackHidden(&p.vip, &p[0], 0x10000));
  EXPECT_EQ(p[0].si_SizeCodes[0], 40);
  EXPECT_TRUE(SetTrackHidden(&p.vip, &p[1], -1));  // toggles: hides
  EXPECT_EQ(p[1].si_SizeCodes[0], -3);
  EXPECT_EQ(CountShownTracks(&p.vip), 2);
  EXPECT_EQ(TrackIndexOfShown(&p.vip, 1), 2);
  EXPECT_EQ(ShownIndexOfTrack(&p.vip, 2), 1);
  EXPECT_EQ(ShownIndexOfTrack(&p.vip, 1), -1);
  // Bit 0x20000 hides as -2, which a show with that bit keeps.
  EXPECT_TRUE(SetTrackHidden(&p.vip, &p[2], 1 | 0x20000));
  EXPECT_EQ(p[2].si_SizeCodes[0], -2);
  EXPECT_FALSE(SetTrackHidden(&p.vip, &p[0], 1)) << "the last shown track";
  EXPECT_EQ(p[0].si_SizeCodes[0], 40);
  EXPECT_FALSE(SetTrackHidden(&p.vip, &p[2], 0x20000));
  EXPECT_EQ(p[2].si_SizeCodes[0], -2);
  // Mode 2 shows them all.
  EXPECT_TRUE(SetTrackHidden(&p.vip, &p[0], 2 | 0x40000));
  EXPECT_EQ(p[1].si_SizeCodes[0], 0);
  EXPECT_EQ(p[2].si_SizeCodes[0], 0);
  EXPECT_EQ(CountShownTracks(&p.vip), 3);
}

TEST(TrackHelpers, FoldersGetDepthsAreCutAtSixtyFourAndShrinkToWhatFollows) {
  // 65 folders, each holding all the following tracks, and one track.
  constexpr int kFolders = 65;
  Project p(kFolders + 1);
  for (int i = 0; i < kFolders; ++i) p[i].si_FolderTracks = kFolders - i + 1;
  UpdateTrackFolders(&p.vip, false);
  EXPECT_EQ(p[63].si_FolderTracks, 3);
  EXPECT_EQ(p[63].si_FolderDepth, 63);
  EXPECT_EQ(p[64].si_FolderDepth, 64);
  EXPECT_EQ(p[64].si_FolderTracks, 1) << "the 65th level is cut to an empty folder";
  EXPECT_EQ(p[65].si_FolderDepth, 64);
  EXPECT_EQ(p[0].si_FolderTracks, kFolders + 1);
  EXPECT_EQ(p[65].si_ShownNumber, 1) << "only the ordinary track counts";

  // A folder claiming more than follows shrinks; an outer folder used up
  // while a nested one runs grows to hold it; numbers skip folders.
  Project q(6);
  q[0].si_FolderTracks = 2;  // holds only q[1] ...
  q[1].si_FolderTracks = 3;  // ... which holds q[2], q[3]
  q[5].si_FolderTracks = 9;  // nothing follows
  q[4].si_SizeCodes[0] = -3;
  UpdateTrackFolders(&q.vip, false);
  EXPECT_EQ(q[0].si_FolderTracks, 4);
  EXPECT_EQ(q[3].si_FolderDepth, 2);
  EXPECT_EQ(q[4].si_FolderDepth, 0);
  EXPECT_EQ(q[5].si_FolderTracks, 1);
  EXPECT_EQ(q[2].si_ShownNumber, 1);
  EXPECT_EQ(q[3].si_ShownNumber, 2);
  EXPECT_EQ(q[4].si_ShownNumber, 2) << "a hidden track does not count";
  EXPECT_EQ(FindParentFolder(&q.vip, &q[3], false), &q[1]);
  EXPECT_EQ(FindParentFolder(&q.vip, &q[1], false), &q[0]);
  EXPECT_EQ(FindParentFolder(&q.vip, &q[1], true), &q[1]);
  EXPECT_EQ(FindParentFolder(&q.vip, &q[4], false), nullptr);
}

TEST(TrackHelpers, TheAutomationModeStepsAndAnswersItsQueries) {
  Project p(1);
  SampleInfo& t = p[0];
  struct Step {
    int from, to;
  } steps[] = {{1, 257}, {257, 1}, {-1, 256}, {256, -1}, {0, 1}, {3, 259}, {260, 4}};
  for (const Step& s : steps) {
    t.si_AutomationMode = s.from;
    EXPECT_EQ(SetTrackAutomationMode(&p.vip, &t, -256), s.to) << s.from;
    EXPECT_EQ(t.si_AutomationMode, s.to);
  }
  EXPECT_EQ(SetTrackAutomationMode(&p.vip, &t, 2), 2);
  EXPECT_TRUE(TrackModeMatches(&p.vip, &t, 8192));
  EXPECT_FALSE(TrackModeMatches(&p.vip, &t, 0));
  EXPECT_TRUE(TrackModeMatches(&p.vip, &t, 0x4000));
  t.si_AutomationMode = 258;
  EXPECT_TRUE(TrackModeMatches(&p.vip, &t, 0));
  EXPECT_FALSE(TrackModeMatches(&p.vip, &t, 8192));
  t.si_AutomationMode = -1;
  EXPECT_FALSE(TrackModeMatches(&p.vip, &t, 4096));
  EXPECT_TRUE(TrackModeMatches(&p.vip, &t, -1));
  EXPECT_EQ(SetTrackAutomationMode(&p.vip, nullptr, -256), -1) << "no current track";
}

// The sends of the tracks, found through the channel lookup.
std::vector<ChannelSettings>* gChannels = nullptr;
ProjektInfo* gProject = nullptr;
ChannelSettings* Lookup(SampleInfo* track, int) {
  int i = 0;
  for (ListNode* n = ListFirst(&gProject->pi_Samples); n; n = ListNext(n), ++i)
    if (n == &track->si_Node) return &(*gChannels)[static_cast<size_t>(i)];
  return nullptr;
}

struct References : ::testing::Test {
  void SetUp() override {
    channels.resize(7);
    for (ChannelSettings& c : channels) {
      c = ChannelSettings{};
      c.auxSends = static_cast<AuxSendList*>(
          std::calloc(1, sizeof(AuxSendList) + 3 * sizeof(AuxSendEntry)));
      c.auxSends->count = 4;
    }
    gChannels = &channels;
    gProject = &p.vip;
    previous = GetTrackChannelLookup();
    SetTrackChannelLookup(&Lookup);
  }
  void TearDown() override {
    SetTrackChannelLookup(previous);
    for (ChannelSettings& c : channels) std::free(c.auxSends);
  }
  // Sets the first sends of track `owner`.
  void Sends(int owner, std::vector<int> targets) {
    AuxSendList* s = channels[static_cast<size_t>(owner)].auxSends;
    for (int i = 0; i < 4; ++i) {
      s->entries[i].target = i < static_cast<int>(targets.size()) ? targets[i] : -1;
      s->entries[i].gain = 0.5f;
      s->entries[i].flags = 0x40;
    }
  }
  std::vector<int> Targets(int owner) {
    AuxSendList* s = channels[static_cast<size_t>(owner)].auxSends;
    std::vector<int> t;
    for (int i = 0; i < 4; ++i)
      if (s->entries[i].target >= 0) t.push_back(s->entries[i].target);
    return t;
  }
  Project p{7};
  std::vector<ChannelSettings> channels;
  TrackChannelLookup previous = nullptr;
};

TEST_F(References, DeletedTracksDropTheirSendsAndLaterOnesMoveUp) {
  Sends(0, {2, 3, 5, 1});
  ASSERT_EQ(RemapTrackReferences(&p.vip, 2, 3, 0x12, 0), 1);
  EXPECT_EQ(Targets(0), (std::vector<int>{3, 1}));
  const AuxSendEntry& dropped = channels[0].auxSends->entries[0];
  EXPECT_EQ(dropped.target, -1);
  EXPECT_EQ(dropped.gain, 0.0f);
  EXPECT_EQ(dropped.flags, 0u);
}

TEST_F(References, InsertedAndMovedTracksCarryTheReferences) {
  Sends(0, {1, 4});
  ASSERT_EQ(RemapTrackReferences(&p.vip, 2, 3, 1, 0), 1);  // two tracks before track 2
  EXPECT_EQ(Targets(0), (std::vector<int>{1, 6}));
  // Track 1 moves to place 4: track 1 goes with it, 2..4 move up by one.
  Sends(0, {1, 3, 6});
  Sends(2, {1, 5});  // 2 becomes 1, the moved track 4 stays after it; 5 unchanged
  Sends(3, {4});     // 3 becomes 2, and 4 (now 3) stays after it
  Sends(4, {1});     // 4 becomes 3: its reference to the moved track (now 4) stays
  Sends(1, {3, 5});  // the moved track (now 4): 3 becomes 2, before it, and is dropped
  ASSERT_EQ(RemapTrackReferences(&p.vip, 1, 4, 4, 1), 1);
  EXPECT_EQ(Targets(0), (std::vector<int>{4, 2, 6}));
  EXPECT_EQ(Targets(2), (std::vector<int>{4, 5}));
  EXPECT_EQ(Targets(3), (std::vector<int>{3}));
  EXPECT_EQ(Targets(4), (std::vector<int>{4}));
  EXPECT_EQ(Targets(1), (std::vector<int>{5})) << "a reference before its own track is dropped";
}

TEST_F(References, TheLiveSendToATrackIsFoundByItsKind) {
  p[3].si_TrackIndex = 3;
  ListInitRaw(&p[0].si_Curves, &p[0].si_CurveCount);
  AuxSendList* s = channels[0].auxSends;
  Sends(0, {3, 3, 3, 3});
  s->entries[0].gain = 0.0f;  // silent and no active curve
  s->entries[1].flags = 0x41; // muted
  s->entries[2].flags = 0x40; // pre-fader
  s->entries[3].flags = 0;    // post-fader
  struct Row {
    int prePost, number, flags;
  } rows[] = {{1, 3, 0x40}, {-1, 4, 0}, {0, 3, 0x40}};
  for (const Row& row : rows) {
    int flags = -1;
    EXPECT_EQ(FindSendToTrack(&p[0], &p[3], row.prePost, &flags), row.number) << row.prePost;
    EXPECT_EQ(flags, row.flags);
  }
  // An active level curve makes the silent send count.
  RubberCurve* c = CreateRubberCurve(&p[0].si_Curves, &p[0].si_CurveCount, 0x10490000, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FindSendToTrack(&p[0], &p[3], 0, nullptr), 1);
  FreeRubberCurveList(&p[0].si_Curves, &p[0].si_CurveCount);
  int flags = -1;
  EXPECT_EQ(FindSendToTrack(&p[0], &p[2], 0, &flags), 0);
  EXPECT_EQ(flags, 0);
}

TEST(TrackHelpers, RoundingSnapsOnlyValuesNextToTheBeatGrid) {
  ProjektInfo vip{};
  vip.pi_SampleRate = 48000;
  vip.pi_Tempo = 120.0;  // a beat is 24000 samples, the grid 6000
  vip.pi_BeatsPerBar = 4;
  EXPECT_EQ(RoundToBeatGrid(&vip, nullptr, 12000), 12000);
  vip.pi_Tempo = 140.0;  // grid 5142.857...
  EXPECT_EQ(RoundToBeatGrid(&vip, nullptr, 5142), 5143);
  EXPECT_EQ(RoundToBeatGrid(&vip, nullptr, 5140), 5140) << "more than a sample away";
  PlayListEntry object{};
  object.ple_Tempo = 120.0f;  // the object's own tempo counts
  EXPECT_EQ(RoundToBeatGrid(&vip, &object, 6000), 6000);
  EXPECT_EQ(RoundToBeatGrid(&vip, &object, 5142), 5142);
  vip.pi_Tempo = 0.0;
  EXPECT_EQ(RoundToBeatGrid(&vip, nullptr, 5143), 5143) << "no tempo";
}

}  // namespace
