#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/EqKernels.h"
#include "core/FastMem.h"
#include "core/PixelConvert.h"

namespace {

struct Path {
  std::string name;
  CpuFeatures features;
};

// Every path the processor offers: the plain one (no extension) and the one
// the global feature object picks.
std::vector<Path> kernelPaths() {
  CpuFeatures plain = cpuFeatures();
  plain.useMMX = plain.hasMMX = plain.useSSE = plain.hasSSE = plain.sseEnabled = 0;
  plain.hasSSE2 = 0;
  std::vector<Path> paths{{"plain", plain}};
  const CpuFeatures& cpu = cpuFeatures();
  if (cpu.useMMX || cpu.useSSE || cpu.hasSSE2) paths.push_back({"vector", cpu});
  return paths;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

CpuIdLeaves fakeCpuId(const char* vendor, uint32_t eax1, uint32_t edx1) {
  CpuIdLeaves r{};
  r.leaf0[0] = 1;
  std::memcpy(&r.leaf0[1], vendor, 4);
  std::memcpy(&r.leaf0[3], vendor + 4, 4);
  std::memcpy(&r.leaf0[2], vendor + 8, 4);
  r.leaf1[0] = eax1;
  r.leaf1[3] = edx1;
  return r;
}

constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

}  // namespace

// ---------------------------------------------------------------- detection

TEST(CpuDetection, DecodesFamilyNamesVendorAndFeatureBits) {
  struct Case {
    const char* vendor;
    uint32_t eax;
    uint32_t edx;
    const char* name;
    uint32_t amd, amd6;
  };
  const Case cases[] = {
      {"GenuineIntel", 0x0300, 0, "x386", 0, 0},
      {"GenuineIntel", 0x0400, 0, "x486", 0, 0},
      {"GenuineIntel", 0x0500, kMmx, "Pentium", 0, 0},
      {"GenuineIntel", 0x0600, kMmx, "Pentium II", 0, 0},
      {"GenuineIntel", 0x0600, kMmx | kSse, "Pentium III", 0, 0},
      {"GenuineIntel", 0x0F00, kMmx | kSse | kSse2, "Pentium 4", 0, 0},
      {"GenuineIntel", 0x0700, 0, "", 0, 0},
      {"AuthenticAMD", 0x0600, kMmx, "Pentium II", 1, 1},
      {"authenticamd", 0x0F00, kMmx, "Pentium 4", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " eax " + std::to_string(c.eax));
    CpuFeatures f = cpuFeatures();
    CpuInfo info;
    f.DecodeCpuId(fakeCpuId(c.vendor, c.eax, c.edx), &info);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_STREQ(info.vendor, c.vendor);
    EXPECT_EQ(f.isAMD, c.amd);
    EXPECT_EQ(f.isAmdFamily6, c.amd6);
  }

  CpuFeatures f = cpuFeatures();
  CpuInfo info;
  f.DecodeCpuId(fakeCpuId("GenuineIntel", 0x00A0F4AB, kMmx | kSse2 | 0x1), &info);
  EXPECT_EQ(info.stepping, 0xBu);
  EXPECT_EQ(info.model, 0xAu);
  EXPECT_EQ(info.family, 0x4u);  // bits 8-11 only; the extended family is not added
  EXPECT_EQ(info.mmx, 1u);
  EXPECT_EQ(info.sse, 0u);
  EXPECT_EQ(info.sse2, 1u);
  EXPECT_EQ(info.signature, 0x00A0F4ABu);
  EXPECT_EQ(info.featureBits, kMmx | kSse2 | 0x1);
}

TEST(CpuDetection, GlobalFeaturesAgreeWithTheProcessor) {
  CpuFeatures f = cpuFeatures();
  CpuInfo info;
  std::memset(&info, 0xAB, sizeof(info));
  f.GetCpuInfo(&info);
  const CpuFeatures& g = cpuFeatures();
  EXPECT_EQ(g.useMMX, info.mmx);
  EXPECT_EQ(g.hasMMX, info.mmx);
  EXPECT_EQ(g.useSSE, info.sse);
  EXPECT_EQ(g.sseEnabled, info.sse);
  EXPECT_EQ(g.hasSSE2, info.sse2);
  EXPECT_EQ(info.vendor[12], '\0');
#if defined(__x86_64__)
  EXPECT_EQ(info.sse, 1u);
  EXPECT_EQ(info.sse2, 1u);
  EXPECT_EQ(std::strlen(info.vendor), 12u);
  EXPECT_EQ(f.isAMD, std::string(info.vendor) == "AuthenticAMD" ? 1u : 0u);
#elif !defined(__i386__)
  EXPECT_EQ(info.family, 4u);
  EXPECT_STREQ(info.name, "x486");
  EXPECT_EQ(g.useSSE | g.useMMX | g.hasSSE2, 0u);
#endif
}

// ---------------------------------------------------------------- FastMem

// The large-block sizes are walked around a quarter MiB, where the memory
// benchmarks start.
constexpr size_t kLargeBlock = 0x40000;

TEST(FastMem, CopyMatchesReferenceForEveryAlignmentAndLength) {
  const size_t lengths[] = {0,
                            1,
                            33,
                            4097,
                            kLargeBlock - 1,
                            kLargeBlock,
                            kLargeBlock + 1,
                            kLargeBlock + 2 * 4096 + 31,
                            kLargeBlock + 4095 + 32 + 7};
  const size_t maxLen = kLargeBlock + 2 * 4096 + 64;
  const std::vector<uint8_t> src = randomBytes(maxLen + 64, 1);
  const std::vector<uint8_t> background = randomBytes(maxLen + 64, 2);
  for (size_t len : lengths) {
    for (size_t dstAlign = 0; dstAlign < 16; ++dstAlign) {
      for (size_t srcAlign : {0, 1, 8, 13}) {
        SCOPED_TRACE("len " + std::to_string(len) + " dst+" + std::to_string(dstAlign) + " src+" +
                     std::to_string(srcAlign));
        std::vector<uint8_t> dst = background;
        std::vector<uint8_t> expected = background;
        std::memcpy(expected.data() + dstAlign, src.data() + srcAlign, len);
        FastMemMove(dst.data() + dstAlign, src.data() + srcAlign, len);
        ASSERT_TRUE(dst == expected);
      }
    }
  }
}

TEST(FastMem, OverlappingMovesEqualACopyThroughATemporaryBuffer) {
  const size_t len = (1u << 20) + 37;
  // Positive: dst above src; near and far distances both ways.
  const long shifts[] = {1, 16, 33, 4096, 300000, long(kLargeBlock), -1, -33, -300000};
  const std::vector<uint8_t> initial = randomBytes(len + 2 * 300000 + 64, 3);
  for (long shift : shifts) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const size_t srcOff = 300000 + 5;
    const size_t dstOff = static_cast<size_t>(static_cast<long>(srcOff) + shift);
    std::vector<uint8_t> buf = initial;
    std::vector<uint8_t> expected = initial;
    std::vector<uint8_t> temp(initial.begin() + srcOff, initial.begin() + srcOff + len);
    std::memcpy(expected.data() + dstOff, temp.data(), len);
    FastMemMove(buf.data() + dstOff, buf.data() + srcOff, len);
    ASSERT_TRUE(buf == expected);
  }
}

TEST(FastMem, NullPointersDoNothing) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FastMemMove(nullptr, buf, 8);
  FastMemMove(buf, nullptr, 8);
  FastMemZero(nullptr, 8);
  EXPECT_EQ(buf[7], 8);
}

TEST(FastMem, ZeroFillClearsExactlyTheRange) {
  const size_t lengths[] = {
      1, 7, 4096 + 3, kLargeBlock - 1, kLargeBlock, kLargeBlock + 4096 + 32 + 5};
  const size_t maxLen = kLargeBlock + 2 * 4096;
  const std::vector<uint8_t> background = randomBytes(maxLen + 64, 4);
  for (size_t len : lengths) {
    for (size_t align = 0; align < 16; ++align) {
      SCOPED_TRACE("len " + std::to_string(len) + " +" + std::to_string(align));
      std::vector<uint8_t> buf = background;
      std::vector<uint8_t> expected = background;
      std::memset(expected.data() + align, 0, len);
      FastMemZero(buf.data() + align, len);
      ASSERT_TRUE(buf == expected);
    }
  }
}

// ---------------------------------------------------------------- denormals

TEST(FlushDenormals, ZeroesMagnitudesBelowTwoToTheMinus47) {
  const float threshold = std::ldexp(1.0f, -47);
  struct Case {
    float in;
    bool kept;
  };
  const Case cases[] = {
      {1e-14f, true},    {1e-15f, false},    {-1e-15f, false},
      {threshold, true}, {-threshold, true}, {std::nextafter(threshold, 0.0f), false},
      {1e-40f, false},  // denormal
      {-0.0f, false},    {1.0f, true},       {-3e38f, true},
      {INFINITY, true},
  };
  std::vector<float> values;
  for (const Case& c : cases) values.push_back(c.in);
  values.push_back(NAN);
  values.push_back(0.5f);  // past count: untouched
  FlushDenormals(values.data(), static_cast<int>(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    if (cases[i].kept) {
      EXPECT_EQ(values[i], cases[i].in);
    } else {
      EXPECT_EQ(values[i], 0.0f);
      EXPECT_FALSE(std::signbit(values[i]));
    }
  }
  EXPECT_TRUE(std::isnan(values[std::size(cases)]));
  FlushDenormals(nullptr, 4);
  FlushDenormals(values.data(), -1);
  EXPECT_EQ(values.back(), 0.5f);
}

// ---------------------------------------------------------------- equaliser

namespace {

// The equaliser as written in the effect code: one section at a time, per
// sample, in double precision.
struct RefSection {
  double g, a, b, p, m;
  double u[2][2], y[2][2];  // [channel][n-1, n-2]
};

RefSection toRef(const AllpassEqSection& s) {
  auto flush = [](float v) {
    float f = v;
    FlushDenormals(&f, 1);
    return double(f);
  };
  RefSection r{s.g, s.a, s.b, s.p, s.m, {}, {}};
  for (int k = 0; k < 2; ++k) {
    r.u[0][k] = flush(s.leftIn[k]);
    r.u[1][k] = flush(s.rightIn[k]);
    r.y[0][k] = flush(s.leftOut[k]);
    r.y[1][k] = flush(s.rightOut[k]);
  }
  return r;
}

double refStep(RefSection& s, int ch, double x) {
  const double u = s.g * x;
  const double y = s.a * u + s.b * s.u[ch][0] + s.u[ch][1] - s.b * s.y[ch][0] - s.a * s.y[ch][1];
  s.u[ch][1] = s.u[ch][0];
  s.u[ch][0] = u;
  s.y[ch][1] = s.y[ch][0];
  s.y[ch][0] = y;
  return s.p * (u + y) + s.m * (u - y);
}

AllpassEqSection randomSection(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  AllpassEqSection s;
  s.g = 0.5f + 0.5f * std::fabs(unit(rng));
  s.carried1 = 123.0f;
  s.a = 0.9f * unit(rng);
  s.b = 0.9f * (1.0f + s.a) * unit(rng);  // poles inside the unit circle
  s.p = unit(rng);
  s.m = unit(rng);
  s.leftIn[0] = unit(rng), s.leftIn[1] = 1e-20f;  // tiny history is flushed first
  s.rightIn[0] = unit(rng), s.rightIn[1] = unit(rng);
  s.leftOut[0] = 1e-39f, s.leftOut[1] = unit(rng);
  s.rightOut[0] = unit(rng), s.rightOut[1] = -1e-30f;
  s.carried14 = -7.0f;
  return s;
}

double tolerance(double ref, double scale) { return 1e-5 * std::max(scale, std::fabs(ref)); }

void expectHistory(const AllpassEqSection& got, const RefSection& ref) {
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(got.leftIn[k], ref.u[0][k], tolerance(ref.u[0][k], 1.0));
    EXPECT_NEAR(got.rightIn[k], ref.u[1][k], tolerance(ref.u[1][k], 1.0));
    EXPECT_NEAR(got.leftOut[k], ref.y[0][k], tolerance(ref.y[0][k], 1.0));
    EXPECT_NEAR(got.rightOut[k], ref.y[1][k], tolerance(ref.y[1][k], 1.0));
  }
  EXPECT_EQ(got.carried1, 123.0f);
  EXPECT_EQ(got.carried14, -7.0f);
}

}  // namespace

TEST(EqKernels, FloatPairMatchesTheSectionBySectionReference) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  for (const Path& path : kernelPaths()) {
    for (int count : {1, 2, 3, 4, 17, 64}) {
      for (int stride : {2, 3}) {
        SCOPED_TRACE(path.name + " count " + std::to_string(count) + " stride " +
                     std::to_string(stride));
        AllpassEqSection first = randomSection(rng), second = randomSection(rng);
        RefSection r1 = toRef(first), r2 = toRef(second);
        std::vector<float> frames(static_cast<size_t>(count * stride));
        for (float& v : frames) v = sample(rng);
        std::vector<double> expected(frames.begin(), frames.end());
        for (int i = 0; i < count; ++i) {
          for (int ch = 0; ch < 2; ++ch) {
            double& v = expected[static_cast<size_t>(i * stride + ch)];
            v = refStep(r2, ch, refStep(r1, ch, v));
          }
        }
        EXPECT_EQ(
            ProcessStereoEqPair(path.features, &first, &second, frames.data(), count, 2, stride),
            2);
        for (size_t i = 0; i < frames.size(); ++i) {
          ASSERT_NEAR(frames[i], expected[i], tolerance(expected[i], 1.0)) << "sample " << i;
        }
        expectHistory(first, r1);
        expectHistory(second, r2);
      }
    }
  }
}

TEST(EqKernels, VectorAndPlainPathsGiveTheSameBits) {
  std::vector<Path> paths = kernelPaths();
  if (paths.size() < 2) GTEST_SKIP() << "no vector path on this processor";
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> sample(-30000.0f, 30000.0f);
  AllpassEqSection s1 = randomSection(rng), s2 = randomSection(rng);
  std::vector<float> input(2 * 37);
  for (float& v : input) v = sample(rng);
  std::vector<int16_t> input16(input.begin(), input.end());

  std::vector<float> out[2];
  std::vector<int16_t> out16[2];
  AllpassEqSection state[2][2];
  for (int k = 0; k < 2; ++k) {
    AllpassEqSection a = s1, b = s2, c = s1, d = s2;
    out[k] = input;
    out16[k] = input16;
    ProcessStereoEqPair(paths[k].features, &a, &b, out[k].data(), 37, 2, 2);
    ProcessStereoEqPair16(paths[k].features, &c, &d, out16[k].data(), 37, 2, 2);
    state[k][0] = a;
    state[k][1] = d;
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out16[0], out16[1]);
  EXPECT_EQ(std::memcmp(state[0], state[1], sizeof(state[0])), 0);
}

TEST(EqKernels, Int16PairClampsEachSectionAndRounds) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (const Path& path : kernelPaths()) {
    for (int count : {1, 3, 40}) {
      SCOPED_TRACE(path.name + " count " + std::to_string(count));
      AllpassEqSection first = randomSection(rng), second = randomSection(rng);
      first.g = second.g = 1.7f;  // drives the sections into the limits
      RefSection r1 = toRef(first), r2 = toRef(second);
      std::vector<int16_t> frames(static_cast<size_t>(count * 2));
      for (int16_t& v : frames) v = static_cast<int16_t>(sample(rng));
      std::vector<int16_t> expected = frames;
      auto clamp = [](double v) { return std::min(32767.0, std::max(-32768.0, v)); };
      for (size_t i = 0; i < frames.size(); ++i) {
        const int ch = static_cast<int>(i % 2);
        const double mid = clamp(refStep(r1, ch, expected[i]));
        expected[i] = static_cast<int16_t>(std::lrint(clamp(refStep(r2, ch, mid))));
      }
      ProcessStereoEqPair16(path.features, &first, &second, frames.data(), count, 2, 2);
      for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_NEAR(frames[i], expected[i], 1) << "sample " << i;
      }
    }
  }
}

TEST(EqKernels, FullScaleInputSaturatesAtBothLimits) {
  AllpassEqSection s{};
  s.g = 2.0f;
  s.p = 1.0f;
  for (const Path& path : kernelPaths()) {
    SCOPED_TRACE(path.name);
    AllpassEqSection first = s, second = s;
    std::vector<int16_t> frames;
    for (int i = 0; i < 8; ++i) frames.insert(frames.end(), {32767, -32768});
    ProcessStereoEqPair16(path.features, &first, &second, frames.data(), 8, 2, 2);
    for (size_t i = 0; i < frames.size(); i += 2) {
      EXPECT_EQ(frames[i], 32767);
      EXPECT_EQ(frames[i + 1], -32768);
    }
  }
}

TEST(EqKernels, OtherChannelCountsAndBadArgumentsLeaveEverythingUnchanged) {
  std::mt19937 rng(8);
  const AllpassEqSection s1 = randomSection(rng), s2 = randomSection(rng);
  struct Case {
    int count, channels, stride;
    bool nullSection;
    int result;
  };
  const Case cases[] = {{4, 1, 2, false, 1},  {4, 6, 6, false, 6}, {0, 2, 2, false, 2},
                        {-3, 2, 2, false, 2}, {4, 2, 1, false, 2}, {4, 2, 2, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.channels) + "/" +
                 std::to_string(c.stride));
    AllpassEqSection a = s1, b = s2;
    std::vector<float> frames(24, 0.25f);
    std::vector<int16_t> frames16(24, 1000);
    EXPECT_EQ(ProcessStereoEqPair(&a, c.nullSection ? nullptr : &b, frames.data(), c.count,
                                  c.channels, c.stride),
              c.result);
    EXPECT_EQ(ProcessStereoEqPair16(&a, c.nullSection ? nullptr : &b, frames16.data(), c.count,
                                    c.channels, c.stride),
              c.result);
    EXPECT_EQ(frames, std::vector<float>(24, 0.25f));
    EXPECT_EQ(frames16, std::vector<int16_t>(24, 1000));
    EXPECT_EQ(std::memcmp(&a, &s1, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(&b, &s2, sizeof(b)), 0);
  }
}

// ---------------------------------------------------------------- pixels

namespace {

struct Image {
  int width, height, pitch;
  std::vector<uint8_t> bytes;
};

Image randomImage(int width, int height, uint32_t seed) {
  const int pitch = 3 * width + 5;
  return {width, height, pitch, randomBytes(static_cast<size_t>(pitch * height), seed)};
}

Image solidImage(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  Image img{width, height, 3 * width, {}};
  for (int i = 0; i < width * height; ++i) img.bytes.insert(img.bytes.end(), {b, g, r});
  return img;
}

const uint8_t* pixelOf(const Image& img, int row, int i) {
  return img.bytes.data() + row * img.pitch + 3 * i;
}

// Paths of the pixel converters: (features, strict) pairs, with the plain
// one first.
std::vector<std::pair<Path, bool>> converterPaths() {
  std::vector<std::pair<Path, bool>> out;
  for (const Path& p : kernelPaths()) {
    out.push_back({p, false});
    out.push_back({p, true});
  }
  return out;
}

std::vector<uint8_t> toYuy2(const CpuFeatures& f, const Image& img, bool strict, int dstPitch) {
  std::vector<uint8_t> out(static_cast<size_t>(dstPitch * img.height), 0xEE);
  ConvertRgb24ToYuy2(f, out.data(), img.bytes.data(), dstPitch, img.pitch, img.width, img.height,
                     strict);
  return out;
}

}  // namespace

TEST(PixelConvert, Rgb32FlipsRowsAndCopiesColourBytes) {
  for (const auto& [path, strict] : converterPaths()) {
    for (int width : {1, 15, 16, 17, 33, 50}) {
      SCOPED_TRACE(path.name + (strict ? " strict" : "") + " width " + std::to_string(width));
      const Image img = randomImage(width, 3, static_cast<uint32_t>(width));
      const int dstPitch = 4 * width + 8;
      std::vector<uint8_t> out(static_cast<size_t>(dstPitch * img.height), 0xEE);
      ConvertRgb24ToRgb32(path.features, out.data(), img.bytes.data(), dstPitch, img.pitch, width,
                          img.height, strict);
      for (int k = 0; k < img.height; ++k) {
        const uint8_t* row = out.data() + k * dstPitch;
        for (int i = 0; i < width; ++i) {
          const uint8_t* s = pixelOf(img, img.height - 1 - k, i);
          const uint8_t expected[4] = {s[0], s[1], s[2], 0};
          ASSERT_EQ(std::memcmp(row + 4 * i, expected, 4), 0) << "row " << k << " pixel " << i;
        }
        for (int i = 4 * width; i < dstPitch; ++i) ASSERT_EQ(row[i], 0xEE) << "padding " << i;
      }
    }
  }
}

TEST(PixelConvert, Yuy2WhiteAndBlackHitTheStudioRangeLimits) {
  for (const auto& [path, strict] : converterPaths()) {
    SCOPED_TRACE(path.name + (strict ? " strict" : ""));
    // Row 1 (the top row of the output) white, row 0 black; 3 pairs per row.
    Image img = solidImage(6, 2, 0, 0, 0);
    std::fill(img.bytes.begin() + img.pitch, img.bytes.end(), 255);
    const std::vector<uint8_t> out = toYuy2(path.features, img, strict, 12);
    for (int i = 0; i < 3; ++i) {
      const uint8_t white[4] = {235, 128, 235, 128};
      const uint8_t black[4] = {16, 128, 16, 128};
      EXPECT_EQ(std::memcmp(out.data() + 4 * i, white, 4), 0) << "pair " << i;
      EXPECT_EQ(std::memcmp(out.data() + 12 + 4 * i, black, 4), 0) << "pair " << i;
    }
  }
}

TEST(PixelConvert, Yuy2FollowsBt601AndTheVectorFormStaysWithinOne) {
  // Width 13: six pairs, an odd pixel that is left out, and a single pair
  // after the vector form's two-pair steps.
  const Image img = randomImage(13, 4, 9);
  const int dstPitch = 6 * 4 + 4;
  const std::vector<Path> paths = kernelPaths();
  const std::vector<uint8_t> plain = toYuy2(paths[0].features, img, false, dstPitch);

  for (int k = 0; k < img.height; ++k) {
    for (int pair = 0; pair < 6; ++pair) {
      const uint8_t* p0 = pixelOf(img, img.height - 1 - k, 2 * pair);
      const uint8_t* p1 = p0 + 3;
      auto luma = [](const uint8_t* p) {
        return 16.0 + (24.966 * p[0] + 128.553 * p[1] + 65.481 * p[2]) / 255.0;
      };
      const double y0 = luma(p0), y1 = luma(p1);
      const double cb =
          128.0 + 0.5 * ((p0[0] + p1[0]) / 2.0 - (y0 + y1 - 32.0) / 2.0 * 255.0 / 219.0) * 224.0 /
                      255.0 / 0.886;
      const double cr =
          128.0 + 0.5 * ((p0[2] + p1[2]) / 2.0 - (y0 + y1 - 32.0) / 2.0 * 255.0 / 219.0) * 224.0 /
                      255.0 / 0.701;
      const uint8_t* o = plain.data() + k * dstPitch + 4 * pair;
      EXPECT_NEAR(o[0], y0, 1.0) << "row " << k << " pair " << pair;
      EXPECT_NEAR(o[2], y1, 1.0) << "row " << k << " pair " << pair;
      // The chroma works from the rounded lumas: half a step more.
      EXPECT_NEAR(o[1], std::clamp(cb, 0.0, 255.0), 1.5) << "row " << k << " pair " << pair;
      EXPECT_NEAR(o[3], std::clamp(cr, 0.0, 255.0), 1.5) << "row " << k << " pair " << pair;
    }
    for (int i = 24; i < dstPitch; ++i) EXPECT_EQ(plain[k * dstPitch + i], 0xEE);
  }

  if (paths.size() < 2) return;
  const std::vector<uint8_t> vec = toYuy2(paths[1].features, img, false, dstPitch);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(vec[i], plain[i], 1) << "byte " << i;

  // strict without SSE allowed keeps the plain form; the big image shows that
  // the two forms do differ, so the equality says which one ran.
  CpuFeatures noSse = paths[1].features;
  noSse.useSSE = 0;
  EXPECT_EQ(toYuy2(noSse, img, true, dstPitch), plain);
  const Image big = randomImage(64, 16, 10);
  EXPECT_EQ(toYuy2(noSse, big, true, 128), toYuy2(paths[0].features, big, true, 128));
  EXPECT_NE(toYuy2(paths[1].features, big, true, 128), toYuy2(paths[0].features, big, true, 128))
      << "the vector form is expected to differ in some lowest bit on a random image";
}

TEST(PixelConvert, EmptyOrNullImagesWriteNothing) {
  const Image img = randomImage(4, 2, 11);
  std::vector<uint8_t> out(64, 0xEE);
  ConvertRgb24ToRgb32(out.data(), img.bytes.data(), 16, img.pitch, 0, 2, false);
  ConvertRgb24ToRgb32(out.data(), img.bytes.data(), 16, img.pitch, 4, -1, false);
  ConvertRgb24ToRgb32(out.data(), nullptr, 16, img.pitch, 4, 2, false);
  ConvertRgb24ToYuy2(out.data(), img.bytes.data(), 8, img.pitch, 1, 2, false);  // no pair
  ConvertRgb24ToYuy2(nullptr, img.bytes.data(), 8, img.pitch, 4, 2, false);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}
