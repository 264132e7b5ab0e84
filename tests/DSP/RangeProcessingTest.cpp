// DC removal, silence marking, fades and filters on wave projects made from
// sox fixtures, with their dialogs scripted through the command hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "DSP/DcOffset.h"
#include "DSP/FadeRange.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/RangeFilters.h"
#include "DSP/SilenceMarks.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

class RangeProcessing : public RangeCommandTest {
 protected:
  void TearDown() override {
    rangeCommandHooks() = {};
    DcThresholdDb = -99.0f;
    DcSeparateChannels = 1;
    RangeCommandTest::TearDown();
  }
};

// --- DC offset ----------------------------------------------------------------

double soxDcOffset(const std::filesystem::path& file) {
  const auto out = testkit::runTool({"sox", file.string(), "-n", "stats"});
  const size_t at = out.output.find("DC offset");
  if (at == std::string::npos) {
    ADD_FAILURE() << out.output;
    return 1.0;
  }
  return std::stod(out.output.substr(at + 9));
}

TEST_F(RangeProcessing, DcRemovalLeavesLessThanOneStepOfOffset) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("dc.wav", {"-n", "-r", "44100", "-b", "16", "-c", "2", "@", "synth", "0.5",
                                 "sine", "440", "sine", "660", "vol", "0.5", "dcshift", "0.05"});
  ASSERT_GT(soxDcOffset(in), 0.04);
  ProjektInfo* p = makeProject(readWav(in));
  RemoveDcOffset(p, 0, p->pi_Length);
  writeWav(dir / "out.wav", projectData(p));
  EXPECT_LT(std::fabs(soxDcOffset(dir / "out.wav")), 1.0 / 32768);
}

TEST_F(RangeProcessing, DcCorrectionsFollowTheThresholdAndTheChannelChoice) {
  // Means of +10 and -4: together both channels get the smaller one's
  // correction, +4.
  std::vector<double> v;
  for (int i = 0; i < 100; ++i) v.insert(v.end(), {10.0, -4.0});
  for (uint8_t separate : {uint8_t{0}, uint8_t{1}}) {
    DcSeparateChannels = separate;
    ProjektInfo* p = makeProject(values16(v, 2));
    RemoveDcOffset(p, 0, p->pi_Length);
    const auto out = projectData(p).v;
    EXPECT_EQ(out[0], separate ? 0 : 14);
    EXPECT_EQ(out[1], separate ? 0 : 0);
    DeleteProjekt(p);
  }
  // -99 dB is about 0.367 of a step: a mean of 0.3 stays, 0.4 goes.
  for (auto [ones, changed] : {std::pair{3, false}, std::pair{4, true}}) {
    std::vector<double> m(10, 0.0);
    for (int i = 0; i < ones; ++i) m[i] = 1;
    ProjektInfo* p = makeProject(values16(m));
    RemoveDcOffset(p, 0, p->pi_Length);
    EXPECT_EQ(projectData(p).v != m, changed) << ones;
    DeleteProjekt(p);
  }
  ProjektInfo* p = makeProject(values16({5, 5}));
  RemoveDcOffset(p, 1, 1);
  EXPECT_EQ(shownTexts().size(), 1u);  // the range is needed
  EXPECT_EQ(projectData(p).v, (std::vector<double>{5, 5}));
}

TEST_F(RangeProcessing, DcLevelsShowInDecibelsAboveHalfAStep) {
  EXPECT_EQ(DcLevelText(0.3), "---");
  EXPECT_EQ(DcLevelText(-0.5), "---");
  EXPECT_EQ(DcLevelText(32767), "0.0 dB");
  EXPECT_EQ(DcLevelText(-3276.7), "-20.0 dB");
}

struct DcDialogScript {
  static inline int answer = 0;
  static inline float threshold = 0;
  static inline float left = 0, right = 0;
  static inline bool measured = false;
  static int run(const DcMeasurement* m, float* t, int* separate) {
    measured = m != nullptr;
    if (m && answer == 1) {
      // As the dialog's timer: wait for the whole count.
      for (int i = 0; i < 2000 && m->elementsRead < m->totalElements(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      left = m->leftMean;
      right = m->rightMean;
    }
    if (answer == 1) {
      *t = threshold;
      *separate = 0;
    }
    return answer;
  }
};

TEST_F(RangeProcessing, TheDcDialogMeasuresOnAWorkerAndStoresOnlyOnOk) {
  std::vector<double> v;
  for (int i = 0; i < 5000; ++i) v.insert(v.end(), {300.0, -30.0});
  ProjektInfo* p = makeProject(values16(v, 2));
  rangeCommandHooks().removeDcDialog = &DcDialogScript::run;
  DcDialogScript::answer = 1;
  DcDialogScript::threshold = -40.0f;
  ASSERT_EQ(RunRemoveDcDialog(p, 0, p->pi_Length), 1);
  EXPECT_FLOAT_EQ(DcDialogScript::left, 300.0f);
  EXPECT_FLOAT_EQ(DcDialogScript::right, -30.0f);
  EXPECT_FLOAT_EQ(DcThresholdDb, -40.0f);
  EXPECT_EQ(DcSeparateChannels, 0);
  // Cancel stores nothing; a positive threshold is never taken.
  DcDialogScript::answer = 0;
  EXPECT_EQ(RunRemoveDcDialog(p, 0, p->pi_Length), 0);
  EXPECT_FLOAT_EQ(DcThresholdDb, -40.0f);
  DcDialogScript::answer = 1;
  DcDialogScript::threshold = 6.0f;
  EXPECT_EQ(RunRemoveDcDialog(nullptr, 0, 0), 1);  // batch: settings only
  EXPECT_FALSE(DcDialogScript::measured);
  EXPECT_FLOAT_EQ(DcThresholdDb, -40.0f);
}

TEST_F(RangeProcessing, ClosingTheDcDialogEarlyStopsTheWorkerBeforeTheProjectGoes) {
  std::vector<double> v(2000000, 7.0);
  ProjektInfo* p = makeProject(values16(v));
  rangeCommandHooks().removeDcDialog = &DcDialogScript::run;
  DcDialogScript::answer = 0;  // closes at once, while the worker reads
  EXPECT_EQ(RunRemoveDcDialog(p, 0, p->pi_Length), 0);
  DeleteProjekt(p);  // the sanitizers catch a worker that reads on
  EXPECT_EQ(KeepGoingFlag().load(), 1);
}

// --- Silence markers -------------------------------------------------------------

struct Marker {
  int64_t position;
  std::string name;
  bool operator==(const Marker&) const = default;
};

std::vector<Marker> markers(ProjektInfo* p) {
  std::vector<Marker> out;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    out.push_back({m->mle_Start, m->mle_Name ? m->mle_Name : m->mle_ShortName});
  }
  return out;
}

int okSilenceDialog(ProjektInfo*, int*, int*) { return 1; }

// loud, quiet and loud stretches of a 16-bit channel (loud: +-5000)
std::vector<double> stretches(std::initializer_list<std::pair<int, bool>> parts, int channels = 1) {
  std::vector<double> v;
  for (auto [length, loud] : parts)
    for (int i = 0; i < length; ++i)
      for (int c = 0; c < channels; ++c) v.push_back(loud ? (i % 2 ? 5000 : -5000) : 20);
  return v;
}

TEST_F(RangeProcessing, SilenceMarkingMarksLongQuietStretchesOnly) {
  rangeCommandHooks().removeSilenceDialog = &okSilenceDialog;
  struct Row {
    const char* name;
    std::vector<double> samples;
    int channels;
    std::vector<Marker> expected;
  } rows[] = {
      // Blocks run from element 1; the silence starts after the first quiet
      // block and ends after the first loud one.
      // (2001 loud samples put the quiet ones on a block boundary.)
      {"6000 quiet",
       stretches({{2001, true}, {6000, false}, {3000, true}}),
       1,
       {{3001, "S"}, {9001, "E"}}},
      {"4000 quiet", stretches({{2001, true}, {4000, false}, {3000, true}}), 1, {}},
      {"ends in silence", stretches({{2001, true}, {9000, false}}), 1, {}},
      {"stereo in frames",
       stretches({{1000, true}, {6000, false}, {3000, true}}, 2),
       2,
       {{1500, "S"}, {7000, "E"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = makeProject(values16(row.samples, row.channels));
    setRange(p, 0, p->pi_Length);
    MarkSilenceCommand(p);
    EXPECT_EQ(markers(p), row.expected);
    EXPECT_EQ(NewestWaveUndoKind(p), kUndoMarkSilence);
    DeleteProjekt(p);
  }
}

TEST_F(RangeProcessing, FloatSilenceIsMeasuredOnTheSixteenBitScale) {
  rangeCommandHooks().removeSilenceDialog = &okSilenceDialog;
  for (auto [level, quiet] : {std::pair{0.01, true}, std::pair{0.05, false}}) {
    std::vector<double> v(3000, 0.5);
    v.insert(v.end(), 7000, level);
    v.insert(v.end(), 3000, 0.5);
    ProjektInfo* p = makeProject(valuesFloat(v));
    setRange(p, 0, p->pi_Length);
    MarkSilenceCommand(p);
    EXPECT_EQ(markers(p).size(), quiet ? 2u : 0u) << level;
    DeleteProjekt(p);
  }
  // Without a range, and with the dialog cancelled, nothing is marked.
  ProjektInfo* p = makeProject(values16(stretches({{3000, true}, {6000, false}, {3000, true}})));
  MarkSilenceCommand(p);
  EXPECT_TRUE(markers(p).empty());
  EXPECT_EQ(shownTexts().size(), 1u);
  rangeCommandHooks().removeSilenceDialog = nullptr;
  setRange(p, 0, p->pi_Length);
  MarkSilenceCommand(p);
  EXPECT_TRUE(markers(p).empty());
}

// --- Fades --------------------------------------------------------------------

FadeDialogValues g_fade;
int fadeDialog(FadeDialogValues* v) {
  *v = g_fade;
  return 1;
}

TEST_F(RangeProcessing, ALinearFadeInFollowsSox) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("in.wav", {"-n", "-r", "44100", "-b", "16", "-c", "1", "@", "synth", "0.25",
                                 "sine", "440", "vol", "0.8"});
  const WavData original = readWav(in);
  const int64_t n = original.frames();
  testkit::expectTool(
      {"sox", "-D", in.string(), (dir / "ref.wav").string(), "fade", "t", std::to_string(n) + "s"});
  ProjektInfo* p = makeProject(original);
  rangeCommandHooks().fadeDialog = &fadeDialog;
  g_fade = {0, 100, 0};
  FadeRangeCommand(p);
  writeWav(dir / "ours.wav", projectData(p));
  const WavData ours = readWav(dir / "ours.wav"), ref = readWav(dir / "ref.wav");
  ASSERT_EQ(ours.v.size(), ref.v.size());
  EXPECT_EQ(ours.v[0], 0);
  for (size_t i = 0; i < ref.v.size(); ++i) ASSERT_NEAR(ours.v[i], ref.v[i], 1.0) << i;
  EXPECT_EQ(MainSettings.FadeStartFaktor, 0);
  EXPECT_EQ(MainSettings.FadeEndFaktor, 100);
}

TEST_F(RangeProcessing, FadeLevelsAreExactAndClamped) {
  rangeCommandHooks().fadeDialog = &fadeDialog;
  struct Row {
    const char* name;
    FadeDialogValues values;
    WavData in;
    std::vector<double> out;
  } rows[] = {
      {"100 to 100 leaves every sample",
       {100, 100, 60},
       values16({-32768, 32767, 1, -1, 12345}),
       {-32768, 32767, 1, -1, 12345}},
      {"200 % clamps", {200, 200, 0}, values16({20000, -20000, 100}), {32767, -32768, 200}},
      {"float 200 % does not clamp", {200, 200, 0}, valuesFloat({0.75}), {1.5}},
      {"8-bit 100 % exact",
       {100, 100, -100},
       [] {
         WavData w = values16({-128, 127, -1, 5});
         w.bits = 8;
         return w;
       }(),
       {-128, 127, -1, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_fade = row.values;
    ProjektInfo* p = makeProject(row.in);
    FadeRangeCommand(p);
    const auto out = projectData(p).v;
    ASSERT_EQ(out.size(), row.out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], row.out[i], 1e-6) << i;
    DeleteProjekt(p);
  }
  EXPECT_EQ(FadeLevelFromPercent(100), 1 << 27);
  EXPECT_EQ(FadeLevelFromPercent(250), 1 << 28);  // clamped to 200
}

TEST_F(RangeProcessing, ALockedChannelKeepsItsSamplesInEveryWidth) {
  rangeCommandHooks().fadeDialog = &fadeDialog;
  g_fade = {0, 0, 0};
  for (int bits : {8, 16}) {
    WavData w = values16({100, 100, 50, 50, -20, -20}, 2);
    w.bits = bits;
    ProjektInfo* p = makeProject(w);
    p->pi_Flags3 |= kPiLockRight;
    FadeRangeCommand(p);
    EXPECT_EQ(projectData(p).v, (std::vector<double>{0, 100, 0, 50, 0, -20})) << bits;
    EXPECT_EQ(channel(p, 0)->si_Flags2 & (kSiKeepLeft | kSiKeepRight), 0u);
    DeleteProjekt(p);
  }
}

TEST_F(RangeProcessing, TheFadeShapeBendsTheCurve) {
  rangeCommandHooks().fadeDialog = &fadeDialog;
  std::vector<double> ones(1000, 10000);
  double middle[3];
  int i = 0;
  for (int shape : {100, 0, -100}) {
    g_fade = {0, 100, shape};
    ProjektInfo* p = makeProject(values16(ones));
    FadeRangeCommand(p);
    const auto out = projectData(p).v;
    middle[i++] = out[250];
    EXPECT_NEAR(out.back(), 10000, 30) << shape;  // up to 1.0 at the end
    DeleteProjekt(p);
  }
  EXPECT_GT(middle[0], middle[1] + 1000);  // "Exp." rises steeply first
  EXPECT_LT(middle[2], middle[1] - 1000);
  // A fade-out mirrors the shape.
  SetFadeParameters(100, 0, 100);
  EXPECT_EQ(CurrentFadeParameters().shape, -100);
}

// --- Filters ------------------------------------------------------------------------

FilterSettings g_filter;
int filterDialog(FilterSettings* v) {
  *v = g_filter;
  return 1;
}

double rms(const std::vector<double>& v, size_t from, size_t step = 1, size_t offset = 0) {
  double s = 0;
  size_t n = 0;
  for (size_t i = from + offset; i < v.size(); i += step, ++n) s += v[i] * v[i];
  return n ? std::sqrt(s / n) : 0;
}

TEST_F(RangeProcessing, TheFilterWithNoBoxTickedOnlyMakesTheUndoCopy) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("n.wav", {"-n", "-r", "44100", "-b", "16", "-c", "1", "@", "synth", "0.1",
                                "whitenoise", "vol", "0.5"});
  const WavData original = readWav(in);
  ProjektInfo* p = makeProject(original);
  rangeCommandHooks().filterDialog = &filterDialog;
  g_filter = {};
  FilterCommand(p);  // no range: refused
  EXPECT_EQ(WaveUndoCopyCount(p), 0);
  setRange(p, 0, p->pi_Length);
  FilterCommand(p);
  EXPECT_EQ(projectData(p).v, original.v);
  EXPECT_EQ(WaveUndoCopyCount(p), 1);
  EXPECT_EQ(NewestWaveUndoKind(p), kUndoFilter);
}

TEST_F(RangeProcessing, LowAndHighPassHaveTheirCornerAtTheSetFrequency) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("s.wav", {"-n", "-r", "44100", "-b", "16", "-c", "1", "@", "synth", "0.5",
                                "sine", "1000", "vol", "0.5"});
  const WavData original = readWav(in);
  rangeCommandHooks().filterDialog = &filterDialog;
  for (int select : {1, 4}) {
    g_filter = {};
    g_filter.lowPassCenter = 1000;
    g_filter.highPassCenter = 1000;
    g_filter.passSelect = select;
    ProjektInfo* p = makeProject(original);
    setRange(p, 0, p->pi_Length);
    FilterCommand(p);
    const double ratio = rms(projectData(p).v, 2000) / rms(original.v, 2000);
    EXPECT_NEAR(ratio, std::sqrt(0.5), 0.06) << select;
    EXPECT_EQ(MainSettings.PassSelect, select);
    DeleteProjekt(p);
  }
}

TEST_F(RangeProcessing, StereoChannelsAndFloatProjectsAreFiltered) {
  TESTKIT_REQUIRE_TOOL("sox");
  // Left a noise, right silent: a shared state would leak into the right.
  const auto in = sox("st.wav", {"-n", "-r", "44100", "-b", "16", "-c", "2", "@", "synth", "0.2",
                                 "whitenoise", "vol", "0.5", "remix", "1", "0"});
  rangeCommandHooks().filterDialog = &filterDialog;
  g_filter = {};
  g_filter.passSelect = 7;
  ProjektInfo* p = makeProject(readWav(in));
  setRange(p, 0, p->pi_Length);
  FilterCommand(p);
  const auto out = projectData(p).v;
  EXPECT_EQ(rms(out, 0, 2, 1), 0.0);
  EXPECT_GT(rms(out, 0, 2, 0), 100.0);

  const auto f = sox("f.wav", {"-n", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "1",
                               "@", "synth", "0.2", "sine", "15000", "vol", "0.5"});
  const WavData floats = readWav(f);
  ASSERT_TRUE(floats.isFloat);
  g_filter.passSelect = 1;
  ProjektInfo* q = makeProject(floats);
  setRange(q, 0, q->pi_Length);
  FilterCommand(q);
  EXPECT_LT(rms(projectData(q).v, 1000), 0.5 * rms(floats.v, 1000));
}

}  // namespace
