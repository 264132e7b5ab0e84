// Markers: their text form and kinds, deleting, moving with the CD spacing
// rule, and the marker manager's list, ISRC numbering and list export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/ProjectNotifications.h"
#include "core/ShellHooks.h"
#include "core/Settings.h"
#include "project/MarkerLists.h"
#include "project/MarkerManager.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

constexpr int64_t kSecond = 44100;

class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = markerServiceHooks();
    savedManager_ = markerManagerHooks();
    savedSettings_ = MainSettings;
    p->pi_Kind = kProjektKindVip;
    p->pi_SampleRate = 44100;
    p->pi_Length = 600 * kSecond;
    p->pi_BeatsPerBar = 4;
    p->pi_BeatUnit = 4;
  }
  void TearDown() override {
    markerServiceHooks() = savedServices_;
    markerManagerHooks() = savedManager_;
    MainSettings = savedSettings_;
    FreeProjektRecord(p);
  }
  MarkerListEntry* add(int64_t pos, const char* name, uint32_t kind = 0, int list = 0) {
    MarkerListEntry* m = NewCursorEntry(p, {.position = pos, .name = name, .mode = 1}, list);
    m->mle_KindFlags = kind;
    return m;
  }
  MarkerListEntry* tempo(int64_t pos, double bpm, uint32_t flags = 0) {
    MarkerListEntry* m = add(pos, "", kMarkerTempo);
    m->mle_Tempo = bpm;
    m->mle_TempoFlags = flags;
    m->mle_CueId = 4;
    m->mle_Number2 = 4;
    return m;
  }
  std::vector<std::string> names(int list = 0) {
    std::vector<std::string> out;
    for (ListNode* n = ListFirst(&p->pi_Markers[list]); n; n = ListNext(n))
      out.push_back(MarkerFromNode(n)->mle_Name);
    return out;
  }

  ProjektInfo* p = AllocProjektRecord();
  int32_t filter = 0;
  testkit::ScriptedUiHook ui;

 private:
  MarkerServiceHooks savedServices_;
  MarkerManagerHooks savedManager_;
  ProgramSettings savedSettings_;
};

TEST_F(Markers, TypeTextShowsTheCdPrefixAndTheTempoForm) {
  const struct {
    const char* row;
    uint32_t kind;
    uint32_t tempoFlags;
    int32_t number, number2;
    double tempo, bars;
    const char* text;
  } cases[] = {
      {"plain", 0, 0, 0, 0, 0, 0, ""},
      {"track", kMarkerCdTrack, 0, 3, 0, 0, 0, "T: 3"},
      {"sub index", kMarkerCdSubIndex, 0, 12, 0, 0, 0, "S:12  1"},
      {"pause", kMarkerCdPause, 0, 0, 0, 0, 0, "P:"},
      {"end", kMarkerCdEnd, 0, 0, 0, 0, 0, "E:"},
      {"tempo", kMarkerTempo, 0, 4, 4, 120, 0, "120 bpm       "},
      {"interpolated", kMarkerTempo, kTempoInterpolate, 4, 4, 90.4, 0, "> 90 bpm       "},
      {"other signature", kMarkerTempo, kTempoSignatureDiffers, 3, 4, 140, 0, "140  bpm   3/4"},
      {"signature", kMarkerTempo, kTempoSignature, 6, 8, 120, 0, "6 / 8"},
      {"bar", kMarkerTempo, kTempoMusical, 4, 4, 120, 2.5, "   3:3"},
      {"bar without beats", kMarkerTempo, kTempoMusical, 0, 4, 120, 0.999, "   1:4"},
      {"bypassed", kMarkerTempo, kTempoBypassed, 4, 4, 60, 0, "( 60 bpm       )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    MarkerListEntry* m = add(0, "");
    m->mle_KindFlags = c.kind;
    m->mle_TempoFlags = c.tempoFlags;
    m->mle_CueId = c.number;
    m->mle_Number2 = c.number2;
    m->mle_Tempo = c.tempo;
    m->mle_BarPosition = c.bars;
    char text[kMarkerTypeTextBytes];
    MarkerTypeText(m, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Markers, BarAndQuarNamesMakeBeatMarkersInAnyCase) {
  const struct {
    const char* name;
    uint32_t before, after;
  } cases[] = {
      {"Bar", kMarkerQuarterBeat, kMarkerBarBeat},
      {"bAR", 0, kMarkerBarBeat},
      {"Quar", kMarkerBarBeat | kMarkerCdTrack, kMarkerQuarterBeat | kMarkerCdTrack},
      {"QUAR", 0, kMarkerQuarterBeat},
      {"Bars", kMarkerQuarterBeat, kMarkerQuarterBeat},
      {"", kMarkerBarBeat, kMarkerBarBeat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerListEntry* m = add(0, c.name, c.before);
    ApplyMarkerNameKind(m);
    EXPECT_EQ(m->mle_KindFlags, c.after);
  }
}

TEST_F(Markers, RangeDeleteKeepsWhatItsMasksExclude) {
  const struct {
    const char* row;
    int64_t from, to;
    const char* name;
    unsigned typeMask, excludeKinds, excludeTempo, viewFilter;
    std::vector<std::string> left;
  } cases[] = {
      {"all in range", 100, 300, nullptr, ~0u, 0, 0, 0, {"intro", "cd pause", "tempo", "beat"}},
      {"bounds included", 0, 400, nullptr, ~0u, 0, 0, 0, {}},
      {"name filter",
       0,
       400,
       "ver",
       ~0u,
       0,
       0,
       0,
       {"intro", "cd track", "cd pause", "tempo", "beat"}},
      {"no CD marks", 0, 400, nullptr, 0, 0, 0, 0, {"cd track", "cd pause"}},
      {"CD track kind",
       0,
       400,
       nullptr,
       kMarkerCdTrack,
       0,
       0,
       0,
       {"intro", "verse", "cd pause", "tempo", "beat"}},
      {"keep tempo", 0, 400, nullptr, ~0u, kMarkerTempo, 0, 0, {"tempo"}},
      {"keep plain unless flagged", 0, 400, nullptr, ~0u, 1, 0, 0, {"intro", "beat"}},
      {"view filter",
       0,
       400,
       nullptr,
       ~0u,
       0,
       0,
       kMarkerFilterPause | kMarkerFilterPlain,
       {"intro", "cd pause", "beat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    add(0, "intro");
    add(100, "verse")->mle_TempoFlags = kTempoSecondClass;
    add(200, "cd track", kMarkerCdTrack);
    add(400, "cd pause", kMarkerCdPause);
    SetMarkerName(tempo(400, 120), "tempo");
    add(400, "beat", 0, 1);
    p->pi_Changes = 0;
    DeleteMarkersInRange(p, c.from, c.to, c.name, c.typeMask, 0, 0, c.excludeKinds, c.excludeTempo,
                         c.viewFilter);
    std::vector<std::string> left = names(0);
    for (const std::string& n : names(1)) left.push_back(n);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(p->pi_Changes, 6);  // every visited marker
    DeleteMarkersInRange(p, 0, INT64_MAX, nullptr, ~0u, 0, 0, 0, 0, 0);
  }
}

TEST_F(Markers, MovingACdTrackMarkKeepsMoreThanFourSecondsToTheNext) {
  MarkerListEntry* first = add(10 * kSecond, "one", kMarkerCdTrack);
  MarkerListEntry* second = add(20 * kSecond, "two", kMarkerCdTrack);
  SortMarkersAndNumberCDTracks(p);
  const int64_t frame = kSecond / 75;
  EXPECT_EQ(MoveMarkerTo(p, second, 14 * kSecond), MarkerMove::Refused);
  // One sample more still snaps back to the CD frame at four seconds.
  EXPECT_EQ(MoveMarkerTo(p, second, 14 * kSecond + 1), MarkerMove::Refused);
  EXPECT_EQ(second->mle_Start, 20 * kSecond);
  ASSERT_EQ(ui.records().size(), 2u);
  EXPECT_EQ(ui.records()[1].text, "Zwischen zwei Tracks müssen mindestens 4 Sekunden liegen!");

  EXPECT_EQ(MoveMarkerTo(p, second, 14 * kSecond + frame + 5), MarkerMove::Moved);
  EXPECT_EQ(second->mle_Start, 14 * kSecond + frame);
  EXPECT_EQ(second->mle_End, second->mle_Start);
  EXPECT_EQ(p->pi_CurrentEntry, second);

  // Passing the other track renumbers both.
  EXPECT_EQ(MoveMarkerTo(p, second, 2 * kSecond), MarkerMove::Moved);
  EXPECT_EQ(names(), (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(second->mle_CueId, 1);
  EXPECT_EQ(first->mle_CueId, 2);
  EXPECT_EQ(MoveMarkerTo(p, second, 2 * kSecond), MarkerMove::Unchanged);
}

TEST_F(Markers, MoveLimitsPositionsAndLengthensOnlyVirtualProjects) {
  MarkerListEntry* m = add(1000, "m");
  MarkerListEntry* pause = add(2000, "p", kMarkerCdPause);
  p->pi_Changes = 0;
  EXPECT_EQ(MoveMarkerTo(p, m, -5), MarkerMove::Moved);
  EXPECT_EQ(m->mle_Start, 0);
  EXPECT_EQ(MoveMarkerTo(p, m, 7LL * 86400 * 44100), MarkerMove::Unchanged);
  EXPECT_EQ(MoveMarkerTo(p, pause, 2001), MarkerMove::Moved);
  EXPECT_EQ(pause->mle_Start, 2352);  // rounded up to a CD frame
  EXPECT_GE(p->pi_Changes, 2);

  const int64_t beyond = p->pi_Length + 500;
  EXPECT_EQ(MoveMarkerTo(p, m, beyond), MarkerMove::Moved);
  EXPECT_EQ(m->mle_Start, beyond);
  EXPECT_EQ(p->pi_Length, beyond + kSecond);

  p->pi_Kind = kProjektKindWave;
  p->pi_Changes = 0;
  const int64_t length = p->pi_Length;
  EXPECT_EQ(MoveMarkerTo(p, m, length + kSecond * 100), MarkerMove::Moved);
  EXPECT_EQ(m->mle_Start, length - 1);
  EXPECT_EQ(p->pi_Length, length);
  EXPECT_EQ(p->pi_Changes, 0);

  MarkerListEntry stray{};
  EXPECT_EQ(MoveMarkerTo(p, &stray, 5), MarkerMove::Invalid);
}

TEST_F(Markers, DeleteAllKeepsTempoMarkersExceptInTheTempoManager) {
  for (bool tempoMode : {false, true}) {
    SCOPED_TRACE(tempoMode);
    add(0, "intro");
    add(kSecond, "cd", kMarkerCdTrack);
    tempo(2 * kSecond, 100);
    add(3 * kSecond, "beat", 0, 1);
    MarkerManager manager(p, nullptr, nullptr, tempoMode ? 0x20 : 0, &filter);
    manager.Open();
    ui.queueRequesterAnswer(1);  // Abbruch
    manager.DeleteAll();
    EXPECT_EQ(p->pi_MarkerCount[0], 3);
    ui.queueRequesterAnswer(0);  // Löschen
    manager.DeleteAll();
    EXPECT_EQ(ui.records().back().text, "Möchten Sie alle Marker löschen?");
    if (tempoMode) {
      EXPECT_EQ(names(), (std::vector<std::string>{"intro", "cd"}));
      EXPECT_EQ(p->pi_MarkerCount[1], 1);
    } else {
      EXPECT_EQ(names(), (std::vector<std::string>{""}));
      EXPECT_EQ(p->pi_MarkerCount[1], 0);
    }
    EXPECT_TRUE(manager.lines().empty());
    DeleteMarkersInRange(p, 0, INT64_MAX, nullptr, ~0u, 0, 0, 0, 0, 0);
  }
  // A hidden class is kept, and the do-not-ask bit skips the question.
  MainSettings.Flags3 |= 0x40;
  add(0, "intro");
  add(kSecond, "cd", kMarkerCdTrack);
  filter = kMarkerFilterCdTrack;
  const size_t asked = ui.records().size();
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.DeleteAll();
  EXPECT_EQ(names(), (std::vector<std::string>{"cd"}));
  EXPECT_EQ(ui.records().size(), asked);
}

TEST_F(Markers, TheListShowsTheClassesTheFilterAndModeLetThrough) {
  add(0, "intro");
  add(kSecond, "", kMarkerCdTrack);
  add(2 * kSecond, "", kMarkerCdPause);
  tempo(3 * kSecond, 120);
  SortMarkersAndNumberCDTracks(p);
  filter = kMarkerFilterPause;
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  ASSERT_EQ(manager.lines().size(), 2u);
  EXPECT_EQ(manager.lines()[0].text, "\t0\tintro");
  EXPECT_EQ(manager.lines()[1].text, "T: 1\t44100\t");
  EXPECT_FALSE(manager.boxChecked(3990));
  EXPECT_TRUE(manager.boxChecked(3986));
  manager.SetBox(3990, true);
  EXPECT_EQ(filter, 0);
  EXPECT_EQ(manager.lines().size(), 3u);

  MarkerManager tempoManager(p, nullptr, nullptr, 0x20, &filter);
  tempoManager.Open();
  ASSERT_EQ(tempoManager.lines().size(), 1u);
  EXPECT_EQ(tempoManager.lines()[0].text, "120 bpm       \t132300\t");

  PlayListEntry object{};
  MarkerManager audio(p, nullptr, &object, 0, &filter);
  filter = ~0;
  audio.Open();
  EXPECT_EQ(audio.lines().size(), 4u);
}

TEST_F(Markers, DeletingTheSelectedMarkerSelectsTheNextLine) {
  add(0, "a");
  MarkerListEntry* b = add(10, "b");
  MarkerListEntry* c = add(20, "c");
  p->pi_CurrentEntry = b;
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  EXPECT_EQ(manager.selection(), 1);
  EXPECT_EQ(manager.properties().name, "b");
  manager.DeleteSelected();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(manager.selectedMarker(), c);
  EXPECT_EQ(p->pi_CurrentEntry, c);
  manager.DeleteSelected();
  EXPECT_EQ(manager.selection(), -1);
  EXPECT_FALSE(manager.properties().selected);
  EXPECT_EQ(p->pi_CurrentEntry, nullptr);
}

TEST_F(Markers, NamingAndMovingThroughTheManager) {
  MarkerListEntry* m = add(kSecond, "x");
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  manager.SelectLine(0);
  manager.SetName("bar");
  EXPECT_STREQ(m->mle_Name, "bar");
  EXPECT_EQ(m->mle_KindFlags, kMarkerBarBeat);
  EXPECT_EQ(manager.lines()[0].text, "\t44100\tbar");
  EXPECT_EQ(manager.MoveSelected(2 * kSecond), MarkerMove::Moved);
  EXPECT_EQ(m->mle_Start, 2 * kSecond);
  EXPECT_EQ(manager.playPosition(), 2 * kSecond);
  EXPECT_EQ(manager.properties().position, 2 * kSecond);
}

TEST_F(Markers, IsrcCodesAreNumberedPerTrackAndWrap) {
  add(0, "plain");
  MarkerListEntry* tracks[3] = {add(kSecond, "", kMarkerCdTrack),
                                add(10 * kSecond, "", kMarkerCdTrack),
                                add(20 * kSecond, "", kMarkerCdTrack)};
  const struct {
    int command;
    const char* field;
    const char* codes[3];
  } cases[] = {
      {39775, "deabc0599999", {"DEABC0599999", "DEABC0600999", "DEABC0601999"}},
      {39774, "DEABC0599999", {"DEABC0599999", "DEABC0600099", "DEABC0600199"}},
      {39773, "DEABC0599999", {"DEABC0599999", "DEABC0600009", "DEABC0600019"}},
      {39766, "DEABC0599999", {"DEABC0599999", "DEABC0600000", "DEABC0600001"}},
      {39775, "DEABC9998500", {"DEABC9998500", "DEABC9999500", "DEABC0000500"}},
      {39767, "DEABC0599999", {"DEABC0599999", "DEABC0599999", "DEABC0599999"}},
      {39775, "", {"", "", ""}},
  };
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.field);
    manager.ApplyToAllTracks(CursorManApplyMask(c.command), false, false, false, c.field);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(tracks[i]->mle_Isrc, c.codes[i]);
  }
  // An illegal code is refused and copies nothing.
  manager.ApplyToAllTracks(kApplyIsrcBy1, false, false, false, "DEABC05999");
  EXPECT_STREQ(tracks[1]->mle_Isrc, "");
  EXPECT_EQ(ui.records().back().text.rfind("Illegal ISRC !\n\nISRC must consist", 0), 0u);

  manager.ApplyToAllTracks(CursorManApplyMask(5), true, false, true, "");
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    const uint32_t kind = MarkerFromNode(n)->mle_KindFlags;
    EXPECT_EQ(kind & (kMarkerPreemphasis | kMarkerCopyProtection | kMarkerSerialCopy),
              kMarkerPreemphasis | kMarkerSerialCopy);
  }
}

TEST_F(Markers, AnIllegalIsrcFieldRestoresTheOldCodeAndKeepsTheManagerOpen) {
  MarkerListEntry* track = add(0, "", kMarkerCdTrack);
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  manager.SelectLine(0);
  EXPECT_TRUE(manager.properties().isrcEnabled);
  EXPECT_TRUE(manager.StoreIsrc("usabc1234567"));
  EXPECT_STREQ(track->mle_Isrc, "USABC1234567");
  EXPECT_EQ(manager.properties().isrc, "USABC1234567");
  EXPECT_FALSE(manager.StoreIsrc("USABC12345678"));
  EXPECT_FALSE(manager.CanClose("US"));
  EXPECT_EQ(manager.properties().isrc, "USABC1234567");
  EXPECT_STREQ(track->mle_Isrc, "USABC1234567");
  EXPECT_TRUE(manager.CanClose("   "));
  EXPECT_STREQ(track->mle_Isrc, "");
  EXPECT_EQ(ui.records().size(), 2u);
}

struct TrackMove {
  int64_t start, end, destination;
};
std::vector<TrackMove> g_moves;

TEST_F(Markers, MovingACdTrackHandsItsRangeToTheCdCode) {
  g_moves.clear();
  MarkerListEntry* one = add(0, "one", kMarkerCdTrack);
  add(5 * kSecond, "", kMarkerCdSubIndex);
  MarkerListEntry* two = add(10 * kSecond, "two", kMarkerCdTrack);
  add(15 * kSecond, "", kMarkerCdPause);
  add(20 * kSecond, "three", kMarkerCdTrack);
  add(30 * kSecond, "", kMarkerCdEnd);
  SortMarkersAndNumberCDTracks(p);
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  manager.Open();
  manager.SelectLine(1);                    // the sub index of track one
  EXPECT_FALSE(manager.MoveCdTrack(true));  // no CD code installed
  markerServiceHooks().moveCDTrackRange = [](ProjektInfo*, int64_t s, int64_t e, int64_t d) {
    g_moves.push_back({s, e, d});
    return 1;
  };
  EXPECT_TRUE(manager.MoveCdTrack(true));
  EXPECT_EQ(manager.selectedMarker(), two);
  EXPECT_TRUE(manager.MoveCdTrack(false));
  EXPECT_EQ(manager.selectedMarker(), one);
  ASSERT_EQ(g_moves.size(), 2u);
  EXPECT_EQ(g_moves[0].start, 0);
  EXPECT_EQ(g_moves[0].end, 10 * kSecond);
  EXPECT_EQ(g_moves[0].destination, 15 * kSecond);  // the end of track two, at its pause
  EXPECT_EQ(g_moves[1].start, 10 * kSecond);
  EXPECT_EQ(g_moves[1].end, 15 * kSecond);
  EXPECT_EQ(g_moves[1].destination, 0);
  manager.SelectLine(0);
  EXPECT_FALSE(manager.MoveCdTrack(false));  // nothing before the first track

  // Up and Down in the fields step between the track marks.
  EXPECT_TRUE(manager.SelectNeighbourTrack(true, ""));
  EXPECT_EQ(manager.selectedMarker(), two);
  EXPECT_FALSE(manager.SelectNeighbourTrack(true, "bad"));
  EXPECT_EQ(manager.selectedMarker(), two);
  EXPECT_TRUE(manager.SelectNeighbourTrack(false, ""));
  EXPECT_EQ(manager.selectedMarker(), one);
  p->pi_Kind = kProjektKindWave;
  EXPECT_FALSE(manager.MoveCdTrack(true));
}

TEST_F(Markers, NewCdTrackMarksLookForASpacedPosition) {
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  add(0, "", kMarkerCdTrack);
  p->pi_RangeInfo.ri_Left = kSecond;
  MarkerListEntry* m = manager.NewCdMark(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mle_Start, 5 * kSecond);
  EXPECT_EQ(manager.selectedMarker(), m);

  // Every tried position is taken: the mark goes to the last one tried.
  DeleteMarkersInRange(p, 0, INT64_MAX, nullptr, ~0u, 0, 0, 0, 0, 0);
  for (int s = 0; s <= 100; s += 4) add(s * kSecond, "", kMarkerCdTrack);
  p->pi_RangeInfo.ri_Left = 0;
  m = manager.NewCdMark(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mle_Start, 76 * kSecond);

  // Sub index 40 ms after the range start, rounded down; pause rounded up.
  p->pi_RangeInfo.ri_Left = 10;
  EXPECT_EQ(manager.NewCdMark(1)->mle_Start, 1764);
  EXPECT_EQ(manager.NewCdMark(2)->mle_Start, 2352);
}

TEST_F(Markers, TempoFieldsOfTheTempoManager) {
  MarkerListEntry* m = tempo(kSecond, 120);
  MarkerManager manager(p, nullptr, nullptr, 0x20, &filter);
  manager.Open();
  manager.SelectLine(0);
  EXPECT_EQ(manager.properties().tempo, "120");
  EXPECT_TRUE(manager.properties().tempoWritable);
  for (const char* bad : {"0.5", "inf", "nan", ""}) {
    manager.StoreTempo("90");
    manager.StoreTempo(bad);
    EXPECT_EQ(m->mle_Tempo, 120.0) << bad;
  }
  manager.StoreTempo("133.25");
  EXPECT_EQ(manager.properties().tempo, "133.25");
  manager.StoreBeats("3", "x");
  EXPECT_EQ(m->mle_CueId, 3);
  EXPECT_EQ(m->mle_Number2, 4);
  EXPECT_TRUE(m->mle_TempoFlags & kTempoSignatureDiffers);
  manager.StoreBeats("0", "200000");  // kept to the fields' range
  EXPECT_EQ(m->mle_CueId, 1);
  EXPECT_EQ(m->mle_Number2, 100000);
  manager.StoreBeats("4", "4");
  EXPECT_FALSE(m->mle_TempoFlags & kTempoSignatureDiffers);

  manager.SetTempoKind(kCmBarMarker, true);
  EXPECT_TRUE(m->mle_TempoFlags & kTempoMusical);
  EXPECT_TRUE(manager.properties().barPositionWritable);
  EXPECT_FALSE(manager.properties().tempoWritable);
  manager.StoreBarPosition(2 * 88200);  // two bars of 4/4 at 120 bpm
  EXPECT_DOUBLE_EQ(m->mle_BarPosition, 2.0);
  EXPECT_EQ(manager.properties().barPosition, 2 * 88200);
  manager.SetTempoKind(kCmTempoMarker, false);
  EXPECT_FALSE(m->mle_KindFlags & kMarkerTempo);
  EXPECT_TRUE(manager.lines().empty());
}

TEST_F(Markers, TheExportedListHasTheHeaderAndOneCrLfLinePerShownMarker) {
  testkit::TempDir dir;
  const std::string out = (dir / "Song.txt").string();
  static std::string path;
  path = out;
  markerManagerHooks().openExportTextFile = [](ProjektInfo*, std::string& to) {
    to = path;
    return true;
  };
  markerManagerHooks().shortDate = [] { return std::string("16.12.2026"); };
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "/music/");
  std::snprintf(p->pi_Name, sizeof p->pi_Name, "Song.VIP");
  const std::string header =
      "corvadyne - Marker List   \t\t\t16.12.2026\r\n"
      "Project: \"/music/Song.VIP\"\r\n\r\n"
      "*********************************************************\r\n"
      "Type\tStart Time\tName\r\n"
      "*********************************************************\r\n\r\n";
  MarkerManager manager(p, nullptr, nullptr, 0, &filter);
  ASSERT_EQ(manager.ExportMarkerList(), 1);
  EXPECT_EQ(testkit::readFile(out), header);

  add(0, "", kMarkerCdTrack);
  add(kSecond, "Intro");
  add(2 * kSecond, "Übergang");
  tempo(3 * kSecond, 120);
  SortMarkersAndNumberCDTracks(p);
  ASSERT_EQ(manager.ExportMarkerList(), 1);
  EXPECT_EQ(testkit::readFile(out), header +
                                        "T: 1 \t0 \t\r\n"
                                        " \t44100 \tIntro\r\n"
                                        " \t88200 \t\xDC"
                                        "bergang\r\n");
  markerManagerHooks().openExportTextFile = nullptr;
  EXPECT_EQ(manager.ExportMarkerList(), 0);
}

struct FrameShell : ShellHook {
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
};

struct ManagerRun {
  int templateId;
  unsigned mode;
  int32_t filter;
  bool reentered;
};
std::vector<ManagerRun> g_runs;
std::vector<int> g_hints;

TEST_F(Markers, TheManagerRunsAsTheOnlyOneAndTellsTheViewsAfterwards) {
  g_runs.clear();
  g_hints.clear();
  markerManagerHooks().runDialog = [](MarkerManager& manager, int templateId) {
    size_t before = g_runs.size();
    ShowMarkerManager(manager.project(), nullptr, nullptr, 0);  // refused while open
    g_runs.push_back({templateId, manager.mode(), manager.filterWord(), g_runs.size() != before});
  };
  auto saved = projectNotificationHooks();
  projectNotificationHooks().markerChanged = [](ProjektInfo*, MarkerListEntry*, int hint) {
    g_hints.push_back(hint);
  };
  ShowMarkerManager(p, nullptr, nullptr, 0);  // no main frame
  EXPECT_TRUE(g_runs.empty());
  FrameShell shell;
  setShellHook(&shell);
  MainSettings.Flags4 = 0x400000;
  MainSettings.CDMarkerManager_FilterFlags = 0x1C00000;
  ShowMarkerManager(p, nullptr, nullptr, 0);
  ShowMarkerManager(p, nullptr, nullptr, 0x10024);  // low word not 32
  ShowMarkerManager(p, nullptr, nullptr, 32);
  ShowMarkerManager(p, nullptr, nullptr, 1);
  ShowMarkerManager(nullptr, nullptr, nullptr, 0);
  setShellHook(nullptr);
  projectNotificationHooks() = saved;
  ASSERT_EQ(g_runs.size(), 4u);
  EXPECT_EQ(g_runs[0].templateId, kCursorManTemplate);
  EXPECT_EQ(g_runs[0].filter, 0x400000);
  EXPECT_EQ(g_runs[1].templateId, kCursorManTemplate);
  EXPECT_EQ(g_runs[1].mode, 0u);
  EXPECT_EQ(g_runs[2].templateId, kCursorManTempoTemplate);
  EXPECT_EQ(g_runs[2].mode, 32u);
  EXPECT_EQ(g_runs[3].filter, 0x1C00000);
  for (const ManagerRun& r : g_runs) EXPECT_FALSE(r.reentered);
  EXPECT_EQ(g_hints, (std::vector<int>{15, 15, 32, 15}));
}

}  // namespace
