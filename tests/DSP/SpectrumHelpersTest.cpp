#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DSP/DspServices.h"
#include "DSP/FftByLength.h"
#include "DSP/SignalWrappers.h"
#include "DSP/SpectrumHelpers.h"
#include "core/ProjectRecords.h"

namespace {

TEST(Magnitudes, ConvertOnceAndMarkTheBuffer) {
  std::vector<float> b = {3, 4};
  ToMagnitudeOnce(b.data(), 2, 1.0f, 0, true, false);
  EXPECT_FLOAT_EQ(b[0], 5.0f);
  EXPECT_EQ(b[1], kMagnitudeSentinel);
  ToMagnitudeOnce(b.data(), 2, 1.0f, 0, true, false);
  EXPECT_FLOAT_EQ(b[0], 5.0f) << "a marked buffer is not converted again";

  std::vector<float> c = {3, 4, 6, 8, 0, 0};
  ToMagnitudeOnce(c.data(), 6, 2.0f, 0, true, false);
  EXPECT_FLOAT_EQ(c[0], 10.0f);
  EXPECT_FLOAT_EQ(c[1], 20.0f);

  std::vector<float> real = {-4, 16, 0};
  ToMagnitudeOnce(real.data(), 3, 1.0f, 0, false, true);
  EXPECT_EQ(real[0], 2.0f);
  EXPECT_EQ(real[1], 4.0f);
  EXPECT_EQ(real[2], kMagnitudeSentinel);
  ToMagnitudeOnce(nullptr, 3, 1.0f, 0, false, true);
  ToMagnitudeOnce(real.data(), 0, 1.0f, 0, false, true);
}

TEST(Magnitudes, AProcessedSpectrumKeepsASineInItsBin) {
  constexpr int kBins = 256;
  std::vector<float> x(2 * kBins + 2, 0.0f);
  for (int n = 0; n < 2 * kBins; ++n)
    x[static_cast<size_t>(n)] = std::sin(2 * M_PI * 32 * n / (2 * kBins));
  ASSERT_EQ(FftForwardN(x.data(), 2 * kBins), 0);
  std::vector<float> magnitudes(kBins);
  int status = -1;
  std::vector<float> noise(kBins, 1.0f);  // threshold 0: gain floor + depth
  ProcessedSpectrumMagnitudes(kBins, x.data(), 0, magnitudes.data(), &status, 0, 1, noise.data(),
                              nullptr, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(status, 0);
  const auto loudest = std::max_element(magnitudes.begin(), magnitudes.end()) - magnitudes.begin();
  EXPECT_EQ(loudest, 32);
  EXPECT_GT(magnitudes[32], 100 * magnitudes[100]);
  ProcessedSpectrumMagnitudes(100, x.data(), 0, magnitudes.data(), &status, 0, 0, nullptr, nullptr,
                              0, 0, 0);
  EXPECT_EQ(status, -8) << "200 points are no power of two";
}

TEST(GainCurves, InterpolateInDbBetweenPositiveNeighbours) {
  // 147 bins at 44100 Hz: bin 10 lies at 1500 Hz, bin i at 150 i Hz.
  constexpr int kN = 147;
  struct Row {
    const char* name;
    std::vector<double> freqs, gains;
    int bin;
    double want;
  } rows[] = {
      {"-20 dB halfway in dB", {1000, 2000}, {1.0, 0.01}, 10, 0.1},
      {"a zero gain interpolates linearly", {1000, 2000}, {1.0, 0.0}, 10, 0.5},
      {"no points", {}, {}, 10, 1.0},
      {"before the first point", {1000, 2000}, {0.3, 0.6}, 2, 0.3},
      {"beyond the last point", {1000, 2000}, {0.3, 0.6}, 100, 0.6},
      {"a point within tolerance", {1510, 3000}, {0.25, 1.0}, 10, 0.25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> values(kN, -1.0f);
    InterpolateGainCurve(values.data(), kN, row.freqs.data(), row.gains.data(),
                         static_cast<int>(row.freqs.size()), 44100);
    EXPECT_NEAR(values[static_cast<size_t>(row.bin)], row.want, 1e-6);
  }
}

TEST(GainCurves, ACurveIsResampledOntoTheBins) {
  const std::vector<float> curve = {1.0f, 0.5f, 0.25f, 0.125f};  // at 0, 6000, 12000, 18000 Hz
  std::vector<float> values(96, 0.0f);                           // 250 Hz per bin at 48000
  ResampleGainCurve(values.data(), 96, 48000, curve.data(), 4, 48000);
  EXPECT_NEAR(values[24], 0.5f, 1e-6);
  EXPECT_NEAR(values[36], std::pow(10.0, (20 * std::log10(0.5) + 20 * std::log10(0.25)) / 40),
              1e-6);
  EXPECT_NEAR(values[95], 0.125f, 1e-6);
}

TEST(LineClipping, CutsASegmentToTheRectangle) {
  const DspRect r{10, 10, 110, 60};
  struct Row {
    const char* name;
    float x1, y1, x2, y2;
    int result;
    DspPoint start, end;
  } rows[] = {
      {"inside", 20, 20, 50.4f, 30.6f, 1, {20, 20}, {50, 31}},
      {"crossing left to right", 0, 30, 200, 40, 1, {10, 31}, {110, 36}},
      {"right to left", 200, 20, 0, 20, 0, {200, 20}, {0, 20}},
      {"missing", 0, 0, 200, 5, 0, {0, 0}, {200, 5}},
      {"leaving through the bottom", 20, 20, 60, 100, 1, {20, 20}, {40, 60}},
      {"entering from the left", 0, 20, 40, 40, 1, {10, 25}, {40, 40}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DspPoint a{-1, -1}, b{-1, -1};
    EXPECT_EQ(ClipLineToRect(&r, row.x1, row.y1, row.x2, row.y2, &a, &b), row.result);
    EXPECT_EQ(a.x, row.start.x);
    EXPECT_EQ(a.y, row.start.y);
    EXPECT_EQ(b.x, row.end.x);
    EXPECT_EQ(b.y, row.end.y);
  }
}

ProjektInfo g_project{};
ProjektInfo* scriptedPlayProject() { return &g_project; }

TEST(SmallServices, SampleRateFindAndToggleGoThroughTheInstalledEntries) {
  dspServices() = DspServices{};
  EXPECT_EQ(GetCurrentSampleRate(), 44100) << "without a project";
  dspServices().getPlayOrActiveProject = &scriptedPlayProject;
  g_project.pi_SampleRate = 0;
  EXPECT_EQ(GetCurrentSampleRate(), 44100);
  g_project.pi_SampleRate = 96000;
  EXPECT_EQ(GetCurrentSampleRate(), 96000);

  static int searchFlags = -1;
  dspServices().findSampleInfoByFile = [](const char*, int flags, unsigned, const char*) {
    searchFlags = flags;
    return &g_project;
  };
  EXPECT_EQ(FindOpenSampleByPath(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(searchFlags, -1);
  EXPECT_EQ(FindOpenSampleByPath("take.wav", nullptr, 0), &g_project);
  EXPECT_EQ(searchFlags, 1) << "the open wave projects are searched";

  static ProjektInfo* toggled = nullptr;
  TogglePlaybackOf(&g_project, 1, 0);  // nothing installed: nothing happens
  dspServices().togglePlayback = [](ProjektInfo* p, int, int) { toggled = p; };
  TogglePlaybackOf(&g_project, 1, 0);
  EXPECT_EQ(toggled, &g_project);
  dspServices() = DspServices{};
}

}  // namespace
