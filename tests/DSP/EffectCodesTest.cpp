// The effect codes: names, undo texts and option bits over the whole code
// table, the copy decision for wave projects and VIPs, and the dated
// marker and stored range left in a processed project.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DSP/EffectCodes.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

class EffectCodes : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    savedCopy = EffectCopyMask();
    savedFade = EffectCrossfadeMask();
  }
  void TearDown() override {
    EffectCopyMask() = savedCopy;
    EffectCrossfadeMask() = savedFade;
    SetEffectMarkerClock(nullptr);
    RangeCommandTest::TearDown();
  }
  uint32_t savedCopy = 0, savedFade = 0;
};

std::string shortName(int code) {
  char out[32] = "x";
  GetEffectShortName(code, out);
  return out;
}

ProjektInfo fakeProject(int kind) {
  ProjektInfo p{};
  p.pi_Kind = kind;
  return p;
}

TEST_F(EffectCodes, EveryCodeHasItsNamesUndoTextAndBits) {
  // code, short name, marker name, undo text, copy bit, crossfade bit
  // (-1 none, 32 always)
  struct Row {
    int code;
    const char* shortName;
    const char* marker;
    uint32_t undo;
    int copy, fade;
  } rows[] = {
      {2, "Equalizer", "Par.Eq.", 521, 1, 1},
      {3, "GrafEq", "Graf.Eq.", 522, 2, 2},
      {4, "Dynamics", "Dynam.", 519, 5, 5},
      {5, "NoiseRed", "NoiseRed.", 525, 6, 6},
      {8, "RemoveDC", "Effect", 592, -1, -1},
      {9, "Effect", "Effect", 592, -1, -1},
      {10, "Declip", "Declip.", 528, 8, 8},
      {14, "Effect", "Effect", 592, -1, 17},
      {15, "Timestr", "Timestr.", 533, 32, 9},
      {16, "Pitch", "Pitch.", 532, 32, 10},
      {17, "Resam", "Resam.", 531, 32, 11},
      {18, "Effect", "Effect", 592, -1, 12},
      {21, "Effect", "Effect", 592, 32, -1},
      {24, "reNOVAtor", "reNOVAtor", 592, 32, -1},
      {25, "TSPSRES", "TSPSRES", 592, 28, 28},
      {26, "Effect", "Effect", 592, 32, -1},
      {27, "Backwards", "Backwards", 592, 32, -1},
      {28, "Normal", "Normal.", 518, 0, 0},
      {30, "RoomSim", "Room Sim.", 529, 14, 14},
      {31, "Convolution", "Convol.", 530, 15, 15},
      {32, "FFT-Filter", "FFT-Filt.", 526, 16, 16},
      {34, "NoiseRed", "NoiseRed.", 525, 13, 13},
      {35, "Dehisser", "Dehiss.", 527, 18, 18},
      {36, "StereoEnh", "Stereo.Enh.", 523, 19, 19},
      {37, "Multi-Dyn", "Multi-Dyn.", 520, 20, 20},
      {38, "PlugIn", "PlugIn", 524, 21, 21},
      {39, "Delay&Reverb", "Delay/Reverb.", 585, 22, 22},
      {49, "Effect", "Effect", 592, -1, 4},
      {69, "Distortion", "Dist.", 519, 23, 23},
      {76, "Dynamics", "Dynam.", 519, 25, 25},
      {77, "Effect", "Effect", 592, 32, -1},
      {81, "Effect", "Effect", 592, 32, -1},
      {82, "PlugIn", "PlugIn", 592, -1, -1},
      {83, "AmpSim", "AmpSim", 592, 26, 26},
      {84, "Vocoder", "Vocoder", 592, 27, 27},
      {88, "BrillEnh", "Brill.Enh.", 592, 24, -1},
      {89, "SpectrInt", "SpectrInt", 592, 29, 29},
      {93, "DeclickDecrack", "Declick/Decrack", 592, 31, 31},
      {200, "Effect", "Effect", 592, 32, -1},
      {150, "Effect", "Effect", 592, -1, -1},  // a framework type without entry
      {0, "Effect", "Effect", 592, -1, -1},
  };
  ProjektInfo vip = fakeProject(2);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(shortName(r.code), r.shortName);
    EXPECT_STREQ(FindEffectCodeInfo(r.code)->markerName, r.marker);
    EXPECT_EQ(GetEffectUndoTextId(&vip, r.code), r.undo);
    // The copy bit alone decides for a VIP (all others cleared), or the
    // code copies always.
    for (int bit = 0; bit < 32; ++bit) {
      EffectCopyMask() = 1u << bit;
      EXPECT_EQ(WantsEffectCopy(&vip, r.code), r.copy == 32 || r.copy == bit ? 1 : 0) << bit;
      EffectCrossfadeMask() = 1u << bit;
      EXPECT_EQ(WantsEffectCrossfade(r.code), r.fade == bit ? 1 : 0) << bit;
    }
    EffectCopyMask() = 0;
    EXPECT_EQ(WantsEffectCopy(&vip, r.code), r.copy == 32 ? 1 : 0);
  }
}

TEST_F(EffectCodes, AWaveProjectCopiesOnlyForTheLengthChangingCodes) {
  ProjektInfo wave = fakeProject(1);
  EffectCopyMask() = 0xFFFFFFFFu;
  for (int code : {2, 5, 9, 21, 26, 27, 28, 34, 200})
    EXPECT_EQ(WantsEffectCopy(&wave, code), 0) << code;
  EffectCopyMask() = 0;
  for (int code : {15, 16, 17, 38}) EXPECT_EQ(WantsEffectCopy(&wave, code), 1) << code;
  EXPECT_EQ(WantsEffectCopy(&wave, 25), 0);
  EffectCopyMask() = 1u << 28;
  EXPECT_EQ(WantsEffectCopy(&wave, 25), 1);
}

TEST_F(EffectCodes, TheCopyMaskIsTheStoredSettingAndTheCrossfadeMaskStartsEmpty) {
  ResetMainSettings();
  EXPECT_EQ(EffectCopyMask(), 0xFFFFFFFFu);  // "UndoFunctionFlags" default -1
  EXPECT_EQ(MainSettings.UndoFunctionFlags, -1);
  EffectCopyMask() = 0x7u;
  EXPECT_EQ(MainSettings.UndoFunctionFlags, 7);
  EXPECT_EQ(savedFade, 0u);
}

TEST_F(EffectCodes, TheCodeSetsOfTheDriverAndTheProcessor) {
  auto set = [](bool (*f)(int)) {
    std::vector<int> out;
    for (int c = 0; c <= 256; ++c)
      if (f(c)) out.push_back(c);
    return out;
  };
  EXPECT_EQ(set(&EffectReadsSourceCopy), (std::vector<int>{5, 10, 27, 30, 31, 32, 34, 35}));
  EXPECT_EQ(set(&EffectCopiesToNewProject),
            (std::vector<int>{4, 5, 8, 9, 10, 27, 28, 30, 31, 32, 34, 35, 37, 38, 69}));
  EXPECT_EQ(set(&EffectNeedsSampleDepth), (std::vector<int>{5, 15, 16, 17, 22, 31, 32, 34, 35}));
  EXPECT_EQ(set(&EffectHasPreviewWindow), (std::vector<int>{30, 32, 34}));
  GetEffectShortName(28, nullptr);  // a null out is left alone
}

EffectMarkerTime lastSecondOf1999() {
  EffectMarkerTime t;
  t.local.tm_year = 99;
  t.local.tm_mon = 11;
  t.local.tm_mday = 31;
  t.local.tm_hour = 23;
  t.local.tm_min = 59;
  t.local.tm_sec = 59;
  t.seconds = 946684799;
  return t;
}

TEST_F(EffectCodes, AProcessedRangeIsNamedByCodeDateAndTime) {
  SetEffectMarkerClock(&lastSecondOf1999);
  ProjektInfo* p = makeProject(values16(std::vector<double>(5000, 0)));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(MarkProcessedRange(p, nullptr, 1000, 3000, 28), 1);

  auto* marker = MarkerFromNode(ListFirst(&p->pi_Markers[0]));
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->mle_Name, "Normal. 12/31/99 23:59:59");
  EXPECT_EQ(marker->mle_Start, 1000);

  ASSERT_EQ(p->pi_RangeCount, 1);
  auto* range = MarkerFromNode(ListFirst(&p->pi_Ranges));
  EXPECT_STREQ(range->mle_Name, "Normal. 12/31/99 23:59:59");
  EXPECT_EQ(range->mle_Start, 1000);
  EXPECT_EQ(range->mle_End, 3000);
  EXPECT_EQ(range->mle_TakeOffset, -1);  // no object
  EXPECT_EQ(range->mle_RangeWords[0], 0);
  EXPECT_EQ(range->mle_RangeWords[1], 946684799);
  EXPECT_TRUE(range->mle_KindFlags & kRangeFlagProcessed);

  // With an object: its value and arrangement position; the same range
  // again is found, not made twice.
  PlayListEntry object{};
  object.ple_Id = 17;
  object.ple_StartZeit = 44100;
  ASSERT_EQ(MarkProcessedRange(p, &object, 3000, 4000, 34), 1);
  auto* second = MarkerFromNode(ListNext(ListFirst(&p->pi_Ranges)));
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->mle_Name, "NoiseRed. 12/31/99 23:59:59");
  EXPECT_EQ(second->mle_RangeWords[0], 17);
  EXPECT_EQ(second->mle_TakeOffset, 44100);
  ASSERT_EQ(MarkProcessedRange(p, &object, 3000, 4000, 34), 1);
  EXPECT_EQ(p->pi_RangeCount, 2);
}

TEST_F(EffectCodes, AProjectThatIsNeitherWaveNorVipGetsNoRange) {
  SetEffectMarkerClock(&lastSecondOf1999);
  ProjektInfo* p = makeProject(values16(std::vector<double>(100, 0)));
  ASSERT_NE(p, nullptr);
  const int kind = p->pi_Kind;
  p->pi_Kind = 3;
  EXPECT_EQ(MarkProcessedRange(p, nullptr, 0, 50, 28), 0);
  EXPECT_EQ(p->pi_RangeCount, 0);
  p->pi_Kind = kind;
  EXPECT_EQ(MarkProcessedRange(nullptr, nullptr, 0, 50, 28), 0);
}

}  // namespace
