// Zero-crossing snaps of the range, doubling and halving the number of
// samples (with soxi reading the results), and the project length service.
#include <gtest/gtest.h>

#include "DSP/ProjectLength.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/SampleCountChange.h"
#include "DSP/ZeroCrossing.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectSplit.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"
#include "core/Progress.h"
#include "core/Texts.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

class SampleCount : public RangeCommandTest {
 protected:
  void TearDown() override {
    rangeCommandHooks() = {};
    RangeCommandTest::TearDown();
  }
};

// --- Zero crossings ----------------------------------------------------------

TEST_F(SampleCount, RangeEndsMoveToTheSampleAfterTheSignChange) {
  struct Row {
    const char* name;
    WavData samples;
    int type;
    int64_t left, right;
    int64_t wantLeft, wantRight;
  } rows[] = {
      {"start to next", values16({5, 3, -2, -4, -1}), kSnapStartNext, 0, 5, 2, 5},
      {"from a zero the first non-zero ends it", values16({0, 0, 7, 1}), kSnapEndNext, 0, 0, 0, 2},
      {"no sign change: the last sample", values16({1, 2, 3, 4}), kSnapEndNext, 0, 1, 0, 3},
      {"start to previous at 0 stays", values16({1, -1, 1}), kSnapStartPrev, 0, 2, 0, 2},
      {"end to previous", values16({-3, -1, 2, 5, 6}), kSnapEndPrev, 0, 4, 0, 2},
      {"stereo looks at the left only", values16({5, -9, 3, -9, -2, 9, -4, 9}, 2), kSnapStartNext,
       0, 4, 2, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = makeProject(row.samples);
    setRange(p, row.left, row.right);
    SnapRangeToZeroCrossings(p, row.type, 1);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, row.wantLeft);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, row.wantRight);
    DeleteProjekt(p);
  }
}

TEST_F(SampleCount, AnEmptyRangeFollowsItsMovedStart) {
  ProjektInfo* p = makeProject(values16({4, 4, 4, -1, -1, 3, 3}));
  setRange(p, 1, 1);
  SnapRangeToZeroCrossings(p, kSnapStartNext, 0);
  EXPECT_EQ(p->pi_RangeInfo.ri_Left, 3);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 3);
  setRange(p, 0, 7);
  SnapRangeInwards(p);
  EXPECT_EQ(p->pi_RangeInfo.ri_Left, 3);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 5);
}

TEST_F(SampleCount, InAVipTheRangeMovesByTheSourceDistanceOnTheObjectsTrack) {
  InstallWaveProjectServices();
  ProjektInfo* wave = makeProject(values16({-5, -4, -3, 2, 6, 7, -1, -2}));
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Tracks = 2;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 100, 1, 0, 0, 0, "", 0, nullptr, 1, 0, 0);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->ple_StartZeit, 100);
  object->ple_Flags |= 1;  // selected
  vip->pi_CurrentTrack = 1;
  // Start at source 1 (-4): the next crossing is the 2 at source 3.
  setRange(vip, 101, 150);
  vip->pi_RangeInfo.ri_StartChannel = 0;
  vip->pi_RangeInfo.ri_EndChannel = 1;
  EXPECT_EQ(FindObjectAtRangeEdge(vip, kSnapStartNext), object);
  SnapRangeToZeroCrossings(vip, kSnapStartNext, 1);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 103);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 150);
  EXPECT_EQ(vip->pi_RangeInfo.ri_StartChannel, 1);
  EXPECT_EQ(vip->pi_RangeInfo.ri_EndChannel, 1);
  // At the object's first sample there is nothing before: the start still
  // moves by one position.
  setRange(vip, 100, 150);
  SnapRangeToZeroCrossings(vip, kSnapStartPrev, 0);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 99);
  // No object under the end: nothing moves.
  setRange(vip, 10, 20);
  SnapRangeToZeroCrossings(vip, kSnapEndNext, 0);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 20);
  EXPECT_EQ(FindObjectAtRangeEdge(wave, kSnapEndNext), nullptr);
  waveProjectServices() = {};
}

// --- Doubling and halving -----------------------------------------------------

std::string soxi(const std::string& flag, const std::filesystem::path& file) {
  auto out = testkit::expectTool({"soxi", flag, file.string()});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The last line: soxi may warn first.
  return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

TEST_F(SampleCount, DoublingAndHalvingInterpolateAndAverage) {
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Row {
    const char* name;
    bool doubling;
    WavData in;
    std::vector<double> out;
    int rate;
  } rows[] = {
      {"doubling", true, values16({1, 3, 5}, 1, 22050), {1, 1, 2, 3, 4, 5}, 44100},
      {"halving truncates", false, values16({1, 2, 3, 4, -3, -4, 9}, 1, 44100), {1, 3, -3}, 22050},
      {"stereo doubling",
       true,
       values16({10, -10, 20, -20}, 2, 8000),
       {10, -10, 10, -10, 15, -15, 20, -20},
       16000},
      {"float doubling", true, valuesFloat({0.5, 0.25}), {0.5, 0.5, 0.375, 0.25}, 88200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = makeProject(row.in);
    ASSERT_EQ(row.doubling ? DoubleSampleCount(p) : HalveSampleCount(p), 1);
    writeWav(dir / "out.wav", projectData(p));
    const WavData back = readWav(dir / "out.wav");
    ASSERT_EQ(back.v.size(), row.out.size());
    for (size_t i = 0; i < row.out.size(); ++i) EXPECT_NEAR(back.v[i], row.out[i], 1e-6) << i;
    EXPECT_EQ(soxi("-r", dir / "out.wav"), std::to_string(row.rate));
    EXPECT_EQ(soxi("-s", dir / "out.wav"), std::to_string(back.frames()));
    DeleteProjekt(p);
  }
}

TEST_F(SampleCount, PositionsScaleAndUndoGivesTheSoxOriginalBack) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("in.wav", {"-n", "-r", "22050", "-b", "16", "-c", "2", "@", "synth", "0.2",
                                 "sine", "440", "sine", "550"});
  const WavData original = readWav(in);
  ProjektInfo* p = makeProject(original);
  for (int64_t at : {1000, 2000}) {
    CursorEntryRequest request;
    request.position = at;
    request.name = "M";
    ASSERT_NE(NewCursorEntry(p, request, 0), nullptr);
  }
  setRange(p, 100, 300);
  ASSERT_EQ(DoubleSampleCount(p), 1);
  EXPECT_EQ(p->pi_Length, 2 * original.frames());
  EXPECT_EQ(p->pi_SampleRate, 44100);
  std::vector<int64_t> at;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n))
    at.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Start);
  EXPECT_EQ(at, (std::vector<int64_t>{2000, 4000}));
  EXPECT_EQ(p->pi_RangeInfo.ri_Left, 200);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 600);
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  EXPECT_EQ(p->pi_Length, original.frames());
  EXPECT_EQ(p->pi_SampleRate, 22050);
  EXPECT_EQ(channel(p, 0)->si_Size, original.frames() * 2);
  EXPECT_EQ(projectData(p).v, original.v);
  at.clear();
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n))
    at.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Start);
  EXPECT_EQ(at, (std::vector<int64_t>{1000, 2000}));
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 300);
}

uint32_t g_now = 0;
uint32_t fastClock() { return g_now += 1000; }

TEST_F(SampleCount, ACancelKeepsLengthRateAndSamples) {
  SetProgressClock(fastClock);
  std::vector<double> v;
  for (int i = 0; i < 30000; ++i) v.push_back(i % 2000 - 1000);
  for (bool doubling : {true, false}) {
    SCOPED_TRACE(doubling ? "doubling" : "halving");
    ProjektInfo* p = makeProject(values16(v));
    setRange(p, 10, 20);
    ui.cancelProgressAfter(1);
    EXPECT_EQ(doubling ? DoubleSampleCount(p) : HalveSampleCount(p), 0);
    EXPECT_EQ(p->pi_Length, 30000);
    EXPECT_EQ(p->pi_SampleRate, 44100);
    EXPECT_EQ(channel(p, 0)->si_Size, 30000);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 20);
    EXPECT_EQ(projectData(p).v, v);
    EXPECT_EQ(KeepGoingFlag().load(), 1);
    ui.cancelProgressAfter(-1);
    DeleteProjekt(p);
  }
  SetProgressClock(nullptr);
}

TEST_F(SampleCount, AProjectAVipUsesIsRefused) {
  ProjektInfo* p = makeProject(values16({1, 2, 3, 4}));
  channel(p, 0)->si_Users = 1;
  EXPECT_EQ(DoubleSampleCount(p), 0);
  EXPECT_EQ(HalveSampleCount(p), 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadTextById(kTextInUseNoLonger),
                                                    LoadTextById(kTextInUseNoShorter)}));
  EXPECT_NE(shownTexts()[0].find("nicht verlängert"), std::string::npos);
  EXPECT_NE(shownTexts()[1].find("nicht verkürzt"), std::string::npos);
  EXPECT_EQ(p->pi_Length, 4);
  EXPECT_EQ(WaveUndoCopyCount(p), 0);
  channel(p, 0)->si_Users = 0;
}

// --- Project length -------------------------------------------------------------

int64_t g_free = 0;
int64_t scriptedFree(const char*) { return g_free; }

TEST_F(SampleCount, TheLengthIsCappedAndAVipChangesNoFile) {
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  ASSERT_NE(vip, nullptr);
  const auto before =
      std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator();
  EXPECT_EQ(SetProjectLengthChecked(vip, 30000000000LL, 1), 1);
  EXPECT_EQ(vip->pi_Length, 26671680000LL);
  EXPECT_EQ(SetProjectLength(vip, 50), 1);
  EXPECT_EQ(vip->pi_Length, 50);
  EXPECT_EQ(
      std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(),
      before);
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(SampleCount, GrowingAsksWhenTheDiskIsTooSmallAndShrinkingNever) {
  rangeCommandHooks().freeDiskSpace = &scriptedFree;
  ProjektInfo* p = makeProject(values16({1, 2, 3, 4, 5, 6}, 2));
  setRange(p, 1, 3);
  g_free = 1;
  EXPECT_EQ(SetProjectLength(p, 2), 1);  // shrinking: no check, no question
  EXPECT_TRUE(shownTexts().empty());
  EXPECT_EQ(channel(p, 0)->si_Size, 4);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 2);

  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_EQ(SetProjectLength(p, 100000), 0);
  ASSERT_EQ(shownTexts().size(), 1u);
  const std::string asked = shownTexts()[0];
  EXPECT_NE(asked.find("nur noch 1 frei"), std::string::npos) << asked;
  // 99998 frames x 2 channels x 2 bytes, and 1/128 of that for the overview.
  EXPECT_NE(asked.find("benötigt jedoch 403.116"), std::string::npos) << asked;
  EXPECT_EQ(p->pi_Length, 2);
  EXPECT_EQ(channel(p, 0)->si_Size, 4);

  g_free = int64_t{1} << 40;
  EXPECT_EQ(SetProjectLength(p, 1000), 1);
  EXPECT_EQ(channel(p, 0)->si_Size, 2000);
  EXPECT_EQ(shownTexts().size(), 1u);
}

TEST_F(SampleCount, RangesCopyChannelByChannel) {
  ProjektInfo* a = makeProject(values16({1, 2, 3, 4, 5, 6, 7, 8}, 2), true);
  ProjektInfo* b = makeProject(values16(std::vector<double>(8, 0.0), 2), true);
  EXPECT_EQ(CopyRangeAllChannels(a, b, 1, 2, 2, 0), 1);
  EXPECT_EQ(projectData(b).v, (std::vector<double>{0, 0, 0, 0, 3, 4, 5, 6}));
}

}  // namespace
