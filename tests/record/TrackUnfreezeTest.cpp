#include "record/TrackUnfreeze.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "arranger/model/CurvePoints.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/TrackCurves.h"
#include "engine/ObjectGain.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"
#include "arranger/model/ObjectSplit.h"
#include "record/TrackFreeze.h"
#include "tests/record/TrackBounceSupport.h"

using namespace bouncetest;

namespace {

uint32_t UndoClock() {
  static uint32_t now = 0;
  return now += 60000;
}

double Factor(int32_t v) { return (v + 32768.0) / 65535.0; }

TEST(FreezePan, DecibelPansAddAndHardLeftStaysHardLeft) {
  EXPECT_EQ(PanToDecibel(0), 0.0);
  EXPECT_TRUE(std::isinf(PanToDecibel(-32768)) && PanToDecibel(-32768) < 0);
  EXPECT_EQ(DecibelToPan(-HUGE_VAL), -32767);
  EXPECT_EQ(DecibelToPan(0.0), 0);
  EXPECT_NEAR(PanToDecibel(-16384), -6.0206, 1e-3);
  EXPECT_NEAR(PanToDecibel(16384), 6.0206, 1e-3);
  for (int32_t restored : {-32768, -20000, -5000, 0, 1, 12000, 32767}) {
    SCOPED_TRACE(restored);
    // A frozen pan of 0 leaves the restored pan as it is.
    EXPECT_EQ(CombineFrozenPan(0, restored), restored);
    // Hard left while frozen: hard left, whatever the freeze project says.
    EXPECT_EQ(CombineFrozenPan(-32768, restored), -32767);
  }
  // Half left twice is a quarter of the way from hard left.
  EXPECT_NEAR(CombineFrozenPan(-16384, -16384), -24576, 2);
  // Left and right of the same size cancel.
  EXPECT_NEAR(CombineFrozenPan(-16384, 16384), 0, 2);
}

TEST(FreezePan, AVolumeChangeMadeWhileFrozenStaysOnTheRestoredLevel) {
  for (int32_t restored : {-32768, -20000, -100, 0, 20000, 32767}) {
    SCOPED_TRACE(restored);
    EXPECT_EQ(CombineFrozenVolume(32767, restored), restored);
  }
  // -6 dB while frozen.
  const int32_t minus6 =
      static_cast<int32_t>(std::lround(std::pow(10.0, -6.0 / 20) * 65535)) - 32768;
  for (int32_t restored : {-10000, 20000, 32767}) {
    const int32_t v = CombineFrozenVolume(minus6, restored);
    EXPECT_NEAR(20 * std::log10(Factor(v) / Factor(restored)), -6.0, 0.01) << restored;
  }
}

class TrackUnfreeze : public TrackBounceTest {
 protected:
  void SetUp() override {
    TrackBounceTest::SetUp();
    SetUndoClockForTesting(&UndoClock);
    InstallMixerModelHooks();
    ClearPendingFreezes();
    AlternativeFreezeFolder().clear();
    savedOpenSave = projectOpenSaveHooks();
    savedRead = projectFileReadHooks();
  }
  void TearDown() override {
    projectOpenSaveHooks() = savedOpenSave;
    projectFileReadHooks() = savedRead;
    ClearPendingFreezes();
    AlternativeFreezeFolder().clear();
    SetUndoClockForTesting(nullptr);
    if (arrangement) DeleteAllUndoCopies(arrangement->vip);
    CloseUnusedFreezeProjects();
    TrackBounceTest::TearDown();
  }
  std::vector<PlayListEntry*> objects(int track) {
    std::vector<PlayListEntry*> out;
    for (ListNode* n = ListFirst(&arrangement->tracks[track]->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }
  // A song of two tracks; track 0 with two objects, its own levels and a
  // volume curve, frozen.
  PlayListEntry* frozenSong() {
    auto& a = song({"Guitar", "Bass"}, 4000);
    ProjektInfo* s = source(30000, 70, 20);
    s->pi_Flags2 |= kPiFlags2KeepOpen;
    add(0, 6000, 9000, s, 100);
    (void)a;
    channel(0)->volume = 20000;
    channel(0)->pan = -5000;
    // The strip's equalizer on with a gain: the freeze resets it.
    channel(0)->flags &= ~kStripEqOff;
    channel(0)->eq.outputGainDb = 4.5f;
    RubberCurve* curve = GetTrackRubberCurve(a.tracks[0], kCurveVolume, 1);
    InsertRubberPointSorted(curve, 2000, 0.5f, 0, 2000);
    InsertRubberPointSorted(curve, 8000, 0.25f, 0, 8000);
    PlayListEntry* frozen = nullptr;
    EXPECT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
    return frozen;
  }
  fs::path freezeWave(PlayListEntry* frozen) { return audioOf(frozen->ple_Project); }
  ProjectOpenSaveHooks savedOpenSave;
  ProjectFileReadHooks savedRead;
};

TEST_F(TrackUnfreeze, UnfreezingATrackBringsItsObjectsCurvesAndLevelsBack) {
  struct Row {
    int32_t frozenVolume, frozenPan;
    int32_t pan;  // the restored pan
    double volumeDb;
  } rows[] = {
      {32767, 0, -5000, 0.0},
      // Lowered by 6 dB while frozen.
      {static_cast<int32_t>(std::lround(std::pow(10.0, -6.0 / 20) * 65535)) - 32768, 0, -5000,
       -6.0},
      {32767, -32768, -32767, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frozenPan);
    PlayListEntry* frozen = frozenSong();
    ASSERT_NE(frozen, nullptr);
    ASSERT_EQ(objects(0).size(), 1u);
    EXPECT_EQ(GetTrackRubberCurve(arrangement->tracks[0], kCurveVolume, 0)->rc_PointCount, 0);
    EXPECT_NE(channel(0)->eq.outputGainDb, 4.5f);
    channel(0)->volume = r.frozenVolume;
    channel(0)->pan = r.frozenPan;
    testkit::ScriptedUiHook ui;
    const int undoSteps = arrangement->vip->pi_UndoCount;
    ASSERT_EQ(UnfreezeTrack(arrangement->vip, 0, 0), 1);
    const auto back = objects(0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->ple_StartZeit, 1000);
    EXPECT_EQ(back[0]->ple_EndZeit, 5000);
    EXPECT_EQ(back[0]->ple_SourceStart, 5000);
    EXPECT_EQ(back[1]->ple_StartZeit, 6000);
    EXPECT_EQ(back[1]->ple_EndZeit, 9000);
    EXPECT_EQ(back[1]->ple_SourceStart, 100);
    for (PlayListEntry* o : back)
      EXPECT_FALSE(o->ple_Flags2 & (kPleFrozenTrack | kPleFrozenObject));
    RubberCurve* curve = GetTrackRubberCurve(arrangement->tracks[0], kCurveVolume, 0);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->rc_PointCount, 2);
    EXPECT_NEAR(20 * std::log10(Factor(channel(0)->volume) / Factor(20000)), r.volumeDb, 0.01);
    EXPECT_EQ(channel(0)->pan, r.pan);
    EXPECT_EQ(channel(0)->eq.outputGainDb, 4.5f);
    EXPECT_FALSE(channel(0)->flags & kStripEqOff);
    EXPECT_EQ(arrangement->vip->pi_UndoCount, undoSteps + 1);
    EXPECT_EQ(ui.unanswered(), 0u);
    DeleteAllUndoCopies(arrangement->vip);
    ReleaseBounceUnit(arrangement->vip);
    for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
    FreeMasterSection(arrangement->vip);
    arrangement.reset();
    CloseUnusedFreezeProjects();
    fs::remove_all(dir / "FreezeData");
  }
}

// The track hints the views were sent.
std::vector<std::pair<SampleInfo*, int>>& TrackHints() {
  static std::vector<std::pair<SampleInfo*, int>> hints;
  return hints;
}
int RecordTrackHint(ProjektInfo*, SampleInfo* track, int hint) {
  TrackHints().emplace_back(track, hint);
  return 0;
}

// A frozen bus keeps its routing mark, and the unfreeze gives it the mark
// the freeze project holds: a mark changed meanwhile refreshes the whole
// mixer, an unchanged one the bus's strip.
TEST_F(TrackUnfreeze, TheBusRoutingMarkFollowsTheFreezeTrack) {
  struct Row {
    bool atFreeze, whileFrozen;
  } rows[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  ProjectNotificationHooks& hooks = projectNotificationHooks();
  const ProjectNotificationHooks savedHooks = hooks;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.atFreeze << " " << r.whileFrozen);
    auto& a = song({"Guitar", "Bus"}, 4000);
    // A project of its own each: the file names differ in the same second.
    std::snprintf(a.vip->pi_Name, kPathBytes, "Bus%d.VIP", static_cast<int>(&r - rows));
    SampleInfo* bus = a.tracks[1];
    bus->si_TrackKind |= kTrackKindBus;
    if (r.atFreeze) bus->si_TrackKind |= kTrackKindBusRoutingMark;
    channel(1)->typeWord = kChannelAuxBus;
    PlayListEntry* frozen = nullptr;
    ASSERT_EQ(FreezeTrackCore(a.vip, 1, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ((bus->si_TrackKind & kTrackKindBusRoutingMark) != 0, r.atFreeze);
    if (r.whileFrozen)
      bus->si_TrackKind |= kTrackKindBusRoutingMark;
    else
      bus->si_TrackKind &= ~kTrackKindBusRoutingMark;
    TrackHints().clear();
    hooks.trackChanged = &RecordTrackHint;
    testkit::ScriptedUiHook ui;
    const int unfrozen = UnfreezeTrack(a.vip, 1, 0);
    hooks = savedHooks;
    ASSERT_EQ(unfrozen, 1);
    EXPECT_EQ((bus->si_TrackKind & kTrackKindBusRoutingMark) != 0, r.atFreeze);
    EXPECT_TRUE(bus->si_TrackKind & kTrackKindBus);
    const bool changed = r.atFreeze != r.whileFrozen;
    int whole = 0, strip = 0;
    for (const auto& [track, hint] : TrackHints()) {
      if (hint != kHintMixerStrip) continue;
      whole += track == nullptr ? 1 : 0;
      strip += track == bus ? 1 : 0;
    }
    EXPECT_EQ(whole, changed ? 1 : 0);
    EXPECT_EQ(strip, changed ? 0 : 1);
    EXPECT_EQ(ui.unanswered(), 0u);
    DeleteAllUndoCopies(arrangement->vip);
    ReleaseBounceUnit(arrangement->vip);
    for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
    FreeMasterSection(arrangement->vip);
    arrangement.reset();
    CloseUnusedFreezeProjects();
    fs::remove_all(dir / "FreezeData");
  }
}

TEST_F(TrackUnfreeze, AMissingOrMisshapenFreezeProjectLeavesTheFrozenObjectInPlace) {
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  const fs::path vip = fs::path(freezeWave(frozen)).replace_extension(".VIP");
  fs::rename(vip, dir / "elsewhere.VIP");
  // A project of three tracks in its place is not a freeze project.
  {
    NewProjektParams p;
    p.np_Kind = kProjektKindVip;
    p.np_Tracks = 2;
    p.np_Length = 8000;
    p.np_Folder = dir.path().c_str();
    p.np_Name = "Three.VIP";
    ProjektInfo* three = GlobalNewProjekt(&p);
    ASSERT_NE(three, nullptr);
    std::snprintf(three->pi_Path, kPathBytes, "%s/", vip.parent_path().c_str());
    std::snprintf(three->pi_Name, kPathBytes, "%s", vip.filename().c_str());
    three->pi_HasFileName = 1;
    ASSERT_EQ(SaveVipProject(three, 0, nullptr, 0), 1);
    DeleteProjekt(three);
    testkit::ScriptedUiHook ui;
    EXPECT_EQ(UnfreezeTrack(arrangement->vip, 0, 0), 0);
    EXPECT_TRUE(ui.records().empty());
    EXPECT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
    fs::remove(vip);
  }
  // A damaged record (no freeze project named, or starting after the
  // object's material): nothing to unfreeze, nothing asked.
  {
    FreezeRecord record;
    ASSERT_EQ(FindFreezeRecord(arrangement->vip, frozen, nullptr, &record), 1);
    const std::string path = record.range->mle_Extra;
    const int64_t start = record.range->mle_Start;
    for (int damage = 0; damage < 2; ++damage) {
      if (damage == 0) record.range->mle_Extra[0] = 0;
      if (damage == 1) {
        std::snprintf(record.range->mle_Extra, kPathBytes, "%s", path.c_str());
        record.range->mle_Start = frozen->ple_SourceStart + 1;
      }
      testkit::ScriptedUiHook ui;
      EXPECT_EQ(UnfreezeTrack(arrangement->vip, 0, 0), 0);
      EXPECT_TRUE(ui.records().empty());
      EXPECT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
    }
    record.range->mle_Start = start;
  }
  // Missing: the user may search, or cancel and keep the frozen object.
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(1);  // "&Abbruch"
    EXPECT_EQ(UnfreezeTrack(arrangement->vip, 0, 0), 0);
    ASSERT_EQ(ui.records().size(), 1u);
    EXPECT_EQ(ui.records().back().text.rfind("Could not open Freeze Project:\n", 0), 0u);
    EXPECT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
  }
  // "Suchen": the chosen project is used and its folder remembered.
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(0);  // "Suchen"
    ui.queueFileAnswer({dir / "elsewhere.VIP"});
    EXPECT_EQ(UnfreezeTrack(arrangement->vip, 0, 0), 1);
    EXPECT_EQ(objects(0).size(), 2u);
    EXPECT_EQ(fs::path(AlternativeFreezeFolder()), fs::path(dir.path().string() + "/"));
  }
  // A stored path that is no freeze folder of this project is not taken as
  // it stands: the own freeze folder, then the remembered folder answer.
  const std::string stored = "C:\\Elsewhere\\FreezeData\\elsewhere.VIP";
  EXPECT_EQ(fs::path(ResolveFreezeProjectPath(arrangement->vip, stored)), dir / "elsewhere.VIP");
  AlternativeFreezeFolder().clear();
  EXPECT_EQ(fs::path(ResolveFreezeProjectPath(arrangement->vip, "/tmp/x/elsewhere.VIP")),
            dir / "FreezeData" / "elsewhere.VIP");
}

TEST_F(TrackUnfreeze, SavingAnEditedFreezeProjectRendersItsWaveAgain) {
  InstallFreezeHooks();
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  const fs::path wav = freezeWave(frozen);
  const std::string before = DataChunk(wav);
  ProjektInfo* open = OpenFreezeProject(arrangement->vip, 0, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->pi_Flags2 & kPiFlags2FreezeEdit);
  EXPECT_EQ(open->pi_SecondRange[1] - open->pi_SecondRange[0], 8000);
  // An edit in the freeze project: its track a little quieter.
  SampleInfo* t = reinterpret_cast<SampleInfo*>(ListFirst(&open->pi_Samples));
  GetTrackChannelSettings(t, 1)->volume = 10000;
  ++open->pi_Changes;
  ASSERT_EQ(SaveProject(open, 0, 0, 0, 0), 1);
  const std::string after = DataChunk(wav);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_FALSE(after == before);
  TESTKIT_REQUIRE_TOOL("soxi");
  EXPECT_EQ(Soxi("-s", wav), "8000");
  ReleaseProjectMixer(open);
  DeleteProjekt(open);
}

TEST_F(TrackUnfreeze, AMissingFreezeFileIsAskedForOnceAndRebuiltOrLeftPending) {
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  const fs::path wav = freezeWave(frozen);
  const std::string original = DataChunk(wav);
  const std::string folder = wav.parent_path().string();
  const std::string name = wav.filename().string();
  // Not a freeze folder: nothing to do, nothing asked.
  {
    testkit::ScriptedUiHook ui;
    uint32_t flags = 0;
    int notAsked = 0;
    EXPECT_EQ(RecreateFreezeFile(dir.path().c_str(), name.c_str(), &notAsked, &flags, "k", "n"),
              nullptr);
    EXPECT_TRUE(ui.records().empty());
  }
  // "Nein" once: every further missing freeze file of the load is pending.
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(1);  // "Nein"
    uint32_t flags = 0;
    int notAsked = 1;
    EXPECT_EQ(RecreateFreezeFile(folder.c_str(), name.c_str(), &notAsked, &flags, "k1", "a"),
              nullptr);
    EXPECT_EQ(notAsked, 0);
    EXPECT_EQ(RecreateFreezeFile(folder.c_str(), "Other.wav", &notAsked, &flags, "k2", "b"),
              nullptr);
    EXPECT_EQ(notAsked, 1);
    EXPECT_EQ(ui.records().size(), 1u);
    EXPECT_EQ(PendingFreezeCount(), 2);
  }
  ClearPendingFreezes();
  // "Ja" rebuilds the file as it was. As at a load, nothing has it open.
  RemovePlayListEntry(arrangement->vip, arrangement->tracks[0], frozen);
  CloseUnusedFreezeProjects();
  fs::remove(wav);
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(0);  // "Ja"
    uint32_t flags = 0;
    int notAsked = 1;
    ProjektInfo* rebuilt =
        RecreateFreezeFile(folder.c_str(), name.c_str(), &notAsked, &flags, "k", "n");
    ASSERT_NE(rebuilt, nullptr);
    results.push_back(rebuilt);
    EXPECT_TRUE(DataChunk(wav) == original);
    EXPECT_EQ(PendingFreezeCount(), 0);
  }
}

TEST_F(TrackUnfreeze, APendingRestorePutsTheFrozenMaterialBackAndSkipAllStopsTheQuestions) {
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  const fs::path vip = fs::path(freezeWave(frozen)).replace_extension(".VIP");
  RememberMissingFreeze(vip.string().c_str(), "key", "Freeze.wav");
  RememberMissingFreeze((dir / "gone1.VIP").string().c_str(), "key", "gone1.wav");
  RememberMissingFreeze((dir / "gone2.VIP").string().c_str(), "key", "gone2.wav");
  uint32_t flags = 0;
  // No entry of that name: nothing happens.
  EXPECT_EQ(RestorePendingFreeze(arrangement->vip, arrangement->tracks[0], "key", "nope.wav",
                                 frozen, &flags),
            0);
  int replaced = 0;
  {
    testkit::ScriptedUiHook ui;
    EXPECT_EQ(RestorePendingFreeze(arrangement->vip, arrangement->tracks[0], "key", "FREEZE.WAV",
                                   frozen, &flags, &replaced),
              1);
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(ui.records().empty());
  }
  EXPECT_EQ(objects(0).size(), 2u);
  // Two freeze projects that are gone: "Alle überspringen" once.
  PlayListEntry* other = objects(1).front();
  other->ple_Flags2 |= kPleFrozenObject;
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(1);  // "Alle überspringen"
    EXPECT_EQ(RestorePendingFreeze(arrangement->vip, arrangement->tracks[1], "key", "gone1.wav",
                                   other, &flags, &replaced),
              1);
    EXPECT_EQ(replaced, 0);
    EXPECT_TRUE(flags & kFreezeSkipAll);
    EXPECT_EQ(RestorePendingFreeze(arrangement->vip, arrangement->tracks[1], "key", "gone2.wav",
                                   other, &flags, &replaced),
              1);
    EXPECT_EQ(ui.records().size(), 1u);
  }
  // The frozen object whose project is gone stays.
  EXPECT_EQ(objects(1), std::vector<PlayListEntry*>{other});
  EXPECT_EQ(PendingFreezeCount(), 0);
}

TEST_F(TrackUnfreeze, AFrozenObjectComesBackWithItsFadesAndVolume) {
  auto& a = song({"One"}, 6000);
  PlayListEntry* o = objects(0).front();
  o->ple_FadeIn = 300;
  o->ple_FadeOut = 700;
  o->ple_Volume = 40000;
  o->ple_Flags |= kPleSelected;
  PlayListEntry* frozen = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 0, 1, o, nullptr, nullptr, 0, &frozen), 1);
  ASSERT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
  // Changed while frozen: the fade-out and the object volume.
  frozen->ple_FadeOut = 900;
  frozen->ple_Volume = 32768;
  frozen->ple_Flags |= kPleSelected;
  const int undoSteps = a.vip->pi_UndoCount;
  testkit::ScriptedUiHook ui;
  ObjectUnfreezeSelected(a.vip);
  const auto back = objects(0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0], frozen);
  EXPECT_EQ(back[0]->ple_StartZeit, 1000);
  EXPECT_EQ(back[0]->ple_EndZeit, 7000);
  EXPECT_EQ(back[0]->ple_SourceStart, 5000);
  EXPECT_EQ(back[0]->ple_FadeIn, 300);
  EXPECT_EQ(back[0]->ple_FadeOut, 900);
  // The restored object's own volume times the frozen object's.
  EXPECT_EQ(back[0]->ple_Volume, static_cast<int32_t>(40000LL * 32768 / 65535));
  EXPECT_FALSE(back[0]->ple_Flags2 & kPleFrozenObject);
  EXPECT_EQ(a.vip->pi_UndoCount, undoSteps + 1);
  int state = -1;
  EXPECT_EQ(GetSelectedFreezeState(a.vip, &state), 0);
  EXPECT_EQ(state, 0);
}

TEST_F(TrackUnfreeze, GluingMakesOneObjectOfTheSelectedStretchOfATrack) {
  auto& a = song({"One", "Two"}, 4000);
  ProjektInfo* s = source(30000, 70, 20);
  s->pi_Flags2 |= kPiFlags2KeepOpen;
  add(0, 6000, 9000, s, 100);
  for (PlayListEntry* o : objects(0)) o->ple_Flags |= kPleSelected;
  objects(0).front()->ple_Group = 4;
  objects(0).front()->ple_Flags |= kPleLocked;
  testkit::ScriptedUiHook ui;
  ObjectFreezeSpan(a.vip, nullptr, nullptr, 1, 0);
  const auto glued = objects(0);
  ASSERT_EQ(glued.size(), 1u);
  EXPECT_EQ(glued[0]->ple_StartZeit, 1000);
  EXPECT_EQ(glued[0]->ple_EndZeit, 9000);
  EXPECT_EQ(glued[0]->ple_Group, 4);
  EXPECT_TRUE(glued[0]->ple_Flags & kPleLocked);
  EXPECT_TRUE(glued[0]->ple_Flags2 & kPleFrozenObject);
  // The unselected track is left alone.
  ASSERT_EQ(objects(1).size(), 1u);
  EXPECT_FALSE(objects(1)[0]->ple_Flags2 & kPleFrozenObject);
  int state = -1;
  EXPECT_EQ(GetSelectedFreezeState(a.vip, &state), 1);
  EXPECT_EQ(state, 1);
  objects(1)[0]->ple_Flags |= kPleSelected;
  EXPECT_EQ(GetSelectedFreezeState(a.vip, &state), 1);
  EXPECT_EQ(state, 2);
}

TEST_F(TrackUnfreeze, ALoadWithoutItsFreezeFileRestoresTheFrozenTrackWhenNotRebuilt) {
  InstallFreezeHooks();
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  ProjektInfo* wave = frozen->ple_Project;
  const fs::path wav = freezeWave(frozen);
  const fs::path hdp = fs::path(wav).replace_extension(".HDP");
  arrangement->vip->pi_HasFileName = 1;
  ASSERT_EQ(SaveVipProject(arrangement->vip, 0, nullptr, 0), 1);
  // The freeze file is gone; its freeze project stays.
  RemovePlayListEntry(arrangement->vip, arrangement->tracks[0], frozen);
  DeleteAllUndoCopies(arrangement->vip);
  if (IsProjectLoaded(wave)) DeleteProjekt(wave);
  fs::remove(wav);
  fs::remove(hdp);
  testkit::ScriptedUiHook ui;
  ui.queueRequesterAnswer(1);  // text 398: "Nein"
  ProjektInfo* loaded =
      OpenProjectFile((dir / "Song.VIP").c_str(), 0, 0, 0, kOpenQuiet | kOpenNoLock);
  ASSERT_NE(loaded, nullptr);
  bool asked = false, askedForSource = false;
  for (const auto& r : ui.records()) {
    asked = asked || r.text.rfind("Möchten Sie den Freeze-Zustand wiederherstellen?", 0) == 0;
    askedForSource = askedForSource || r.text.rfind("Die Audiodatei", 0) == 0;
  }
  EXPECT_TRUE(asked);
  // The freeze file waits for its restore: the reader does not ask for it.
  EXPECT_FALSE(askedForSource);
  EXPECT_EQ(PendingFreezeCount(), 0);
  SampleInfo* track = reinterpret_cast<SampleInfo*>(ListFirst(&loaded->pi_Samples));
  std::vector<PlayListEntry*> restored;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
    restored.push_back(reinterpret_cast<PlayListEntry*>(n));
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0]->ple_StartZeit, 1000);
  EXPECT_EQ(restored[1]->ple_StartZeit, 6000);
  for (PlayListEntry* o : restored) {
    EXPECT_NE(o->ple_Project, nullptr);
    EXPECT_FALSE(o->ple_Flags2 & kPleFrozenTrack);
  }
  // The track's strip is the one it had before the freeze, the rest of the
  // load notwithstanding.
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->eq.outputGainDb, 4.5f);
  EXPECT_FALSE(cs->flags & kStripEqOff);
  EXPECT_EQ(cs->volume, 20000);
  EXPECT_EQ(cs->pan, -5000);
  DeleteProjekt(loaded);
}

TEST_F(TrackUnfreeze, DeletingFreezeDataLeavesNoWaveFilesAndSaysSo) {
  PlayListEntry* frozen = frozenSong();
  ASSERT_NE(frozen, nullptr);
  EXPECT_EQ(DeleteFreezeData(arrangement->vip, 1), 1);
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(DeleteFreezeDataCommand(arrangement->vip), 1);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_EQ(ui.records().back().text.rfind("Alle im Moment nicht benutzten Freeze Daten", 0), 0u);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "FreezeData", ec))
    EXPECT_NE(e.path().extension(), ".wav") << e.path();
  EXPECT_EQ(DeleteFreezeData(arrangement->vip, 1), 0);
}

}  // namespace
