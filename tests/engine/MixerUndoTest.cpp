// The mixer records in undo copies and with deleted tracks (the hooks
// InstallMixerModelHooks installs): an undo copy keeps the tracks' channel
// settings in records of its own, an undo step gives them back, and a
// track record that is freed (a deleted track, a deleted undo copy) takes
// its channel record with it.
#include <gtest/gtest.h>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "tests/kit/TestKit.h"

namespace {

SampleInfo* TrackAt(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

class MixerUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    saved = MainSettings;
    savedStore = sampleStoreHooks();
    MainSettings.UndoLevels = 20;
    MainSettings.UndoFlags = 35;
    undoServices() = UndoServices{};
    InstallArrangerModelServices();
    InstallMixerModelHooks();
    sendBytes = MemTypeBytes(kAuxSendMemType);
    NewProjektParams vip;
    vip.np_Kind = kProjektKindVip;
    vip.np_Tracks = 2;
    vip.np_Length = 1000;
    vip.np_Name = "Mix.VIP";
    vip.np_Folder = dir.path().c_str();
    project = GlobalNewProjekt(&vip);
    ASSERT_NE(project, nullptr);
  }
  void TearDown() override {
    if (project) DeleteProjekt(project);
    // Every record's send list went with its track, the undo copies' too.
    EXPECT_EQ(MemTypeBytes(kAuxSendMemType), sendBytes);
    undoServices() = UndoServices{};
    sampleStoreHooks() = savedStore;
    MainSettings = saved;
    FreeSystemBase();
  }
  testkit::TempDir dir;
  ProgramSettings saved;
  SampleStoreHooks savedStore;
  int64_t sendBytes = 0;
  ProjektInfo* project = nullptr;
};

TEST_F(MixerUndo, AnUndoStepGivesTheTracksTheirChannelSettingsBack) {
  SampleInfo* track = TrackAt(project, 0);
  ASSERT_NE(track, nullptr);
  MixerChannel* ch = GetMixerChannel(track, 0);
  ASSERT_NE(ch, nullptr);
  ch->volume = 1000;
  ch->eq.bands[0].gainDb = 6.0f;
  ch->typeWord = kChannelRoutedToBus;
  ch->targetBus = 1;
  ASSERT_TRUE(SetAuxSend(ch, 1, AuxSendEntry{2, kSendPreFader, 0.5f}));

  // Every edit leaves a copy of the state after it: this one the state an
  // undo goes back to.
  ProjektInfo* copy = CreateUndoProjekt(project, 500, 0, 0, nullptr);
  ASSERT_NE(copy, nullptr);
  // The copy's track has a record of its own that owns its own sends.
  MixerChannel* kept = GetMixerChannel(TrackAt(copy, 0), 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, ch);
  EXPECT_EQ(kept->volume, 1000);
  ASSERT_NE(kept->auxSends, nullptr);
  EXPECT_NE(kept->auxSends, ch->auxSends);

  // The edit after the copy.
  ch->volume = 20000;
  ch->eq.bands[0].gainDb = 0.0f;
  ch->typeWord = 0;
  ch->targetBus = kNoBusTarget;
  ASSERT_TRUE(ResizeAuxSendList(ch, 0));
  ASSERT_NE(CreateUndoProjekt(project, 501, 0, 0, nullptr), nullptr);  // the state after it

  UndoProjectStep(project, 0);
  MixerChannel* back = GetMixerChannel(TrackAt(project, 0), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->volume, 1000);
  EXPECT_EQ(back->eq.bands[0].gainDb, 6.0f);
  EXPECT_EQ(back->typeWord, kChannelRoutedToBus);
  EXPECT_EQ(back->targetBus, 1);
  int count = 0;
  const AuxSendEntry* sends = ChannelAuxSends(back, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(sends[1].target, 2);
  EXPECT_EQ(sends[1].gain, 0.5f);
}

TEST_F(MixerUndo, AFreedTrackRecordTakesItsChannelRecordWithIt) {
  SampleInfo* t = AllocSampleRecord();
  ASSERT_NE(t, nullptr);
  MixerChannel* ch = GetMixerChannel(t, 1);
  ASSERT_NE(ch, nullptr);
  const int64_t before = MemTypeBytes(kAuxSendMemType);
  ASSERT_TRUE(ResizeAuxSendList(ch, 8));
  EXPECT_GT(MemTypeBytes(kAuxSendMemType), before);
  FreeSampleRecord(t);
  EXPECT_EQ(MemTypeBytes(kAuxSendMemType), before);
  // A new record, wherever it lands, starts without a channel record.
  SampleInfo* u = AllocSampleRecord();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(GetMixerChannel(u, 0), nullptr);
  FreeSampleRecord(u);
}

}  // namespace
