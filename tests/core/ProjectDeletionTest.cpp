// Deleting projects that take part in wave mode, and the companion files
// and folders that go with a wave-mode project.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

struct Call {
  const char* what;
  ProjektInfo* project;
  int tracks;  // tracks the project still had
};
std::vector<Call> g_calls;

void handBack(ProjektInfo* p) { g_calls.push_back({"handBack", p, p->pi_Mode}); }
void release(ProjektInfo* p) { g_calls.push_back({"release", p, p->pi_Mode}); }

class WaveModeDeletion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    std::snprintf(SysBase->sb_TempPath, kPathBytes, "%s/tmp/", dir.path().c_str());
    sampleStoreHooks().handBackWaveMode = &handBack;
    sampleStoreHooks().releaseLinkedWaveProject = &release;
    g_calls.clear();
  }
  void TearDown() override {
    sampleStoreHooks().handBackWaveMode = nullptr;
    sampleStoreHooks().releaseLinkedWaveProject = nullptr;
    FreeSystemBase();
  }
  ProjektInfo* make(int kind, uint32_t options, const std::string& folder, const char* name) {
    NewProjektParams r;
    r.np_Kind = kind;
    r.np_Options = options;
    r.np_Length = 1000;
    r.np_SampleFlags = kStorageRam | kSiMono;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    return GlobalNewProjekt(&r);
  }
  testkit::TempDir dir;
};

TEST_F(WaveModeDeletion, TheLinkIsHandedBackWhileTheVipIsWholeThenReleased) {
  ProjektInfo* vip = make(kProjektKindVip, 2, dir.path().string(), "Take.VIP");
  ASSERT_NE(vip, nullptr);
  const int tracks = vip->pi_Mode;
  DeleteProjekt(vip);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_STREQ(g_calls[0].what, "handBack");
  EXPECT_EQ(g_calls[0].project, vip);
  EXPECT_EQ(g_calls[0].tracks, tracks);
  EXPECT_STREQ(g_calls[1].what, "release");

  // A wave project of a wave-mode link releases it; it has nothing to hand back.
  g_calls.clear();
  ProjektInfo* wave = make(kProjektKindWave, 0, dir.path().string(), "Take.wav");
  ASSERT_NE(wave, nullptr);
  wave->pi_State |= kPiStateWaveMode;
  DeleteProjekt(wave);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_STREQ(g_calls[0].what, "release");

  // Projects outside wave mode call neither.
  g_calls.clear();
  DeleteProjekt(make(kProjektKindVip, 0, dir.path().string(), "Song.VIP"));
  DeleteProjekt(make(kProjektKindWave, 0, dir.path().string(), "Other.wav"));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(WaveModeDeletion, OnlyTheProgramsOwnCompanionAndEmptyFolderGo) {
  const fs::path user = dir / "user";
  const fs::path job = dir / "tmp/job";
  testkit::writeFile(user / "Take.VIP", "kept");
  testkit::writeFile(job / "Take.VIP", "temporary");

  // Named through the temporary folder, but lying outside it.
  ProjektInfo* mine = make(kProjektKindWave, 0, (dir / "tmp/../user").string(), "Take.wav");
  ProjektInfo* temp = make(kProjektKindWave, 0, job.string(), "Take.wav");
  ASSERT_TRUE(mine && temp);
  mine->pi_Flags2 |= 0x200000;
  temp->pi_Flags2 |= 0x200000;
  DeleteProjekt(mine);
  DeleteProjekt(temp);
  EXPECT_TRUE(fs::exists(user / "Take.VIP"));  // the user's file
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_FALSE(fs::exists(job / "Take.VIP"));
  EXPECT_FALSE(fs::exists(job));  // emptied, so removed
}

}  // namespace
