// The one-band parametric filter and the ready-made filters: ranges and
// switches as made by the factory, the output gain, the pass-through, the
// widths of cut and boost, the normalisation and the response against the
// design formula (numpy), and the macro knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioEffects/ParametricEQ.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"
#include "tests/kit/TestKit.h"

using builtinkit::Made;
using builtinkit::SoxStat;

TEST(ParametricFilter, TheFactoryMakesEachFilterWithItsRangesAndSwitch) {
  struct Row {
    int type, answers;
    const char* name;
    float fmin, fmax, fdef, dmin, dmax, ddef, qmin, qmax, qdef;
    bool startsOff;
  } const rows[] = {
      {121, 121, "parametric EQ", 0.477f, 3, 2, -20.5f, 20.5f, 0, 0.1f, 5, 1, false},
      {120, 122, "filter none", 0.5f, 3, 2, -18, 18, 0, 0.1f, 5, 1, true},
      {122, 122, "filter none", 0.5f, 3, 2, -18, 18, 0, 0.1f, 5, 1, true},
      {123, 123, "filter wah", 1, 2, 2, -18, 18, 16, 0.1f, 1, 1, true},
      {124, 124, "low cut", 0.5f, 3, 1, -18, 18, -16, 0.1f, 5, 4, true},
      {125, 125, "high cut", 0.5f, 3, 2.8f, -18, 18, -16, 0.1f, 5, 4, true},
      {126, 126, "mid boost", 0.5f, 3, 2, -18, 18, 16, 0.1f, 5, 2, true},
      {127, 127, "high boost", 0.5f, 3, 2.8f, -18, 18, 16, 0.1f, 5, 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Made<CParametricEQ> f(r.type);
    ASSERT_NE(f.effect, nullptr);
    EXPECT_EQ(f->GetType(0), r.answers);
    EXPECT_STREQ(f->GetName(), r.name);
    ASSERT_EQ(f->GetParameterCount(), 4);
    const float expect[4][3] = {{r.fmin, r.fmax, r.fdef},
                                {r.dmin, r.dmax, r.ddef},
                                {r.qmin, r.qmax, r.qdef},
                                {-12.5f, 12.5f, 0}};
    const char* names[4] = {"frequency", "damping", "quality", "volume"};
    for (int id = 0; id < 4; ++id) {
      float mn = 0, mx = 0, df = 0;
      ASSERT_TRUE(f->GetParameterRange(id, &mn, &mx, &df));
      EXPECT_STREQ(f->GetParameterName(id), names[id]);
      EXPECT_EQ(mn, expect[id][0]);
      EXPECT_EQ(mx, expect[id][1]);
      EXPECT_EQ(df, expect[id][2]);
      EXPECT_EQ(f->GetParameterValue(id), expect[id][2]);
    }
    EXPECT_EQ(f->IsPowerOn(0), !r.startsOff);
    if (r.startsOff) {
      EXPECT_FALSE(f->IsActive());
    }
  }
}

TEST(ParametricFilter, AFreshLowCutLeavesTheBlockUntilSwitchedOn) {
  Made<CParametricEQ> f(124);
  ASSERT_NE(f.effect, nullptr);
  f->SetProperty(4, 7);
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = std::sin(0.01f * i) * 0.5f;
  const std::vector<float> before = block;
  ASSERT_EQ(f->ProcessFloat(block.data(), 2048, nullptr), 0);
  EXPECT_EQ(block, before);
  f->SetPowerOn(true, 0, false);
  EXPECT_TRUE(f->IsActive());
  ASSERT_EQ(f->ProcessFloat(block.data(), 2048, nullptr), 0);
  EXPECT_NE(block, before);
}

// The output gain through the runner: -4 dB lowers a file by 12 dB (cuts
// count three times), +4 dB raises it by 4 dB; sox measures the levels.
TEST(ParametricFilter, VolumeSetsTheOutputGainReadBackBySox) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* format;
    float volume;
    double expectDb;
  } const cases[] = {{"-b 16", -4, -12},
                     {"-e floating-point -b 32", -4, -12},
                     {"-b 16", 4, 4},
                     {"-e floating-point -b 32", 4, 4}};
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.volume));
    Made<CParametricEQ> f(121);
    ASSERT_NE(f.effect, nullptr);
    f->SetParameterValue(CParametricEQ::kVolume, c.volume, true, true);
    EXPECT_FLOAT_EQ(f->GetOutputGain(), std::pow(10.0f, (c.volume < 0 ? 3 : 1) * c.volume / 20));
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    ASSERT_TRUE(builtinkit::SoxMake(in, c.format, "synth 0.5 sine 440 gain -12"));
    effectrunner::WavData d;
    ASSERT_TRUE(effectrunner::ReadWav(in, &d));
    ASSERT_EQ(builtinkit::RunInFormat(f.effect, d, 256), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    EXPECT_NEAR(SoxStat(out, "RMS lev dB") - SoxStat(in, "RMS lev dB"), c.expectDb, 0.05);
    EXPECT_EQ(effectrunner::Capture("soxi -t -r -c -b '" + out + "'"),
              effectrunner::Capture("soxi -t -r -c -b '" + in + "'"));
  }
}

TEST(ParametricFilter, DampingZeroWithVolumeZeroPassesBitExact) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  for (const char* format : {"-b 16", "-e floating-point -b 32"}) {
    SCOPED_TRACE(format);
    Made<CParametricEQ> f(121);
    ASSERT_NE(f.effect, nullptr);
    EXPECT_FALSE(f->IsActive());
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    ASSERT_TRUE(builtinkit::SoxMake(in, format, "synth 0.2 pinknoise gain -6"));
    effectrunner::WavData d;
    ASSERT_TRUE(effectrunner::ReadWav(in, &d));
    ASSERT_EQ(builtinkit::RunInFormat(f.effect, d, 300), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    EXPECT_EQ(testkit::readFile(out), testkit::readFile(in));
  }
}

namespace {

// The level change sox measures on a sine of `hz` through the filter.
double GainAt(CParametricEQ* f, double hz, const testkit::TempDir& dir) {
  const std::string in = (dir / "sine.wav").string(), out = (dir / "sine-out.wav").string();
  builtinkit::SoxMake(in, "-e floating-point -b 32",
                      "synth 1 sine " + std::to_string(hz) + " gain -30");
  effectrunner::WavData d;
  if (!effectrunner::ReadWav(in, &d)) return std::nan("");
  f->ResetDsp();
  builtinkit::RunInFormat(f, d, 512);
  // The first 0.2 s hold the filter's settling.
  d.samples.erase(d.samples.begin(), d.samples.begin() + 2 * 8820);
  effectrunner::WriteWav(out, d);
  builtinkit::SoxMake(in, "-e floating-point -b 32",
                      "synth 0.8 sine " + std::to_string(hz) + " gain -30");
  return SoxStat(out, "RMS lev dB") - SoxStat(in, "RMS lev dB");
}

}  // namespace

// Frequency 2 (2000 Hz), quality 4: a cut of 16 dB is 1000 Hz wide, a boost
// 500 Hz. At the band edges (f0 +- half the bandwidth, where the all-pass
// turns by a quarter) a cut has risen to about -2.3 / -3.3 dB and a boost
// still holds about 12.8 / 13.3 dB; a cut only 500 Hz wide would still be
// near -7 dB at 2500 Hz.
TEST(ParametricFilter, ACutIsTwiceAsWideAsABoost) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  Made<CParametricEQ> cut(121), boost(121);
  ASSERT_NE(cut.effect, nullptr);
  ASSERT_NE(boost.effect, nullptr);
  for (auto* f : {cut.effect, boost.effect}) {
    f->SetParameterValue(CParametricEQ::kFrequency, 2.0f, true, true);
    f->SetParameterValue(CParametricEQ::kQuality, 4.0f, true, true);
  }
  cut->SetParameterValue(CParametricEQ::kDamping, -16.0f, true, true);
  boost->SetParameterValue(CParametricEQ::kDamping, 16.0f, true, true);
  EXPECT_NEAR(cut->GetDesignedSet()[0], 2000.0f, 0.01f);
  EXPECT_NEAR(cut->GetDesignedSet()[1], 1000.0f, 0.01f);
  EXPECT_NEAR(boost->GetDesignedSet()[1], 500.0f, 0.01f);
  struct Point {
    CParametricEQ* f;
    double hz, db;
  } const points[] = {
      {cut.effect, 2000, -16.0},   {cut.effect, 1500, -2.32},  {cut.effect, 2500, -3.33},
      {cut.effect, 200, 0.0},      {boost.effect, 2000, 16.0}, {boost.effect, 1750, 12.81},
      {boost.effect, 2250, 13.32}, {boost.effect, 200, 0.0},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.hz) + (p.f == cut.effect ? " cut" : " boost"));
    EXPECT_NEAR(GainAt(p.f, p.hz, dir), p.db, 0.3);
  }
}

// The impulse response's spectrum against the formula (numpy), for the
// bin 255 normalisation (f0 below fs / 8) and the bin 0 one (above).
TEST(ParametricFilter, TheMeasuredResponseFollowsTheDesignFormula) {
  TESTKIT_REQUIRE_TOOL("/usr/bin/python3");
  struct Case {
    float frequency, damping, quality;
    int rate, bin;
  } const cases[] = {
      {2.0f, -16.0f, 4.0f, 44100, 255},  {2.0f, 16.0f, 4.0f, 44100, 255},
      {0.477f, 20.5f, 5.0f, 44100, 255}, {2.9f, -12.0f, 1.0f, 44100, 0},
      {2.8f, 9.0f, 2.0f, 48000, 0},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    EffectCreateInfo record{};
    record.sampleRate = c.rate;
    Made<CParametricEQ> f(121, &record);
    ASSERT_NE(f.effect, nullptr);
    f->SetParameterValue(CParametricEQ::kFrequency, c.frequency, true, true);
    f->SetParameterValue(CParametricEQ::kQuality, c.quality, true, true);
    f->SetParameterValue(CParametricEQ::kDamping, c.damping, true, true);
    EXPECT_EQ(f->GetReferenceBin(), c.bin);
    effectrunner::WavData d;
    d.rate = c.rate;
    d.channels = 2;
    d.bits = 32;
    d.isFloat = true;
    d.samples.assign(2 * 16384, 0.0f);
    d.samples[0] = d.samples[1] = 0.5f;
    ASSERT_EQ(builtinkit::RunInFormat(f.effect, d, 256), 0);
    const std::string out = (dir / "impulse.wav").string();
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    const float* set = f->GetDesignedSet();
    char args[160];
    std::snprintf(args, sizeof args, " 0.5 %.9g %.9g %.9g", set[0], set[1], set[2]);
    const std::string got = effectrunner::Capture("/usr/bin/python3 '" CORVADYNE_TEST_DATA_DIR
                                                  "/effects/peak_filter_response.py' '" +
                                                  out + "'" + args);
    double dev = 99;
    ASSERT_EQ(std::sscanf(got.c_str(), "maxdev %lf", &dev), 1) << got;
    EXPECT_LT(dev, 0.2);
    // Both channels run the same filter with their own history.
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(d.samples[2 * i], d.samples[2 * i + 1]);
  }
}

TEST(ParametricFilter, TheKnobsMoveFrequencyAndQualityOrDamping) {
  struct Row {
    int type, secondId;
  } const rows[] = {{123, CParametricEQ::kQuality},
                    {124, CParametricEQ::kDamping},
                    {126, CParametricEQ::kDamping},
                    {122, CParametricEQ::kDamping}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Made<CParametricEQ> f(r.type);
    ASSERT_NE(f.effect, nullptr);
    float mn = 0, mx = 0;
    ASSERT_TRUE(f->GetParameterRange(r.secondId, &mn, &mx, nullptr));
    const int* ids = f->SetMacroValue(1, 60.0f);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], r.secondId);
    EXPECT_EQ(ids[1], -1);
    EXPECT_FLOAT_EQ(f->GetParameterValue(r.secondId), mn + (mx - mn) * 0.25f);
    EXPECT_EQ(f->GetMacroValue(1), 60);
    ids = f->SetMacroValue(0, 240.0f);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], CParametricEQ::kFrequency);
    float fmax = 0;
    f->GetParameterRange(CParametricEQ::kFrequency, nullptr, &fmax, nullptr);
    EXPECT_EQ(f->GetParameterValue(CParametricEQ::kFrequency), fmax);
  }
  Made<CParametricEQ> plain(121);
  EXPECT_EQ(plain->SetMacroValue(0, 100.0f), nullptr);
  EXPECT_EQ(plain->GetMacroValue(0), 0);
}

// A mono stream is one channel with one history, not two interleaved
// halves: it gives what the left channel of a stereo stream gives, output
// gain included on every sample.
TEST(ParametricFilter, AMonoStreamIsFilteredAsOneChannel) {
  Made<CParametricEQ> mono(121), stereo(121);
  ASSERT_NE(mono.effect, nullptr);
  ASSERT_NE(stereo.effect, nullptr);
  for (CParametricEQ* f : {mono.effect, stereo.effect}) {
    f->SetParameterValue(CParametricEQ::kDamping, 12.0f, true, true);
    f->SetParameterValue(CParametricEQ::kVolume, -2.0f, true, true);
  }
  mono->SetProperty(4, 5);
  stereo->SetProperty(4, 7);
  std::vector<float> m(1024), s(2048);
  for (int i = 0; i < 1024; ++i) m[i] = s[2 * i] = s[2 * i + 1] = 0.3f * std::sin(0.13f * i);
  ASSERT_EQ(mono->ProcessFloat(m.data(), 4096, nullptr), 0);
  ASSERT_EQ(stereo->ProcessFloat(s.data(), 8192, nullptr), 0);
  for (int i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(m[i], s[2 * i]) << i;
}
