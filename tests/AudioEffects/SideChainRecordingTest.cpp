// The side-chain recording: the bounce runs while the effect fills the
// record buffer; usable data becomes a wave project in the user's private
// folder, unusable data gives the messages and no project.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/SideChainRecording.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

namespace fs = std::filesystem;

// What the scripted bounce lets the "effect" record.
struct Script {
  SideChainRecordBuffer* record = nullptr;
  int64_t bytes = 0;
  int valid = 0;
  std::string target;
  unsigned mode = 0;
  bool effectOn = false;
  IAudioEffect* effect = nullptr;
} gScript;

struct SideChainRecording : ::testing::Test {
  void SetUp() override {
    home = fs::temp_directory_path() / ("sc-record-" + std::to_string(::getpid()));
    fs::create_directories(home);
    const char* old = std::getenv("XDG_DATA_HOME");
    savedHome = old ? old : "";
    hadHome = old != nullptr;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ASSERT_TRUE(StartupDefaults());
    effectHostServices() = {};
    effectHostServices().bounceForExport = [](ProjektInfo*, const char* target, unsigned mode) {
      gScript.target = target;
      gScript.mode = mode;
      gScript.effectOn = gScript.effect->IsPowerOn(0);
      SideChainRecordBuffer* r = gScript.record;
      // A stereo 16-bit recording: frames of (n, -n).
      auto* samples = reinterpret_cast<int16_t*>(*r->buffer);
      for (int64_t i = 0; i * 2 < gScript.bytes; ++i) samples[i] = (i & 1) ? -(i / 2) : i / 2;
      *r->recordedBytes = gScript.bytes;
      *r->valid = gScript.valid;
      return static_cast<ProjektInfo*>(nullptr);
    };
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Length = 1000;
    r.np_SampleRate = 44100;
    r.np_Name = "Song";
    r.np_Folder = home.c_str();
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_Length = 1000;
    vip->pi_RangeInfo.ri_Left = 900;
    SetMixerProject(vip);
    effect = CreateAudioEffect(242, nullptr, 0, nullptr);
    ASSERT_NE(effect, nullptr);
    effect->SetPowerOn(false, 0, false);
    gScript = {};
    gScript.effect = effect;
    gScript.record = &record;
    record.recordedBytes = &bytes;
    record.valid = &valid;
    record.buffer = &buffer;
    record.size = &size;
    record.formatFlags = &flags;
    flags = 2;  // 16-bit, two channels
  }
  void TearDown() override {
    if (effect) effect->Release(false);
    effectHostServices() = {};
    SetMixerProject(nullptr);
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FreeSystemBase();
    if (hadHome)
      ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
  }
  testkit::ScriptedUiHook ui;
  fs::path home;
  std::string savedHome;
  bool hadHome = false;
  ProjektInfo* vip = nullptr;
  IAudioEffect* effect = nullptr;
  SideChainRecordBuffer record;
  int64_t bytes = 0;
  int32_t valid = 0;
  uint8_t* buffer = nullptr;
  int64_t size = 0;
  int32_t flags = 0;
};

TEST_F(SideChainRecording, ValidDataBecomesAPrivateWaveProject) {
  gScript.bytes = 200;  // 50 stereo frames
  gScript.valid = 1;
  ProjektInfo* made = SideChainRecordAndBounce(vip, effect, 0, 500, &record);
  ASSERT_NE(made, nullptr);
  // The span is cut at the project's end: 100 samples from 900.
  EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 1000);
  EXPECT_EQ(gScript.mode, kSideChainBounceMode);
  EXPECT_TRUE(gScript.effectOn) << "switched on for the bounce";
  EXPECT_FALSE(effect->IsPowerOn(0)) << "and back off afterwards";
  const fs::path folder = home / "Orvanta" / "SideChain";
  EXPECT_EQ(fs::path(gScript.target), folder / "SCBounce.wav");
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(made->pi_SampleRate, 44100) << "the mixer project's rate";
  // Buffer of 100 x 8 bytes: 400 16-bit values, 200 stereo frames.
  EXPECT_EQ(made->pi_Length, 200);
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&made->pi_Samples));
  ASSERT_NE(track, nullptr);
  VPointer* c = CreateSamplePointer(track, 0, kVpRead, __FILE__, __LINE__, 0);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetNextSample(c), (i & 1) ? -(i / 2) : i / 2) << i;
  FreeVPointer(c, __FILE__, __LINE__);
  EXPECT_EQ(buffer, nullptr) << "the record buffer is freed";
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(ui.records().empty());
}

TEST_F(SideChainRecording, UnusableDataGivesItsMessageAndNoProject) {
  struct Case {
    const char* what;
    int64_t bytes;
    int valid;
    const char* text;
  } cases[] = {
      {"never marked valid", 64, 0, "No valid samples was recorded!"},
      {"nothing recorded, no owner found", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = ui.records().size();
    gScript.bytes = c.bytes;
    gScript.valid = c.valid;
    EXPECT_EQ(SideChainRecordAndBounce(vip, effect, 0, 50, &record), nullptr);
    const auto records = ui.records();
    if (c.text) {
      ASSERT_EQ(records.size(), before + 1);
      EXPECT_NE(records.back().text.find(c.text), std::string::npos) << records.back().text;
    } else {
      EXPECT_EQ(records.size(), before);
    }
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_EQ(ListFirst(&SysBase->sb_Projekts), nullptr) << "no record project was made";
  EXPECT_EQ(SideChainRecordAndBounce(nullptr, effect, 0, 50, &record), nullptr);
  EXPECT_EQ(SideChainRecordAndBounce(vip, nullptr, 0, 50, &record), nullptr);
  const auto records = ui.records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_NE(records[records.size() - 2].text.find("No arrangement project"), std::string::npos);
  EXPECT_NE(records.back().text.find("No effect available"), std::string::npos);
}

}  // namespace
