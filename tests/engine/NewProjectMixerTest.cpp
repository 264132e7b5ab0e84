// A new virtual project's channel records start with their defaults: the
// master plays at unity (its module chain runs on every mixed block), its
// equalizer switched off, and every track record at full volume.
#include <gtest/gtest.h>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectLifecycle.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

class NewProjectMixer : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallMixerModelHooks();
  }
  void TearDown() override {
    if (vip) DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
};

TEST_F(NewProjectMixer, ANewProjectsMasterAndTracksGetTheirDefaults) {
  NewProjektParams w;
  w.np_Kind = kProjektKindVip;
  w.np_Tracks = 3;
  w.np_Length = 1000;
  w.np_Name = "defaults";
  w.np_Folder = dir.path().c_str();
  vip = GlobalNewProjekt(&w);
  ASSERT_TRUE(vip);
  const MasterSection* m = ExistingMasterSection(vip);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->volume, 32767);
  EXPECT_EQ(m->rightVolume, 32767);
  EXPECT_TRUE(m->flags & kStripEqOff);
  EXPECT_EQ(m->moduleOrder[0], 69);
  int tracks = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++tracks) {
    const ChannelSettings* cs = GetTrackChannelSettings(reinterpret_cast<SampleInfo*>(n), 0);
    ASSERT_NE(cs, nullptr) << "track " << tracks;
    EXPECT_EQ(cs->volume, 32767) << "track " << tracks;
  }
  EXPECT_GE(tracks, 3);  // the three asked for (and the master track when one is made)
}

}  // namespace
