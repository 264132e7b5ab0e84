// The signal generator: waveforms, levels, the noise sources and the
// command's way into a virtual project.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "DSP/DspServices.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/SignalGenerator.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Texts.h"
#include "tests/DSP/RangeProjects.h"

double SoxPeakDb(const std::filesystem::path& file);

namespace {

using namespace rangetest;

class Generator : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    generatorSettings() = GeneratorSettings{};
    InitGeneratorSettings(&generatorSettings());
  }
  void TearDown() override {
    rangeCommandHooks().generatorDialog = nullptr;
    RangeCommandTest::TearDown();
  }
  ProjektInfo* blank(int frames, int channels, int rate, bool isFloat = false) {
    WavData w = isFloat ? valuesFloat(std::vector<double>(frames * channels, 0.0), channels)
                        : values16(std::vector<double>(frames * channels, 0.0), channels, rate);
    w.rate = rate;
    return makeProject(w);
  }
  static std::vector<double> side(const std::vector<double>& v, int which) {
    std::vector<double> out;
    for (size_t i = which; i < v.size(); i += 2) out.push_back(v[i]);
    return out;
  }
};

TEST_F(Generator, ASquareOfOneKilohertzAtFortyEightKilohertzFlipsEveryTwentyFourSamples) {
  generatorSettings().level = 0;
  ProjektInfo* p = blank(4800, 1, 48000);
  ASSERT_TRUE(GenerateSignal(p, kWaveSquare, 1000.0f));
  const auto v = channelValues(channel(p, 0));
  EXPECT_EQ(v[0], 32767);
  std::vector<int> runs;
  int run = 1;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] == v[i - 1]) {
      ++run;
    } else {
      EXPECT_EQ(v[i], -v[i - 1]) << i;
      runs.push_back(run);
      run = 1;
    }
  }
  ASSERT_GT(runs.size(), 100u);
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 24) << i;
}

TEST_F(Generator, PeriodicWaveformsKeepTheirShapeAndLevel) {
  // Triangle, sawtooth up and down at 100 samples per period, full level.
  generatorSettings().level = 0;
  struct Row {
    int waveform;
    double at0, at25, at50, at75;
  } rows[] = {{kWaveTriangle, 0, 32767, 0, -32767},
              {kWaveSawUp, -32767, -16383.5, 0, 16383.5},
              {kWaveSawDown, 32767, 16383.5, 0, -16383.5}};
  for (const Row& r : rows) {
    ProjektInfo* p = blank(400, 1, 10000);
    ASSERT_TRUE(GenerateSignal(p, r.waveform, 100.0f));
    const auto v = channelValues(channel(p, 0));
    const double expected[] = {r.at0, r.at25, r.at50, r.at75};
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(v[100 + 25 * k], expected[k], 1.0) << r.waveform << " " << k;
  }
}

TEST_F(Generator, StereoSinesAreEqualStereoNoiseIsNot) {
  ProjektInfo* sine = blank(44100, 2, 44100);
  ASSERT_TRUE(GenerateSignal(sine, kWaveSine, 440.0f));
  const auto s = channelValues(channel(sine, 0));
  EXPECT_EQ(side(s, 0), side(s, 1));
  for (int waveform : {kWaveWhiteNoise, kWavePinkNoise, kWaveBrownNoise}) {
    ProjektInfo* p = blank(44100, 2, 44100);
    ASSERT_TRUE(GenerateSignal(p, waveform, 0.0f));
    const auto v = channelValues(channel(p, 0));
    const auto l = side(v, 0), r = side(v, 1);
    // Pink and brown noise wander slowly (the seed comes from the clock), so
    // two independent channels can correlate by chance; their steps cannot.
    std::vector<double> cl = l, cr = r;
    if (waveform != kWaveWhiteNoise) {
      for (size_t i = cl.size() - 1; i > 0; --i) {
        cl[i] -= cl[i - 1];
        cr[i] -= cr[i - 1];
      }
      cl.erase(cl.begin());
      cr.erase(cr.begin());
    }
    const double ml = std::accumulate(cl.begin(), cl.end(), 0.0) / cl.size();
    const double mr = std::accumulate(cr.begin(), cr.end(), 0.0) / cr.size();
    double slr = 0, sll = 0, srr = 0;
    for (size_t i = 0; i < cl.size(); ++i) {
      slr += (cl[i] - ml) * (cr[i] - mr);
      sll += (cl[i] - ml) * (cl[i] - ml);
      srr += (cr[i] - mr) * (cr[i] - mr);
    }
    ASSERT_GT(sll, 0) << waveform;
    const double correlation = slr / std::sqrt(sll * srr);
    EXPECT_LT(std::fabs(correlation), 0.05) << waveform;
    const double peak =
        std::max(*std::max_element(l.begin(), l.end()), -*std::min_element(l.begin(), l.end()));
    // Pink noise's sum of rows and one more value reaches 1.125 of A.
    const double limit = waveform == kWavePinkNoise ? 1.125 : 1.0;
    EXPECT_LE(peak, limit * 32767 * std::pow(10.0, -6 / 20.0) + 1) << waveform;
    EXPECT_GT(peak, 1000) << waveform;
  }
}

TEST_F(Generator, TheNoiseSourceIsTheThirtyTwoBitCongruentialGenerator) {
  NoiseSource n;
  const float first = n.next();
  EXPECT_EQ(n.state, 907633515u);
  EXPECT_FLOAT_EQ(first, 2.0f + (907633515u >> 9) / 8388608.0f * 2.0f - 3.0f);
  double lo = 1, hi = -1;
  for (int i = 0; i < 100000; ++i) {
    const float v = n.next();
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  EXPECT_GE(lo, -1.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_LT(lo, -0.999);
  EXPECT_GT(hi, 0.999);
}

TEST_F(Generator, AMinusSixDecibelSineReadsItsLevelInSox) {
  ProjektInfo* p = blank(44100, 1, 44100);
  generatorSettings().level = -6;
  ASSERT_TRUE(GenerateSignal(p, kWaveSine, 1000.0f));
  writeWav(dir / "sine.wav", projectData(p));
  EXPECT_NEAR(SoxPeakDb(dir / "sine.wav"), -6.0, 0.005);
}

TEST_F(Generator, SettingsKeepTheDurationAndTheirLimits) {
  GeneratorSettings& s = generatorSettings();
  EXPECT_EQ(s.length, 441000.0f);
  SetGeneratorRate(&s, 48000);
  EXPECT_EQ(s.length, 480000.0f);
  SetGeneratorLength(&s, (int64_t{1} << 30) + 5);
  EXPECT_EQ(s.length, 1073741824.0f);
  SetGeneratorLevel(&s, 3);
  EXPECT_EQ(s.level, 0);
}

ProjektInfo* g_adopted = nullptr;

size_t projectCount() {
  size_t n = 0;
  for (ListNode* p = ListFirst(&SysBase->sb_Projekts); p; p = ListNext(p)) ++n;
  return n;
}

TEST_F(Generator, FromAVirtualProjectTheFrequencyIsLimitedAndTheResultBecomesAnObject) {
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Arr";
  r.np_SampleRate = 44100;
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  vip->pi_SampleRate = 44100;
  InstallArrangerModelServices();
  MainSettings.UndoFlags |= 1;
  rangeCommandHooks().generatorDialog = [](GeneratorSettings* s, ProjektInfo* adoptFrom) {
    g_adopted = adoptFrom;
    s->frequency = 30000.0f;
    s->kind = 1;
    s->channels = 1;
    s->length = 4410;
    s->waveform = kWaveSine;
    return 1;
  };
  ui.queueFileAnswer({dir / "GENERATOR.rap"});
  const int undoBefore = vip->pi_UndoCount;
  ProjektInfo* p = RunSignalGenerator(vip);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(generatorSettings().frequency, 22049.0f);
  EXPECT_EQ(p->pi_Length, 4410);
  auto* track = channel(vip, 0);
  ASSERT_EQ(track->si_ObjectCount, 1);
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(ListFirst(&track->si_Objects))->ple_Project, p);
  ASSERT_EQ(vip->pi_UndoCount, undoBefore + 1);
  auto* step = reinterpret_cast<ProjektInfo*>(ListFirst(&vip->pi_UndoList));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(std::string(step->pi_UndoName).rfind(LoadTextById(kTextGeneratorInsert), 0), 0u)
      << step->pi_UndoName;
  EXPECT_NE(std::string(LoadTextById(kTextGeneratorInsert)), "");
}

ProjektInfo* g_active = nullptr;

TEST_F(Generator, TheAdoptBoxTakesThePropertiesOfTheWaveProjectThatEnabledIt) {
  WavData w = valuesFloat(std::vector<double>(20, 0.0), 2);
  w.rate = 48000;
  g_active = makeProject(w, false, "Active");
  ASSERT_NE(g_active, nullptr);
  dspServices().getPlayOrActiveProject = [] { return g_active; };
  rangeCommandHooks().generatorDialog = [](GeneratorSettings* s, ProjektInfo* adoptFrom) {
    g_adopted = adoptFrom;
    s->adopt = adoptFrom != nullptr;
    s->length = 480;
    return 1;
  };
  ui.queueFileAnswer({dir / "GENERATOR.rap"});
  ProjektInfo* p = RunSignalGenerator(nullptr);
  dspServices().getPlayOrActiveProject = nullptr;
  EXPECT_EQ(g_adopted, g_active);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_SampleRate, 48000);
  EXPECT_EQ(channel(p, 0)->si_SampleBytes, 4);
  EXPECT_EQ(channel(p, 0)->si_Channels, 2);
}

TEST_F(Generator, ACancelledDialogOrRequesterMakesNothing) {
  EXPECT_EQ(RunSignalGenerator(nullptr), nullptr);  // no dialog: cancel
  rangeCommandHooks().generatorDialog = [](GeneratorSettings*, ProjektInfo*) { return 1; };
  const size_t before = projectCount();
  EXPECT_EQ(RunSignalGenerator(nullptr), nullptr);  // the requester is cancelled
  EXPECT_EQ(projectCount(), before);
}

}  // namespace
