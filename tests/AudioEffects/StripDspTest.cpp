#include "AudioEffects/StripDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "DSP/DistortionTable.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "DSP/EqSectionDesign.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"

namespace {

std::vector<float> Sine(int frames, double freq, double rate, float amp) {
  std::vector<float> v(size_t(frames) * 2);
  for (int f = 0; f < frames; ++f) {
    v[2 * f] = amp * float(std::sin(2 * M_PI * freq * f / rate));
    v[2 * f + 1] = amp * float(std::cos(2 * M_PI * freq * 0.7 * f / rate));
  }
  return v;
}

struct Eq {
  ObjectFxState fx;
  Eq() { InitObjectFxState(&fx); }
  void design(int rate = 44100) { DesignEqSections(fx.bands, fx.sections, 4, rate, nullptr, 0); }
  void run(float* s, int frames, int channels = 2) {
    RunEqualizerFloat(fx.sections, fx.bands, 4, s, frames, channels, fx.outputGainDb, channels);
  }
};

class StripDspTest : public ::testing::Test {
 protected:
  void TearDown() override { StripPairedEqEnabled() = true; }
};

TEST_F(StripDspTest, FlatPeakBandIsSkippedAndBiquadRunsAtZeroDb) {
  std::vector<float> in = Sine(512, 9000, 44100, 0.5f);
  for (float& v : in) v += 0.125f;  // no value near zero for the silence scan
  Eq flat;
  flat.design();
  std::vector<float> out = in;
  flat.run(out.data(), 512);
  EXPECT_EQ(0, std::memcmp(out.data(), in.data(), in.size() * 4));  // bit-exact

  Eq biquad;
  biquad.fx.bands[1].type = 4;  // a low-pass at 1000 Hz, whatever the gain
  biquad.design();
  out = Sine(512, 9000, 44100, 0.5f);
  biquad.run(out.data(), 512);
  float peak = 0;
  for (size_t i = 256; i < out.size(); i += 2) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_LT(peak, 0.1f);  // 9 kHz is well above the corner
}

TEST_F(StripDspTest, OutputGainBelowThresholdDoesNothingAndSixDbIsExact) {
  const std::vector<float> in = Sine(64, 440, 44100, 0.25f);
  Eq eq;
  eq.design();
  eq.fx.outputGainDb = 0.00005f;
  std::vector<float> out = in;
  eq.run(out.data(), 64);
  EXPECT_EQ(0, std::memcmp(out.data(), in.data(), in.size() * 4));

  eq.fx.outputGainDb = 6.0f;
  const int32_t factor = int32_t(std::trunc(1.9952623 * 65535.1));
  EXPECT_EQ(EqOutputGainFactor(6.0f), factor);
  eq.run(out.data(), 64);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_FLOAT_EQ(out[i], in[i] * float(factor) / 65535.0f) << i;
}

TEST_F(StripDspTest, LeftOnlySilenceClearsLeftStateAndFlushesRight) {
  Eq eq;
  eq.fx.bands[1].gainDb = 6.0f;
  eq.design();
  FilterSection& s = eq.fx.sections[1];
  // A left history that only rings below the silence threshold, a right
  // history that holds a normal value and a tiny one.
  for (int w : {6, 7, 10, 11}) s.words[w] = 1e-16f;
  s.words[8] = 0.5f;
  s.words[9] = 1e-25f;
  std::vector<float> block(64 * 2, 0.0f);
  for (int f = 0; f < 64; ++f) block[2 * f + 1] = 0.3f;
  eq.run(block.data(), 64);
  for (int w : {6, 7, 10, 11}) EXPECT_EQ(s.words[w], 0.0f) << w;
  for (int w : {8, 10 + 2}) EXPECT_NE(s.words[w], 0.0f) << w;
  for (int f = 0; f < 64; ++f) ASSERT_EQ(block[2 * f], 0.0f);
}

TEST_F(StripDspTest, PairedPeakSectionsEqualThePlainPathForEveryLengthAndAlignment) {
  const int lengths[] = {3, 4, 5, 7, 16, 17, 63, 256, 257};
  for (int bands : {2, 3, 4}) {
    for (int frames : lengths) {
      for (int offset = 0; offset < 4; ++offset) {
        Eq paired, plain;
        for (Eq* e : {&paired, &plain}) {
          for (int b = 0; b < bands; ++b) {
            e->fx.bands[b].type = 0;
            e->fx.bands[b].gainDb = b % 2 ? -4.0f : 5.0f;
            e->fx.bands[b].frequency = 300.0f * float(b + 1);
          }
          e->design();
        }
        std::vector<float> a(size_t(frames) * 2 + 8), b(a.size());
        const std::vector<float> in = Sine(frames, 700, 44100, 0.4f);
        std::copy(in.begin(), in.end(), a.begin() + offset);
        std::copy(in.begin(), in.end(), b.begin() + offset);
        StripPairedEqEnabled() = true;
        for (int block = 0; block < 2; ++block) paired.run(a.data() + offset, frames);
        StripPairedEqEnabled() = false;
        for (int block = 0; block < 2; ++block) plain.run(b.data() + offset, frames);
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_NEAR(a[i], b[i], 2e-6f) << bands << " bands, " << frames << " frames, offset "
                                          << offset << ", sample " << i;
      }
    }
  }
}

TEST_F(StripDspTest, InvalidStateWordsAreClearedBeforeTheBandRuns) {
  Eq eq;
  eq.fx.bands[0].gainDb = 3.0f;
  eq.design();
  const uint32_t invalid = 0xFFC00000u;
  std::memcpy(&eq.fx.sections[0].words[10], &invalid, 4);
  EXPECT_TRUE(FilterSectionsInvalid(eq.fx.sections, 1));
  std::vector<float> block = Sine(32, 100, 44100, 0.5f);
  eq.run(block.data(), 32);
  for (float v : block) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FALSE(FilterSectionsInvalid(eq.fx.sections, 1));
}

TEST_F(StripDspTest, TrackEqualizerFadesAChangeOverAtMostAThousandFrames) {
  for (int frames : {300, 1000, 1500}) {
    Eq eq;
    eq.design();
    ObjectFxState snapshot = eq.fx;  // valid: the flat settings
    snapshot.outputGainDb = 0.0f;
    eq.fx.outputGainDb = 6.0f;
    std::vector<float> block(size_t(frames) * 2, 0.5f);
    RunTrackEqualizerWithSnapshot(&eq.fx, &snapshot, 44100, block.data(), frames, 2);
    const int fade = std::min(frames, 1000);
    const float boosted = 0.5f * float(EqOutputGainFactor(6.0f)) * 0.000015259022f;
    EXPECT_FLOAT_EQ(block[0], 0.5f) << frames;
    const float mid = float(fade / 2) / float(fade);
    EXPECT_NEAR(block[2 * (fade / 2)], boosted * mid + 0.5f * (1 - mid), 1e-5f) << frames;
    if (frames > fade) {
      EXPECT_FLOAT_EQ(block[2 * fade], boosted) << frames;
      EXPECT_FLOAT_EQ(block[2 * (frames - 1) + 1], boosted) << frames;
    }
    // The snapshot now holds the new settings: the next block does not fade.
    EXPECT_EQ(snapshot.outputGainDb, 6.0f);
    std::vector<float> next(size_t(frames) * 2, 0.5f);
    RunTrackEqualizerWithSnapshot(&eq.fx, &snapshot, 44100, next.data(), frames, 2);
    EXPECT_FLOAT_EQ(next[0], boosted);
  }
}

struct EchoFixture {
  ProjektInfo project{};
  EchoSettings echo;
  EchoState state{};
  explicit EchoFixture(int mode) {
    project.pi_SampleRate = 1000;
    InitEchoDefaults(&echo);
    InitEchoStateParams(&state);
    echo.mode = mode;
    echo.delayMs = 10.0f;  // 10 frames at 1 kHz: 20 values
    echo.flags |= kEchoActive;
    SetupEcho(&project, &echo, &state, 0.3f, 0);
  }
  ~EchoFixture() { FreeEchoBuffers(&echo, &state); }
};

TEST_F(StripDspTest, EchoModeOneReturnsTheImpulseAfterTheDelay) {
  EchoFixture e(1);
  ASSERT_EQ(e.echo.delayLength, 20);
  std::vector<float> block(64 * 2, 0.0f);
  block[0] = 1.0f;
  EchoFloat(&e.echo, block.data(), 64, 2, &e.state, 0);
  const float fb = 9830.0f / 32767.0f;
  const int first = e.echo.delayLength - 2;  // values after the impulse
  // Each pass through the delay comes back once more, fed back by fb.
  for (size_t i = 0; i < block.size(); ++i) {
    const float expect = i % size_t(first) == 0 ? std::pow(fb, float(i / size_t(first))) : 0.0f;
    ASSERT_NEAR(block[i], expect, 1e-6f) << i;
  }
}

TEST_F(StripDspTest, ReverbModeAtNoWetAndFullDryLeavesTheBlockAndLines) {
  EchoFixture e(4);
  e.echo.wet = 0;
  e.echo.dry = 32767;
  ASSERT_NE(e.state.lines, nullptr);
  e.state.lines[0] = 0.125f;  // a reverb run would zero or move it
  const std::vector<float> in = Sine(128, 50, 1000, 0.5f);
  std::vector<float> block = in;
  EchoFloat(&e.echo, block.data(), 128, 2, &e.state, 0);
  EXPECT_EQ(0, std::memcmp(block.data(), in.data(), in.size() * 4));
  EXPECT_EQ(e.state.lines[0], 0.125f);
  EXPECT_EQ(e.state.linePos[0], 0);

  e.echo.wet = 16000;  // now it runs
  EchoFloat(&e.echo, block.data(), 128, 2, &e.state, 0);
  EXPECT_NE(0, std::memcmp(block.data(), in.data(), in.size() * 4));
}

TEST_F(StripDspTest, EchoWithoutBufferOrWhileLockedPassesTheBlock) {
  EchoFixture e(1);
  const std::vector<float> in = Sine(16, 50, 1000, 0.5f);
  std::vector<float> block = in;
  e.echo.spinLock = 1;  // the set-up holds it
  EchoFloat(&e.echo, block.data(), 16, 2, &e.state, 0);
  EXPECT_EQ(block, in);
  e.echo.spinLock = 0;
  FreeEchoBuffers(&e.echo, &e.state);
  EchoFloat(&e.echo, block.data(), 16, 2, &e.state, 0);
  EXPECT_EQ(block, in);
}

TEST_F(StripDspTest, StereoPeakCountsFullNegativeScaleAs32767) {
  const int16_t block[6] = {-32768, 10, 5, -32768, 7, 9};
  int l = 0, r = 0;
  StereoPeakInt16(block, 3, &l, &r, 0);
  EXPECT_EQ(l, 32767);
  EXPECT_EQ(r, 32767);
  int l2 = 40000, r2 = 3;  // the peaks go on from what is passed in
  const int16_t quiet[2] = {100, 2};
  StereoPeakInt16(quiet, 1, &l2, &r2, 0);
  EXPECT_EQ(l2, 40000);
  EXPECT_EQ(r2, 3);
}

TEST_F(StripDspTest, DistortionMapsThroughTheSharedCurve) {
  auto* curve = static_cast<DistortionTableBlock*>(
      MyGlobalAllocMemPtr(sizeof(DistortionTableBlock), kDistortionTableMemType));
  ASSERT_NE(curve, nullptr);
  for (int i = 0; i < kDistortionTableEntries; ++i) curve->entries[i] = int16_t(i / 2);
  curve->entries[32767] = 12345;
  curve->refCount = 1;
  DynamicsSettings d;
  InitDynamicsDefaults(&d);
  d.w[kDynSharedCurve].i = RegisterDistortionCurve(curve);
  ASSERT_GT(d.w[kDynSharedCurve].i, 0);
  int16_t block[4] = {-32768, 32767, 100, -100};
  int16_t kept[4];
  std::memcpy(kept, block, sizeof block);
  DistortionInt16(&d, block, 2, 2);  // word 5 clear: no curve selected
  EXPECT_EQ(0, std::memcmp(block, kept, sizeof block));
  d.w[kDynDistortionCurve].i = 1;
  DistortionInt16(&d, block, 2, 2);
  EXPECT_EQ(block[0], -12345);
  EXPECT_EQ(block[1], 12345);
  EXPECT_EQ(block[2], 50);
  EXPECT_EQ(block[3], -50);
  float f[2] = {-1.0f, 0.5f};
  DistortionFloat(&d, f, 1, 2);
  EXPECT_FLOAT_EQ(f[0], -12345.0f / 32767.0f);
  EXPECT_FLOAT_EQ(f[1], float(16384 / 2) / 32767.0f);
  const int32_t handle = d.w[kDynSharedCurve].i;
  ReleaseDynamicsShared(&d);  // the last reference frees the curve
  EXPECT_EQ(DistortionCurveFromHandle(handle), nullptr);
  EXPECT_EQ(d.w[kDynSharedCurve].i, 0);
}

TEST_F(StripDspTest, CompressorLowersALoudSignalAfterItsAttack) {
  DynamicsSettings d;
  InitDynamicsDefaults(&d);
  d.w[kDynThresholdDb].f = -20.0f;
  d.w[kDynRatio].f = 4.0f;
  d.w[kDynAttackMs].f = 1.0f;
  InitDynamicsState(&d, 0, 44100, 0);
  std::vector<float> block = Sine(8192, 440, 44100, 0.9f);
  DynamicsStereoFloat(&d, block.data(), 8192);
  float tail = 0;
  for (size_t i = block.size() - 2000; i < block.size(); ++i) tail = std::max(tail, std::fabs(block[i]));
  // Above the threshold (0.1) the curve is level / 4 + 0.075: 0.9 comes
  // out near 0.3, with the gain ramping between the updates.
  EXPECT_LT(tail, 0.45f);
  EXPECT_GT(tail, 0.2f);
  for (float v : block) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(StripDspTest, DesignerTurnsNanWordsIntoUsableSections) {
  EqBandParams bands[4];
  InitEqBands(bands, 4);
  bands[0].gainDb = std::nanf("");
  bands[1].frequency = std::nanf("");
  bands[1].gainDb = 3.0f;
  bands[2].width = -5.0f;
  bands[2].gainDb = 2.0f;
  FilterSection s[4] = {};
  DesignEqSections(bands, s, 4, 44100, nullptr, 0);
  for (const FilterSection& sec : s)
    for (int w = 0; w < 6; ++w) ASSERT_TRUE(std::isfinite(sec.words[w]));
  std::vector<float> block = Sine(256, 1000, 44100, 0.5f);
  RunEqualizerFloat(s, bands, 4, block.data(), 256, 2, 0.0f, 2);
  for (float v : block) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(StripDspTest, PeakBoostReachesItsGainAtTheCentre) {
  Eq eq;
  eq.fx.bands[1].gainDb = 6.0f;  // peak at 1000 Hz
  eq.design();
  std::vector<float> block = Sine(44100 / 4, 1000, 44100, 0.1f);
  eq.run(block.data(), 44100 / 4);
  float peak = 0;
  for (size_t i = block.size() / 4 * 2; i < block.size(); i += 2)  // the left channel
    peak = std::max(peak, std::fabs(block[i]));
  EXPECT_NEAR(peak, 0.1f * 1.9953f, 0.002f);
}

}  // namespace
