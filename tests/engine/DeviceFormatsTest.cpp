#include "engine/DeviceFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DSP/Dither.h"
#include "tests/kit/TestKit.h"

namespace {

int32_t read24(const unsigned char* p) {
  int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

TEST(DeviceFormats, ReversersKeepFramesWhole) {
  struct Case {
    const char* name;
    void (*fn)(void*, int);
    int unitBytes;
    int samplesPerUnit;
  };
  const Case cases[] = {
      {"ReverseSamples16", ReverseSamples16, 2, 1},
      {"ReverseFrames16Stereo", ReverseFrames16Stereo, 4, 2},
      {"ReverseFrames8Byte", ReverseFrames8Byte, 8, 2},
      {"ReverseFrames24Stereo", ReverseFrames24Stereo, 6, 2},
      {"ReverseSamples24", ReverseSamples24, 3, 1},
      {"ReverseFrames32Stereo", ReverseFrames32Stereo, 8, 2},
      {"ReverseSamples32", ReverseSamples32, 4, 1},
  };
  for (const auto& c : cases) {
    for (int units : {0, 1, 2, 5}) {
      std::vector<unsigned char> buf(static_cast<size_t>(units) * c.unitBytes);
      for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i);
      const auto before = buf;
      c.fn(buf.data(), units * c.samplesPerUnit);
      for (int u = 0; u < units; ++u)
        EXPECT_EQ(0, std::memcmp(buf.data() + u * c.unitBytes,
                                 before.data() + (units - 1 - u) * c.unitBytes, c.unitBytes))
            << c.name << " units " << units << " at " << u;
    }
    c.fn(nullptr, 4);
  }
}

TEST(DeviceFormats, FloatTo24MatchesSoxWithoutDither) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  testkit::WavSpec spec;
  spec.bits = 32;
  spec.isFloat = true;
  spec.frames = 5000;
  spec.signal = testkit::Signal::Noise;
  spec.amplitude = 0.95;
  testkit::writeWav(dir / "in.wav", spec);
  testkit::expectTool({"sox", (dir / "in.wav").string(), "-b", "24", "-e", "signed-integer", "-D",
                       (dir / "out.raw").string()});
  const std::string raw = testkit::readFile(dir / "out.raw");
  const std::vector<double> samples = testkit::generateSamples(spec);
  std::vector<float> in(samples.begin(), samples.end());
  ASSERT_EQ(raw.size(), in.size() * 3);
  std::vector<unsigned char> ours(in.size() * 3);
  FloatTo24Dithered(ours.data(), in.data(), static_cast<int>(in.size()), 1);
  int bad = 0;
  for (size_t i = 0; i < in.size() && bad < 10; ++i) {
    const int32_t a = read24(ours.data() + 3 * i);
    const int32_t b = read24(reinterpret_cast<const unsigned char*>(raw.data()) + 3 * i);
    if (std::abs(a - b) > 1 || (a != b && std::fabs(std::fabs(std::fmod(in[i] * 8388608.0, 1.0)) - 0.5) > 1e-3)) {
      ADD_FAILURE() << "sample " << i << ": " << a << " vs sox " << b;
      ++bad;
    }
  }
}

TEST(DeviceFormats, IntegerConvertersClipAndScale) {
  const float in[4] = {1.0f, -1.0f, 0.5f, 2.0f};
  unsigned char d24[12];
  FloatTo24Dithered(d24, in, 4, 1);
  EXPECT_EQ(read24(d24), 8388607);
  EXPECT_EQ(read24(d24 + 3), -8388608);
  EXPECT_EQ(read24(d24 + 6), 4194304);
  EXPECT_EQ(read24(d24 + 9), 8388607);
  int32_t d32[4];
  FloatTo32Dithered(d32, in, 4, 1);
  EXPECT_EQ(d32[0], 2147483646);
  EXPECT_EQ(d32[1], INT32_MIN);
  EXPECT_EQ(d32[2], 1073741824);

  const short s[3] = {-32768, 1, 32767};
  unsigned char p24[9];
  Pcm16To24(p24, s, 3);
  EXPECT_EQ(read24(p24), -32768 * 256);
  EXPECT_EQ(read24(p24 + 3), 256);
  int32_t p32[3];
  Pcm16To32(p32, s, 3);
  EXPECT_EQ(p32[0], INT32_MIN);
  EXPECT_EQ(p32[2], 32767 << 16);
  unsigned char p8[3];
  Pcm16ToPcm8(p8, s, 3);
  EXPECT_EQ(p8[0], 0);
  EXPECT_EQ(p8[1], 128);
  EXPECT_EQ(p8[2], 255);

  const int32_t a[2] = {1, 2}, b[2] = {3, 4};
  int32_t i32[4];
  Interleave32(a, b, i32, 2);
  EXPECT_EQ(std::vector<int32_t>(i32, i32 + 4), (std::vector<int32_t>{1, 3, 2, 4}));
}

TEST(DeviceFormats, ChannelExtractionModes) {
  const float src[4] = {0.5f, 0.25f, -0.5f, 0.5f};
  struct Case {
    int mode;
    std::vector<float> mono;
  };
  const Case cases[] = {{1, {0.5f, -0.5f}},
                        {2, {0.25f, 0.5f}},
                        {3, {0.375f, 0.0f}},
                        {6, {0.75f, 0.0f}},
                        {7, {0.125f, -0.5f}},
                        {4, {9, 9}}};
  for (const auto& c : cases) {
    std::vector<float> mono(2, 9.0f);
    ExtractChannelsFloat(src, mono.data(), 2, c.mode);
    EXPECT_EQ(mono, c.mono) << c.mode;
  }
  std::vector<float> stereo(4, 9.0f);
  ExtractChannelsFloat(src, stereo.data(), 2, 65536 + 2);
  EXPECT_EQ(stereo, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
  const short s16[2] = {30000, 30000};
  short sum[1];
  ExtractChannels16(s16, sum, 1, 6);
  EXPECT_EQ(sum[0], 32767);
}

TEST(DeviceFormats, BufferPeaksInSixteenBitScale) {
  const float fl[4] = {0.5f, -0.25f, -0.75f, 0.1f};
  int l = -1, r = -1;
  MeasureBufferPeak(fl, 2, 32, 1, 2, &l, &r);
  EXPECT_EQ(l, 24576);
  EXPECT_EQ(r, 8192);
  MeasureBufferPeak(fl, 4, 32, 1, 1, &l, &r);
  EXPECT_EQ(l, 24576);
  EXPECT_EQ(r, 24576);
  MeasureBufferPeak(fl, 1, 32, 1, 2, &l, &r);  // fewer than two frames
  EXPECT_EQ(l, 0);
  const short s[4] = {-32768, 100, 5, -200};
  MeasureBufferPeak(s, 2, 16, 0, 2, &l, &r);
  EXPECT_EQ(l, 32768);
  EXPECT_EQ(r, 200);
  unsigned char p24[6] = {0, 0, 0x40, 0, 0, 0xC0};  // +0x400000, -0x400000
  MeasureBufferPeak(p24, 2, 24, 0, 1, &l, &r);
  EXPECT_EQ(l, 16384);
  MeasureBufferPeak(s, 2, 12, 0, 2, &l, &r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
}

}  // namespace
