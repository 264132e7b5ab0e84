// Driver sample conversions: byte order, full scale, widths, strides,
// averaging, dither truncation and exact silence, against hand-made bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "DSP/Dither.h"
#include "core/Settings.h"
#include "engine/ASIO/AsioSampleConversion.h"

namespace {

struct DitherOff {
  DitherOff() : saved(DitherMode.load()), flags2(MainSettings.Flags2), flags6(MainSettings.Flags6) {
    DitherMode = kDitherNone;
    MainSettings.Flags2 = 0x100;  // 32-bit resolution
    MainSettings.Flags6 = 0;
  }
  ~DitherOff() {
    DitherMode = saved;
    MainSettings.Flags2 = flags2;
    MainSettings.Flags6 = flags6;
  }
  int saved;
  int32_t flags2, flags6;
};

std::vector<uint8_t> outBytes(ASIOSampleType type, std::vector<float> in) {
  std::vector<uint8_t> out(in.size() * 8 + 4, 0xEE);
  uint8_t* p = out.data();
  EXPECT_EQ(ConvertFloatToAsioOutput(type, p, in.data(), static_cast<int>(in.size()), 1), 1);
  EXPECT_EQ(p - out.data(), static_cast<long>(in.size()) * GetAsioSampleBytes(type));
  out.resize(p - out.data());
  return out;
}

TEST(AsioSampleConversion, ByteWidthsFollowTheTypeTable) {
  const struct {
    ASIOSampleType type;
    int bytes;
  } rows[] = {{0, 2},  {1, 3},  {2, 4},  {3, 4},  {4, 0},  {8, 4}, {11, 4}, {16, 2}, {17, 3},
              {18, 4}, {19, 4}, {20, 8}, {24, 4}, {27, 4}, {5, 0}, {21, 0}, {128, 0}};
  for (auto& r : rows) EXPECT_EQ(GetAsioSampleBytes(r.type), r.bytes) << "type " << r.type;
}

TEST(AsioSampleConversion, FloatOutputsHitFullScaleInEveryIntegerType) {
  DitherOff off;
  const struct {
    ASIOSampleType type;
    float value;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {kAsioInt16LSB, 1.0f, {0xFF, 0x7F}},
      {kAsioInt16LSB, -1.0f, {0x00, 0x80}},
      {kAsioInt16MSB, 1.0f, {0x7F, 0xFF}},
      {kAsioInt24LSB, 1.0f, {0xFF, 0xFF, 0x7F}},
      {kAsioInt24MSB, -1.0f, {0x80, 0x00, 0x00}},
      {kAsioInt32LSB, 1.0f, {0xFF, 0xFF, 0xFF, 0x7F}},
      {kAsioInt32MSB, -1.0f, {0x80, 0x00, 0x00, 0x00}},
      {kAsioInt32LSB16, 1.0f, {0xFF, 0x7F, 0x00, 0x00}},
      {kAsioInt32LSB24, -1.0f, {0x00, 0x00, 0x80, 0xFF}},
      {kAsioInt32MSB20, 1.0f, {0x00, 0x07, 0xFF, 0xFF}},
      {kAsioInt32LSB18, 0.5f, {0x00, 0x00, 0x01, 0x00}},
      // Ties go to even: 0.5 / 32768 lies halfway between 0 and 1.
      {kAsioInt16LSB, 0.5f / 32768.0f, {0x00, 0x00}},
      {kAsioInt16LSB, 1.5f / 32768.0f, {0x02, 0x00}},
  };
  for (auto& r : rows)
    EXPECT_EQ(outBytes(r.type, {r.value}), r.bytes) << "type " << r.type << " value " << r.value;
}

TEST(AsioSampleConversion, FloatOutputTypesCopyBitsAndSwapMsb) {
  DitherOff off;
  const float x = 0.25f;
  uint8_t lsb[4];
  std::memcpy(lsb, &x, 4);
  EXPECT_EQ(outBytes(kAsioFloat32LSB, {x}), std::vector<uint8_t>(lsb, lsb + 4));
  EXPECT_EQ(outBytes(kAsioFloat32MSB, {x}), (std::vector<uint8_t>{lsb[3], lsb[2], lsb[1], lsb[0]}));
  const double d = 0.25;
  uint8_t wide[8];
  std::memcpy(wide, &d, 8);
  EXPECT_EQ(outBytes(kAsioFloat64LSB, {x}), std::vector<uint8_t>(wide, wide + 8));
  // Float outputs carry no dither noise, whatever the dither mode.
  DitherMode = kDitherTriangular;
  BuildDitherNoiseTable();
  EXPECT_EQ(outBytes(kAsioFloat32LSB, {x, x, x}),
            (std::vector<uint8_t>{lsb[0], lsb[1], lsb[2], lsb[3], lsb[0], lsb[1], lsb[2], lsb[3],
                                  lsb[0], lsb[1], lsb[2], lsb[3]}));
}

TEST(AsioSampleConversion, NotANumberConvertsToSilence) {
  DitherOff off;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(outBytes(kAsioInt16LSB, {nan, 1.0f}), (std::vector<uint8_t>{0, 0, 0xFF, 0x7F}));
  EXPECT_EQ(outBytes(kAsioInt32LSB, {nan}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(AsioSampleConversion, SilentFloatsGiveExactZerosEvenWithDither) {
  DitherMode = kDitherTriangular;
  BuildDitherNoiseTable();
  for (ASIOSampleType type : {kAsioInt16LSB, kAsioInt24MSB, kAsioInt32LSB, kAsioInt32MSB18}) {
    std::vector<float> quiet(64, 1e-12f);
    quiet[5] = -1e-12f;
    const auto bytes = outBytes(type, quiet);
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << "type " << type;
    EXPECT_EQ(quiet[0], 1e-12f) << "silence adds no noise";
  }
  // A loud sample breaks the silence and the dither then changes the source.
  std::vector<float> loud(64, 0.0f);
  loud[10] = 0.5f;
  std::vector<int16_t> out(64);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  ASSERT_EQ(ConvertFloatToAsioOutput(kAsioInt16LSB, p, loud.data(), 64, 1), 1);
  int changed = 0;
  for (int i = 0; i < 64; ++i) changed += i != 10 && loud[i] != 0.0f;
  EXPECT_GT(changed, 0);
  DitherMode = 3;
}

TEST(AsioSampleConversion, SixteenBitLimitClearsTheLowBitsOfInt32Outputs) {
  DitherOff off;
  MainSettings.Flags2 = 0x200;
  std::vector<float> in = {0.123456f, -0.987654f, 0.000123f, 0.5f};
  std::vector<int32_t> out(4);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  ASSERT_EQ(ConvertFloatToAsioOutput(kAsioInt32LSB, p, in.data(), 4, 1), 1);
  for (int32_t v : out) EXPECT_EQ(v & 0xFFFF, 0);
  MainSettings.Flags2 = 0;
  p = reinterpret_cast<uint8_t*>(out.data());
  ASSERT_EQ(ConvertFloatToAsioOutput(kAsioInt32LSB, p, in.data(), 4, 1), 1);
  EXPECT_EQ(out[0] & 0xFF, 0) << "24-bit resolution limit by default";
  EXPECT_NE(out[0] & 0xFF00, 0);
}

TEST(AsioSampleConversion, InputToRecordWidthsFollowTheTable) {
  const struct {
    ASIOSampleType type;
    std::vector<uint8_t> in;
    int width;
    int ok;
    std::vector<uint8_t> out;
  } rows[] = {
      {kAsioInt24MSB, {0x12, 0x34, 0x56}, 24, 1, {0x56, 0x34, 0x12}},
      {kAsioInt32LSB, {0x78, 0x56, 0x34, 0x12}, 16, 1, {0x34, 0x12}},
      {kAsioInt32MSB, {0x12, 0x34, 0x56, 0x78}, 32, 1, {0x78, 0x56, 0x34, 0x12}},
      {kAsioInt24LSB, {0x11, 0x22, 0x33}, 16, 1, {0x22, 0x33}},
      {kAsioInt16MSB, {0x12, 0x34}, 16, 1, {0x34, 0x12}},
      {kAsioInt32LSB24, {0x56, 0x34, 0x12, 0x00}, 16, 1, {0x34, 0x12}},
      {kAsioInt32LSB20, {0x45, 0x23, 0x01, 0x00}, 32, 1, {0x00, 0x50, 0x34, 0x12}},
      {kAsioInt32LSB16, {0x34, 0x12, 0x00, 0x00}, 16, 1, {0x34, 0x12}},
      {kAsioFloat32LSB, {0x00, 0x00, 0x80, 0x3F}, 16, 1, {0xFF, 0x7F}},
      {kAsioFloat32LSB, {0x00, 0x00, 0x80, 0xBF}, 32, 1, {0x00, 0x00, 0x00, 0x80}},
      {kAsioFloat64LSB, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 16, 1, {0x00, 0x40}},
      // Unsupported pairs leave the record buffer untouched.
      {kAsioFloat32LSB, {0x00, 0x00, 0x80, 0x3F}, 24, 0, {0xEE, 0xEE, 0xEE}},
      {kAsioInt16LSB, {0x01, 0x02}, 32, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {kAsioInt32LSB, {0x01, 0x02, 0x03, 0x04}, 24, 0, {0xEE, 0xEE, 0xEE}},
      {kAsioFloat64MSB, {0, 0, 0, 0, 0, 0, 0, 0}, 16, 0, {0xEE, 0xEE}},
  };
  for (auto& r : rows) {
    std::vector<uint8_t> in = r.in, out(r.out.size(), 0xEE);
    const uint8_t* p = in.data();
    EXPECT_EQ(ConvertAsioInputToInt(r.type, p, out.data(), 1, r.width, 0, nullptr), r.ok)
        << "type " << r.type << " width " << r.width;
    EXPECT_EQ(out, r.out) << "type " << r.type << " width " << r.width;
    EXPECT_EQ(p - in.data(), r.ok ? GetAsioSampleBytes(r.type) : 0);
  }
}

TEST(AsioSampleConversion, InterleavedAndAveragedInputsMakeStereoAndMonoRecords) {
  std::vector<int16_t> left = {1000, -1000, 3}, right = {3000, 1001, -3};
  std::vector<int16_t> stereo(6, 0);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(left.data());
  ASSERT_EQ(ConvertAsioInputToInt(kAsioInt16LSB, p, stereo.data(), 3, 16, 1, nullptr), 1);
  p = reinterpret_cast<const uint8_t*>(right.data());
  ASSERT_EQ(ConvertAsioInputToInt(kAsioInt16LSB, p, stereo.data() + 1, 3, 16, 1, nullptr), 1);
  EXPECT_EQ(stereo, (std::vector<int16_t>{1000, 3000, -1000, 1001, 3, -3}));

  std::vector<int16_t> mono(3, 0);
  p = reinterpret_cast<const uint8_t*>(left.data());
  ConvertAsioInputToInt(kAsioInt16LSB, p, mono.data(), 3, 16, 0, nullptr);
  p = reinterpret_cast<const uint8_t*>(right.data());
  ASSERT_EQ(MixAsioInputIntoInt(kAsioInt16LSB, p, mono.data(), 3, 16, 0, nullptr), 1);
  // Each half truncates toward zero.
  EXPECT_EQ(mono, (std::vector<int16_t>{2000, 0, 0}));

  // The 24-bit average works on the widened values.
  uint8_t a[3] = {0x00, 0x00, 0x40}, b[3] = {0x00, 0x00, 0x20};
  uint8_t dst[3];
  const uint8_t* q = a;
  ConvertAsioInputToInt(kAsioInt24LSB, q, dst, 1, 24, 0, nullptr);
  q = b;
  MixAsioInputIntoInt(kAsioInt24LSB, q, dst, 1, 24, 0, nullptr);
  EXPECT_EQ(dst[2], 0x30);
}

TEST(AsioSampleConversion, EngineFloatPairsGiveOneChannelOrBoth) {
  std::vector<float> pair = {0.5f, -0.5f, 0.25f, -0.25f};
  std::vector<int16_t> one(2), both(4);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pair.data());
  ASSERT_EQ(ConvertAsioInputToInt(kAsioEngineFloatStereo, p, one.data(), 2, 16, 0, nullptr), 1);
  EXPECT_EQ(one, (std::vector<int16_t>{16384, 8192}));
  EXPECT_EQ(p - reinterpret_cast<const uint8_t*>(pair.data()), 8);
  p = reinterpret_cast<const uint8_t*>(pair.data());
  ASSERT_EQ(ConvertAsioInputToInt(kAsioEngineFloatStereo, p, both.data(), 2, 16, 1, nullptr), 1);
  EXPECT_EQ(both, (std::vector<int16_t>{16384, -16384, 8192, -8192}));

  std::vector<float> mix = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(
      AddAsioInputToFloat(kAsioEngineFloatStereo, pair.data() + 1, mix.data(), 2, 1, 2.0f, nullptr),
      1);
  EXPECT_EQ(mix, (std::vector<float>{0.0f, 1.0f, 0.5f, 1.0f}));
  EXPECT_EQ(AddAsioInputToFloat(129, pair.data(), mix.data(), 2, 1, 1.0f, nullptr), 0);
  EXPECT_EQ(ConvertAsioInputToFloat(kAsioEngineFloatStereo, pair.data(), mix.data(), 2, 0, nullptr),
            0);
}

TEST(AsioSampleConversion, InputsToFloatScaleEveryType) {
  const struct {
    ASIOSampleType type;
    std::vector<uint8_t> in;
    float value;
  } rows[] = {
      {kAsioInt16LSB, {0x00, 0x80}, -1.0f},
      {kAsioInt16MSB, {0x40, 0x00}, 0.5f},
      {kAsioInt24LSB, {0x00, 0x00, 0xC0}, -0.5f},
      {kAsioInt24MSB, {0x20, 0x00, 0x00}, 0.25f},
      {kAsioInt32LSB, {0x00, 0x00, 0x00, 0x40}, 0.5f},
      {kAsioInt32MSB, {0x80, 0x00, 0x00, 0x00}, -1.0f},
      {kAsioFloat32MSB, {0x3F, 0x80, 0x00, 0x00}, 1.0f},
      {kAsioFloat64LSB, {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}, 0.25f},
      {kAsioInt32LSB16, {0x00, 0xC0, 0xFF, 0xFF}, -0.5f},
      {kAsioInt32MSB24, {0x00, 0x40, 0x00, 0x00}, 0.5f},
      {kAsioInt32LSB18, {0x00, 0x00, 0x01, 0x00}, 0.5f},
  };
  for (auto& r : rows) {
    std::vector<uint8_t> in = r.in;
    std::vector<uint8_t> scratch(16);
    float out[2] = {9, 9};
    ASSERT_EQ(ConvertAsioInputToFloat(r.type, in.data(), out, 1, 1, scratch.data()), 1)
        << "type " << r.type;
    EXPECT_FLOAT_EQ(out[0], r.value) << "type " << r.type;
    EXPECT_EQ(out[1], 9) << "stereo steps over the other channel";
    EXPECT_EQ(in, r.in) << "scratch keeps the driver buffer as it was";
    float sum = 1.0f;
    ASSERT_EQ(AddAsioInputToFloat(r.type, in.data(), &sum, 1, 0, 0.5f, scratch.data()), 1);
    EXPECT_FLOAT_EQ(sum, 1.0f + 0.5f * r.value) << "type " << r.type;
  }
  float out = 9;
  uint8_t zeros[8] = {};
  EXPECT_EQ(ConvertAsioInputToFloat(kAsioFloat64MSB, zeros, &out, 1, 0, nullptr), 0);
  EXPECT_EQ(out, 9);
}

TEST(AsioSampleConversion, IntegerOutputsFollowTheWidthTable) {
  const struct {
    ASIOSampleType type;
    int width;
    std::vector<uint8_t> in;
    int ok;
    std::vector<uint8_t> out;
  } rows[] = {
      {kAsioInt16LSB, 16, {0x34, 0x12}, 1, {0x34, 0x12}},
      {kAsioInt16MSB, 16, {0x34, 0x12}, 1, {0x12, 0x34}},
      {kAsioInt24LSB, 16, {0x34, 0x12}, 1, {0x00, 0x34, 0x12}},
      {kAsioInt24LSB, 24, {0x56, 0x34, 0x12}, 1, {0x56, 0x34, 0x12}},
      {kAsioInt32LSB, 16, {0x34, 0x12}, 1, {0x00, 0x00, 0x34, 0x12}},
      {kAsioInt32LSB, 24, {0x56, 0x34, 0x12}, 1, {0x00, 0x56, 0x34, 0x12}},
      {kAsioInt32MSB, 32, {0x78, 0x56, 0x34, 0x12}, 1, {0x12, 0x34, 0x56, 0x78}},
      {kAsioInt32LSB16, 16, {0x34, 0x12}, 1, {0x34, 0x12, 0x00, 0x00}},
      {kAsioInt32LSB24, 24, {0x56, 0x34, 0x92}, 1, {0x56, 0x34, 0x92, 0xFF}},
      {kAsioInt32LSB20, 32, {0x00, 0x00, 0x00, 0x40}, 1, {0x00, 0x00, 0x04, 0x00}},
      {kAsioFloat32LSB, 16, {0x00, 0xC0}, 1, {0x00, 0x00, 0x00, 0xBF}},
      {kAsioFloat32MSB, 32, {0x00, 0x00, 0x00, 0x40}, 1, {0x3F, 0x00, 0x00, 0x00}},
      {kAsioFloat64LSB, 24, {0x00, 0x00, 0x40}, 1, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
      {kAsioInt16LSB, 24, {0x56, 0x34, 0x12}, 0, {0xEE, 0xEE}},
      {kAsioInt24LSB, 32, {0x56, 0x34, 0x12, 0x00}, 0, {0xEE, 0xEE, 0xEE}},
      {kAsioFloat64MSB, 16, {0x00, 0x40}, 0, {0xEE, 0xEE}},
  };
  for (auto& r : rows) {
    std::vector<uint8_t> out(r.out.size(), 0xEE);
    uint8_t* p = out.data();
    EXPECT_EQ(ConvertIntToAsioOutput(r.type, p, r.in.data(), 1, r.width, 1), r.ok)
        << "type " << r.type << " width " << r.width;
    EXPECT_EQ(out, r.out) << "type " << r.type << " width " << r.width;
    EXPECT_EQ(p - out.data(), r.ok ? GetAsioSampleBytes(r.type) : 0);
  }
  // A stereo source feeds one channel with stride 2.
  std::vector<int16_t> pair = {1, 2, 3, 4};
  std::vector<int16_t> left(2);
  uint8_t* p = reinterpret_cast<uint8_t*>(left.data());
  ConvertIntToAsioOutput(kAsioInt16LSB, p, pair.data(), 2, 16, 2);
  EXPECT_EQ(left, (std::vector<int16_t>{1, 3}));
}

}  // namespace
