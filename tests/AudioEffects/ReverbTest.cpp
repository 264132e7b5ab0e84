// The reverb: the family as the factory makes it (presets by position), the
// vintage network's lengths and gains, its mix, limits, decay and silence
// reset, mono streams, and the room modes' hand-over to the room engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioEffects/Reverb.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"
#include "tests/kit/TestKit.h"

using builtinkit::Made;

namespace {

// A switched-on vintage reverb (mode 0) with the given times and mix.
void Vintage(CReverb* r, float reflectionMs, float timeMs, float mix, float cutoff = 0.5f) {
  r->SetPowerOn(true, 0, false);
  r->SetParameterValue(CReverb::kMode, 0, true, true);
  r->SetParameterValue(CReverb::kFirstReflection, reflectionMs, true, true);
  r->SetParameterValue(CReverb::kReverbTime, timeMs, true, true);
  r->SetParameterValue(CReverb::kCutoff, cutoff, true, true);
  r->SetParameterValue(CReverb::kMix, mix, true, true);
}

}  // namespace

TEST(Reverb, TheFactoryMakesTheFamilyAndAppliesThePresetOfItsPosition) {
  struct Row {
    int type, answers;
    const char* name;
    float reverbTime, mix, mode;  // of the applied preset
  } const rows[] = {
      {22, 22, "Reverb", 2300, 0.6f, 1},  // position 1, "drum: studio room A"
      {24, 24, "reverb", 4000, 0, 2},     // "None"
      {25, 24, "reverb", 2300, 0.6f, 1}, {27, 24, "reverb", 5000, 0.6f, 2},  // "drum: medium room"
      {30, 24, "reverb", 5500, 0.6f, 6},  // "drum: snare plate B"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Made<CReverb> reverb(r.type);
    ASSERT_NE(reverb.effect, nullptr);
    EXPECT_EQ(reverb->GetType(0), r.answers);
    EXPECT_STREQ(reverb->GetName(), r.name);
    EXPECT_FALSE(reverb->IsPowerOn(0));
    EXPECT_EQ(reverb->GetParameterCount(), 11);
    EXPECT_EQ(reverb->GetPresetCount(0), 25);
    EXPECT_EQ(reverb->GetParameterValue(CReverb::kReverbTime), r.reverbTime);
    EXPECT_EQ(reverb->GetParameterValue(CReverb::kMix), r.mix);
    EXPECT_EQ(reverb->GetParameterValue(CReverb::kMode), r.mode);
  }
  Made<CReverb> plain(22), none(24);
  EXPECT_STREQ(plain->GetParameterName(3), "cutoff freequency");
  EXPECT_STREQ(none->GetParameterName(3), "cutoff frequency");
  EXPECT_STREQ(none->GetPresetName(24, 0), "aux: basic spring");
  float mn = 0, df = 0;
  ASSERT_TRUE(none->GetParameterRange(CReverb::kReverbTime, &mn, nullptr, &df));
  EXPECT_EQ(mn, 100.0f);
  EXPECT_EQ(df, 1500.0f);
  ASSERT_TRUE(plain->GetParameterRange(CReverb::kReverbTime, &mn, nullptr, &df));
  EXPECT_EQ(mn, 20.0f);
  EXPECT_EQ(df, 50.0f);
  // The preset class's knobs: 0 the mix, 1 the reverb time.
  auto* easy = dynamic_cast<CEasyReverb*>(none.effect);
  ASSERT_NE(easy, nullptr);
  const int* ids = easy->SetMacroValue(0, 120.0f);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], CReverb::kMix);
  EXPECT_FLOAT_EQ(none->GetParameterValue(CReverb::kMix), 0.5f);
  EXPECT_EQ(easy->GetMacroValue(0), 120);
}

TEST(Reverb, FirstReflectionAndReverbTimeGiveTheLineLengthsAndGains) {
  Made<CReverb> r(22);
  ASSERT_NE(r.effect, nullptr);
  Vintage(r.effect, 10, 1000, 0.5f);
  const int combs[12] = {441, 500, 572, 595, 715, 786, 882, 953, 464, 476, 524, 643};
  int total = 0;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r->GetLineLength(i), combs[i]) << i;
    EXPECT_NEAR(r->GetCombGain(i), std::pow(10.0, -3.0 * combs[i] / 44100.0), 1e-6) << i;
    total += combs[i];
  }
  for (int i = 12; i < 16; ++i) EXPECT_EQ(r->GetLineLength(i), 308) << i;
  EXPECT_EQ(r->GetTotalLength(), total + 4 * 308);
  // Out-of-range reflections are limited to 50 ms.
  r->SetParameterValue(CReverb::kFirstReflection, 80, true, false);
  EXPECT_EQ(r->GetLineLength(0), 2205);
}

TEST(Reverb, MixFullDryMixAndTheSilentStartOfTheCombs) {
  struct Case {
    float mix, fullDry, expectDry;
  } const cases[] = {{0.6f, 0, 0.4f}, {0.6f, 1, 1.0f}, {1.0f, 0, 0.0f}, {1.0f, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix * 10 + c.fullDry);
    Made<CReverb> r(22);
    ASSERT_NE(r.effect, nullptr);
    Vintage(r.effect, 10, 1000, c.mix);
    r->SetParameterValue(CReverb::kFullDryMix, c.fullDry, true, true);
    r->SetProperty(4, 7);
    std::vector<float> block(2 * 400);
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.25f * std::sin(0.05f * i);
    const std::vector<float> in = block;
    ASSERT_EQ(r->ProcessFloat(block.data(), 3200, nullptr), 0);
    // Before the shortest comb (441 frames) returns, only the dry part sounds.
    for (size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], c.expectDry * in[i], 1e-6) << i;
  }
  Made<CReverb> off(22);
  Vintage(off.effect, 10, 1000, 0.0f);
  EXPECT_FALSE(off->IsActive());
  std::vector<float> block(64, 0.5f);
  ASSERT_EQ(off->ProcessFloat(block.data(), 256, nullptr), 0);
  EXPECT_EQ(block, std::vector<float>(64, 0.5f));
  EXPECT_EQ(off->ProcessFloat(nullptr, 256, nullptr), -2);
  EXPECT_EQ(off->ProcessFloat(block.data(), 3, nullptr), -2);
}

// A loud 16-bit stream with full dry mix and full wet overloads the sum:
// the 16-bit path gives the float path's limited values, rounded, never a
// value wrapped around the 16-bit range.
TEST(Reverb, SixteenBitOutputIsLimitedNeverWrapped) {
  Made<CReverb> fixed(22), floating(22);
  ASSERT_NE(fixed.effect, nullptr);
  ASSERT_NE(floating.effect, nullptr);
  for (CReverb* r : {fixed.effect, floating.effect}) {
    Vintage(r, 5, 5000, 1.0f);
    r->SetParameterValue(CReverb::kFullDryMix, 1, true, true);
  }
  fixed->SetProperty(4, 6);
  floating->SetProperty(4, 7);
  std::vector<int16_t> a(2 * 512);
  std::vector<float> b(2 * 512);
  int limited = 0;
  for (int n = 0; n < 40; ++n) {
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<int16_t>(i % 64 < 32 ? 30000 : -30000);
      b[i] = a[i] / 32768.0f;
    }
    ASSERT_EQ(fixed->ProcessFloat(a.data(), 2048, nullptr), 0);
    ASSERT_EQ(floating->ProcessFloat(b.data(), 4096, nullptr), 0);
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_NEAR(a[i], b[i] * 32768.0f, 1.0f) << n << " " << i;
      if (a[i] == 32767 || a[i] == -32768) ++limited;
    }
  }
  EXPECT_GT(limited, 100);
}

// An impulse through a 1000 ms reverb (cutoff 1: no low-pass in the combs)
// has fallen by 60 dB between 0.8 and 1.2 s; sox measures the windows.
TEST(Reverb, AnImpulseDecaysBySixtyDecibelsInTheReverbTime) {
  TESTKIT_REQUIRE_TOOL("sox");
  Made<CReverb> r(22);
  ASSERT_NE(r.effect, nullptr);
  Vintage(r.effect, 10, 1000, 1.0f, 1.0f);
  effectrunner::WavData d;
  d.rate = 44100;
  d.channels = 2;
  d.bits = 32;
  d.isFloat = true;
  d.samples.assign(2 * 44100 * 2, 0.0f);
  d.samples[0] = d.samples[1] = 0.5f;
  ASSERT_EQ(builtinkit::RunInFormat(r.effect, d, 256), 0);
  testkit::TempDir dir;
  const std::string out = (dir / "tail.wav").string();
  ASSERT_TRUE(effectrunner::WriteWav(out, d));
  auto rms = [&](double at, double length) {
    const std::string o = effectrunner::Capture("sox '" + out + "' -n trim " + std::to_string(at) +
                                                " " + std::to_string(length) + " stats");
    const size_t p = o.find("RMS lev dB");
    return p == std::string::npos ? std::nan("") : std::atof(o.c_str() + p + 10);
  };
  const double start = rms(0.0, 0.05);
  ASSERT_TRUE(std::isfinite(start));
  EXPECT_GT(start - rms(0.8, 0.05), 40.0);
  EXPECT_LT(start - rms(0.8, 0.05), 60.0);
  EXPECT_GT(start - rms(1.2, 0.05), 60.0);
}

TEST(Reverb, ALongSilenceClearsTheNetworkMemory) {
  Made<CReverb> r(22);
  ASSERT_NE(r.effect, nullptr);
  Vintage(r.effect, 20, 1000, 0.5f);
  r->SetProperty(4, 7);
  std::vector<float> block(2 * 256, 0.0f);
  block[0] = block[1] = 0.8f;
  auto memoryIsClear = [&]() {
    const float* m = r->GetDelayMemory();
    for (int i = 0; m && i < r->GetTotalLength(); ++i)
      if (m[i] != 0.0f) return false;
    return m != nullptr;
  };
  ASSERT_EQ(r->ProcessFloat(block.data(), 2048, nullptr), 0);
  auto silence = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      std::fill(block.begin(), block.end(), 0.0f);
      ASSERT_EQ(r->ProcessFloat(block.data(), 2048, nullptr), 0);
    }
  };
  // Half a second: the tail still rings.
  silence(86);
  EXPECT_FALSE(memoryIsClear());
  // Eight seconds: the tail has sunk below the threshold and been cleared.
  silence(1380);
  EXPECT_TRUE(memoryIsClear());
  for (float s : block) ASSERT_EQ(s, 0.0f);
}

// A mono stream is one channel: the first comb (441 frames at 10 ms)
// answers at sample 441, not at 882 as for a mono block taken as stereo.
TEST(Reverb, AMonoStreamRunsTheNetworkOnItsOwnChannel) {
  Made<CReverb> r(22);
  ASSERT_NE(r.effect, nullptr);
  Vintage(r.effect, 10, 1000, 1.0f);
  r->SetProperty(4, 5);
  std::vector<float> block(1024, 0.0f);
  block[0] = 0.5f;
  ASSERT_EQ(r->ProcessFloat(block.data(), 4096, nullptr), 0);
  int first = -1;
  for (int i = 0; i < 1024 && first < 0; ++i)
    if (block[i] != 0.0f) first = i;
  EXPECT_EQ(first, 441);
}

TEST(Reverb, RoomModesHandEveryStreamToTheEngineAsStereoFloat) {
  struct Case {
    int code;  // stream format 4..7
    int bytesPerFrame;
  } const cases[] = {{7, 8}, {6, 4}, {5, 4}, {4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Made<CReverb> r(22);
    ASSERT_NE(r.effect, nullptr);
    r->SetPowerOn(true, 0, false);
    r->SetParameterValue(CReverb::kMode, 3, true, true);
    r->SetParameterValue(CReverb::kMix, 0.7f, true, true);
    r->SetProperty(4, c.code);
    EXPECT_EQ(r->GetEngine().GetParameters().mode, 3);
    EXPECT_EQ(r->GetEngine().GetRoomType(), 2);
    EXPECT_FLOAT_EQ(r->GetEngine().GetParameters().mix, 0.7f);
    std::vector<uint8_t> block(3000 * static_cast<size_t>(c.bytesPerFrame));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    if (c.code & 1)  // keep the float samples finite
      for (size_t i = 0; i < block.size() / 4; ++i)
        reinterpret_cast<float*>(block.data())[i] = 0.001f * (i % 100);
    const std::vector<uint8_t> before = block;
    const int64_t frames = r->GetEngine().GetProcessedFrames();
    ASSERT_EQ(r->ProcessFloat(block.data(), static_cast<int>(block.size()), nullptr), 0);
    EXPECT_EQ(r->GetEngine().GetProcessedFrames() - frames, 3000);
    EXPECT_EQ(block, before);  // the engine's least form leaves the samples
    EXPECT_EQ(r->GetDelayMemory(), nullptr);
  }
}

TEST(Reverb, PlayStartOpensTheRoomEngineAndLocalStopFreesTheNetwork) {
  Made<CReverb> room(22);
  ASSERT_NE(room.effect, nullptr);
  room->SetPowerOn(true, 0, false);  // the factory's preset: mode 1
  EffectCreateInfo record{};
  record.modeBits = 0x20;
  record.sampleRate = 48000;
  ASSERT_EQ(room->GlobalPlayStart(&record), 0);
  EXPECT_TRUE(room->GetEngine().IsOpen());
  EXPECT_EQ(room->GetEngine().GetSampleRate(), 48000);
  ASSERT_EQ(room->GlobalPlayStop(), 0);
  EXPECT_FALSE(room->GetEngine().IsOpen());

  Made<CReverb> vintage(22);
  Vintage(vintage.effect, 10, 1000, 0.5f);
  vintage->SetProperty(4, 7);
  vintage->SetProperty(5, 7);
  ASSERT_EQ(vintage->GlobalPlayStart(&record), 0);
  ASSERT_EQ(vintage->LocalPlayStart(0), 0);
  EXPECT_NE(vintage->GetDelayMemory(), nullptr);  // made at play start, not by a block
  EXPECT_EQ(vintage->GetLineLength(0), 480);      // 10 ms at 48 kHz
  ASSERT_EQ(vintage->LocalPlayStop(), 0);
  EXPECT_EQ(vintage->GetDelayMemory(), nullptr);
  ASSERT_EQ(vintage->GlobalPlayStop(), 0);
}
