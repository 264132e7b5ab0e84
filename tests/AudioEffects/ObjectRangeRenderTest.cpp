// Rendering a range through an object's chains into a wave project: a
// stereo float source into a mono 16-bit channel file gives the mean of
// the two channels in the 16-bit scale, which sox reads back from the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ObjectRangeRender.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

struct ObjectRangeRender : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    dir = fs::temp_directory_path() / ("range-render-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FreeSystemBase();
    fs::remove_all(dir);
  }
  ProjektInfo* Wave(const char* name, bool stereoFloat, uint32_t storage) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = kFrames;
    r.np_Bits = stereoFloat ? 32 : 16;
    r.np_FileKind = stereoFloat ? 3 : 1;
    r.np_SampleFlags = storage | (stereoFloat ? kSiStereo : kSiMono);
    r.np_SampleRate = 44100;
    r.np_Name = name;
    r.np_Folder = dir.c_str();
    return GlobalNewProjekt(&r);
  }
  static constexpr int64_t kFrames = 5000;  // more than one block
  testkit::ScriptedUiHook ui;
  fs::path dir;
};

TEST_F(ObjectRangeRender, AStereoFloatChainIntoAMonoSixteenBitFileWritesTheMean) {
  ProjektInfo* source = Wave("source", true, kStorageRam);
  ProjektInfo* target = Wave("target.wav", false, kStorageNewFile);
  ASSERT_TRUE(source && target);
  auto* from = reinterpret_cast<SampleInfo*>(ListFirst(&source->pi_Samples));
  auto* to = reinterpret_cast<SampleInfo*>(ListFirst(&target->pi_Samples));
  ASSERT_TRUE(from && to);
  ASSERT_EQ(from->si_Channels, 2);
  VPointer* w = CreateSamplePointer(from, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  ASSERT_NE(w, nullptr);
  for (int64_t i = 0; i < kFrames; ++i) {
    PutNextSample(w, 0.5);    // left
    PutNextSample(w, -0.25);  // right
  }
  FreeVPointer(w, __FILE__, __LINE__);

  PlayListEntry object{};
  object.ple_Sample = from;
  object.ple_Project = source;
  object.ple_SourceStart = 0;
  object.ple_SourceEnd = kFrames;
  IAudioEffect* chains[1] = {CreateAudioEffect(1, nullptr, 0, nullptr)};
  ASSERT_NE(chains[0], nullptr);
  chains[0]->ChainAdd(CreateAudioEffect(3, nullptr, 0, nullptr));  // pass-through
  object.ple_EffectChain = chains;
  object.ple_EffectCount = 1;

  EXPECT_EQ(RenderObjectRange(target, nullptr, &object, 1, 1.0), 1);
  EXPECT_EQ(target->pi_Changes, 1);
  object.ple_EffectChain = nullptr;
  object.ple_EffectCount = 0;
  chains[0]->Release(false);

  VPointer* r = CreateSamplePointer(to, 0, kVpRead, __FILE__, __LINE__, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GetNextSample16(r), 4096.0) << "(0.5 - 0.25) / 2 x 32768";
  FreeVPointer(r, __FILE__, __LINE__);
  std::string path = to->si_Extension ? to->si_Extension->se_Path : "";
  ASSERT_FALSE(path.empty());
  // The project's channel file holds the raw 16-bit samples; sox reads them
  // back once the project is closed.
  DeleteProjekt(target);
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::string stats = Shell("sox -t raw -e signed -b 16 -c 1 -r 44100 '" + path + "' -n stat 2>&1");
  EXPECT_TRUE(std::regex_search(stats, std::regex("Samples read: +" + std::to_string(kFrames))))
      << stats;
  // Every sample, the last block's too, is the mean.
  EXPECT_TRUE(std::regex_search(stats, std::regex("Maximum amplitude: +0\\.125000"))) << stats;
  EXPECT_TRUE(std::regex_search(stats, std::regex("Minimum amplitude: +0\\.125000"))) << stats;
}

}  // namespace
