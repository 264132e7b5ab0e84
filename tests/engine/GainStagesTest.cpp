#include "engine/GainStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DSP/Dither.h"
#include "engine/MixBuffer.h"

namespace {

struct FormatScope {
  explicit FormatScope(int format) : saved(MixFormat.load()) { MixFormat = format; }
  ~FormatScope() { MixFormat = saved; }
  int saved;
};

TEST(GainStages, UnityGainLeavesSamplesExact) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> buf = {0.123456789f, -0.987654321f, 1.0f};
  const auto before = buf;
  ApplyGain(buf.data(), 0, 3, 65535.0f);
  EXPECT_EQ(buf, before);
  ApplyGain(buf.data(), 1, 1, 32767.5f);
  EXPECT_NEAR(buf[1], before[1] * 0.5f, 1e-6);
  EXPECT_EQ(buf[0], before[0]);
}

TEST(GainStages, RampsPerValueAndPerFrame) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> mono(4, 1.0f);
  ApplyGainRamp(mono.data(), 0, 4, 0, 16384, 65536, 1);
  EXPECT_EQ(mono, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  std::vector<float> stereo(5, 1.0f);
  ApplyGainRamp(stereo.data(), 0, 5, 0, 16384, 65536, 2);
  EXPECT_EQ(stereo, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, 1.0f}));  // odd last: end gain
}

TEST(GainStages, ParabolicFadeShapes) {
  FormatScope scope(kMixFormatFloat);
  const int F = 1000;
  auto fade = [&](int curvature) {
    std::vector<float> buf(F, 1.0f);
    ParabolicFade(curvature, buf.data(), 0, 65535, F, 0, F, 1);
    return buf;
  };
  const auto linear = fade(0);
  for (int i = 0; i < F; i += 100) EXPECT_NEAR(linear[i], static_cast<double>(i) / F, 1e-4) << i;
  const auto steep = fade(100);
  EXPECT_NEAR(steep[1] - steep[0], 2.0 / F, 1e-5);           // twice the mean slope at the start
  EXPECT_NEAR(steep[F - 1] - steep[F - 2], 0.0, 1e-5);       // flat at the end
  EXPECT_NEAR(steep[F - 1], 1.0, 2e-3);
  EXPECT_EQ(fade(150), steep);                                 // clamped curvature
  const auto flat = fade(-100);
  EXPECT_NEAR(flat[1] - flat[0], 0.0, 1e-5);

  // A fade continued at an offset matches the same stretch of a whole fade.
  std::vector<float> part(300, 1.0f);
  ParabolicFade(60, part.data(), 0, 65535, F, 400, 300, 1);
  const auto whole = fade(60);
  for (int i = 0; i < 300; i += 50) EXPECT_NEAR(part[i], whole[400 + i], 1e-3) << i;

  std::vector<short> s(4, 20000);
  ParabolicFade16(0, s.data(), 0, 65536, 4, 0, 4);
  EXPECT_EQ(s, (std::vector<short>{0, 5000, 10000, 15000}));
}

TEST(GainStages, MonoObjectPanPlacesTheSignal) {
  FormatScope scope(kMixFormatFloat);
  struct Case {
    int pan;
    float first, second;
  };
  const Case cases[] = {{0, 1.0f, 1.0f},
                        {0x7FFF, 0.0f, 1.0f},
                        {-0x8000, 1.0f, 0.0f},
                        {-0x4000, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    const float obj[1] = {1.0f};
    float track[2] = {9, 9};
    MixObjectMono(obj, 0, track, 0, 1, c.pan, 0, 1);
    EXPECT_NEAR(track[0], c.first, 1e-4) << c.pan;
    EXPECT_NEAR(track[1], c.second, 1e-4) << c.pan;
  }
}

TEST(GainStages, SixteenBitMixSaturatesWithHeadroom) {
  FormatScope scope(kMixFormat16);
  short obj[1] = {30000};
  short track[2] = {20000, 20000};
  const uint32_t before = Mix16ClipCount.load();
  MixObjectMono(reinterpret_cast<float*>(obj), 0, reinterpret_cast<float*>(track), 0, 1, 0, 0, 0);
  EXPECT_EQ(track[0], 32767);
  EXPECT_GT(Mix16ClipCount.load(), before);
  short track2[2] = {0, 0};
  MixObjectMono(reinterpret_cast<float*>(obj), 0, reinterpret_cast<float*>(track2), 0, 1, 0, 1, 1);
  EXPECT_EQ(track2[0], 15000);
}

TEST(GainStages, BalanceAndPanLaw) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> buf = {1, 1, 1, 1};
  MixObjectStereo(buf.data(), 0, buf.data(), 0, 4, 16384, 0, 1, 0);
  EXPECT_EQ(buf, (std::vector<float>{0.5f, 1, 0.5f, 1}));

  struct Case {
    float x, first, second;
  };
  for (const auto& c : {Case{0, 0.6f, 0.6f}, Case{1, 0, 1}, Case{-1, 1, 0}, Case{0.5f, 0.3f, 0.8f}}) {
    float frame[2] = {1, 1};
    PanLawFloat(frame, 1, c.x);
    EXPECT_NEAR(frame[0], c.first, 1e-6) << c.x;
    EXPECT_NEAR(frame[1], c.second, 1e-6) << c.x;
  }
  float untouched[2] = {0.3f, 0.7f};
  DualPanFloat(untouched, 1, -1.0f, 1.0f);
  EXPECT_EQ(untouched[0], 0.3f);
  EXPECT_EQ(untouched[1], 0.7f);
  float centred[2] = {1.0f, 0.0f};
  DualPanFloat(centred, 1, 0.0f, 1.0f);
  EXPECT_NEAR(centred[0], 0.6f, 1e-6);
  EXPECT_NEAR(centred[1], 0.6f, 1e-6);
}

TEST(GainStages, OneSidedRampsAndWidening) {
  FormatScope scope(kMixFormatFloat);
  std::vector<float> src = {1, 1, 1, 1};
  std::vector<float> dst(4, 0.0f);
  RampFirstChannel(src.data(), dst.data(), 2, 0, 32768, 1);
  EXPECT_EQ(dst, (std::vector<float>{0.0f, 1, 0.5f, 1}));
  std::vector<float> mono = {1, 1};
  std::vector<float> out(4, 0.0f);
  RampMonoToSecond(mono.data(), out.data(), 2, 32768, 0);
  EXPECT_EQ(out, (std::vector<float>{1, 1.0f, 1, 0.5f}));

  std::vector<float> wide = {1, 2, 3, 0, 0, 0};
  MonoToStereoFloat(wide.data(), 0, 3);
  EXPECT_EQ(wide, (std::vector<float>{1, 1, 2, 2, 3, 3}));
  SwapChannelsFloat(wide.data(), 1);
  std::vector<short> wide16 = {4, 5, 0, 0};
  MonoToStereo16(wide16.data(), 2);
  EXPECT_EQ(wide16, (std::vector<short>{4, 4, 5, 5}));
}

}  // namespace
