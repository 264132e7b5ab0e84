// The partitioned convolution engine against a direct convolution computed
// here, on impulse responses sox made, and the valve amplifier's cabinet
// applied to a sox-made noise file (measured with sox's stats).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/ConvolutionEngine.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ValveAmplifier.h"
#include "tests/AudioEffects/AllocationCounter.h"
#include "tests/AudioEffects/EffectSampleFolder.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using effectrunner::PresetFolder;

// The samples of a sound file as 32-bit floats, decoded by sox.
std::vector<float> SoxFloats(const fs::path& file, const fs::path& raw) {
  testkit::expectTool({"sox", file.string(), "-t", "f32", raw.string()});
  const std::string bytes = testkit::readFile(raw);
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// y[n] = g * sum h[j] x[n - j] for interleaved x of `channels` channels,
// response channel min(c, responseChannels - 1), g scaling the response
// to unit mean energy per channel.
std::vector<double> DirectConvolution(const std::vector<float>& x, int channels,
                                      const std::vector<float>& h, int responseChannels, int taps) {
  double energy = 0;
  for (int j = 0; j < taps; ++j)
    for (int c = 0; c < responseChannels; ++c) {
      const double v = h[size_t(j * responseChannels + c)];
      energy += v * v;
    }
  const double g = 1.0 / std::sqrt(energy / responseChannels);
  const int frames = static_cast<int>(x.size()) / channels;
  std::vector<double> y(x.size(), 0.0);
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c) {
      const int rc = std::min(c, responseChannels - 1);
      double sum = 0;
      for (int j = 0; j < taps && j <= n; ++j)
        sum += double(h[size_t(j * responseChannels + rc)]) * x[size_t((n - j) * channels + c)];
      y[size_t(n * channels + c)] = g * sum;
    }
  return y;
}

// A reproducible signal in -0.5..0.5.
std::vector<float> Signal(int frames, int channels) {
  std::vector<float> x(size_t(frames) * size_t(channels));
  uint32_t state = 12345;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  return x;
}

// Runs x through the engine in pieces of uneven length.
void ProcessInPieces(ConvolutionEngine& engine, std::vector<float>& x, int channels) {
  const int pieces[] = {37, 128, 1, 500, 64, 3, 1000, 255};
  const int frames = static_cast<int>(x.size()) / channels;
  int at = 0;
  for (int i = 0; at < frames; ++i) {
    const int n = std::min(pieces[i % 8], frames - at);
    engine.Process(x.data() + size_t(at) * size_t(channels), n, channels);
    at += n;
  }
}

TEST(ConvolutionEngine, OutputIsTheDirectConvolutionDelayedByTheBlockLength) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const fs::path mono = folder.root / "AmpSim" / "mono.wav";
  const fs::path stereo = folder.root / "AmpSim" / "stereo.wav";
  // Decaying low-passed noise, as cabinet responses are made (882 frames),
  // and a stereo one with another filter on the right (441 frames).
  // clang-format off
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", mono.string(), "synth",
                       "0.02", "whitenoise", "gain", "-6", "lowpass", "4000", "fade", "0", "0.02",
                       "0.015"});
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", stereo.string(), "synth",
                       "0.01", "whitenoise", "whitenoise", "gain", "-6", "lowpass", "2500",
                       "fade", "0", "0.01", "0.008"});
  // clang-format on
  const std::string monoBefore = testkit::readFile(mono);
  struct Case {
    fs::path file;
    int responseChannels, channels, block, percent;
  };
  const Case cases[] = {
      {mono, 1, 1, 64, 100},     // many partitions
      {mono, 1, 2, 100, 100},    // a block that is no power of two, both channels one response
      {mono, 1, 1, 2048, 100},   // one partition longer than the response
      {mono, 1, 1, 64, 50},      // half the response
      {stereo, 2, 2, 128, 100},  // a response per channel
      {stereo, 2, 1, 32, 100},   // a mono signal takes the left response
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " block " + std::to_string(c.block) + " channels " +
                 std::to_string(c.channels) + " percent " + std::to_string(c.percent));
    const std::vector<float> h = SoxFloats(c.file, folder.root / "h.f32");
    const int available = static_cast<int>(h.size()) / c.responseChannels;
    ASSERT_GT(available, 400);
    ConvolutionEngine engine;
    ProjektInfo* project = ConvolutionEngine::ResponseProject(c.file.c_str(), 44100);
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(engine.SetResponse(project));
    EXPECT_EQ(engine.ResponsePath(), c.file.string());
    EXPECT_EQ(engine.ResponseChannels(), c.responseChannels);
    engine.Configure(c.block, c.percent);
    ASSERT_TRUE(engine.Analyse());
    engine.Finish();
    const int taps = available * c.percent / 100;
    EXPECT_EQ(engine.ResponseFrames(), taps);
    EXPECT_EQ(engine.BlockLength(), c.block);
    const int frames = 3 * (available + c.block) + 77;
    std::vector<float> x = Signal(frames, c.channels);
    const std::vector<double> want = DirectConvolution(x, c.channels, h, c.responseChannels, taps);
    ProcessInPieces(engine, x, c.channels);
    double peak = 0, worst = 0;
    for (int n = 0; n < frames; ++n)
      for (int ch = 0; ch < c.channels; ++ch) {
        const size_t at = size_t(n * c.channels + ch);
        const double expected = n < c.block ? 0.0 : want[at - size_t(c.block * c.channels)];
        peak = std::max(peak, std::fabs(expected));
        worst = std::max(worst, std::fabs(x[at] - expected));
      }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(worst, 2e-5 * peak) << "worst deviation " << worst;
  }
  EXPECT_EQ(testkit::readFile(mono), monoBefore);
}

TEST(ConvolutionEngine, BlocksAllocateNothingAndAResetClearsTheTail) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const fs::path ir = folder.root / "AmpSim" / "ir.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", ir.string(), "synth",
                       "0.05", "whitenoise", "lowpass", "3000", "fade", "0", "0.05", "0.04"});
  ConvolutionEngine engine;
  ASSERT_TRUE(engine.SetResponse(ConvolutionEngine::ResponseProject(ir.c_str(), 44100)));
  engine.Configure(64, 100);
  ASSERT_TRUE(engine.Analyse());
  std::vector<float> x = Signal(4096, 2);
  const std::vector<float> again = x;
  effectrunner::StartCountingAllocations();
  for (int i = 0; i < 16; ++i) engine.Process(x.data() + 512 * i, 256, 2);
  const long allocations = effectrunner::StopCountingAllocations();
  if (effectrunner::AllocationsCounted()) {
    EXPECT_EQ(allocations, 0);
  }
  // After a reset the same input gives the same output as from the start:
  // nothing of the earlier blocks rings on.
  std::vector<float> first = again, second = again;
  engine.Reset();
  engine.Process(first.data(), 2048, 2);
  engine.MarkForReset();
  engine.Process(second.data(), 2048, 2);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, again);
}

TEST(ConvolutionEngine, WithoutAResponseTheSignalPasses) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const fs::path ir = folder.root / "AmpSim" / "ir.wav";
  const fs::path silent = folder.root / "AmpSim" / "silent.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", ir.string(), "synth",
                       "0.01", "whitenoise", "fade", "0", "0.01", "0.008"});
  testkit::expectTool({"sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "1", silent.string(),
                       "trim", "0", "0.01"});
  ConvolutionEngine engine;
  std::vector<float> x = Signal(300, 2);
  const std::vector<float> original = x;
  engine.Process(x.data(), 300, 2);
  EXPECT_EQ(x, original);  // nothing analysed: unchanged, undelayed
  EXPECT_FALSE(engine.Analyse());
  EXPECT_FALSE(engine.SetResponse(nullptr));
  EXPECT_EQ(
      ConvolutionEngine::ResponseProject((folder.root / "AmpSim" / "gone.wav").c_str(), 44100),
      nullptr);
  EXPECT_EQ(ConvolutionEngine::ResponseProject("", 44100), nullptr);
  ASSERT_TRUE(engine.SetResponse(ConvolutionEngine::ResponseProject(ir.c_str(), 44100)));
  // A silent file is no response: the one set before stays.
  EXPECT_FALSE(engine.SetResponse(ConvolutionEngine::ResponseProject(silent.c_str(), 44100)));
  EXPECT_EQ(engine.ResponsePath(), ir.string());
  engine.Configure(64, 100);
  ASSERT_TRUE(engine.Analyse());
  engine.Process(x.data(), 300, 2);
  EXPECT_NE(x, original);
  // Other partitions need the response again: the analysis made before
  // goes and, with the response finished, the signal passes.
  engine.Finish();
  engine.Configure(128, 100);
  EXPECT_FALSE(engine.Analysed());
  EXPECT_FALSE(engine.Analyse());
  x = original;
  engine.Process(x.data(), 300, 2);
  EXPECT_EQ(x, original);
  ASSERT_TRUE(engine.SetResponse(ConvolutionEngine::ResponseProject(ir.c_str(), 44100)));
  ASSERT_TRUE(engine.Analyse());
  // Three channels are not taken.
  std::vector<float> three = Signal(90, 3);
  const std::vector<float> threeBefore = three;
  engine.Process(three.data(), 30, 3);
  EXPECT_EQ(three, threeBefore);
  engine.Release();
  EXPECT_FALSE(engine.HasResponse());
  EXPECT_FALSE(engine.Analysed());
  x = original;
  engine.Process(x.data(), 300, 2);
  EXPECT_EQ(x, original);
}

// "RMS lev dB" of the first channel in the report of sox's stats effect.
double RmsDb(const std::string& report) {
  const size_t at = report.find("RMS lev dB");
  if (at == std::string::npos) return 0.0;
  return std::stod(report.substr(at + 10));
}

double MeasureRms(const fs::path& raw, bool highOnly) {
  std::vector<std::string> argv = {"sox", "-t", "f32",        "-r", "44100",
                                   "-c",  "2",  raw.string(), "-n"};
  if (highOnly) argv.insert(argv.end(), {"sinc", "5000"});
  argv.push_back("stats");
  return RmsDb(testkit::expectTool(argv));
}

// The amplifier with a low-passed cabinet response (made by sox) on white
// noise (made by sox): the sound above 5 kHz falls away, the level of the
// whole stays; the 16-bit path gives the float one within a step.
TEST(ValveAmplifier, TheCabinetResponseShapesTheSound) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const fs::path ir = folder.root / "AmpSim" / "va_Closed 4x12.wav";
  const fs::path noise = folder.root / "noise.wav";
  // clang-format off
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", ir.string(), "synth",
                       "0.05", "whitenoise", "gain", "-6", "lowpass", "800", "lowpass", "800",
                       "fade", "0", "0.05", "0.04"});
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", noise.string(), "synth",
                       "1", "whitenoise", "gain", "-12"});
  // clang-format on
  const std::string noiseBefore = testkit::readFile(noise), irBefore = testkit::readFile(ir);
  const std::vector<float> input = SoxFloats(noise, folder.root / "in.f32");
  ASSERT_EQ(input.size(), 88200u);
  auto run = [&](bool asFloat) {
    IAudioEffect* made = CreateAudioEffect(241, nullptr, 0, nullptr);
    auto* amp = dynamic_cast<CValveAmplifier*>(made);
    EXPECT_NE(amp, nullptr);
    std::vector<float> out = input;
    if (!amp) return out;
    EXPECT_EQ(amp->InitializeDsp(), 9);
    EXPECT_TRUE(amp->GetAdapter()->Engine().Analysed());
    EXPECT_EQ(amp->GetAdapter()->Engine().BlockLength(), amp->GetLatencyHook(nullptr));
    amp->SetPowerOn(true, 0, false);
    amp->SetProperty(11, asFloat ? 7 : 6);
    std::vector<int16_t> shorts(input.size());
    for (size_t i = 0; i < input.size(); ++i)
      shorts[i] = static_cast<int16_t>(std::lround(input[i] * 32768.0f));
    for (size_t at = 0; at < input.size(); at += 1024) {
      const int values = static_cast<int>(std::min<size_t>(1024, input.size() - at));
      if (asFloat)
        EXPECT_EQ(amp->ProcessFloat(out.data() + at, values * 4, nullptr), 0);
      else
        EXPECT_EQ(amp->ProcessFloat(shorts.data() + at, values * 2, nullptr), 0);
    }
    if (!asFloat)
      for (size_t i = 0; i < input.size(); ++i) out[i] = shorts[i] / 32768.0f;
    made->Release(false);
    return out;
  };
  const std::vector<float> out = run(true);
  const fs::path in = folder.root / "in.f32", processed = folder.root / "out.f32";
  testkit::writeFile(processed,
                     std::string(reinterpret_cast<const char*>(out.data()), out.size() * 4));
  const double inAll = MeasureRms(in, false), outAll = MeasureRms(processed, false);
  const double inHigh = MeasureRms(in, true), outHigh = MeasureRms(processed, true);
  EXPECT_LT(inAll, -10.0);
  EXPECT_NEAR(outAll, inAll, 3.0);
  EXPECT_LT(outHigh, inHigh - 30.0) << "above 5 kHz: " << inHigh << " dB in, " << outHigh << " out";
  const std::vector<float> shortsOut = run(false);
  double worst = 0;
  for (size_t i = 0; i < out.size(); ++i)
    worst = std::max(worst, double(std::fabs(shortsOut[i] - out[i])));
  EXPECT_LT(worst, 2.0 / 32768.0);
  IAudioEffect* made = CreateAudioEffect(241, nullptr, 0, nullptr);
  auto* amp = dynamic_cast<CValveAmplifier*>(made);
  ASSERT_NE(amp, nullptr);
  ASSERT_EQ(amp->InitializeDsp(), 9);
  // Another latency length: the reload reads the response again from its
  // project and partitions it anew.
  ConvolutionEngine& engine = amp->GetAdapter()->Engine();
  amp->SetParameterValue(1018, 256, false, true);
  EXPECT_EQ(amp->ApplyParameterChanges(0, 8, 1), 0);
  EXPECT_TRUE(engine.Analysed());
  EXPECT_EQ(engine.BlockLength(), 256);
  EXPECT_EQ(amp->GetLatencyHook(nullptr), 256);
  EXPECT_EQ(engine.ResponseFrames(), 2205);
  // With the convolution bypassed the amplifier passes the noise.
  amp->SetPowerOn(true, 0, false);
  amp->SetProperty(11, 7);
  amp->SetParameterValue(CValveAmplifier::kConvBypass, 1, false, true);
  std::vector<float> block(input.begin(), input.begin() + 2048);
  EXPECT_EQ(amp->ProcessFloat(block.data(), 2048 * 4, nullptr), 0);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), input.begin()));
  made->Release(false);
  EXPECT_EQ(testkit::readFile(noise), noiseBefore);
  EXPECT_EQ(testkit::readFile(ir), irBefore);
}

}  // namespace
