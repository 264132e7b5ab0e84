// The single delay and the reflection network: their types and defaults,
// one repeat of an impulse, the ring sized by the stream's sample width,
// the five taps, and saturated 16-bit additions that count as overflows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ReflectionDelays.h"
#include "AudioEffects/SampleOverflowCount.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/kit/TestKit.h"

namespace {

struct Released {
  void operator()(IAudioEffect* e) const {
    if (e) e->Release(false);
  }
};

// An effect of the type from the factory, switched on, in channel mode
// `mode` (4 16-bit mono, 5 float mono, 7 float stereo).
template <typename T>
std::unique_ptr<T, Released> Make(int type, int mode) {
  IAudioEffect* made = CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr);
  T* effect = dynamic_cast<T*>(made);
  if (effect == nullptr) {
    if (made) made->Release(false);
    return nullptr;
  }
  effect->SetPowerOn(true, 0, false);
  effect->SetProperty(11, mode);
  return std::unique_ptr<T, Released>(effect);
}

template <typename Sample>
int Process(CAudioEffect* e, std::vector<Sample>& block) {
  return e->ProcessFloat(block.data(), static_cast<int>(block.size() * sizeof(Sample)), nullptr);
}

}  // namespace

TEST(Reflections, TheFactoryMakesTheDelayAndTheMultiTapWithTheirDefaults) {
  struct Row {
    int type;
    const char* name;
    float dryWet, delayMax, delayDef;
  } const rows[] = {{53, "one delay", 0.8f, 11025, 11025}, {55, "multi tap", 0.66f, 88200, 34839}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    auto effect = Make<CEchoDelay>(row.type, 5);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetType(0), row.type);
    EXPECT_STREQ(effect->GetName(), row.name);
    EXPECT_FLOAT_EQ(effect->GetParameterValue(0), row.dryWet);
    EXPECT_FLOAT_EQ(effect->GetParameterValue(1), row.delayDef);
    EXPECT_FLOAT_EQ(effect->GetParameterValue(2), 1.0f);
    float min = 0, max = 0, def = 0;
    ASSERT_TRUE(effect->GetParameterRange(1, &min, &max, &def));
    EXPECT_FLOAT_EQ(max, row.delayMax);
    effect->SetParameterValue(0, 0.0f, true, true);
    EXPECT_FALSE(effect->IsActive());
    std::vector<float> block = {0.5f, 0.25f, -0.5f, 1.0f};
    const std::vector<float> before = block;
    EXPECT_EQ(Process(effect.get(), block), 0);
    EXPECT_EQ(block, before);
    EXPECT_EQ(effect->GetRingSize(), 0u);
  }
  EXPECT_NE(dynamic_cast<COneDelayNormal*>(Make<CEchoDelay>(53, 5).get()), nullptr);
  EXPECT_NE(dynamic_cast<CMultiTapNormal*>(Make<CEchoDelay>(55, 5).get()), nullptr);
}

// The default single delay repeats once, 11023 samples of the interleaved
// stream later, at 0.8 / 1.8: in stereo the odd step lands the left
// channel's impulse on the right channel.
TEST(Reflections, TheSingleDelayReturnsAnImpulseOnce) {
  for (int mode : {5, 7, 4}) {
    SCOPED_TRACE(mode);
    auto delay = Make<COneDelayNormal>(53, mode);
    ASSERT_NE(delay, nullptr);
    const size_t n = 40000;
    std::vector<float> out(n, 0.0f);
    float full = 1.0f;
    if (mode == 4) {
      full = 32767.0f;
      std::vector<int16_t> block(n, 0);
      block[0] = 32767;
      ASSERT_EQ(Process(delay.get(), block), 0);
      std::copy(block.begin(), block.end(), out.begin());
    } else {
      out[0] = 1.0f;
      ASSERT_EQ(Process(delay.get(), out), 0);
    }
    const float tolerance = mode == 4 ? 4.0f : 1e-6f;  // two truncating 15-bit shifts
    for (size_t i = 1; i < n; ++i)
      ASSERT_NEAR(out[i], i == 11023 ? full * 0.8f / 1.8f : 0.0f, tolerance) << i;
    EXPECT_NEAR(out[0], full, tolerance);
  }
}

TEST(Reflections, TheRingHoldsTheMaximumDelayInSamplesOfTheStream) {
  struct Case {
    int mode;
    uint32_t bytes;
  } const cases[] = {{4, 176400}, {6, 176400}, {5, 352800}, {7, 352800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto multiTap = Make<CMultiTapNormal>(55, c.mode);
    ASSERT_NE(multiTap, nullptr);
    EXPECT_EQ(multiTap->GetRingSize(), 0u);
    std::vector<int16_t> block(512, 1000);  // as many bytes in either width
    ASSERT_EQ(Process(multiTap.get(), block), 0);
    EXPECT_EQ(multiTap->GetRingSize(), c.bytes);
    multiTap->SetParameterValue(1, 1000.0f, true, true);  // the size does not follow
    ASSERT_EQ(Process(multiTap.get(), block), 0);
    EXPECT_EQ(multiTap->GetRingSize(), c.bytes);
  }
}

// An impulse comes back at the five cumulative tap offsets, the first three
// with level x G_k x 0.7 x level / 32768, and nothing before the first: at
// 88200 samples the float taps reach past 44100 without wrapping onto
// earlier positions.
TEST(Reflections, AnImpulseReturnsAtTheFirstTapsWithTheirGains) {
  struct Case {
    float level;
    int length;
    int taps[3];
  } const cases[] = {
      {0.66f, 34839, {10102, 15326, 19506}},
      {0.5f, 88200, {25578, 38808, 49392}},
  };
  const float gains[3] = {30000.0f, -25000.0f, 16000.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto multiTap = Make<CMultiTapNormal>(55, 5);
    ASSERT_NE(multiTap, nullptr);
    multiTap->SetParameterValue(0, c.level, true, true);
    multiTap->SetParameterValue(1, static_cast<float>(c.length), true, true);
    std::vector<float> block(static_cast<size_t>(c.taps[2]) + 1, 0.0f);
    block[0] = 1.0f;
    ASSERT_EQ(Process(multiTap.get(), block), 0);
    EXPECT_EQ(block[0], 1.0f);
    int next = 0;
    for (int i = 1; i < static_cast<int>(block.size()); ++i) {
      if (next < 3 && i == c.taps[next]) {
        EXPECT_NEAR(block[i], c.level * gains[next] * 0.7f * c.level / 32768.0f, 1e-6f) << i;
        ++next;
      } else {
        ASSERT_EQ(block[i], 0.0f) << i;
      }
    }
  }
}

namespace {

// The 16-bit network written out plainly: integer gains and taps, every
// addition saturated and counted.
std::vector<int16_t> Reference16(std::vector<int16_t> x, float level, int length, size_t ringSize,
                                 int* saturations, int* tapSaturations) {
  std::vector<int32_t> ring(ringSize, 0);
  const int32_t m = static_cast<int32_t>(level * 32767.0f);
  const int32_t v = static_cast<int32_t>(0.7f * static_cast<float>(m));
  const int32_t g[5] = {(30000 * v) >> 15, (-25000 * v) >> 15, (16000 * v) >> 15, (-9000 * v) >> 15,
                        (7000 * v) >> 15};
  const uint32_t h = static_cast<uint32_t>(length) >> 1;
  const float spread[5] = {0.29f, 0.15f, 0.12f, 0.16f, 0.27f};
  size_t offset[5], total = 0;
  for (int k = 0; k < 5; ++k) offset[k] = total += 2 * static_cast<size_t>(h * spread[k]);
  auto saturate = [&](int32_t s, int* extra) {
    if (s <= 32767 && s >= -32768) return s;
    ++*saturations;
    if (extra) ++*extra;
    return s > 0 ? 32767 : -32768;
  };
  for (size_t p = 0; p < x.size(); ++p) {
    const size_t at = p % ringSize;
    const int32_t y = saturate(x[p] + ((ring[at] * m) >> 15), nullptr);
    x[p] = static_cast<int16_t>(y);
    for (int k = 0; k < 4; ++k) {
      int32_t& slot = ring[(at + offset[k]) % ringSize];
      slot = saturate(slot + ((y * g[k]) >> 15), tapSaturations);
    }
    ring[(at + offset[4]) % ringSize] = (y * g[4]) >> 15;
  }
  return x;
}

}  // namespace

TEST(Reflections, SixteenBitAdditionsSaturateAndCountAsOverflows) {
  auto multiTap = Make<CMultiTapNormal>(55, 4);
  ASSERT_NE(multiTap, nullptr);
  multiTap->SetParameterValue(0, 1.0f, true, true);
  multiTap->SetParameterValue(1, 200.0f, true, true);
  // A loud square wave whose period feeds the taps in step.
  std::vector<int16_t> input(30000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = (i / 29) % 2 ? -32000 : 32000;
  int saturations = 0, tapSaturations = 0;
  const std::vector<int16_t> expected =
      Reference16(input, 1.0f, 200, 88200, &saturations, &tapSaturations);
  ASSERT_GT(tapSaturations, 0);
  const int32_t before = SampleOverflowCount.load();
  std::vector<int16_t> block = input;
  ASSERT_EQ(Process(multiTap.get(), block), 0);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(SampleOverflowCount.load() - before, saturations);
}

namespace {

double PeakDb(const std::string& statsOutput) {
  const size_t at = statsOutput.find("Pk lev dB");
  double level = 99;
  if (at != std::string::npos) std::sscanf(statsOutput.c_str() + at + 9, "%lf", &level);
  return level;
}

}  // namespace

// Mono files through the runner: the single delay with a 100 ms step
// matches sox's echo with one repeat at 0.8 / 1.8; the multi tap changes the
// file; both written files keep the input's length, rate and encoding.
TEST(Reflections, FilesThroughTheRunnerMatchSoxAndKeepTheirFormat) {
  struct Format {
    const char* what;
    const char* sox;
    double worstDb;
  } const formats[] = {
      {"16-bit", "-e signed-integer -b 16", -70},
      {"float", "-e floating-point -b 32", -120},
  };
  testkit::TempDir dir;
  for (const Format& f : formats)
    for (int type : {53, 55}) {
      const std::string name = std::string(f.what) + "-" + std::to_string(type);
      SCOPED_TRACE(name);
      const std::string in = (dir / (name + "-in.wav")).string();
      const std::string out = (dir / (name + "-out.wav")).string();
      const std::string ref = (dir / (name + "-ref.wav")).string();
      effectrunner::Capture(std::string("sox -n -r 44100 -c 1 ") + f.sox + " '" + in +
                            "' synth 1 pinknoise synth 1 sine amod 5 vol 0.3");
      effectrunner::WavData data;
      ASSERT_TRUE(effectrunner::ReadWav(in, &data));
      auto effect = Make<CEchoDelay>(type, 5);
      ASSERT_NE(effect, nullptr);
      if (type == 53) effect->SetParameterValue(1, 4412.0f, true, true);  // a 4410-sample step
      ASSERT_EQ(effectrunner::Run(effect.get(), data, 256), 0);
      ASSERT_TRUE(effectrunner::WriteWav(out, data));
      if (type == 53) {
        char repeat[64];
        std::snprintf(repeat, sizeof repeat, "echo 1 1 100 %.9f", 0.8 / 1.8);
        effectrunner::Capture("sox '" + in + "' '" + ref + "' " + repeat + " trim 0 " +
                              std::to_string(data.samples.size()) + "s");
        EXPECT_LT(
            PeakDb(effectrunner::Capture("sox -m -v 1 '" + out + "' -v -1 '" + ref + "' -n stats")),
            f.worstDb);
      }
      EXPECT_GT(
          PeakDb(effectrunner::Capture("sox -m -v 1 '" + out + "' -v -1 '" + in + "' -n stats")),
          -30.0);
      for (const char* option : {"-s", "-r", "-e", "-c"})
        EXPECT_EQ(effectrunner::Capture(std::string("soxi ") + option + " '" + out + "'"),
                  effectrunner::Capture(std::string("soxi ") + option + " '" + in + "'"))
            << option;
    }
}
