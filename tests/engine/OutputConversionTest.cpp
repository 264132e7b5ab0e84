#include "engine/OutputConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DSP/Dither.h"
#include "core/ProjectRecords.h"
#include "tests/kit/TestKit.h"

namespace {

struct DitherScope {
  DitherScope(int mode, float depth)
      : savedMode(DitherMode.load()), savedDepth(DitherDepthBits.load()) {
    DitherMode = mode;
    DitherDepthBits = depth;
    SeedDitherRand(12345);
    BuildDitherNoiseTable();
  }
  ~DitherScope() {
    DitherMode = savedMode;
    DitherDepthBits = savedDepth;
    BuildDitherNoiseTable();
  }
  int savedMode;
  float savedDepth;
};

// The samples of the first "data" chunk of a 16-bit WAV file.
std::vector<short> readData16(const std::string& bytes) {
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<short> out(size / 2);
      std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST(ConvertFloatTo16, PlainConversionMatchesSox) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  testkit::WavSpec spec;
  spec.bits = 32;
  spec.isFloat = true;
  spec.frames = 20000;
  spec.signal = testkit::Signal::Noise;
  spec.amplitude = 0.9;
  testkit::writeWav(dir / "in.wav", spec);
  testkit::expectTool({"sox", (dir / "in.wav").string(), "-b", "16", "-D",
                       (dir / "out.wav").string()});
  const std::vector<short> theirs = readData16(testkit::readFile(dir / "out.wav"));

  const std::vector<double> samples = testkit::generateSamples(spec);
  std::vector<float> in(samples.begin(), samples.end());
  std::vector<short> ours(in.size());
  DitherScope scope(kDitherTriangular, 2.0f);
  ConvertFloatTo16Dithered(ours.data(), in.data(), static_cast<int>(in.size()), 0, 0, nullptr, 1);
  ASSERT_EQ(theirs.size(), ours.size());
  int differences = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    const double scaled = static_cast<double>(in[i]) * 32768.0;
    const bool tie = std::fabs(std::fabs(scaled - std::floor(scaled)) - 0.5) < 1e-3;
    EXPECT_TRUE(tie && std::abs(ours[i] - theirs[i]) == 1)
        << "sample " << i << ": " << in[i] << " gives " << ours[i] << ", sox " << theirs[i];
    if (++differences > 10) break;
  }
}

TEST(ConvertFloatTo16, EdgeValuesAndCounts) {
  DitherScope scope(kDitherNone, 0.0f);
  const float in[5] = {1.0f, -1.0f, 0.5f, 1.5f, -0.00001f};
  short out[5] = {7, 7, 7, 7, 7};
  ConvertFloatTo16Dithered(out, in, 0, 0, 0, nullptr, 0);
  ConvertFloatTo16Dithered(out, in, -3, 0, 0, nullptr, 0);
  EXPECT_EQ(out[0], 7);
  ConvertFloatTo16Dithered(out, in, 5, 0, 0, nullptr, 0);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 16384);
  EXPECT_EQ(out[3], 32767);
  EXPECT_EQ(out[4], 0);
}

TEST(ConvertFloatTo16, NoDitherArgumentAndBounceOptionsRoundPlainly) {
  std::vector<float> in(1000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.01f * i) + 0.0001f;
  std::vector<short> plain(in.size()), noDither(in.size()), bounce(in.size()), dithered(in.size());
  {
    DitherScope scope(kDitherNone, 0.0f);
    ConvertFloatTo16Dithered(plain.data(), in.data(), 1000, 0, 0, nullptr, 0);
  }
  DitherScope scope(kDitherTriangular, 4.0f);
  ConvertFloatTo16Dithered(noDither.data(), in.data(), 1000, 0, 0, nullptr, 1);
  OfflineRenderOptions = 8;
  ConvertFloatTo16Dithered(bounce.data(), in.data(), 1000, 0, 0, nullptr, 0);
  OfflineRenderOptions = -1;
  ConvertFloatTo16Dithered(dithered.data(), in.data(), 1000, 0, 0, nullptr, 0);
  EXPECT_EQ(noDither, plain);
  EXPECT_EQ(bounce, plain);
  EXPECT_NE(dithered, plain);
}

TEST(ConvertFloatTo16, DitherStopsFiftyPairsIntoSilenceAndResumes) {
  DitherScope scope(kDitherTriangular, 3.0f);
  int state = 0;
  std::vector<float> silence(64, 0.0f);
  std::vector<short> out;
  for (int block = 0; block < 4; ++block) {
    std::vector<short> part(64);
    ConvertFloatTo16Dithered(part.data(), silence.data(), 64, 0, 0, &state, 0);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(state, 50);
  bool ditheredStart = false;
  for (int i = 0; i < 100; ++i) ditheredStart |= out[i] != 0;
  EXPECT_TRUE(ditheredStart);
  for (size_t i = 100; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;

  // After the silence: five quiet samples, then sound off the 16-bit steps.
  std::vector<float> block(64, 0.0f);
  for (int i = 5; i < 64; ++i) block[i] = 0.25f + 0.3f / 32768.0f;
  std::vector<short> part(64, 99);
  ConvertFloatTo16Dithered(part.data(), block.data(), 64, 0, 0, &state, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(part[i], 0) << "lead pair sample " << i;
  bool ditheredSound = false;
  for (int i = 5; i < 64; ++i) ditheredSound |= part[i] != 8192;
  EXPECT_TRUE(ditheredSound);
  EXPECT_EQ(state, 0);
}

TEST(ConvertFloatTo16, SamplesOnSixteenBitStepsCountAsQuiet) {
  DitherScope scope(kDitherTriangular, 3.0f);
  int state = 50;
  std::vector<float> steps(200);
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<float>((i % 7) * 1000) / 32768.0f;
  std::vector<short> out(200);
  ConvertFloatTo16Dithered(out.data(), steps.data(), 200, 0, 0, &state, 0);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<short>((i % 7) * 1000));
}

TEST(DitherNoiseTable, ModesAndMean) {
  {
    DitherScope scope(kDitherNone, 8.0f);
    const float* t = AcquireDitherNoiseTable();
    for (int i = 0; i < kDitherNoiseTableSize; i += 997) EXPECT_EQ(t[i], 0.0f);
    ReleaseDitherNoiseTable();
  }
  for (int mode : {kDitherRectangular, kDitherTriangular}) {
    DitherScope scope(mode, 2.0f);
    const float* t = AcquireDitherNoiseTable();
    double sum = 0, peak = 0;
    for (int i = 0; i < kDitherNoiseTableSize; ++i) {
      sum += t[i];
      peak = std::max(peak, std::fabs(static_cast<double>(t[i])));
    }
    ReleaseDitherNoiseTable();
    EXPECT_NEAR(sum / kDitherNoiseTableSize, 0.0, 1e-3) << mode;
    EXPECT_LE(peak, 16384.0 * 4.0 / 128.0 + 2.0) << mode;
    EXPECT_GT(peak, 100.0) << mode;
  }
}

TEST(SampleConverters, InPlaceWideningAndTables) {
  // 16-bit data at the start of a float buffer widens in place, both variants.
  for (int count = 0; count < 10; ++count) {
    std::vector<float> a(count + 1), b(count + 1);
    std::vector<short> shorts(count);
    for (int i = 0; i < count; ++i) shorts[i] = static_cast<short>(i * 4000 - 16000);
    if (count > 0) {
      std::memcpy(a.data(), shorts.data(), shorts.size() * 2);
      std::memcpy(b.data(), shorts.data(), shorts.size() * 2);
    }
    Convert16ToFloat(a.data(), reinterpret_cast<short*>(a.data()), count);
    Convert16ToFloatUnrolled(b.data(), reinterpret_cast<short*>(b.data()), count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(a[i], shorts[i] / 32768.0f) << count << "/" << i;
      EXPECT_EQ(b[i], a[i]) << count << "/" << i;
    }
  }
  unsigned char bytes[4] = {0, 128, 255, 64};
  short wide[4];
  std::memcpy(wide, bytes, 4);
  Convert8To16(wide, reinterpret_cast<unsigned char*>(wide), 4, 8, 1);
  EXPECT_EQ(wide[0], -32768);
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], 32512);
  EXPECT_EQ(wide[3], -16384);
  float f[2];
  const unsigned char signedBytes[2] = {0x80, 0x40};
  Convert8ToFloat(f, signedBytes, 2, 0);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], 0.5f);

  SampleInfo source{};
  const float floats[2] = {0.5f, -0.25f};
  float mixFloat[3] = {9, 9, 9};
  source.si_SampleBytes = 4;
  ConvertSamplesToMixFormat(&source, mixFloat, floats, 2, 1, 0, 0, 0, 1);
  EXPECT_EQ(mixFloat[0], 9.0f);
  EXPECT_EQ(mixFloat[1], 0.5f);
  EXPECT_EQ(mixFloat[2], -0.25f);
  short mix16[2];
  ConvertSamplesToMixFormat(&source, mix16, floats, 2, 0, 0, 0, 1, 0);
  EXPECT_EQ(mix16[0], 16384);
  EXPECT_EQ(mix16[1], -8192);
}

TEST(SampleConverters, ReverseAndInvert) {
  short s16[6] = {1, 2, 3, 4, 5, 6};
  ReverseSamplesByFormat(0, s16, 3, 2);
  EXPECT_EQ(std::vector<short>(s16, s16 + 6), (std::vector<short>{5, 6, 3, 4, 1, 2}));
  unsigned char s24[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ReverseSamplesByFormat(4, s24, 3, 1);
  EXPECT_EQ(std::vector<unsigned char>(s24, s24 + 9),
            (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  float fl[4] = {1, 2, 3, 4};
  ReverseSamplesByFormat(99, fl, 4, 1);
  EXPECT_EQ(fl[0], 1.0f);

  const int saved = MixFormat.load();
  MixFormat = kMixFormat16;
  short m[3] = {-32768, 5, 32767};
  InvertMixBuffer(m, 0, 3);
  EXPECT_EQ(m[0], 32767);
  EXPECT_EQ(m[1], -5);
  EXPECT_EQ(m[2], -32767);
  MixFormat = saved;
  float stereo[4] = {1, 2, 3, 4};
  InvertPolarityStride2(stereo, 4);
  EXPECT_EQ(std::vector<float>(stereo, stereo + 4), (std::vector<float>{-1, 2, -3, 4}));
}

}  // namespace
