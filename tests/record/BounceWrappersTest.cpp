#include "record/BounceWrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ProjectFileNames.h"
#include "core/SampleCursor.h"
#include <cmath>
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "record/Bouncing.h"
#include "tests/engine/ArrangementFixture.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/record/TrackBounceSupport.h"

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

// A RAM wave project of a 1 kHz stereo sine.
ProjektInfo* SineWave(const char* folder, int rate, int bits, int64_t frames) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Length = frames;
  w.np_Bits = bits;
  w.np_FileKind = 1;
  w.np_SampleFlags = kStorageRam | kSiStereo;
  w.np_SampleRate = rate;
  w.np_Name = "sine.wav";
  w.np_Folder = folder;
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (!p) return nullptr;
  VPointer* c = CreateSamplePointer(enginetest::Channel(p, 0), 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int64_t f = 0; f < frames; ++f) {
    const double v = 16000.0 * std::sin(2 * M_PI * 1000.0 * f / rate);
    PutNextSample16(c, v);
    PutNextSample16(c, -v);
  }
  FreeVPointer(c, __FILE__, __LINE__);
  return p;
}

TEST_F(BounceWrappers, ACdCopyKeepsACdProjectAndConvertsOthers) {
  ProjektInfo* cd = SineWave(dir.path().c_str(), 44100, 16, 4410);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(MakeCdCompatibleCopy(cd, 0, 0), cd);
  EXPECT_EQ(MakeCdCompatibleCopy(cd, 0, 44100), cd);
  DeleteProjekt(cd);
  ProjektInfo* hi = SineWave(dir.path().c_str(), 96000, 24, 96000);
  ASSERT_NE(hi, nullptr);
  ProjektInfo* copy = MakeCdCompatibleCopy(hi, 0, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, hi);
  EXPECT_EQ(copy->pi_SampleRate, 44100);
  EXPECT_EQ(copy->pi_Length, 44100);
  const SampleInfo* s = enginetest::Channel(copy, 0);
  const fs::path wav = s->si_Extension->se_Path;
  EXPECT_EQ(testkit::expectTool({"soxi", "-r", wav.string()}), "44100\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-b", wav.string()}), "16\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", wav.string()}), "44100\n");
  // The tone survives: sox finds its level (about 16000 / 32768 peak).
  const testkit::ToolResult stat = testkit::runTool({"sox", wav.string(), "-n", "stat"});
  const size_t at = stat.output.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat.output;
  EXPECT_NEAR(std::stod(stat.output.substr(at + 18)), 16000.0 / 32768.0, 0.02);
  // The width alone is kept on request: the rate still changes.
  ProjektInfo* kept = MakeCdCompatibleCopy(hi, 1, 48000);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->pi_SampleRate, 48000);
  CloseAndDeleteProject(kept);
  CloseAndDeleteProject(copy);
  EXPECT_FALSE(fs::exists(wav));
  DeleteProjekt(hi);
}

}  // namespace

namespace {

// The 16-bit values of a RIFF file's "data" chunk.
std::vector<int16_t> DataValues(const fs::path& p) {
  const std::string s = ReadAll(p);
  for (size_t at = 12; at + 8 <= s.size();) {
    uint32_t size;
    std::memcpy(&size, s.data() + at + 4, 4);
    if (s.compare(at, 4, "data") == 0) {
      std::vector<int16_t> v(std::min<size_t>(size, s.size() - at - 8) / 2);
      std::memcpy(v.data(), s.data() + at + 8, v.size() * 2);
      return v;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The VIP's range goes into an existing wave project at a position: what
// lies before stays, the project grows to take the range, the header
// tells sox the new length; an empty range, a mono target or a missing
// project write nothing.
TEST_F(BounceWrappers, ARangeIsRenderedIntoAWaveProjectAtAPosition) {
  // Long enough for the progress to pass half way in several steps.
  auto& a = make(1, 160000);
  ProjektInfo* s = source(160000, 250, -150);
  a.add(0, 0, 160000, s, enginetest::Channel(s, 0));
  ProjektInfo* vip = a.vip;
  std::vector<float> mix;
  ASSERT_EQ(BouncingIntern(vip, 0, 160000, &Collect, &mix), 1);
  auto ui = std::make_unique<testkit::ScriptedUiHook>();
  ProjektInfo* wave = BounceForExport(vip, (dir / "target.wav").c_str(), 1, 1, 0, nullptr, 0, 0, 0, 0);
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->pi_Length, 160000);
  const fs::path file = dir / "target.wav";
  const std::vector<int16_t> before = DataValues(file);
  ASSERT_EQ(before.size(), 320000u);

  vip->pi_RangeInfo.ri_Left = 5000;
  vip->pi_RangeInfo.ri_Right = 15000;
  ASSERT_EQ(BounceRangeIntoWaveProject(vip, wave, 155000), 1);
  EXPECT_EQ(wave->pi_Length, 165000);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 5000);  // the range stays
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", file.string()}), "165000\n");
  const std::vector<int16_t> after = DataValues(file);
  ASSERT_EQ(after.size(), 330000u);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 310000, after.begin()));
  for (size_t i = 0; i < 20000; i += 7)
    ASSERT_NEAR(after[310000 + i], mix[10000 + i] * 32768.0, 1.5) << i;
  // What the program reads of the project is the new audio too.
  VPointer* c = CreateSamplePointer(
      reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples)), 2 * 160000, kVpRead, __FILE__,
      __LINE__, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetNextSample16(c), after[320000]);
  FreeVPointer(c, __FILE__, __LINE__);

  // Nothing to render or nowhere to put it: nothing changes.
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 8000;
  EXPECT_EQ(BounceRangeIntoWaveProject(vip, wave, 0), 0);
  bool told = false;
  for (const auto& r : ui->records()) told = told || r.text == LoadTextById(21266);
  EXPECT_TRUE(told);
  vip->pi_RangeInfo.ri_Right = 9000;
  EXPECT_EQ(BounceRangeIntoWaveProject(vip, nullptr, 0), 0);
  ProjektInfo* mono =
      BounceForExport(vip, (dir / "mono.wav").c_str(), 1, 1, 0, nullptr, 0, 0, 3, 0);
  ASSERT_NE(mono, nullptr);
  const std::string monoBefore = ReadAll(dir / "mono.wav");
  EXPECT_EQ(BounceRangeIntoWaveProject(vip, mono, 0), 0);
  EXPECT_EQ(ReadAll(dir / "mono.wav"), monoBefore);
  EXPECT_EQ(DataValues(file), after);
  DeleteProjekt(mono);

  // Escape confirmed half way: the length the render added is taken back.
  ui.reset();
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 160000;
  {
    SetProgressClock(&bouncetest::ManualClock);
    bouncetest::MainThreadShell shell;  // progress runs on the main thread
    bouncetest::EscapeAtHalf escape;
    escape.queueRequesterAnswer(0);  // the room for the longer file: go on
    escape.queueRequesterAnswer(0);  // "&Abbrechen"
    SetAppForegroundFlag(true);
    EXPECT_EQ(BounceRangeIntoWaveProject(vip, wave, 165000), 0);
    EXPECT_TRUE(escape.pressed);
    SetAppForegroundFlag(false);
    SetProgressClock(nullptr);
    KeyStateReset();
  }
  EXPECT_EQ(wave->pi_Length, 165000);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", file.string()}), "165000\n");
  DeleteProjekt(wave);
}

}  // namespace
