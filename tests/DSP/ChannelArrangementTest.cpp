// Swapping, splitting and joining channels, and mono to stereo.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DSP/ChannelArrangement.h"
#include "DSP/RangeCommandHooks.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/WaveProjectInsert.h"
#include "core/PageCache.h"
#include "core/Texts.h"
#include "core/WaveHeader.h"
#include "tests/DSP/RangeProjects.h"

double SoxPeakDb(const std::filesystem::path& file);

namespace {

using namespace rangetest;

size_t projectCount() {
  size_t n = 0;
  for (ListNode* p = ListFirst(&SysBase->sb_Projekts); p; p = ListNext(p)) ++n;
  return n;
}

class Channels : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    std::snprintf(MainSettings.HDDirectory, sizeof MainSettings.HDDirectory, "%s/",
                  dir.path().c_str());
    // The header writer of the file layers: pages out, then the header.
    rangeCommandHooks().flushWaveProjectHeader = [](ProjektInfo* p) {
      WriteAllPagesForProject(p);
      for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
        SaveWaveHeader(reinterpret_cast<SampleInfo*>(n), p, -1);
      return 1;
    };
  }
  void TearDown() override {
    rangeCommandHooks().flushWaveProjectHeader = nullptr;
    RangeCommandTest::TearDown();
  }
  std::string soxi(const char* option, const std::filesystem::path& f) {
    return testkit::expectTool({"soxi", option, f.string()});
  }
};

TEST_F(Channels, SwappingExchangesInterleavedElementsAndSeparateChannels) {
  ProjektInfo* st = makeProject(values16({1, 2, 3, 4, 5, 6, 7, 8}, 2));
  ASSERT_EQ(SwapChannelsInRange(st, 1, 3), 1);
  EXPECT_EQ(channelValues(channel(st, 0)), (std::vector<double>{1, 2, 4, 3, 6, 5, 7, 8}));
  ProjektInfo* two = makeProject(values16({1, 2, 3, 4, 5, 6}, 2), true, "Two");
  ASSERT_EQ(two->pi_Mode, 2);
  ASSERT_EQ(SwapChannelsInRange(two, 0, 3), 1);
  EXPECT_EQ(channelValues(channel(two, 0)), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(channelValues(channel(two, 1)), (std::vector<double>{1, 3, 5}));
  ProjektInfo* mono = makeProject(values16({1, 2, 3}), false, "Mono");
  EXPECT_EQ(SwapChannelsInRange(mono, 0, 3), 0);
  EXPECT_EQ(shownTexts().back(), "Cannot switch Channels in a mono project!");
  EXPECT_EQ(SwapChannelsInRange(st, 2, 2), 0);
  EXPECT_EQ(shownTexts().back(), LoadTextById(21266));
}

TEST_F(Channels, SplittingAMonoProjectIsRefusedAndMakesNothing) {
  ProjektInfo* mono = makeProject(values16({1, 2, 3}), false, "Mono");
  const size_t before = projectCount();
  EXPECT_EQ(SplitChannels(mono, 0, 3, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(shownTexts().back(), "Cannot split Channels in a mono project!");
  EXPECT_EQ(projectCount(), before);
}

TEST_F(Channels, ASplitWritesTwoMonoFilesOfTheSourceLength) {
  std::vector<double> v;
  for (int i = 0; i < 3000; ++i) {
    v.push_back(i);
    v.push_back(-i);
  }
  ProjektInfo* st = makeProject(values16(v, 2, 8000), false, "Take");
  ProjektInfo *l = nullptr, *r = nullptr;
  ASSERT_EQ(SplitChannels(st, 0, 3000, 0, 0, 0, &l, &r), 1);
  ASSERT_TRUE(l && r);
  const auto left = dir / "Take_Left.wav", right = dir / "Take_Right.wav";
  for (const auto& f : {left, right}) {
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(soxi("-c", f), "1\n");
    EXPECT_EQ(soxi("-s", f), "3000\n");
  }
  const WavData lw = readWav(left), rw = readWav(right);
  ASSERT_EQ(lw.v.size(), 3000u);
  EXPECT_EQ(lw.v[1234], 1234);
  EXPECT_EQ(rw.v[1234], -1234);
}

TEST_F(Channels, AnExistingSplitFileAsksAndDecliningAsksForNewNames) {
  testkit::writeFile(dir / "Take_Left.wav", "keep me");
  ProjektInfo* st = makeProject(values16({1, 2, 3, 4}, 2), false, "Take");
  ui.queueRequesterAnswer(1);  // the second button: not overwritten
  ui.queueFileAnswer({dir / "Other_L.wav"});
  ui.queueFileAnswer({dir / "Other_R.wav"});
  ProjektInfo *l = nullptr, *r = nullptr;
  ASSERT_EQ(SplitChannels(st, 0, 2, 0, 0, 0, &l, &r), 1);
  bool asked = false;
  for (const auto& rec : ui.records())
    if (rec.kind == testkit::ScriptedUiHook::Record::Kind::Requester &&
        rec.text.find("Take_Left.wav") != std::string::npos)
      asked = true;
  EXPECT_TRUE(asked);
  EXPECT_EQ(testkit::readFile(dir / "Take_Left.wav"), "keep me");
  EXPECT_TRUE(std::filesystem::exists(dir / "Other_L.wav"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Other_R.wav"));
}

TEST_F(Channels, MergingThreeAndFiveSecondsGivesFiveSecondsSilentAtTheLeftEnd) {
  ProjektInfo* l =
      makeProject(values16(std::vector<double>(3000, 100.0), 1, 1000), false, "Song_Left");
  ProjektInfo* r =
      makeProject(values16(std::vector<double>(5000, -200.0), 1, 1000), false, "Song_Right");
  ProjektInfo* out = nullptr;
  ASSERT_EQ(MergeToStereo(l, r, 0, 0, 5000, 0, 0, 1, &out), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->pi_Name, "Song.rap");
  EXPECT_EQ(out->pi_Length, 5000);
  const auto v = channelValues(channel(out, 0));
  ASSERT_EQ(v.size(), 10000u);
  EXPECT_EQ(v[2 * 2999], 100);
  EXPECT_EQ(v[2 * 3000], 0);
  EXPECT_EQ(v[2 * 4999], 0);
  EXPECT_EQ(v[2 * 4999 + 1], -200);
}

TEST_F(Channels, MergingRefusesDifferentDepthsAndStereoSides) {
  ProjektInfo* a = makeProject(values16({1, 2}), false, "A");
  ProjektInfo* b = makeProject(valuesFloat({0.1, 0.2}), false, "B");
  ProjektInfo* s = makeProject(values16({1, 2, 3, 4}, 2), false, "S");
  const size_t before = projectCount();
  ProjektInfo* out = nullptr;
  EXPECT_EQ(MergeToStereo(a, b, 0, 0, 2, 0, 0, 1, &out), 0);
  EXPECT_EQ(shownTexts().back(), LoadTextById(21290));
  EXPECT_EQ(MergeToStereo(s, a, 0, 0, 2, 0, 0, 1, &out), 0);
  EXPECT_EQ(shownTexts().back(), LoadTextById(kTextLeftIsStereo));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(projectCount(), before);
}

TEST_F(Channels, MonoToStereoGivesTwoEqualSides) {
  std::vector<double> v;
  for (int i = 0; i < 2000; ++i) v.push_back(std::round(10000 * std::sin(i * 0.1)));
  WavData w = values16(v, 1, 8000);
  ProjektInfo* mono = makeProject(w, false, "Voice");
  // A hard-disk source makes a hard-disk result.
  channel(mono, 0)->si_Flags &= ~kSiRam;
  ProjektInfo* out = nullptr;
  ASSERT_EQ(MonoToStereo(mono, 0, 2000, 0, &out, nullptr), 1);
  channel(mono, 0)->si_Flags |= kSiRam;
  const auto f = dir / "Voice_Stereo.wav";
  ASSERT_TRUE(std::filesystem::exists(f));
  EXPECT_EQ(soxi("-c", f), "2\n");
  EXPECT_EQ(soxi("-s", f), "2000\n");
  testkit::expectTool({"sox", f.string(), (dir / "diff.wav").string(), "remix", "1,2i"});
  EXPECT_TRUE(std::isinf(SoxPeakDb(dir / "diff.wav")));
  EXPECT_NEAR(SoxPeakDb(f), 20 * std::log10(10000 / 32768.0), 0.01);
}

TEST_F(Channels, FloatsInTheIntegerScaleAreBroughtToFullScale) {
  ProjektInfo* p = makeProject(valuesFloat({8388608.0, -4194304.0}));
  RescaleFloatFromIntScale(p);
  const auto v = channelValues(channel(p, 0));
  EXPECT_NEAR(v[0], 1.0, 1e-6);
  EXPECT_NEAR(v[1], -0.5, 1e-6);
}

}  // namespace

namespace {

using namespace rangetest;

class ChannelsInVip : public Channels {};

TEST_F(ChannelsInVip, SplittingAnObjectReplacesItByTwoPannedObjects) {
  InstallArrangerModelServices();
  std::vector<double> v;
  for (int i = 0; i < 1000; ++i) {
    v.push_back(100);
    v.push_back(-100);
  }
  ProjektInfo* st = makeProject(values16(v, 2, 8000), false, "Take");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "Arr";
  r.np_SampleRate = 8000;
  const std::string folder = dir.path().string() + "/";
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  std::snprintf(vip->pi_Path, sizeof vip->pi_Path, "%sArr.vip", folder.c_str());
  SysBase->sb_CurrentProjekt = st;
  st->pi_RangeInfo.ri_Left = 0;
  st->pi_RangeInfo.ri_Right = 1000;
  PlayListEntry* old = InsertWaveProjectObject(vip, 500, 0, 0, 0, 0, "Take", 0, nullptr, 1, 0, 0);
  ASSERT_NE(old, nullptr);
  old->ple_Flags |= kPleSelected;
  old->ple_Volume = 40000;
  ProjektInfo *l = nullptr, *rr = nullptr;
  ASSERT_EQ(SplitChannels(vip, 0, 0, 1, 0, 0, &l, &rr), 1);
  ASSERT_TRUE(l && rr);
  auto* t0 = channel(vip, 0);
  auto* t1 = channel(vip, 1);
  ASSERT_EQ(t0->si_ObjectCount, 1);
  ASSERT_EQ(t1->si_ObjectCount, 1);
  auto* left = reinterpret_cast<PlayListEntry*>(ListFirst(&t0->si_Objects));
  auto* right = reinterpret_cast<PlayListEntry*>(ListFirst(&t1->si_Objects));
  EXPECT_EQ(left->ple_Project, l);
  EXPECT_EQ(right->ple_Project, rr);
  EXPECT_EQ(left->ple_StartZeit, 500);
  EXPECT_EQ(right->ple_StartZeit, 500);
  EXPECT_EQ(left->ple_Pan, -32768);
  EXPECT_EQ(right->ple_Pan, 32768);
  EXPECT_EQ(left->ple_Volume, 40000);
  EXPECT_EQ(left->ple_Group, right->ple_Group);
  EXPECT_EQ(channelValues(channel(rr, 0))[10], -100);
  EXPECT_FALSE(std::filesystem::exists("Take_Left.wav"));
}

TEST_F(ChannelsInVip, AnObjectThatCannotBeReplacedStays) {
  InstallArrangerModelServices();
  std::vector<double> v(2000, 100.0);
  ProjektInfo* st = makeProject(values16(v, 2, 8000), false, "Take");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;  // no track for the right half
  r.np_Name = "Arr";
  r.np_SampleRate = 8000;
  const std::string folder = dir.path().string() + "/";
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  SysBase->sb_CurrentProjekt = st;
  st->pi_RangeInfo.ri_Left = 0;
  st->pi_RangeInfo.ri_Right = 1000;
  PlayListEntry* old = InsertWaveProjectObject(vip, 500, 0, 0, 0, 0, "Take", 0, nullptr, 1, 0, 0);
  ASSERT_NE(old, nullptr);
  old->ple_Flags |= kPleSelected;
  auto* t0 = channel(vip, 0);
  EXPECT_EQ(SplitChannels(vip, 0, 0, 1, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(t0->si_ObjectCount, 1);
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(ListFirst(&t0->si_Objects)), old);
  // No selected object has a mono source: nothing to make stereo.
  EXPECT_EQ(MonoToStereo(vip, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(t0->si_ObjectCount, 1);
}

}  // namespace
