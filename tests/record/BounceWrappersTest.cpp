#include "record/BounceWrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "record/Bouncing.h"
#include "tests/engine/ArrangementFixture.h"
#include "tests/kit/ScriptedUiHook.h"

using namespace arrtest;
namespace fs = std::filesystem;

namespace {

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class BounceWrappers : public ArrangementTest {
 protected:
  void arrangement1() {
    auto& a = make(1, 30000);
    ProjektInfo* s = source(30000, 250, -150);
    a.add(0, 0, 30000, s, enginetest::Channel(s, 0));
  }
};

TEST_F(BounceWrappers, ARangeBecomesASixteenBitStereoWaveFile) {
  arrangement1();
  std::vector<float> mix;
  ASSERT_EQ(BouncingIntern(arrangement->vip, 5000, 15000, &Collect, &mix), 1);
  const fs::path path = dir / "range.wav";
  ASSERT_EQ(WriteRangeAsWaveFile(arrangement->vip, path.c_str(), 10000, 5000), 1);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", path.string()}), "10000\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-c", path.string()}), "2\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-b", path.string()}), "16\n");
  const std::string s = ReadAll(path);
  ASSERT_EQ(s.size(), 44u + 40000u);
  std::vector<int16_t> v(20000);
  std::memcpy(v.data(), s.data() + 44, 40000);
  for (size_t i = 0; i < v.size(); i += 53) ASSERT_NEAR(v[i], mix[i] * 32768.0, 1.5) << i;
  EXPECT_EQ(arrangement->vip->pi_RangeInfo.ri_Left, 0);
  EXPECT_EQ(arrangement->vip->pi_RangeInfo.ri_Right, 30000);
}

TEST_F(BounceWrappers, AFailedWaveFileLeavesNothingPartialAndTheOldFileAlone) {
  arrangement1();
  const fs::path path = dir / "keep.wav";
  testkit::writeFile(path, "earlier contents");
  // A range beyond the project's end renders nothing.
  EXPECT_EQ(WriteRangeAsWaveFile(arrangement->vip, path.c_str(), 1000, 40000), 0);
  EXPECT_EQ(ReadAll(path), "earlier contents");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_EQ(WriteRangeAsWaveFile(arrangement->vip, (dir / "no/such/dir.wav").c_str(), 100, 0), 0);
}

TEST_F(BounceWrappers, ExportsBounceWithoutTheLevelReportAndGiveTheOptionsBack) {
  arrangement1();
  MainSettings.Flags |= 0x10;
  MainSettings.Flags2 |= 0x40;
  testkit::ScriptedUiHook ui;
  ProjektInfo* r =
      BounceForExport(arrangement->vip, (dir / "export.wav").c_str(), 1, 1, 0, nullptr, 0, 0, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pi_Length, 30000);
  EXPECT_TRUE(ui.records().empty());  // no level box
  EXPECT_TRUE(MainSettings.Flags & 0x10);
  EXPECT_TRUE(MainSettings.Flags2 & 0x40);
  MainSettings.Flags &= ~0x10;
  MainSettings.Flags2 &= ~0x40;
  DeleteProjekt(r);
}

TEST(TemporaryBounce, TheLengthStaysBelowTwoGigabytes) {
  struct Row {
    int64_t frames;
    int floatMix;
    int64_t expected;
    bool capped;
  } rows[] = {
      {int64_t{7} * 3600 * 44100, 1, 268435328, true},
      {int64_t{7} * 3600 * 44100, 0, 536870656, true},
      {int64_t{3600} * 44100, 0, int64_t{3600} * 44100, false},
      {268435328, 1, 268435328, false},
      {268435329, 1, 268435328, true},
  };
  for (const Row& r : rows) {
    bool capped = !r.capped;
    EXPECT_EQ(TemporaryBounceFrames(r.frames, r.floatMix, &capped), r.expected) << r.frames;
    EXPECT_EQ(capped, r.capped) << r.frames;
  }
}

TEST_F(BounceWrappers, ATemporaryBounceLandsInTheTemporaryFolder) {
  arrangement1();
  ProjektInfo* r = BounceToTemporaryWaveProject(arrangement->vip, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pi_Length, 30000);
  const fs::path folder = GetTempFilesFolder();
  EXPECT_EQ(fs::path(r->pi_Path).lexically_normal(), folder.lexically_normal());
  const std::string name = r->pi_Name;
  DeleteProjekt(r);
  std::error_code ec;
  fs::remove(folder / name, ec);
  fs::remove(folder / (fs::path(name).stem().string() + ".wav"), ec);
}

}  // namespace
