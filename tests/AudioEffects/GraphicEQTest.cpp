// The ten-band graphic equalizer: its bands and presets, band gains that
// reach only their own filter, the inactive flat setting, the spectrum of a
// file through it (sox), and the band filters started with the container.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AudioEffects/GraphicEQ.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"
#include "tests/kit/TestKit.h"

using builtinkit::Made;

TEST(GraphicEqualizer, TheFactoryMakesTenBandsAtTheirFrequenciesAndTheFlatPreset) {
  Made<CGraphicEQ> eq(101);
  ASSERT_NE(eq.effect, nullptr);
  EXPECT_EQ(eq->GetType(0), 101);
  EXPECT_STREQ(eq->GetName(), "Graph EQ");
  EXPECT_FALSE(eq->IsPowerOn(0));
  ASSERT_EQ(eq->GetParameterCount(), 11);
  EXPECT_STREQ(eq->GetParameterName(3), "eq band 3");
  EXPECT_STREQ(eq->GetParameterName(10), "dbScale");
  float mn = 0, mx = 0, df = 0;
  ASSERT_TRUE(eq->GetParameterRange(10, &mn, &mx, &df));
  EXPECT_EQ(mn, 0.4f);
  EXPECT_EQ(mx, 1.6f);
  EXPECT_EQ(df, 1.0f);
  for (int i = 0; i < CGraphicEQ::kBands; ++i) {
    SCOPED_TRACE(i);
    CParametricEQ* band = eq->GetBand(i);
    ASSERT_NE(band, nullptr);
    const float f0 = 20.0f * std::pow(10.0f, band->GetParameterValue(CParametricEQ::kFrequency));
    EXPECT_NEAR(f0, CGraphicEQ::kBandFrequencies[i], 0.01f * CGraphicEQ::kBandFrequencies[i]);
    EXPECT_EQ(band->GetParameterValue(CParametricEQ::kQuality), 1.0f);
  }
  ASSERT_EQ(eq->GetPresetCount(0), 15);
  EXPECT_STREQ(eq->GetPresetName(0, 0), "None");
  EXPECT_STREQ(eq->GetPresetName(6, 0), "Phone");
  ASSERT_NE(eq->GetPreset(9, 0), nullptr);
  EXPECT_STREQ(eq->GetPreset(9, 0)->name, "Bass Only");  // first of a group: "__" taken off
  EXPECT_TRUE(eq->GetPreset(9, 0)->hidden);
  EXPECT_STREQ(eq->GetPresetName(14, 0), "Mid Boost");
}

TEST(GraphicEqualizer, ABandGainReachesOnlyItsFilterAndTheScaleNone) {
  Made<CGraphicEQ> eq(101);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  EXPECT_FALSE(eq->IsActive());  // all bands at 0 dB
  eq->SetParameterValue(3, 6.0f, true, true);
  EXPECT_TRUE(eq->IsActive());
  for (int i = 0; i < CGraphicEQ::kBands; ++i) {
    SCOPED_TRACE(i);
    CParametricEQ* band = eq->GetBand(i);
    EXPECT_EQ(band->GetParameterValue(CParametricEQ::kDamping), i == 3 ? 6.0f : 0.0f);
    EXPECT_EQ(band->IsActive(), i == 3);
  }
  EXPECT_NEAR(eq->GetBand(3)->GetDesignedSet()[0], 600.0f, 0.5f);

  // A value stored without notification reaches its filter only with the
  // next change of all bands, never with a change of "dbScale".
  eq->SetParameterValue(5, -4.0f, false, true);
  eq->SetParameterValue(CGraphicEQ::kDbScale, 1.5f, true, true);
  EXPECT_EQ(eq->GetBand(5)->GetParameterValue(CParametricEQ::kDamping), 0.0f);
  eq->ParametersChanged(-1);
  EXPECT_EQ(eq->GetBand(5)->GetParameterValue(CParametricEQ::kDamping), -4.0f);

  eq->ApplyPreset(0, 0, 0);
  EXPECT_FALSE(eq->IsActive());
  eq->ApplyPreset(5, 0, 0);  // "Super Woofer": 9.3 dB at 60 Hz
  EXPECT_EQ(eq->GetBand(0)->GetParameterValue(CParametricEQ::kDamping), 9.3f);
  EXPECT_TRUE(eq->IsActive());
}

// Band 3 at +6 dB raises a 600 Hz sine by 6 dB and leaves 6 kHz alone; the
// levels come from sox.
TEST(GraphicEqualizer, AFileThroughBandThreeRisesAt600HzOnly) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* format;
    int hz;
    double db, tolerance;
  } const cases[] = {{"-b 16", 600, 6.0, 0.3},
                     {"-e floating-point -b 32", 600, 6.0, 0.3},
                     {"-e floating-point -b 32", 6000, 0.0, 0.3},
                     {"-b 16", 16000, 0.0, 0.3}};
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.hz));
    Made<CGraphicEQ> eq(101);
    ASSERT_NE(eq.effect, nullptr);
    eq->SetPowerOn(true, 0, false);
    eq->SetParameterValue(3, 6.0f, true, true);
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    ASSERT_TRUE(
        builtinkit::SoxMake(in, c.format, "synth 1 sine " + std::to_string(c.hz) + " gain -20"));
    effectrunner::WavData d;
    ASSERT_TRUE(effectrunner::ReadWav(in, &d));
    ASSERT_EQ(builtinkit::RunInFormat(eq.effect, d, 512), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, d));
    EXPECT_NEAR(builtinkit::SoxStat(out, "RMS lev dB") - builtinkit::SoxStat(in, "RMS lev dB"),
                c.db, c.tolerance);
  }
}

TEST(GraphicEqualizer, PlayStartsAndStopsTheBandFilters) {
  Made<CGraphicEQ> eq(101);
  ASSERT_NE(eq.effect, nullptr);
  eq->SetPowerOn(true, 0, false);
  EffectCreateInfo record{};
  record.modeBits = 0x20;
  record.channels = 2;
  ASSERT_EQ(eq->GlobalPlayStart(&record), 0);
  for (int i = 0; i < CGraphicEQ::kBands; ++i)
    EXPECT_TRUE(eq->GetBand(i)->GetStateFlags() & EFFECT_GLOBAL_PLAYING) << i;
  eq->SetProperty(4, 7);
  eq->SetProperty(5, 7);
  ASSERT_EQ(eq->LocalPlayStart(0), 0);
  for (int i = 0; i < CGraphicEQ::kBands; ++i) {
    int code = 0;
    eq->GetBand(i)->GetProperty(4, &code);
    EXPECT_EQ(code, 7) << i;
    EXPECT_TRUE(eq->GetBand(i)->GetStateFlags() & EFFECT_LOCAL_PLAYING) << i;
  }
  ASSERT_EQ(eq->LocalPlayStop(), 0);
  ASSERT_EQ(eq->GlobalPlayStop(), 0);
  for (int i = 0; i < CGraphicEQ::kBands; ++i)
    EXPECT_FALSE(eq->GetBand(i)->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING))
        << i;
}
