#include "record/MixdownBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/PlayUnit.h"

TEST(MixdownBlocks, PeaksFollowTheSixteenBitScaleAndCapFloats) {
  const int16_t shorts[] = {12, -32768, 500};
  EXPECT_EQ(PeakOfShortSamples(shorts, 3, 0), 32768);
  EXPECT_EQ(PeakOfShortSamples(shorts, 1, 100), 100);  // the running peak seeds
  struct Row {
    float value;
    int seed;
    int expected;
  } rows[] = {
      {1.5f, 0, 49152},   {-0.5f, 0, 16384},
      {1.0f, 0, 32768},   {40000.0f, 0, 1073741824},  // capped at 32768.0 before scaling
      {0.0f, 2000, 2000},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PeakOfFloatSamples(&r.value, 1, r.seed), r.expected) << r.value;
}

TEST(MixdownBlocks, StereoPeaksKeepOnePeakPerChannelAndReadNothingBelowTwoValues) {
  const int16_t s[] = {100, -300, -200, 50};
  int l = 0, r = 0;
  StereoPeakOfShortSamples(s, 4, &l, &r);
  EXPECT_EQ(l, 200);
  EXPECT_EQ(r, 300);
  l = 7, r = 9;
  StereoPeakOfShortSamples(s, 1, &l, &r);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(r, 9);
  const float f[] = {0.25f, -0.75f};
  l = r = 0;
  StereoPeakOfFloatSamples(f, 2, &l, &r);
  EXPECT_EQ(l, 8192);
  EXPECT_EQ(r, 24576);
  StereoPeakOfFloatSamples(f, 1, &l, &r);
  EXPECT_EQ(l, 8192);
}

TEST(MixdownBlocks, SplitJoinAndConvertRoundTrip) {
  const int16_t in[] = {1, 2, 3, 4, -32768, 32767};
  int16_t l[3], r[3];
  SplitStereoShort(in, l, r, 6);
  EXPECT_EQ(l[1], 3);
  EXPECT_EQ(r[2], 32767);
  float fl[3], fr[3];
  SplitShortStereoToFloat(in, fl, fr, 3);
  EXPECT_FLOAT_EQ(fl[2], -1.0f);
  int16_t back[6];
  FloatPairToShortStereo(fl, fr, back, 3);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[4], -32767);  // clipped to the symmetric range
  EXPECT_EQ(back[5], 32767);
  const float edge[] = {1.0f, -1.0f, 0.4f / 32768.0f, 0.6f / 32768.0f};
  int16_t e[4];
  FloatPairToShortStereo(edge, edge + 2, e, 2);
  EXPECT_EQ(e[0], 32767);
  EXPECT_EQ(e[1], 0);  // below half a step
  EXPECT_EQ(e[2], -32767);
  EXPECT_EQ(e[3], 1);
  const uint32_t a[] = {1, 2}, b[] = {3, 4};
  uint32_t j[4];
  InterleaveStereo32(a, b, j, 2);
  EXPECT_EQ(std::vector<uint32_t>(j, j + 4), (std::vector<uint32_t>{1, 3, 2, 4}));
  const uint8_t bytes[] = {9, 8, 7, 6};
  uint8_t bl[2], br[2];
  SplitStereoByte(bytes, bl, br, 2);
  EXPECT_EQ(bl[1], 7);
  EXPECT_EQ(br[0], 8);
}

TEST(MixdownBlocks, UnitBlocksUseTheUnitSampleWidthAndShiftSafelyUpwards) {
  PlayUnit unit{};
  std::vector<uint8_t> buf(32);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i + 1);
  struct Row {
    int kind, width;
  } rows[] = {{0, 2}, {4, 3}, {5, 4}, {16, 4}};
  for (const Row& r : rows) {
    std::vector<uint8_t> b = buf;
    unit.sampleKind = r.kind;
    ClearUnitChannelBlock(&unit, b.data(), 2, 1);
    for (int i = 0; i < 32; ++i)
      EXPECT_EQ(b[i], (i >= r.width && i < 3 * r.width) ? 0 : i + 1) << r.kind << " " << i;
  }
  unit.sampleKind = 7;  // unknown: nothing happens
  std::vector<uint8_t> b = buf;
  ClearUnitChannelBlock(&unit, b.data(), 4, 0);
  EXPECT_EQ(b, buf);
  unit.sampleKind = 0;
  CopyUnitChannelBlock(&unit, b.data(), 3, 0, 1);  // overlapping move upwards
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[7], 6);
  int16_t v[6] = {1, 2, 3, 4, 0, 0};
  ShiftUnitChannelBlock(v, 4, 0, 2);
  EXPECT_EQ(std::vector<int16_t>(v, v + 6), (std::vector<int16_t>{1, 2, 1, 2, 3, 4}));
}
