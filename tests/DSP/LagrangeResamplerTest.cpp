// The Lagrange resampler over an oversampled stream: weights, the anti-
// imaging cascades, block counts, ratio ramps, silence, independence of
// two resamplers and a round trip of a sine through sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DSP/FftByLength.h"
#include "DSP/LagrangeResampler.h"
#include "DspFixtures.h"
#include "tests/kit/TestKit.h"

namespace {

std::vector<float> Sine(int frames, int channels, double frequency, double rate, float amplitude) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] =
          amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / rate));
  return out;
}

// Runs a whole signal through ResampleBlock in blocks and returns the output.
std::vector<float> ResampleAll(StereoResampler& r, const std::vector<float>& in, int channels,
                               float ratio, int block = 1024) {
  std::vector<float> out, chunk(static_cast<size_t>(4 * block / ratio + 64) * channels);
  const int frames = static_cast<int>(in.size()) / channels;
  for (int at = 0; at < frames; at += block) {
    const int n = std::min(block, frames - at);
    const int got =
        r.ResampleBlock(in.data() + static_cast<size_t>(at) * channels, chunk.data(), n,
                        static_cast<int>(chunk.size()) / channels, channels == 1, ratio);
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<size_t>(got) * channels);
  }
  return out;
}

TEST(LagrangeResampler, WeightsAreLagrangePolynomials) {
  float w[5];
  ASSERT_NE(LagrangeWeights(0, w), nullptr);
  const float unit[5] = {0, 0, 1, 0, 0};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(w[j], unit[j]) << j;
  for (int index : {1, 1000, 2000, 3999}) {
    ASSERT_NE(LagrangeWeights(index, w), nullptr);
    const double t = index / 4000.0;
    // Exact for polynomials of degree 4: sum w = 1, sum w x node = t.
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3] + w[4], 1.0, 1e-6) << index;
    EXPECT_NEAR(-2 * w[0] - w[1] + w[3] + 2 * w[4], t, 1e-6) << index;
    EXPECT_NEAR(4 * w[0] + w[1] + w[3] + 4 * w[4], t * t, 1e-6) << index;
  }
  EXPECT_EQ(LagrangeWeights(4000, w), nullptr);
  EXPECT_EQ(LagrangeWeights(-1, w), nullptr);
}

TEST(LagrangeResampler, NearSilenceTest) {
  const float tiny = std::ldexp(1.0f, -32), edge = std::ldexp(1.0f, -31);
  struct Case {
    std::vector<float> values;
    int count, stride, expect;
  } cases[] = {
      {{0, tiny, -tiny, 0}, 4, 0, 1},
      {{0, edge, 0, 0}, 4, 0, 0},
      {{0, edge, 0, 0}, 2, 1, 1},  // reads 0 and 2 only
      {{1, 0}, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsBlockNearSilent(c.values.data(), c.count, c.stride), c.expect);
}

TEST(LagrangeResampler, AntiImagingCascadesMatchScipy) {
  // At ratio 1 / F every output lands on an oversampled value (table index
  // 0), the filtered value p - 2: the stuffed, filtered stream itself.
  const std::vector<float> input = dsptest::Noise(64, 23);
  for (int factor : {3, 20}) {
    const std::vector<float> expected =
        dsptest::Fixture("antiimage_f" + std::to_string(factor) + ".f32");
    ASSERT_EQ(expected.size(), 64u * factor);
    Oversampler o;
    if (factor == 3)
      ASSERT_EQ(InitOversampler(3, 4, 0, &o), 0);
    else
      ASSERT_EQ(InitOversampler(20, 8, 8, &o), 0);
    std::vector<float> out(expected.size() + 8, 0.0f);
    const int n =
        ResampleMono(&o, input.data(), 64, out.data(), static_cast<int>(out.size()), 1.0f / factor);
    ASSERT_GE(n, 64 * factor - 8);
    float peak = 0;
    for (float v : expected) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    for (int i = 2; i < n; ++i)
      ASSERT_NEAR(out[i], expected[i - 2], 1e-4 * peak) << "factor " << factor << " at " << i;
    FreeOversampler(&o);
  }
  // Other choices leave the cascade unset and pass the stuffed values on.
  Oversampler plain;
  EXPECT_EQ(InitOversampler(4, 4, 0, &plain), 1);
  const float ones[4] = {1, 1, 1, 1};
  float out[16];
  ASSERT_EQ(ResampleMono(&plain, ones, 4, out, 16, 0.25f), 16);  // positions 0 ... 15
  EXPECT_EQ(out[2], 4.0f);  // F x the input, then the stuffed zeros
  EXPECT_EQ(out[3], 0.0f);
  FreeOversampler(&plain);
}

TEST(LagrangeResampler, RatiosAndCounts) {
  const std::vector<float> ones(2000, 1.0f);
  struct Case {
    int highQuality;
    float ratio;
    int maxOutput, low, high;
  } cases[] = {
      {0, 2.0f, 4000, 495, 505},   {1, 2.0f, 4000, 495, 505},  {0, 0.5f, 4000, 1990, 2010},
      {0, 0.5f, 1500, 1500, 1500}, {0, 1.0f, 4000, 995, 1005}, {0, 0.005f, 4000, 0, 0},
      {0, 0.01f, 4000, 0, 0},
  };
  for (const Case& c : cases) {
    StereoResampler r(c.highQuality, 0);
    std::vector<float> out(2 * 4000);
    const int n = r.ResampleBlock(ones.data(), out.data(), 1000, c.maxOutput, 0, c.ratio);
    EXPECT_GE(n, c.low) << c.ratio;
    EXPECT_LE(n, c.high) << c.ratio;
  }
  StereoResampler r(0, 0);
  std::vector<float> out(100);
  EXPECT_EQ(r.ResampleBlock(nullptr, out.data(), 10, 10, 1, 1.0f), 0);
  EXPECT_EQ(r.ResampleBlock(ones.data(), nullptr, 10, 10, 1, 1.0f), 0);
  EXPECT_EQ(r.ResampleBlock(ones.data(), out.data(), 0, 10, 1, 1.0f), 0);
  for (float bad : {NAN, INFINITY, 1e7f, -2.0f})
    EXPECT_EQ(r.ResampleBlock(ones.data(), out.data(), 10, 10, 1, bad), 0) << bad;
}

TEST(LagrangeResampler, ConstantInputSettlesAtOne) {
  for (int hq : {0, 1}) {
    for (int mono : {1, 0}) {
      StereoResampler r(hq, 0);
      const int channels = mono ? 1 : 2;
      const std::vector<float> ones(static_cast<size_t>(8192) * channels, 1.0f);
      const std::vector<float> out = ResampleAll(r, ones, channels, 1.0f);
      ASSERT_GT(out.size(), 4000u * channels);
      // The cascades pass 0.99 and 0.98 at 0 Hz.
      for (size_t i = out.size() - 1000; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 1.0f, 0.03f) << "quality " << hq << " at " << i;
    }
  }
}

TEST(LagrangeResampler, ARatioChangeRampsOverTheNextBlock) {
  Oversampler o;
  ASSERT_EQ(InitOversampler(3, 4, 0, &o), 0);
  const std::vector<float> in(1000, 0.5f);
  std::vector<float> out(4000);
  const int first = ResampleMono(&o, in.data(), 1000, out.data(), 4000, 1.0f);
  EXPECT_NEAR(first, 1000, 3);
  EXPECT_FLOAT_EQ(o.step, 3.0f);
  const int second = ResampleMono(&o, in.data(), 1000, out.data(), 4000, 2.0f);
  // A jump would give about 500; the ramp lies between the two rates.
  EXPECT_GT(second, 550);
  EXPECT_LT(second, 950);
  EXPECT_GT(o.step, 3.0f);
  // The ramp ends at the new step and goes no further.
  ResampleMono(&o, in.data(), 1000, out.data(), 4000, 2.0f);
  ResampleMono(&o, in.data(), 1000, out.data(), 4000, 2.0f);
  EXPECT_FLOAT_EQ(o.step, 6.0f);
  const int settled = ResampleMono(&o, in.data(), 1000, out.data(), 4000, 2.0f);
  EXPECT_NEAR(settled, 500, 3);
  FreeOversampler(&o);
  // With one input value left (here taken by the output that waited) the
  // new step is taken at once.
  Oversampler w;
  ASSERT_EQ(InitOversampler(3, 4, 0, &w), 0);
  EXPECT_EQ(ResampleMono(&w, in.data(), 0, out.data(), 4000, 1.0f), 0);
  EXPECT_EQ(w.pending, 1);
  EXPECT_EQ(ResampleMono(&w, in.data(), 1, out.data(), 4000, 2.0f), 1);
  EXPECT_FLOAT_EQ(w.step, 6.0f);
  EXPECT_EQ(w.ramping, 0);
  FreeOversampler(&w);
}

TEST(LagrangeResampler, OutputThatWaitsForInputIsKept) {
  // Block sizes must not change the stream: one block of 3000 against
  // blocks of 7 frames give the same values.
  const std::vector<float> in = dsptest::Noise(3000, 3);
  Oversampler a, b;
  ASSERT_EQ(InitOversampler(3, 4, 0, &a), 0);
  ASSERT_EQ(InitOversampler(3, 4, 0, &b), 0);
  std::vector<float> whole(5000), pieces;
  const int n = ResampleMono(&a, in.data(), 3000, whole.data(), 5000, 0.73f);
  EXPECT_NEAR(n, 3000 / 0.73, 3);
  std::vector<float> chunk(64);
  for (int at = 0; at < 3000; at += 7) {
    const int got =
        ResampleMono(&b, in.data() + at, std::min(7, 3000 - at), chunk.data(), 64, 0.73f);
    pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + got);
  }
  ASSERT_EQ(static_cast<int>(pieces.size()), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(pieces[i], whole[i]) << i;
  FreeOversampler(&a);
  FreeOversampler(&b);
}

TEST(LagrangeResampler, SilentBlocksSkipTheLowPasses) {
  StereoResampler r(0, 0);
  const std::vector<float> silence(2 * 512, 0.0f), loud = Sine(512, 2, 440, 44100, 0.5f);
  std::vector<float> out(2 * 2048);
  r.ResampleBlock(loud.data(), out.data(), 512, 2048, 0, 1.5f);
  EXPECT_EQ(r.inputLeft.skip, 0);
  EXPECT_EQ(r.inputLeft.active, 1);
  r.ResampleBlock(silence.data(), out.data(), 512, 2048, 0, 1.5f);
  EXPECT_EQ(r.inputLeft.skip, 1);
  EXPECT_EQ(r.outputRight.skip, 1);
  r.ResampleBlock(loud.data(), out.data(), 512, 2048, 0, 1.5f);
  EXPECT_EQ(r.inputLeft.skip, 0);
  EXPECT_EQ(r.outputRight.skip, 0);
}

TEST(LagrangeResampler, TwoResamplersRunAtOnce) {
  const std::vector<float> a = Sine(48000, 2, 1000, 44100, 0.5f);
  const std::vector<float> b = Sine(48000, 2, 3000, 44100, 0.25f);
  StereoResampler refA(0, 0), refB(0, 0);
  const std::vector<float> wantA = ResampleAll(refA, a, 2, 0.91875f),
                           wantB = ResampleAll(refB, b, 2, 1.3f);
  StereoResampler ra(0, 0), rb(0, 0);
  std::vector<float> gotA, gotB;
  std::thread ta([&] { gotA = ResampleAll(ra, a, 2, 0.91875f, 700); });
  std::thread tb([&] { gotB = ResampleAll(rb, b, 2, 1.3f, 300); });
  ta.join();
  tb.join();
  ASSERT_EQ(gotA.size(), wantA.size());
  ASSERT_EQ(gotB.size(), wantB.size());
  for (size_t i = 0; i < wantA.size(); ++i) ASSERT_NEAR(gotA[i], wantA[i], 1e-6) << i;
  for (size_t i = 0; i < wantB.size(); ++i) ASSERT_NEAR(gotB[i], wantB[i], 1e-6) << i;
}

double SoxRmsDb(const std::filesystem::path& wav) {
  const std::string text = testkit::expectTool({"sox", wav.string(), "-n", "stats"});
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("RMS lev dB", 0) == 0) return std::stod(line.substr(10));
  ADD_FAILURE() << "no RMS level in: " << text;
  return 0;
}

std::vector<int16_t> To16(const std::vector<float>& v) {
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(v[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

TEST(LagrangeResampler, SineAt441ResampledTo48KeepsLevelAndPitch) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  const std::vector<float> in = Sine(2 * 44100, 2, 1000, 44100, 0.5f);
  testkit::writeWav16(dir / "in.wav", To16(in), 2, 44100);
  const double inDb = SoxRmsDb(dir / "in.wav");
  // The factor-20 cascade passes 0.98 (-0.18 dB) at 1 kHz, the factor-3 one
  // 0.99 (-0.1 dB): the level holds within what each cascade passes.
  struct Case {
    int highQuality;
    double tolerance;
  } cases[] = {{0, 0.1}, {1, 0.2}};
  for (const Case& c : cases) {
    StereoResampler r(c.highQuality, 0);
    const std::vector<float> out = ResampleAll(r, in, 2, 44100.0f / 48000.0f);
    EXPECT_NEAR(static_cast<double>(out.size()) / 2, 2 * 48000, 50);
    const auto path = dir / ("out" + std::to_string(c.highQuality) + ".wav");
    testkit::writeWav16(path, To16(out), 2, 48000);
    const double outDb = SoxRmsDb(path);
    EXPECT_NEAR(outDb, inDb, c.tolerance) << "quality " << c.highQuality;

    // The spectrum of 32768 frames of the left channel peaks at 1 kHz.
    const int n = 32768;
    std::vector<float> left(n + 2);
    for (int i = 0; i < n; ++i) left[i] = out[2 * (i + 4000)];
    ASSERT_EQ(FftForwardN(left.data(), n), 0);
    int peak = 0;
    double best = 0;
    for (int k = 1; k <= n / 2; ++k) {
      const double m = std::hypot(left[2 * k], left[2 * k + 1]);
      if (m > best) {
        best = m;
        peak = k;
      }
    }
    EXPECT_NEAR(peak * 48000.0 / n, 1000.0, 48000.0 / n) << "quality " << c.highQuality;
  }
}

}  // namespace
