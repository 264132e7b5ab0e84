// Normalize, the peak search and the loudness windows; the sample-format
// conversion of channels and projects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "DSP/ChannelArrangement.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/SampleFormatConversion.h"
#include "DSP/RangeCommandHooks.h"
#include "core/FileRequester.h"
#include "core/PageCache.h"
#include "core/WaveHeader.h"
#include "core/SettingsSwitches.h"
#include "core/Texts.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

// Writes the values with the overview kept up to date (as recording and
// loading leave it).
void writeWithOverview(SampleInfo* s, const std::vector<double>& v) {
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite | kVpOverview, __FILE__, __LINE__, 0);
  ASSERT_NE(c, nullptr);
  for (double x : v) PutNextSample(c, x);
  FreeVPointer(c, __FILE__, __LINE__);
}

class Normalize : public RangeCommandTest {};

}  // namespace

// The peak level sox's stats effect reports for a file (NAN when missing).
double SoxPeakDb(const std::filesystem::path& file) {
  const std::string stats = testkit::expectTool({"sox", file.string(), "-n", "stats"});
  const size_t at = stats.find("Pk lev dB");
  if (at == std::string::npos) return NAN;
  return std::strtod(stats.c_str() + at + 9, nullptr);
}

namespace {

TEST_F(Normalize, LongRangesAreSearchedThroughTheOverviewShortOnesSampleBySample) {
  std::vector<double> v(40000, 100.0);
  v[20000] = -30000.0;  // inside the overview's body
  ProjektInfo* p = makeProject(values16(v));
  writeWithOverview(channel(p, 0), v);
  struct Row {
    int64_t frames;
    int64_t minReads, maxReads;
  } rows[] = {{32000, 32000, 32000}, {32001, 32001 / 128 - 2, 32001 / 128 + 256}};
  for (const Row& r : rows) {
    PeakSearchReads() = 0;
    const long double peak = PeakOfProjectRange(p, 1000, 1000 + r.frames, 0);
    EXPECT_EQ(peak, 30000.0L) << r.frames;
    EXPECT_GE(PeakSearchReads().load(), r.minReads) << r.frames;
    EXPECT_LE(PeakSearchReads().load(), r.maxReads) << r.frames;
  }
  // The head and the tail are read directly: a peak in the last few
  // samples of a long range is found.
  v[39990] = 31000.0;
  writeWithOverview(channel(p, 0), v);
  EXPECT_EQ(PeakOfProjectRange(p, 0, 39995, 0), 31000.0L);
  EXPECT_EQ(PeakOfProjectRange(p, 0, 39990, 0), 30000.0L);
}

TEST_F(Normalize, AChannelSelectionReadsOneSideOfAStereoChannel) {
  std::vector<double> v;
  for (int i = 0; i < 40000; ++i) {
    v.push_back(i == 30001 ? 20000 : 10);
    v.push_back(i == 7 ? -25000 : 20);
  }
  ProjektInfo* p = makeProject(values16(v, 2));
  writeWithOverview(channel(p, 0), v);
  for (int64_t frames : {1000, 40000}) {
    EXPECT_EQ(PeakOfProjectRange(p, 0, frames, 1), 25000.0L) << frames;  // second element
    EXPECT_EQ(PeakOfProjectRange(p, 0, frames, 2), frames > 30001 ? 20000.0L : 10.0L) << frames;
  }
}

TEST_F(Normalize, ALongStereoRangeFindsPeaksInItsPartialEndBlocks) {
  // 38490 frames from frame 10: the head block is frames 10..127, the tail
  // frames 38400..38499; the overview holds a left and a right entry per
  // block of 128 frames.
  struct Row {
    int64_t frame;
    int side;
    int sel;
  } rows[] = {{100, 0, 0}, {100, 0, 2}, {38420, 1, 0}, {38420, 1, 1}, {20000, 0, 2},
              {20000, 1, 1}};
  for (const Row& r : rows) {
    std::vector<double> v(2 * 40000, 50.0);
    v[2 * r.frame + r.side] = -29000.0;
    ProjektInfo* p = makeProject(values16(v, 2));
    writeWithOverview(channel(p, 0), v);
    EXPECT_EQ(PeakOfProjectRange(p, 10, 38500, r.sel), 29000.0L) << r.frame << " " << r.sel;
    const int other = r.side == 0 ? 1 : 2;
    EXPECT_EQ(PeakOfProjectRange(p, 10, 38500, other), 50.0L) << r.frame << " " << r.sel;
    DeleteProjekt(p);
  }
}

TEST_F(Normalize, AFloatChannelWithPeakOneHalfIsDoubled) {
  const std::vector<double> v = {0.5, -0.25, 0.125, 0.0, -0.5};
  ProjektInfo* p = makeProject(valuesFloat(v));
  setRange(p, 0, 5);
  MainSettings.NormFaktor = 100.0f;
  const float peak = static_cast<float>(PeakOfProjectRange(p, 0, 5, 0));
  EXPECT_FLOAT_EQ(peak, 0.5f * 8388608.0f);
  ASSERT_EQ(NormalizeRange(p, peak, 0), 1);
  const auto out = channelValues(channel(p, 0));
  for (size_t i = 0; i < v.size(); ++i) EXPECT_DOUBLE_EQ(out[i], 2 * v[i]) << i;
}

TEST_F(Normalize, ASelectionOnSeparateChannelsScalesOneOfThem) {
  ProjektInfo* p = makeProject(values16({100, 1000, -200, 50}, 2), true);
  ASSERT_EQ(p->pi_Mode, 2);
  setRange(p, 0, 2);
  MainSettings.NormFaktor = 100.0f;
  EXPECT_EQ(PeakOfProjectRange(p, 0, 2, 2), 200.0L);  // the first channel
  ASSERT_EQ(NormalizeRange(p, 200.0f, 2), 1);
  EXPECT_EQ(channelValues(channel(p, 0)),
            (std::vector<double>{std::round(100 * 32767 / 200.0), -32767}));
  EXPECT_EQ(channelValues(channel(p, 1)), (std::vector<double>{1000, 50}));
}

TEST_F(Normalize, ASixteenBitRangeReachesFullScaleAsSoxMeasuresIt) {
  std::vector<double> v;
  for (int i = 0; i < 4410; ++i) v.push_back(std::round(8000 * std::sin(i * 0.05)));
  ProjektInfo* p = makeProject(values16(v));
  setRange(p, 0, 4410);
  MainSettings.NormFaktor = 100.0f;
  ASSERT_EQ(NormalizeRange(p, static_cast<float>(PeakOfProjectRange(p, 0, 4410, 0)), 0), 1);
  writeWav(dir / "n.wav", projectData(p));
  EXPECT_NEAR(SoxPeakDb(dir / "n.wav"), 0.0, 0.005);
}

TEST_F(Normalize, ASilentRangeIsReportedAndLeftAlone) {
  const std::vector<double> v(100, 0.0);
  ProjektInfo* p = makeProject(values16(v));
  setRange(p, 10, 90);
  EXPECT_EQ(NormalizeRange(p, static_cast<float>(PeakOfProjectRange(p, 10, 90, 0)), 0), 0);
  ASSERT_FALSE(shownTexts().empty());
  EXPECT_EQ(shownTexts().back(), LoadTextById(kTextSilentRange));
  EXPECT_EQ(p->pi_Changes, 0);
  setRange(p, 10, 10);
  EXPECT_EQ(NormalizeRange(p, 100.0f, 0), 0);
  EXPECT_EQ(shownTexts().back(), LoadTextById(21266));
}

TEST_F(Normalize, ACopyScalesTheSelectedSideAndCopiesTheOther) {
  const std::vector<double> v = {100, 1000, -200, 50, 400, 20};
  ProjektInfo* src = makeProject(values16(v, 2), false, "Src");
  ProjektInfo* dst = makeProject(values16(std::vector<double>(8, 0.0), 2), false, "Dst");
  MainSettings.NormFaktor = 50.0f;
  // Selection 2 scales the first element of each frame (peak 400 -> 16383).
  ASSERT_EQ(NormalizeRangeCopy(src, dst, 0, 3, 1, 400.0f, 2), 1);
  const auto out = channelValues(channel(dst, 0));
  const double g = 0.5 * 32767 / 400.0;
  const std::vector<double> expected = {
      0, 0, std::round(100 * g), 1000, std::round(-200 * g), 50, std::round(400 * g), 20};
  EXPECT_EQ(out, expected);
}

TEST_F(Normalize, InPlaceLevelCommandsKeepAnUndoCopyAndReportACancel) {
  struct Row {
    const char* name;
    int (*run)(ProjektInfo*);
  } rows[] = {
      {"normalize",
       [](ProjektInfo* p) {
         return NormalizeRange(p, static_cast<float>(PeakOfProjectRange(p, 0, p->pi_Length, 0)),
                               0);
       }},
      {"swap", [](ProjektInfo* p) { return SwapChannelsInRange(p, 0, p->pi_Length); }},
      {"rescale",
       [](ProjektInfo* p) {
         RescaleFloatFromIntScale(p);
         return -1;  // no answer
       }},
  };
  auto expectAnswer = [](int got, int want) {
    if (got != -1) EXPECT_EQ(got, want);
  };
  std::vector<double> v(2 * 20000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (i & 1 ? -0.25 : 0.125) * (1 + i % 7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MainSettings.NormFaktor = 100.0f;
    ProjektInfo* p = makeProject(valuesFloat(v, 2));
    setRange(p, 0, p->pi_Length);
    // Files opened read-only that may not be reopened: nothing is written.
    p->pi_Flags3 |= kPiReadOnlyFiles;
    expectAnswer(row.run(p), 0);
    EXPECT_EQ(channelValues(channel(p, 0)), v);
    EXPECT_EQ(WaveUndoCopyCount(p), 0);
    p->pi_Flags3 &= ~kPiReadOnlyFiles;
    // Done: one undo copy that brings the samples back.
    expectAnswer(row.run(p), 1);
    EXPECT_NE(channelValues(channel(p, 0)), v);
    ASSERT_EQ(WaveUndoCopyCount(p), 1);
    ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
    EXPECT_EQ(channelValues(channel(p, 0)), v);
    // Cancelled: answered 0, the copy kept.
    ui.cancelProgressAfter(0);
    expectAnswer(row.run(p), 0);
    ui.cancelProgressAfter(-1);
    EXPECT_EQ(WaveUndoCopyCount(p), 1);
    ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
    EXPECT_EQ(channelValues(channel(p, 0)), v);
    DeleteProjekt(p);
  }
}

TEST_F(Normalize, ObjectsNormalizedSeparatelyKeepASilentObjectsVolume) {
  ProjektInfo* loud = makeProject(values16(std::vector<double>(100, 16384.0)), false, "Loud");
  ProjektInfo* quiet = makeProject(values16(std::vector<double>(100, 0.0)), false, "Quiet");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  auto* track = channel(vip, 0);
  PlayListEntry* objects[2];
  int i = 0;
  for (ProjektInfo* w : {loud, quiet}) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_Project = w;
    e->ple_SourceEnd = 100;
    e->ple_StartZeit = 100 * i;
    e->ple_EndZeit = 100 * i + 100;
    e->ple_Flags = 1;
    e->ple_Volume = 65535;
    ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
    objects[i++] = e;
  }
  NormalizeObjectVolumes(vip, nullptr, 0, 1.0f, 1, 0);
  EXPECT_NEAR(objects[0]->ple_Volume, 65535 * 32767 / 16384.0, 1.0);
  EXPECT_EQ(objects[1]->ple_Volume, 65535);
}

TEST_F(Normalize, ObjectVolumesAreCappedAndLoudnessWindowsFollowTheObjectLength) {
  EXPECT_EQ(ScaledObjectVolume(2000000000, 2.0), kMaxObjectVolume);
  EXPECT_EQ(ScaledObjectVolume(65535, 2.0), 131070);

  // An object whose float source peaks at 1e-6 of full scale: the gain to
  // 100 % passes the cap.
  ProjektInfo* wave = makeProject(valuesFloat(std::vector<double>(1000, 1e-6)), false, "Quiet");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  auto* track = channel(vip, 0);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_SourceStart = 0;
  e->ple_SourceEnd = 1000;
  e->ple_EndZeit = 1000;
  e->ple_Flags = 1;
  e->ple_Volume = 65535 * 4;
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  EXPECT_NEAR(static_cast<double>(PeakOfObject(vip, e, 1, 0)), 4e-6, 1e-9);
  NormalizeObjectVolumes(vip, nullptr, 0, 1.0f, 0, 0);
  EXPECT_EQ(e->ple_Volume, kMaxObjectVolume);

  struct Row {
    double seconds;
    double firstStart, firstEnd, secondStart, secondEnd;
  } rows[] = {{50, 20, 50, 0, 0}, {200, 30, 60, 100, 130}, {20, 0, 20, 0, 0}};
  for (const Row& row : rows) {
    RmsWindow a, b;
    RmsMeasureWindows(0, static_cast<int64_t>(row.seconds * 1000), 1000, &a, &b);
    EXPECT_EQ(a.start, row.firstStart * 1000) << row.seconds;
    EXPECT_EQ(a.start + a.count, row.firstEnd * 1000) << row.seconds;
    EXPECT_EQ(b.start, row.secondStart * 1000) << row.seconds;
    EXPECT_EQ(b.start + b.count, row.secondEnd * 1000) << row.seconds;
  }
  // A short object from 5 s of its source is measured from there only.
  RmsWindow a, b;
  RmsMeasureWindows(5000, 25000, 1000, &a, &b);
  EXPECT_EQ(a.start, 5000);
  EXPECT_EQ(a.count, 20000);
  EXPECT_EQ(b.count, 0);
}

TEST_F(Normalize, AnObjectIsMeasuredOverTheRangeItPlays) {
  // Source: 100 frames at 1000, then 100 frames at 2000, 100 at 3000.
  std::vector<double> v;
  for (double level : {1000.0, 2000.0, 3000.0}) v.insert(v.end(), 100, level);
  ProjektInfo* wave = makeProject(values16(v), false, "Steps");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_Volume = 65535;
  e->ple_RateFactor = 1.0f;
  auto* track = channel(vip, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  struct Row {
    int64_t start, end;
    uint32_t flags, options;
    int64_t loopStart, loopEnd, reverseEnd;
    double peak;
  } rows[] = {
      {0, 100, 0, 0, 0, 0, 0, 1000},
      {50, 150, 0, 0, 0, 0, 0, 2000},
      // Reversed about 300: [0, 100) plays [200, 300).
      {0, 100, 0, 0x40000, 0, 0, 300, 3000},
      // Looped over [0, 100): a range in the third pass maps into the loop.
      {210, 260, 0x40, 0, 0, 100, 0, 1000},
      // Both ends in different passes: from the loop start to its end.
      {150, 260, 0x40, 0, 100, 200, 0, 2000},
  };
  for (const Row& row : rows) {
    e->ple_SourceStart = row.start;
    e->ple_SourceEnd = row.end;
    e->ple_Flags = row.flags;
    e->ple_Options = row.options;
    e->ple_LoopStart = row.loopStart;
    e->ple_LoopEnd = row.loopEnd;
    e->ple_ReverseEnd = row.reverseEnd;
    EXPECT_NEAR(static_cast<double>(PeakOfObject(vip, e, 0, 0)), row.peak / 32767, 1e-9)
        << row.start << ".." << row.end;
  }
  // An object without a usable source measures 0.
  e->ple_Project = nullptr;
  EXPECT_EQ(PeakOfObject(vip, e, 1, 0), 0.0L);
}

TEST_F(Normalize, TheLoudnessAdjustmentMovesObjectsTowardsTheTarget) {
  // A full-scale square at -6 dBFS RMS... a constant 16384 reads RMS 0.5
  // (-6.02 dB); target -12 dB at 100 % halves it.
  ProjektInfo* wave = makeProject(values16(std::vector<double>(44100, 16384.0)), false, "Loud");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_SourceEnd = 44100;
  e->ple_EndZeit = 44100;
  e->ple_Flags = 1;
  e->ple_Volume = 65535;
  auto* track = channel(vip, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  EXPECT_NEAR(RmsOfRange(channel(wave, 0), 0, 44100, 1.0f, nullptr), 0.5, 1e-9);
  RmsNormalizeTargetValue = -12.0f;
  RmsNormalizeVelocity = 100.0f;
  RmsNormalizeObjects(vip);
  // First raised to peak 1.0 (volume x 2), then to RMS -12 dB.
  const double rmsAfter = 0.5 * e->ple_Volume / 65535.0;
  EXPECT_NEAR(20 * std::log10(rmsAfter), -12.0, 0.01);
  RmsNormalizeTargetValue = -15.0f;
  RmsNormalizeVelocity = 75.0f;
}

TEST_F(Normalize, ACancelledLoudnessAdjustmentLeavesTheObjectsAlone) {
  ProjektInfo* wave = makeProject(values16(std::vector<double>(441000, 8192.0)), false, "Long");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_SourceEnd = 441000;
  e->ple_EndZeit = 441000;
  e->ple_Flags = 1;
  e->ple_Volume = 65535;
  auto* track = channel(vip, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  const int changes = vip->pi_Changes;
  ui.cancelProgressAfter(0);
  RmsNormalizeObjects(vip);
  ui.cancelProgressAfter(-1);
  EXPECT_EQ(e->ple_Volume, 65535);
  EXPECT_EQ(vip->pi_Changes, changes);
  // Not cancelled: raised to peak 1.0 and then towards the target.
  RmsNormalizeObjects(vip);
  EXPECT_NE(e->ple_Volume, 65535);
  EXPECT_GT(vip->pi_Changes, changes);
}

// --- Sample formats -----------------------------------------------------------

class SampleFormats : public RangeCommandTest {};

TEST_F(SampleFormats, TheElementKernelsShiftAndScaleAsTheWidthsSay) {
  int8_t b8[] = {127, -128, 1, -1};
  int16_t w16[4];
  Convert8To16(b8, w16, 4, 8);
  EXPECT_EQ(std::vector<int16_t>(w16, w16 + 4), (std::vector<int16_t>{32512, -32768, 256, -256}));
  int8_t back[4];
  Convert16To8(w16, back, 4, 8);
  EXPECT_EQ(std::vector<int8_t>(back, back + 4), std::vector<int8_t>(b8, b8 + 4));
  const float f[] = {1.0f, -1.0f, 0.99999f, -0.00002f, 2.5f, -7.0f};
  int16_t out16[6];
  ConvertFloatTo16(f, out16, 6);
  EXPECT_EQ(std::vector<int16_t>(out16, out16 + 6),
            (std::vector<int16_t>{32767, -32768, 32767, 0, 32767, -32768}));
  int8_t out8[6];
  ConvertFloatTo8(f, out8, 6);
  EXPECT_EQ(std::vector<int8_t>(out8, out8 + 6),
            (std::vector<int8_t>{127, -128, 127, 0, 127, -128}));
  float g[2];
  const int16_t s16[] = {-32768, 16384};
  Convert16ToFloat(s16, g, 2);
  EXPECT_EQ(g[0], -1.0f);
  EXPECT_EQ(g[1], 0.5f);
  int16_t sh[] = {17, -1, -17, 32767};
  ShiftRight16(sh, 4, 4);
  EXPECT_EQ(std::vector<int16_t>(sh, sh + 4), (std::vector<int16_t>{1, -1, -2, 2047}));
}

TEST_F(SampleFormats, SixteenToTwelveBitsInPlaceAndBackShiftByFour) {
  ProjektInfo* p = makeProject(values16({17, -1, 32767, -32768, 0}));
  p->pi_RangeInfo.ri_Top = 32767;
  p->pi_RangeInfo.ri_Bottom = 0;
  SampleFormatRequest to12{12, 16, 2, 2};
  ASSERT_EQ(ConvertProjectSampleFormat(p, &to12, 1), p);
  EXPECT_EQ(channelValues(channel(p, 0)), (std::vector<double>{1, -1, 2047, -2048, 0}));
  EXPECT_EQ(channel(p, 0)->si_Bits, 12);
  EXPECT_EQ(channel(p, 0)->si_MaxValue, 2047);
  EXPECT_EQ(p->pi_RangeInfo.ri_Top, 2047);
  SampleFormatRequest to16{16, 12, 2, 2};
  ASSERT_EQ(ConvertProjectSampleFormat(p, &to16, 1), p);
  EXPECT_EQ(channelValues(channel(p, 0)), (std::vector<double>{16, -16, 32752, -32768, 0}));
  EXPECT_EQ(p->pi_RangeInfo.ri_Top, 32752);
  EXPECT_EQ(p->pi_RangeInfo.ri_Bottom, 0);
}

TEST_F(SampleFormats, AnAbortedInPlaceConversionLeavesOneResolution) {
  std::vector<double> v(300000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 1000) * 16;
  ProjektInfo* p = makeProject(values16(v, 2), true);
  ui.cancelProgressAfter(0);
  SampleFormatRequest to12{12, 16, 2, 2};
  EXPECT_EQ(ConvertProjectSampleFormat(p, &to12, 1), nullptr);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(channel(p, c)->si_Bits, 16) << c;
    const auto out = channelValues(channel(p, c));
    ASSERT_EQ(out.size(), 300000u / 2);
    for (size_t i = 0; i < out.size(); i += 997) ASSERT_EQ(out[i], v[2 * i + c]) << c << " " << i;
  }
}

TEST_F(SampleFormats, AnInPlaceConversionIsItsOwnUndoStepAndLeavesEarlierOnesAlone) {
  std::vector<double> v(300000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 1000) * 16;
  ProjektInfo* p = makeProject(values16(v, 2), true);
  // An earlier edit's copy of a few frames.
  ASSERT_NE(CreateUndoRangeCopy(p, 10, 20, 10, 20, 1, '2', 0), nullptr);
  ASSERT_EQ(WaveUndoCopyCount(p), 1);
  SampleFormatRequest to12{12, 16, 2, 2};
  ui.cancelProgressAfter(0);
  EXPECT_EQ(ConvertProjectSampleFormat(p, &to12, 1), nullptr);
  EXPECT_EQ(WaveUndoCopyCount(p), 1);
  EXPECT_EQ(NewestWaveUndoKind(p), '2');
  EXPECT_EQ(channelValues(channel(p, 0))[1000], v[2000]);
  ui.cancelProgressAfter(-1);
  ASSERT_EQ(ConvertProjectSampleFormat(p, &to12, 1), p);
  EXPECT_EQ(WaveUndoCopyCount(p), 2);
  EXPECT_EQ(NewestWaveUndoKind(p), 'B');
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  EXPECT_EQ(channelValues(channel(p, 1))[1000], v[2001]);
}

// Answers file requesters with a path and keeps the proposed names.
struct NamingRequester : FileRequesterHook {
  std::vector<std::string> proposed;
  std::vector<std::filesystem::path> answers;
  FileRequesterAnswer ask(const FileRequesterQuery& q) override {
    proposed.push_back(q.name);
    FileRequesterAnswer a;
    if (!answers.empty()) {
      a.paths.push_back(answers.front());
      answers.erase(answers.begin());
    }
    return a;
  }
};

TEST_F(SampleFormats, ANewContainerMakesANamedCopyAndLeavesTheSourceAlone) {
  NamingRequester names;
  setFileRequesterHook(&names);
  ProjektInfo* p = makeProject(values16({16384, -32768, 100}), false, "song");
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", (dir / "song.wav").c_str());
  // Cancelled: nothing made.
  EXPECT_EQ(ConvertProjectBits(p, 1, nullptr, nullptr, 1), nullptr);
  ASSERT_EQ(names.proposed.size(), 1u);
  EXPECT_EQ(names.proposed[0], "song_flt.wav");
  EXPECT_EQ(ConvertProjectBits(p, 0, nullptr, nullptr, 1), nullptr);  // already 16 bits
  EXPECT_EQ(names.proposed.size(), 1u);
  SampleFormatRequest to8{8, 16, 1, 2};
  EXPECT_EQ(ConvertProjectSampleFormat(p, &to8, 1), nullptr);
  EXPECT_EQ(names.proposed.back(), "song_8b.wav");

  names.answers.push_back(dir / "song_flt.wav");
  ProjektInfo* q = ConvertProjectBits(p, 1, nullptr, nullptr, 1);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q, p);
  EXPECT_EQ(channelValues(channel(q, 0)), (std::vector<double>{0.5, -1.0, 100 / 32768.0}));
  EXPECT_EQ(channelValues(channel(p, 0)), (std::vector<double>{16384, -32768, 100}));
  setFileRequesterHook(nullptr);
}

TEST_F(SampleFormats, ACancelledCopyLeavesTheSourceItsUnsavedChanges) {
  NamingRequester names;
  setFileRequesterHook(&names);
  ProjektInfo* p = makeProject(values16(std::vector<double>(300000, 100.0), 2), true, "long");
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", (dir / "long.wav").c_str());
  p->pi_Changes = 3;
  names.answers.push_back(dir / "long_flt.wav");
  ui.cancelProgressAfter(0);
  EXPECT_EQ(ConvertProjectBits(p, 1, nullptr, nullptr, 1), nullptr);
  setFileRequesterHook(nullptr);
  EXPECT_EQ(p->pi_Changes, 3);
}

TEST_F(SampleFormats, AFloatCopyOfAWaveFileProjectIsAFloatWaveFile) {
  NamingRequester names;
  setFileRequesterHook(&names);
  rangeCommandHooks().flushWaveProjectHeader = [](ProjektInfo* q) {
    WriteAllPagesForProject(q);
    for (ListNode* n = ListFirst(&q->pi_Samples); n; n = ListNext(n))
      SaveWaveHeader(reinterpret_cast<SampleInfo*>(n), q, -1);
    return 1;
  };
  ProjektInfo* p = makeProject(values16({16384, -32768, 100, 7}, 2), false, "tune");
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", (dir / "tune.wav").c_str());
  // A hard-disk wave file project makes a hard-disk wave file copy.
  SampleInfo* first = channel(p, 0);
  const uint32_t flags = first->si_Flags;
  first->si_Flags = (flags & ~kSiRam) | kSiDisk | kSiWaveFile;
  names.answers.push_back(dir / "tune_flt.wav");
  ProjektInfo* q = ConvertProjectBits(p, 1, nullptr, nullptr, 1);
  first->si_Flags = flags;
  rangeCommandHooks().flushWaveProjectHeader = nullptr;
  setFileRequesterHook(nullptr);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(names.proposed.size(), 1u);
  EXPECT_EQ(names.proposed[0], "tune_flt.wav");
  const auto f = dir / "tune_flt.wav";
  ASSERT_TRUE(std::filesystem::exists(f));
  EXPECT_EQ(testkit::expectTool({"soxi", "-V1", "-b", f.string()}), "32\n");
  EXPECT_NE(testkit::expectTool({"soxi", "-V1", "-e", f.string()}).find("Floating Point"),
            std::string::npos);
  EXPECT_EQ(testkit::expectTool({"soxi", "-V1", "-c", f.string()}), "2\n");
  // A float header carries its extra-size word, so sox reads it without a warning.
  EXPECT_EQ(testkit::runTool({"soxi", "-V2", "-t", f.string()}).output, "wav\n");
  const WavData w = readWav(f);
  EXPECT_EQ(w.v, (std::vector<double>{0.5, -1.0, 100 / 32768.0, 7 / 32768.0}));
}

TEST_F(SampleFormats, ChannelCopiesBetweenWidthsCrossEveryPageBoundary) {
  // Long enough for many blocks, whose element counts differ by width.
  const int n = 300001;
  std::vector<double> v8(n);
  for (int i = 0; i < n; ++i) v8[i] = static_cast<double>((i * 37) % 256 - 128);
  WavData w8 = values16(v8);
  w8.bits = 8;
  ProjektInfo* src = makeProject(w8, false, "Eight");
  ASSERT_EQ(channel(src, 0)->si_SampleBytes, 1);
  ProjektInfo* dst = makeProject(values16(std::vector<double>(n + 5, 0.0)), false, "Sixteen");
  SampleFormatRequest rq{16, 8, 2, 1};
  ConvertChannelRange(channel(src, 0), channel(dst, 0), 0, 5, n, &rq, 0, 1);
  const auto out = channelValues(channel(dst, 0));
  ASSERT_EQ(out.size(), static_cast<size_t>(n + 5));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(out[i], 0) << i;
  for (int i = 0; i < n; ++i) ASSERT_EQ(out[i + 5], v8[i] * 256) << i;
  // And back, from an odd position, into the 8-bit channel.
  SampleFormatRequest down{8, 16, 1, 2};
  ConvertChannelRange(channel(dst, 0), channel(src, 0), 6, 0, n, &down, 0, 1);
  const auto back = channelValues(channel(src, 0));
  for (int i = 0; i + 1 < n; ++i) ASSERT_EQ(back[i], v8[i + 1]) << i;
}

TEST_F(SampleFormats, MonoDuplicatedIntoStereoGivesTwoEqualSides) {
  ProjektInfo* mono = makeProject(values16({1, -2, 3}), false, "m");
  ProjektInfo* st = makeProject(values16(std::vector<double>(6, 0.0), 2), false, "s");
  EXPECT_EQ(DuplicateMonoToInterleaved(channel(mono, 0), channel(st, 0), 0, 0, 3), 1);
  EXPECT_EQ(channelValues(channel(st, 0)), (std::vector<double>{1, 1, -2, -2, 3, 3}));
  // A long copy can be cancelled.
  ProjektInfo* longMono = makeProject(values16(std::vector<double>(20000, 5.0)), false, "lm");
  ProjektInfo* longSt = makeProject(values16(std::vector<double>(40000, 0.0), 2), false, "ls");
  ui.cancelProgressAfter(0);
  EXPECT_EQ(DuplicateMonoToInterleaved(channel(longMono, 0), channel(longSt, 0), 0, 0, 20000), 0);
  ui.cancelProgressAfter(-1);
  EXPECT_EQ(KeepGoingFlag().load(), 0);
  KeepGoingFlag() = 1;
  EXPECT_EQ(channelValues(channel(longSt, 0))[39999], 0.0);
}

}  // namespace
