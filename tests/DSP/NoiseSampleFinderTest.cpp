// The noise print finder: what counts as a passage, the threshold walk, the
// search window and the print project.
#include <gtest/gtest.h>

#include <cmath>

#include "DSP/NoiseSampleFinder.h"
#include "DSP/ProjectToolHooks.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

constexpr int kRate = 1000;  // 1 ms per frame: a 100 ms print is 100 frames

std::string g_presets;

class NoisePrints : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    g_presets = dir.path().string() + "/Presets/";
    projectToolHooks().fxPresetFolder = [] { return g_presets.c_str(); };
  }
  void TearDown() override {
    projectToolHooks().fxPresetFolder = nullptr;
    RangeCommandTest::TearDown();
  }
  // Loud material with quiet stretches [start, start + length) at an
  // amplitude, alternating in sign.
  struct Quiet {
    int64_t start, length;
    double amplitude;
  };
  static std::vector<double> material(int64_t frames, const std::vector<Quiet>& quiet) {
    std::vector<double> v(frames);
    for (int64_t i = 0; i < frames; ++i) v[i] = (i & 1) ? 20000 : -20000;
    for (const Quiet& q : quiet)
      for (int64_t i = q.start; i < q.start + q.length; ++i)
        v[i] = (i & 1) ? q.amplitude : -q.amplitude;
    return v;
  }
  static double dB(double level) { return std::pow(10.0, level / 20.0) * 32768; }
};

TEST_F(NoisePrints, APassageJustBelowTheThresholdIsFoundOneWithSilenceInsideIsNot) {
  const double below = std::floor(dB(-51));
  ProjektInfo* p = makeProject(values16(material(3000, {{1000, 100, below}}), 1, kRate));
  NoiseSampleFinder finder;
  ASSERT_TRUE(finder.StartOnProject(p, 100, 5, -1, 600, false, nullptr));
  std::vector<NoisePrintCandidate> found;
  ASSERT_EQ(finder.ScanLevel(-50, &found), 1);
  EXPECT_EQ(found[0].start, 1000);
  EXPECT_EQ(found[0].end, 1099);
  EXPECT_EQ(found[0].level, -50);
  // One frame shorter is not a print.
  ProjektInfo* shorter =
      makeProject(values16(material(3000, {{1000, 99, below}}), 1, kRate), false, "S");
  ASSERT_TRUE(finder.StartOnProject(shorter, 100, 5, -1, 600, false, nullptr));
  found.clear();
  EXPECT_EQ(finder.ScanLevel(-50, &found), 0);
  // 20 ms of digital zeros inside.
  auto v = material(3000, {{1000, 100, below}});
  for (int i = 1040; i < 1060; ++i) v[i] = 0;
  ProjektInfo* holed = makeProject(values16(v, 1, kRate), false, "H");
  ASSERT_TRUE(finder.StartOnProject(holed, 100, 5, -1, 600, false, nullptr));
  found.clear();
  EXPECT_EQ(finder.ScanLevel(-50, &found), 0);
}

TEST_F(NoisePrints, AMostlyZeroPassageIsRejected) {
  // Left all zeros, right quiet: the frames are not silent, but zeros are
  // the most common value.
  std::vector<double> v;
  for (int i = 0; i < 1000; ++i) {
    v.push_back(0);
    v.push_back(i < 200 || i >= 400 ? 20000 : ((i & 1) ? 50 : -50));
  }
  ProjektInfo* p = makeProject(values16(v, 2, kRate));
  NoiseSampleFinder finder;
  ASSERT_TRUE(finder.StartOnProject(p, 100, 5, -1, 600, false, nullptr));
  std::vector<NoisePrintCandidate> found;
  EXPECT_EQ(finder.ScanLevel(-40, &found), 0);
}

TEST_F(NoisePrints, TheThresholdStaysBetweenMinusNinetyNineAndZero) {
  struct Row {
    std::vector<Quiet> quiet;
    bool found;
  } rows[] = {{{{0, 3000, 0}}, false},  // digital silence
              {{{0, 2900, 4}}, true},   // one long quiet stretch
              {{{100, 120, 10}, {400, 120, 10}, {700, 120, 10}}, true}};
  for (const Row& r : rows) {
    ProjektInfo* p = makeProject(values16(material(3000, r.quiet), 1, kRate));
    NoiseSampleFinder finder;
    EXPECT_EQ(finder.StartOnProject(p, 100, 5, -1, 600, true, nullptr), r.found);
    ASSERT_FALSE(finder.scannedLevels().empty());
    for (int level : finder.scannedLevels()) {
      EXPECT_LE(level, 0);
      EXPECT_GE(level, -99);
    }
    DeleteProjekt(p);
  }
}

TEST_F(NoisePrints, FindNextNeverYieldsOverlappingPassages) {
  ProjektInfo* p = makeProject(values16(
      material(
          6000,
          {{500, 150, dB(-60)}, {1500, 150, dB(-45)}, {3000, 150, dB(-30)}, {4500, 150, dB(-20)}}),
      1, kRate));
  NoiseSampleFinder finder;
  ASSERT_TRUE(finder.StartOnProject(p, 100, 5, -1, 600, true, nullptr));
  ASSERT_EQ(finder.GetResultCount(), 1);
  // Each further search raises the threshold and finds the quieter
  // passages again: they are dropped, the new one is taken.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(finder.FindNext(false)) << i;
  const auto& r = finder.results();
  ASSERT_EQ(r.size(), 4u);
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t k = i + 1; k < r.size(); ++k)
      EXPECT_FALSE(r[i].start <= r[k].end && r[k].start <= r[i].end) << i << " " << k;
  EXPECT_EQ(finder.GetCurrentIndex(), static_cast<int>(r.size()) - 1);
}

TEST_F(NoisePrints, AHintSearchesTheWindowAfterItOnly) {
  // Quiet at 640 s of a 700 s object at 100 frames per second.
  const int rate = 100;
  auto v = material(70000, {{64000, 100, dB(-60)}});
  WavData w = values16(v, 1, rate);
  ProjektInfo* wave = makeProject(w);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_StartZeit = 1000;
  e->ple_EndZeit = 71000;
  e->ple_SourceEnd = 70000;
  auto* track = channel(vip, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  NoiseSampleFinder finder;
  ASSERT_TRUE(finder.Start(e, 1000, 5, 1000 + 30 * rate, 600, false, nullptr));
  std::vector<NoisePrintCandidate> found;
  EXPECT_EQ(finder.ScanLevel(-40, &found), 0);
  finder.SetSearchHint(1000 + 50 * rate, 600);
  EXPECT_EQ(finder.ScanLevel(-40, &found), 1);
  finder.SetSearchHint(-1, 600);
  found.clear();
  EXPECT_EQ(finder.ScanLevel(-40, &found), 1);
}

TEST_F(NoisePrints, ThePrintProjectHoldsTheChosenSamples) {
  auto v = material(3000, {{1200, 150, 30}});
  for (int i = 1200; i < 1350; ++i) v[i] = (i % 7) * 5 + 1;  // a recognisable shape
  ProjektInfo* p = makeProject(values16(v, 1, kRate));
  NoiseSampleFinder finder;
  ASSERT_TRUE(finder.StartOnProject(p, 100, 5, -1, 600, true, nullptr));
  ASSERT_EQ(finder.GetCurrentIndex(), 0);
  ProjektInfo* print = finder.printProject();
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(std::string(print->pi_Name).rfind("TEMP", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Presets/NoisePrintSamples/TEMP"));
  const auto& c = finder.results()[0];
  const auto got = channelValues(channel(print, 0));
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got, std::vector<double>(v.begin() + c.start, v.begin() + c.start + 100));
}

}  // namespace
