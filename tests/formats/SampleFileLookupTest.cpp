#include <gtest/gtest.h>

#include <string>

#include "DSP/DspServices.h"
#include "DSP/SpectrumHelpers.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "formats/FormatsHooks.h"
#include "formats/SampleLookup.h"
#include "tests/core/LogRecorder.h"
#include "tests/kit/TestKit.h"

namespace {

class SampleFileLookup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartupDefaults()); }
  void TearDown() override {
    dspServices() = DspServices{};
    FreeSystemBase();
  }
  ProjektInfo* open(const std::string& file) {
    testkit::writeWav16(dir / file, std::vector<int16_t>(64, 100), 2);
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = 1;
    w.np_Length = 32;
    w.np_Bits = 16;
    w.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiStereo;
    w.np_Name = file.c_str();
    const std::string folder = dir.path().string();
    w.np_Folder = folder.c_str();
    std::snprintf(w.np_SourceName, sizeof w.np_SourceName, "%s", file.c_str());
    return GlobalNewProjekt(&w);
  }
  testkit::TempDir dir;
  coretest::LogRecorder log;
};

TEST_F(SampleFileLookup, FindsTheOpenWaveProjectOfASoundFile) {
  ProjektInfo* take = open("Take.wav");
  ProjektInfo* other = open("other.wav");
  ASSERT_NE(take, nullptr);
  ASSERT_NE(other, nullptr);
  const std::string folder = dir.path().string();
  const std::string full = (dir / "Take.wav").string();
  struct Row {
    const char* name;
    const char* path;
    int searchFlags;
    ProjektInfo* want;
  } rows[] = {
      {"take.WAV", nullptr, 1, take},
      {"other.wav", folder.c_str(), 1, other},
      {"C:\\Audio\\take.wav", nullptr, 1, take},
      {"take.wav", "/elsewhere", 1, nullptr},
      {nullptr, full.c_str(), 1, take},
      {"missing.wav", nullptr, 1, nullptr},
      {"take.wav", nullptr, 0, nullptr},
      {nullptr, nullptr, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << (row.name ? row.name : "(null)") << " in " << (row.path ? row.path : "(null)"));
    EXPECT_EQ(FindSampleInfoByFile(row.name, row.searchFlags, 0, row.path), row.want);
  }

  // The DSP code reaches it once the hook is installed.
  EXPECT_EQ(FindOpenSampleByPath("take.wav", nullptr, 0), nullptr);
  InstallFormatsHooks();
  EXPECT_EQ(FindOpenSampleByPath("take.wav", nullptr, 0), take);
}

}  // namespace
