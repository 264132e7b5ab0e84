// Inserting the current wave project into a VIP: one object per channel on
// consecutive tracks, rate factors, automatic fades and the VIP's growth.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace {

class WaveProjectInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    waveInsertDefaults() = {};
    waveProjectServices() = {};
  }
  void TearDown() override {
    waveInsertDefaults() = {};
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FreeSystemBase();
  }
  ProjektInfo* vip(int tracks, int rate = 44100) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = tracks;
    r.np_SampleRate = rate;
    r.np_Name = "Song.VIP";
    r.np_Folder = dir.path().c_str();
    return GlobalNewProjekt(&r);
  }
  ProjektInfo* wave(int channels, int64_t length, int rate = 44100) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = channels;
    r.np_Length = length;
    r.np_SampleRate = rate;
    r.np_SampleFlags = kStorageRam | kSiMono;
    r.np_Name = "Take.wav";
    r.np_Folder = dir.path().c_str();
    ProjektInfo* w = GlobalNewProjekt(&r);
    if (w) SysBase->sb_CurrentProjekt = w;
    return w;
  }
  static int objects(ProjektInfo* v, int track) { return GetVipTrack(v, track)->si_ObjectCount; }

  testkit::TempDir dir;
  coretest::TestShellHook shell;
  testkit::ScriptedUiHook ui;
};

TEST_F(WaveProjectInsert, AStereoSourceAtTheLastTrackGivesOneObjectThere) {
  ProjektInfo* v = vip(4);
  ProjektInfo* w = wave(2, 1000);
  ASSERT_TRUE(v && w);
  SampleInfo* track = nullptr;
  PlayListEntry* e = InsertWaveProjectObject(v, 500, 3, 0, 0, 0, "", 0, &track, 1, 1, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(track, GetVipTrack(v, 3));
  EXPECT_EQ(objects(v, 3), 1);
  EXPECT_EQ(objects(v, 0) + objects(v, 1) + objects(v, 2), 0);
  EXPECT_EQ(e->ple_StartZeit, 500);
  EXPECT_EQ(e->ple_EndZeit, 1500);
  EXPECT_EQ(e->ple_Sample, reinterpret_cast<SampleInfo*>(ListFirst(&w->pi_Samples)));
  EXPECT_EQ(e->ple_Sample->si_Users, 1);
  EXPECT_STREQ(e->ple_Name, "Take.wav");  // the audio file title
  // On two free tracks both channels go in, each on its own track.
  EXPECT_NE(InsertWaveProjectObject(v, 0, 1, 0, 0, 0, "Vox", 0, &track, 1, 1, 0), nullptr);
  EXPECT_EQ(objects(v, 1), 1);
  EXPECT_EQ(objects(v, 2), 1);
  EXPECT_EQ(track, GetVipTrack(v, 2));
}

TEST_F(WaveProjectInsert, ObjectsStayOrderedByStart) {
  ProjektInfo* v = vip(1);
  ASSERT_TRUE(v && wave(1, 100));
  for (int64_t at : {300, 100, 200, 0})
    ASSERT_NE(InsertWaveProjectObject(v, at, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  int64_t last = -1;
  for (ListNode* n = ListFirst(&GetVipTrack(v, 0)->si_Objects); n; n = ListNext(n)) {
    EXPECT_GT(reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit, last);
    last = reinterpret_cast<PlayListEntry*>(n)->ple_StartZeit;
  }
  EXPECT_EQ(last, 300);
}

TEST_F(WaveProjectInsert, AFasterSourceGetsItsRateFactorAndAShorterObject) {
  ProjektInfo* v = vip(1, 44100);
  ASSERT_TRUE(v && wave(1, 48000, 48000));
  PlayListEntry* e = InsertWaveProjectObject(v, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->ple_RateFactor, 48000.0f / 44100.0f);
  EXPECT_EQ(e->ple_EndZeit, 44100);
  EXPECT_EQ(e->ple_SourceEnd, 44100);
  EXPECT_EQ(e->ple_SavedRanges[3], 48000);
  EXPECT_EQ(e->ple_Flags2 & 0x30, 0x20u);
}

TEST_F(WaveProjectInsert, AnObjectPastTheEndMakesTheVipAQuarterLonger) {
  ProjektInfo* v = vip(1);
  ASSERT_NE(v, nullptr);
  const int64_t end = v->pi_Length;
  ASSERT_NE(wave(1, 1000), nullptr);
  ASSERT_NE(InsertWaveProjectObject(v, end - 200, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  EXPECT_EQ(v->pi_Length, (end + 800) * 5 / 4);
  v->pi_State |= kPiStateWaveMode;
  const int64_t longer = v->pi_Length;
  ASSERT_NE(InsertWaveProjectObject(v, longer, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  EXPECT_EQ(v->pi_Length, longer + 1000);
}

TEST_F(WaveProjectInsert, AutomaticFadesShareShortObjects) {
  waveInsertDefaults().fadeInMs = 10;
  waveInsertDefaults().fadeOutMs = 10;
  struct Row {
    int64_t length;
    int kind;
    unsigned options;
    int32_t fadeIn, fadeOut;
  } rows[] = {
      {1000, 0, 0, 441, 441}, {600, 0, 0, 300, 300}, {1000, 0, kInsertNoDefaultFades, 0, 0}};
  for (const Row& row : rows) {
    ProjektInfo* v = vip(1);
    v->pi_AutoFade = 1;
    ASSERT_NE(wave(1, row.length), nullptr);
    PlayListEntry* e =
        InsertWaveProjectObject(v, 0, 0, 0, 0, 0, "", 0, nullptr, row.kind, 1, row.options);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ple_FadeIn, row.fadeIn) << row.length;
    EXPECT_EQ(e->ple_FadeOut, row.fadeOut) << row.length;
  }
}

TEST_F(WaveProjectInsert, RefusalsSayWhyOnlyWhenAllowedToAsk) {
  ProjektInfo* v = vip(1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(InsertWaveProjectObject(v, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 0, 0), nullptr);
  EXPECT_TRUE(ui.records().empty());
  EXPECT_EQ(InsertWaveProjectObject(v, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  ProjektInfo* w = wave(1, 10);
  EXPECT_EQ(InsertWaveProjectObject(w, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  EXPECT_EQ(InsertWaveProjectObject(v, 0, 5, 0, 0, 0, "", 0, nullptr, 1, 1, 0), nullptr);
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, LoadTextById(21236));
  EXPECT_EQ(records[1].text, LoadTextById(21390));
}

TEST_F(WaveProjectInsert, WithoutObjectEditingNoTrackIsMadeAndTheFreeTrackSearchFallsBack) {
  ProjektInfo* v = vip(2);
  ASSERT_TRUE(v && wave(1, 100));
  // Track 5 does not exist and no track can be inserted.
  EXPECT_EQ(InsertWaveProjectAtTrack(v, 0, 5, 0, 0, 0, "", 0, 1, nullptr), nullptr);
  EXPECT_EQ(InsertWaveProjectObject(v, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 1, 0) != nullptr, true);
  // Nothing says a track is free: the object goes behind the first track's last.
  PlayListEntry* e = InsertWaveProjectOnFreeTrack(v, 0, 0, 0, 0, 0, "", 0, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ple_StartZeit, 100);
  EXPECT_EQ(objects(v, 0), 2);
}

TEST_F(WaveProjectInsert, ASourcelessObjectPlaysNothingOverItsLength) {
  ProjektInfo* v = vip(1);
  ASSERT_NE(v, nullptr);
  PlayListEntry* e = InsertSourcelessObject(v, 10, 0, 0, 0, 0, "Loop", 0, nullptr, 1, 1, 250);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ple_Sample, nullptr);
  EXPECT_EQ(e->ple_SourceMax, 250);
  EXPECT_EQ(e->ple_EndZeit, 260);
  EXPECT_EQ(e->ple_Tempo, 120.0f);
}

}  // namespace
