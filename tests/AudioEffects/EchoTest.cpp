// The echo family: factory types and ranges, repeats of an impulse, the
// ring's size and reallocation, saturation of 16-bit blocks, the macro
// knobs, and a file through the runner against sox's echo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/EchoDelay.h"
#include "AudioEffects/EffectFactory.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/kit/TestKit.h"

namespace {

struct Released {
  void operator()(IAudioEffect* e) const {
    if (e) e->Release(false);
  }
};
using EffectPtr = std::unique_ptr<IAudioEffect, Released>;

// An echo switched on, in the given channel mode (5 float mono, 4 16-bit
// mono).
template <typename T>
T* On(T* echo, int mode) {
  if (echo) {
    echo->SetPowerOn(true, 0, false);
    echo->SetProperty(11, mode);
  }
  return echo;
}

// A feedback echo over delays of 0 to 88200 samples.
struct Feedback {
  explicit Feedback(int mode = 5) : effect(new CEchoFeedback(0, 88200, nullptr)) {
    On(effect.get(), mode);
  }
  CEchoFeedback* operator->() { return effect.get(); }
  void Set(float r, float delay, float feedback) {
    effect->SetParameterValue(CEchoDelay::kDryWet, r, true, true);
    effect->SetParameterValue(CEchoDelay::kDelayLength, delay, true, true);
    effect->SetParameterValue(CEchoDelay::kFeedback, feedback, true, true);
  }
  std::unique_ptr<CEchoFeedback, Released> effect;
};

int ProcessFloats(CAudioEffect* e, std::vector<float>& block) {
  return e->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr);
}

}  // namespace

TEST(Echo, TheFactoryMakesEachTypeWithItsRanges) {
  struct Row {
    int type, answers;
    const char* name;
    float dryWet, delayMin, delayMax, delayDef, feedback;
  } const rows[] = {
      {40, 46, "no echo", 0, 2205, 88200, 22050, 5},
      {43, 43, "Robotize", 0.78f, 0, 441, 0, 5},
      {44, 44, "Medium", 0.78f, 4410, 17240, 10000, 5},
      {45, 45, "Long", 0.78f, 0, 88200, 44100, 2},
      {46, 46, "no echo", 0, 2205, 88200, 22050, 5},
      {47, 47, "1/8 delay", 0.75f, 2205, 88200, 22050, 1},
      {48, 48, "1/4 delay", 0.75f, 2205, 88200, 22050, 1},
      {49, 49, "1/2 delay", 0.75f, 2205, 88200, 22050, 1},
      {50, 50, "normal", 0.6f, 2205, 88200, 22050, 5},
      {51, 51, "metallic", 0.78f, 44.1f, 2205, 882, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EffectPtr made(CreateAudioEffect(static_cast<unsigned>(row.type), nullptr, 0, nullptr));
    auto* echo = dynamic_cast<CEchoFeedback*>(made.get());
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->GetType(0), row.answers);
    EXPECT_STREQ(echo->GetName(), row.name);
    EXPECT_FALSE(echo->IsPowerOn(0));
    ASSERT_EQ(echo->GetParameterCount(), 3);
    EXPECT_STREQ(echo->GetParameterName(0), "dry/wet relation");
    EXPECT_STREQ(echo->GetParameterName(1), "delay length");
    EXPECT_STREQ(echo->GetParameterName(2), "feedback");
    float min = 0, max = 0, def = 0;
    ASSERT_TRUE(echo->GetParameterRange(1, &min, &max, &def));
    EXPECT_FLOAT_EQ(min, row.delayMin);
    EXPECT_FLOAT_EQ(max, row.delayMax);
    EXPECT_FLOAT_EQ(def, row.delayDef);
    EXPECT_FLOAT_EQ(echo->GetParameterValue(0), row.dryWet);
    EXPECT_FLOAT_EQ(echo->GetParameterValue(1), row.delayDef);
    EXPECT_FLOAT_EQ(echo->GetParameterValue(2), row.feedback);
    EXPECT_EQ(echo->GetPresetCount(0), row.answers == 46 ? 1 : 0);
  }
  EffectPtr none(CreateAudioEffect(46, nullptr, 0, nullptr));
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none->GetPresetName(0, 0), "None");
  for (unsigned unmade : {41u, 42u, 52u, 54u})
    EXPECT_EQ(CreateAudioEffect(unmade, nullptr, 0, nullptr), nullptr);
}

TEST(Echo, NoDryWetPassesTheBlockAndAllocatesNothing) {
  EffectPtr made(CreateAudioEffect(46, nullptr, 0, nullptr));
  auto* echo = On(dynamic_cast<CEchoDelay*>(made.get()), 5);
  ASSERT_NE(echo, nullptr);
  EXPECT_FALSE(echo->HasAudibleEffect());
  EXPECT_FALSE(echo->IsActive());
  std::vector<float> block = {0.5f, -0.25f, 1.0f, 0.0f, -1.0f};
  const std::vector<float> before = block;
  EXPECT_EQ(ProcessFloats(echo, block), 0);
  EXPECT_EQ(block, before);
  EXPECT_EQ(echo->GetRingSize(), 0u);
  EXPECT_EQ(echo->ProcessFloat(nullptr, 16, nullptr), -8);
}

// Repeats of an impulse land at multiples of the tap step (delay - 2), each
// r times the one before, over 1 + r + r^2 + ...; the dry signal passes at
// full level.
TEST(Echo, AnImpulseReturnsAtEachTapStepWithItsDecay) {
  struct Case {
    float feedback;
    int repeats;
  } const cases[] = {{1, 1}, {3, 3}, {4, 4}};
  const float r = 0.5f;
  const int delay = 1002, step = 1000;
  for (const Case& c : cases)
    for (int mode : {5, 4}) {
      SCOPED_TRACE(std::to_string(c.repeats) + (mode == 5 ? " float" : " 16-bit"));
      Feedback echo(mode);
      echo.Set(r, delay, c.feedback);
      std::vector<float> out(6 * step, 0.0f);
      float sum = 1;
      for (int i = 1; i <= c.repeats; ++i) sum += std::pow(r, static_cast<float>(i));
      float full = 1.0f;
      if (mode == 5) {
        out[10] = 1.0f;
        // Two calls: the position carries over.
        std::vector<float> a(out.begin(), out.begin() + 1500), b(out.begin() + 1500, out.end());
        ASSERT_EQ(ProcessFloats(echo.effect.get(), a), 0);
        ASSERT_EQ(ProcessFloats(echo.effect.get(), b), 0);
        std::copy(a.begin(), a.end(), out.begin());
        std::copy(b.begin(), b.end(), out.begin() + 1500);
      } else {
        full = 32767.0f;
        std::vector<int16_t> block(out.size(), 0);
        block[10] = 32767;
        ASSERT_EQ(echo->ProcessFloat(block.data(), static_cast<int>(block.size() * 2), nullptr), 0);
        for (size_t i = 0; i < block.size(); ++i) out[i] = block[i];
      }
      const float tolerance = mode == 5 ? 1e-6f : 3.0f;
      for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        float expected = i == 10 ? full : 0.0f;
        for (int k = 1; k <= c.repeats; ++k)
          if (i == 10 + k * step) expected = full * std::pow(r, static_cast<float>(k)) / sum;
        ASSERT_NEAR(out[i], expected, tolerance) << i;
      }
    }
}

TEST(Echo, TheRingHoldsOneMaximumDelayPerRepeatOrOneForTheRecirculation) {
  struct Case {
    float feedback;
    uint32_t bytes;
  } const cases[] = {{1, 88200 * 4}, {2, 2 * 88200 * 4}, {4, 4 * 88200 * 4}, {5, 88200 * 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feedback);
    Feedback echo;
    echo.Set(0.5f, 1000, c.feedback);
    std::vector<float> block(64, 0.25f);
    ASSERT_EQ(ProcessFloats(echo.effect.get(), block), 0);
    EXPECT_EQ(echo->GetRingSize(), c.bytes);
    EXPECT_EQ(echo->ClearDsp(), 0);
    EXPECT_EQ(echo->GetRingSize(), 0u);
  }
}

TEST(Echo, ChangingTheRepeatsClearsTheTail) {
  Feedback echo;
  echo.Set(0.5f, 102, 2);
  std::vector<float> first(50, 0.0f);
  first[0] = 1.0f;
  ASSERT_EQ(ProcessFloats(echo.effect.get(), first), 0);
  std::vector<float> kept(400, 0.0f);
  ASSERT_EQ(ProcessFloats(echo.effect.get(), kept), 0);
  EXPECT_NE(kept[50], 0.0f);  // the first repeat, 100 samples after the impulse

  echo.Set(0.5f, 102, 2);
  std::vector<float> again(50, 0.0f);
  again[0] = 1.0f;
  ASSERT_EQ(ProcessFloats(echo.effect.get(), again), 0);
  echo->SetParameterValue(CEchoDelay::kFeedback, 3.0f, true, true);
  std::vector<float> after(400, 0.0f);
  ASSERT_EQ(ProcessFloats(echo.effect.get(), after), 0);
  EXPECT_EQ(after, std::vector<float>(400, 0.0f));
}

TEST(Echo, ShortDelaysRepeatAtTheCurrentPosition) {
  for (float delay : {0.0f, 2.0f}) {
    SCOPED_TRACE(delay);
    Feedback echo;
    echo.Set(0.5f, delay, 1);
    std::vector<float> block(100, 0.0f);
    block[5] = 1.0f;
    ASSERT_EQ(ProcessFloats(echo.effect.get(), block), 0);
    EXPECT_FLOAT_EQ(block[5], 1.0f + 0.5f / 1.5f);
    for (size_t i = 6; i < block.size(); ++i) ASSERT_EQ(block[i], 0.0f) << i;
  }
}

// Recirculating repeats of a loud block grow past full scale: 16-bit
// results saturate at 32767 instead of wrapping to negative values.
TEST(Echo, FullScaleSixteenBitRecirculationSaturates) {
  Feedback echo(4);
  echo.Set(0.99f, 202, 5);
  std::vector<int16_t> block(20000, 32767);
  ASSERT_EQ(echo->ProcessFloat(block.data(), static_cast<int>(block.size() * 2), nullptr), 0);
  int16_t lowest = 32767;
  for (int16_t s : block) lowest = std::min(lowest, s);
  EXPECT_EQ(lowest, 32767);
  // Quiet input with a loud tail: the repeats alone stay within range too.
  std::vector<int16_t> tail(20000, 0);
  ASSERT_EQ(echo->ProcessFloat(tail.data(), static_cast<int>(tail.size() * 2), nullptr), 0);
  for (size_t i = 0; i < tail.size(); ++i) ASSERT_GE(tail[i], 0) << i;
  EXPECT_EQ(tail[100], 32767);
}

TEST(Echo, MacroKnobsSteerDryWetAndDelay) {
  struct Row {
    int type;
    float delayMax;
  } const rows[] = {{45, 88200}, {47, 88200}, {51, 2205}, {53, 11025}, {55, 88200}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EffectPtr made(CreateAudioEffect(static_cast<unsigned>(row.type), nullptr, 0, nullptr));
    auto* echo = dynamic_cast<CEchoDelay*>(made.get());
    ASSERT_NE(echo, nullptr);
    int* ids = echo->SetMacroValue(1, 240.0f);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], -1);
    EXPECT_FLOAT_EQ(echo->GetParameterValue(1), row.delayMax);
    EXPECT_EQ(echo->SetMacroValue(0, 120.0f)[0], 0);
    EXPECT_FLOAT_EQ(echo->GetParameterValue(0), 0.5f);
    EXPECT_EQ(echo->GetMacroValue(0), 120.0f);
    echo->SetParameterValue(0, 0.3f, true, true);
    EXPECT_EQ(echo->GetMacroValue(0), 72.0f);
    EXPECT_EQ(echo->SetMacroValue(2, 1.0f)[0], -1);
    EXPECT_EQ(echo->GetMacroValue(2), 0.0f);
  }
}

// Three repeats 50 ms apart, as sox's echo with the same delays and decays
// gives them.
TEST(Echo, AFileThroughTheRunnerMatchesSoxEcho) {
  struct Format {
    const char* what;
    const char* sox;
    double worstDb;  // of the difference
  } const formats[] = {
      {"16-bit", "-e signed-integer -b 16", -70},
      {"float", "-e floating-point -b 32", -120},
  };
  testkit::TempDir dir;
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    const std::string in = (dir / (std::string(f.what) + "-in.wav")).string();
    const std::string out = (dir / (std::string(f.what) + "-out.wav")).string();
    const std::string ref = (dir / (std::string(f.what) + "-ref.wav")).string();
    effectrunner::Capture(std::string("sox -n -r 44100 -c 2 ") + f.sox + " '" + in +
                          "' synth 1 pinknoise synth 1 sine amod 3 vol 0.3");
    effectrunner::WavData data;
    ASSERT_TRUE(effectrunner::ReadWav(in, &data));
    const size_t frames = data.samples.size() / 2;
    Feedback echo;
    const float r = 0.5f, sum = 1.875f;
    echo.Set(r, 2 * 2205 + 2, 3);  // a step of 2205 frames
    ASSERT_EQ(effectrunner::Run(echo.effect.get(), data, 256), 0);
    ASSERT_TRUE(effectrunner::WriteWav(out, data));
    char decays[128];
    std::snprintf(decays, sizeof decays, "echo 1 1 50 %.9f 100 %.9f 150 %.9f", r / sum, r * r / sum,
                  r * r * r / sum);
    effectrunner::Capture("sox '" + in + "' '" + ref + "' " + decays + " trim 0 " +
                          std::to_string(frames) + "s");
    const std::string diff =
        effectrunner::Capture("sox -m -v 1 '" + out + "' -v -1 '" + ref + "' -n stats");
    const size_t at = diff.find("Pk lev dB");
    ASSERT_NE(at, std::string::npos) << diff;
    double level = 0;
    ASSERT_EQ(std::sscanf(diff.c_str() + at + 9, "%lf", &level), 1) << diff;
    EXPECT_LT(level, f.worstDb) << diff;
    // And the echo is there: the output differs from the input.
    const std::string change =
        effectrunner::Capture("sox -m -v 1 '" + out + "' -v -1 '" + in + "' -n stats");
    double changed = 0;
    ASSERT_EQ(std::sscanf(change.c_str() + change.find("Pk lev dB") + 9, "%lf", &changed), 1);
    EXPECT_GT(changed, -30.0);
    EXPECT_EQ(effectrunner::Capture("soxi -s '" + out + "'"),
              effectrunner::Capture("soxi -s '" + in + "'"));
    EXPECT_EQ(effectrunner::Capture("soxi -e '" + out + "'"),
              effectrunner::Capture("soxi -e '" + in + "'"));
  }
}
