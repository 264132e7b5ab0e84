// The compressor family: factory types and presets, the gain curve with its
// attack and release at the effect's rate, the gate, the meters and their
// decay, blocks split across calls, macro knobs and refused blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioEffects/Compressor.h"
#include "AudioEffects/EffectFactory.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/kit/TestKit.h"

namespace {

// A compressor made by the factory, switched on, in float mono unless told.
struct Made {
  explicit Made(int type, int mode = 5)
      : effect(CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr)),
        c(dynamic_cast<CCompressor*>(effect)) {
    if (!c) return;
    c->SetPowerOn(true, 0, false);
    c->SetProperty(11, mode);
  }
  ~Made() {
    if (effect) effect->Release(false);
  }
  void Set(int id, float value) { c->SetParameterValue(id, value, true, true); }
  IAudioEffect* effect;
  CCompressor* c;
};

std::vector<float> Constant(size_t n, float value) { return std::vector<float>(n, value); }

int Process(CCompressor* c, std::vector<float>& block) {
  return c->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr);
}

}  // namespace

TEST(Compressor, TheFactoryMakesEachTypeWithItsPreset) {
  struct Row {
    int type;
    int answers;
    const char* name;
    float values[6];  // ratio, threshold, attack, release, volume, gate
  } const rows[] = {
      {81, 81, "Compressor", {2.0f, -6.0f, 20, 100, 0.0f, -100}},  // preset 1, "Normal"
      {84, 84, "no compressor", {1.0f, -6.0f, 20, 100, 0.0f, -100}},
      {85, 84, "no compressor", {2.0f, -6.0f, 20, 100, 0.0f, -100}},
      {86, 84, "no compressor", {3.0f, -4.5f, 5, 6, 0.0f, -100}},
      {87, 84, "no compressor", {2.5f, -12.0f, 75, 250, 0.0f, -100}},
      {88, 84, "no compressor", {2.0f, -6.0f, 200, 1000, -2.7f, -100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    Made m(row.type);
    ASSERT_NE(m.c, nullptr);
    EXPECT_EQ(m.c->GetType(0), row.answers);
    EXPECT_STREQ(m.c->GetName(), row.name);
    EXPECT_EQ(m.c->GetParameterCount(), 6);
    for (int id = 0; id < 6; ++id)
      EXPECT_FLOAT_EQ(m.c->GetParameterValue(id), row.values[id]) << id;
    EXPECT_EQ(m.c->GetPresetCount(0), 7);
    EXPECT_EQ(dynamic_cast<CCompressorNone*>(m.c) != nullptr, row.type != 81);
  }
  Made soft(87);
  ASSERT_NE(soft.c, nullptr);
  EXPECT_STREQ(soft.c->GetMatchingPresetName(0), "Soft");
  EXPECT_STREQ(soft.c->GetParameterName(5), "gate level");
  float min = 0, max = 0, def = 0;
  ASSERT_TRUE(soft.c->GetParameterRange(8, &min, &max, &def));
  EXPECT_EQ(max, 15.0f);
  ASSERT_TRUE(soft.c->GetParameterRange(6, &min, &max, &def));
  EXPECT_EQ(min, -90.0f);
}

// Below the knee the gain moves to the ratio, above it along the curve to
// full scale; the move takes one attack length after the first block.
TEST(Compressor, TheGainSettlesOnTheCurve) {
  struct Case {
    float input;
    float expectedGain;
  } const cases[] = {
      {0.1f, 2.0f},                                   // below the knee: the ratio
      {0.4f, (0.4f * 0.665588f + 0.334412f) / 0.4f},  // on the curve
      {32767.0f / 32768.0f, 1.0f},                    // full scale stays at 1
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    Made m(84);
    ASSERT_NE(m.c, nullptr);
    m.Set(CCompressor::kRatio, 2.0f);
    std::vector<float> block = Constant(20000, k.input);
    ASSERT_EQ(Process(m.c, block), 0);
    EXPECT_NEAR(block.back() / k.input, k.expectedGain, 2e-3f);
    EXPECT_EQ(block.front(), k.input);  // the first block keeps the reset gain of 1
  }
}

TEST(Compressor, AttackLastsItsMillisecondsAtTheEffectsRate) {
  for (int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    Made m(84);
    ASSERT_NE(m.c, nullptr);
    m.c->SetProperty(1, rate);
    m.Set(CCompressor::kRatio, 2.0f);  // attack 20 ms, release 100 ms
    const int length = rate / 50;
    EXPECT_EQ(m.c->GetChannelState(0).attack, static_cast<float>(length));
    EXPECT_EQ(m.c->GetChannelState(0).blockLength, length);
    std::vector<float> block = Constant(static_cast<size_t>(4 * length), 0.1f);
    ASSERT_EQ(Process(m.c, block), 0);
    // Unity through the first block, then a ramp to twice over `length`.
    int lastUnity = -1, firstTwice = -1;
    for (int i = 0; i < static_cast<int>(block.size()); ++i) {
      if (block[i] == 0.1f) lastUnity = i;
      if (firstTwice < 0 && block[i] >= 0.2f * (1 - 1e-5f)) firstTwice = i;
    }
    EXPECT_EQ(lastUnity, length);
    EXPECT_EQ(firstTwice - lastUnity, length);
  }
}

TEST(Compressor, AGateRampsAQuietBlockToSilence) {
  for (int mode : {5, 4}) {  // float and 16-bit mono
    SCOPED_TRACE(mode);
    Made m(84, mode);
    ASSERT_NE(m.c, nullptr);
    m.Set(CCompressor::kRatio, 2.0f);
    m.Set(CCompressor::kGateLevel, -40.0f);
    const int length = 882;      // 20 ms at 44.1 kHz
    const float quiet = 100.0f;  // -50 dB in 16-bit units
    std::vector<float> out(3 * length);
    if (mode == 5) {
      out = Constant(out.size(), quiet / 32768.0f);
      ASSERT_EQ(Process(m.c, out), 0);
      for (float& s : out) s *= 32768.0f;
    } else {
      std::vector<int16_t> block(out.size(), static_cast<int16_t>(quiet));
      ASSERT_EQ(m.c->ProcessFloat(block.data(), static_cast<int>(block.size() * 2), nullptr), 0);
      for (size_t i = 0; i < block.size(); ++i) out[i] = block[i];
    }
    EXPECT_NEAR(out[length - 1], quiet, 0.5f);
    EXPECT_NEAR(out[length + length / 2], quiet / 2, 1.0f);
    for (int i = 2 * length; i < 3 * length; ++i) ASSERT_NEAR(out[i], 0.0f, 0.5f) << i;
  }
}

// The state carries across calls: a block of the gain curve that spans two
// calls takes the larger of both partial peaks, so any split of the stream
// gives the samples of one call.
TEST(Compressor, AnySplitOfTheStreamGivesTheSameSamples) {
  std::vector<float> input(30000);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = (i / 3000 % 2 ? 0.9f : 0.05f) * std::sin(0.031f * static_cast<float>(i));
  auto run = [&](size_t split, std::vector<float>* out) {
    Made m(88, 7);  // leveler, float stereo
    ASSERT_NE(m.c, nullptr);
    m.Set(CCompressor::kAttack, 10.0f);
    *out = input;
    for (size_t at = 0; at < out->size(); at += split) {
      const size_t n = std::min(split, out->size() - at);
      ASSERT_EQ(m.c->ProcessFloat(out->data() + at, static_cast<int>(n * 4), nullptr), 0);
    }
  };
  std::vector<float> whole, pieces;
  run(input.size(), &whole);
  ASSERT_NE(whole, input);
  for (size_t split : {2u, 250u, 882u, 1000u, 4096u}) {
    SCOPED_TRACE(split);
    run(split, &pieces);
    EXPECT_EQ(pieces, whole);
  }
}

TEST(Compressor, MeterReadsDecayTheWordAndKeepTheMetersOfTheirOwnInstance) {
  Made a(84), b(84);
  ASSERT_NE(a.c, nullptr);
  ASSERT_NE(b.c, nullptr);
  a.Set(CCompressor::kRatio, 2.0f);
  std::vector<float> block = Constant(882, 0.5f);  // one block at unity gain, peak word 16384
  ASSERT_EQ(Process(a.c, block), 0);
  auto db = [](float w) { return 20.0f * std::log10((w + 1.0f) / 32768.0f); };
  EXPECT_NEAR(a.c->GetParameterValue(6), db(16384), 1e-4f);
  EXPECT_NEAR(a.c->GetParameterValue(6), db(4096), 1e-4f);  // a quarter the second time
  EXPECT_NEAR(a.c->GetParameterValue(6), db(1024), 1e-4f);
  // Ratio 2 over unity gain: a reduction word of 2 x 32767 / 1, halved per read.
  EXPECT_NEAR(a.c->GetParameterValue(8), db(65534), 1e-4f);
  EXPECT_NEAR(a.c->GetParameterValue(8), db(32767), 1e-4f);
  EXPECT_EQ(a.c->GetParameterValue(7), -90.0f);  // mono: the right meter is silent
  EXPECT_EQ(a.c->GetParameterValue(10), -1.0f);

  // A read asks for meters: a compressor that does nothing else meters its
  // own next five blocks, whatever another instance processes, and the
  // sixth ends the request.
  ASSERT_EQ(Process(b.c, block), -6);
  EXPECT_EQ(b.c->GetParameterValue(6), -90.0f);
  EXPECT_TRUE(b.c->GetModeWord() & CCompressor::kModeMeters);
  for (int i = 0; i < 5; ++i) {
    std::vector<float> other = Constant(256, 0.25f);
    ASSERT_EQ(Process(a.c, other), 0);
  }
  for (int i = 0; i < 6; ++i) {
    std::vector<float> own = Constant(256, 0.5f);
    const std::vector<float> before = own;
    ASSERT_EQ(Process(b.c, own), 0);
    EXPECT_EQ(own, before);  // meters only: the samples stay
  }
  EXPECT_FALSE(b.c->GetModeWord() & CCompressor::kModeMeters);  // past the sixth block
  EXPECT_NEAR(b.c->GetParameterValue(6), db(16384), 1e-4f);
}

TEST(Compressor, VolumeOnlyScalesAndClipsSixteenBitResults) {
  Made m(84, 6);
  ASSERT_NE(m.c, nullptr);
  m.Set(CCompressor::kVolume, 20.0f);  // x 10
  EXPECT_EQ(m.c->GetModeWord(), CCompressor::kModeVolumeOnly);
  std::vector<int16_t> block = {100, -100, 3000, -3500};
  ASSERT_EQ(m.c->ProcessFloat(block.data(), 8, nullptr), 0);
  EXPECT_EQ(block, (std::vector<int16_t>{1000, -1000, 30000, -32768}));
  m.c->SetProperty(11, 7);
  std::vector<float> floats = {0.01f, -0.02f, 0.5f, -0.5f};
  ASSERT_EQ(Process(m.c, floats), 0);
  EXPECT_NEAR(floats[0], 0.1f, 1e-6f);
  EXPECT_NEAR(floats[3], -5.0f, 1e-5f);  // float results are not limited
}

TEST(Compressor, RefusedBlocksStayUnchanged) {
  Made m(84);
  ASSERT_NE(m.c, nullptr);
  EXPECT_FALSE(m.c->IsActive());  // ratio 1, 0 dB, no meter read
  std::vector<float> block = {0.5f, -0.5f, 0.25f};
  const std::vector<float> before = block;
  EXPECT_EQ(Process(m.c, block), -6);
  EXPECT_EQ(m.c->ProcessFloat(nullptr, 64, nullptr), -8);
  m.Set(CCompressor::kRatio, 3.0f);
  EXPECT_EQ(m.c->ProcessFloat(block.data(), 3, nullptr), -8);
  EXPECT_EQ(block, before);
  m.c->SetParameterValue(42, 1.0f, true, true);  // no such parameter
  EXPECT_EQ(m.c->GetParameterValue(0), 3.0f);
}

TEST(Compressor, MacroKnobsSteerRatioAndThreshold) {
  Made m(84);
  ASSERT_NE(m.c, nullptr);
  int* ids = m.c->SetMacroValue(0, 240.0f);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], -1);
  EXPECT_EQ(m.c->GetParameterValue(0), 5.0f);
  ids = m.c->SetMacroValue(1, 60.0f);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(m.c->GetParameterValue(1), -45.0f);
  EXPECT_EQ(m.c->GetMacroValue(0), 240.0f);
  EXPECT_EQ(m.c->GetMacroValue(1), 60.0f);
  m.Set(CCompressor::kRatio, 1.5f);
  EXPECT_EQ(m.c->GetMacroValue(0), 30.0f);  // 0.5 / 4 x 240
  m.Set(CCompressor::kThreshold, -59.9f);
  EXPECT_EQ(m.c->GetMacroValue(1), 0.0f);  // 0.4 of a step, truncated
  EXPECT_EQ(m.c->SetMacroValue(2, 10.0f)[0], -1);
  EXPECT_EQ(m.c->GetMacroValue(2), 0.0f);
}

namespace {

// Peak level in dB of the file's last half second, as `sox … stats` reads
// it (all channels).
double TailPeak(const std::string& path) {
  const std::string out = effectrunner::Capture("sox '" + path + "' -n trim 1.5 stats");
  const size_t at = out.find("Pk lev dB");
  double level = 0;
  if (at == std::string::npos || std::sscanf(out.c_str() + at + 9, "%lf", &level) != 1) return 99;
  return level;
}

}  // namespace

// Sine files through the runner against sox: ratio 1 leaves them bit-exact;
// "normal" (ratio 2, -6 dB) settles where sox's compand settles with the
// same static curve below and at the knee, and leaves full scale at gain 1.
TEST(Compressor, SineFilesThroughTheRunnerSettleWhereSoxCompandDoes) {
  struct Format {
    const char* what;
    const char* sox;
    const char* soxiEncoding;
  } const formats[] = {
      {"16-bit", "-e signed-integer -b 16", "Signed Integer PCM"},
      {"float", "-e floating-point -b 32", "Floating Point PCM"},
  };
  struct Level {
    int type;
    int preset;  // applied after the factory's; -1 none
    const char* dB;
    bool againstCompand;  // else the output keeps the input's level
  } const levels[] = {
      {81, 0, "-12", false},  // "None": ratio 1, 0 dB
      {85, -1, "-20", true},
      {84, 1, "-12", true},  // "Normal", as type 85 has it
      {85, -1, "-0.01", false},
  };
  testkit::TempDir dir;
  for (const Format& f : formats)
    for (const Level& l : levels) {
      const std::string name = std::string(f.what) + "-" + std::to_string(l.type) + "-" +
                               std::to_string(l.preset) + l.dB;
      SCOPED_TRACE(name);
      const std::string in = (dir / (name + "-in.wav")).string();
      const std::string out = (dir / (name + "-out.wav")).string();
      const std::string ref = (dir / (name + "-ref.wav")).string();
      effectrunner::Capture(std::string("sox -n -r 44100 -c 2 ") + f.sox + " '" + in +
                            "' synth 2 sine 997 vol " + l.dB + "dB");
      ASSERT_EQ(effectrunner::RunFile(l.type, l.preset, in, out, 256), 0);
      if (l.preset == 0) {
        effectrunner::WavData original, back;
        ASSERT_TRUE(effectrunner::ReadWav(in, &original));
        ASSERT_TRUE(effectrunner::ReadWav(out, &back));
        EXPECT_EQ(back.samples, original.samples);
      } else if (l.againstCompand) {
        effectrunner::Capture("sox '" + in + "' '" + ref +
                              "' compand 0.02,0.1 -90,-83.98,-12.02,-6,0,0");
        EXPECT_NEAR(TailPeak(out), TailPeak(ref), 0.05);
        EXPECT_NEAR(TailPeak(out) - TailPeak(in), 6.0, 0.1);  // toward twice the level
      } else {
        EXPECT_NEAR(TailPeak(out), TailPeak(in), 0.02);
      }
      EXPECT_EQ(effectrunner::Capture("soxi -s '" + out + "'"),
                effectrunner::Capture("soxi -s '" + in + "'"));
      EXPECT_EQ(effectrunner::Capture("soxi -r '" + out + "'"), "44100\n");
      EXPECT_NE(effectrunner::Capture("soxi '" + out + "'").find(f.soxiEncoding),
                std::string::npos);
    }
}

// Play instances are copies: a copy made with its settings compresses the
// same block to the same samples.
TEST(Compressor, ACopyCompressesLikeItsOriginal) {
  Made m(85);
  ASSERT_NE(m.c, nullptr);
  m.Set(CCompressor::kRatio, 3.0f);
  m.Set(CCompressor::kThreshold, -10.0f);
  m.Set(CCompressor::kAttack, 5.0f);
  IAudioEffect* copy = m.c->Duplicate(4);
  auto* c = dynamic_cast<CCompressor*>(copy);
  ASSERT_NE(c, nullptr);
  c->SetProperty(11, 5);
  EXPECT_EQ(c->GetModeWord(), m.c->GetModeWord());
  std::vector<float> a(5000), b;
  for (size_t i = 0; i < a.size(); ++i) a[i] = 0.7f * std::sin(0.05f * static_cast<float>(i));
  b = a;
  ASSERT_EQ(Process(m.c, a), 0);
  ASSERT_EQ(Process(c, b), 0);
  EXPECT_EQ(a, b);
  copy->Release(false);
}
