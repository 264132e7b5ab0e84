// The rack modules' shared helpers: the edit fields' number parser, the line
// interpolation and the linked crossover knobs of the multiband dynamics.
#include <gtest/gtest.h>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/RackModuleHelpers.h"

namespace {

TEST(RackModuleHelpers, DecimalTextParsesLeniently) {
  struct Case {
    const char* text;
    int result;
    float value;  // expected when result is 1
  };
  const Case cases[] = {
      {"-0012.50", 1, -12.5f}, {"1a2", 1, 12.0f}, {".", 0, 0},
      {"000", 1, 0.0f},        {"", 0, 0},        {"abc", 0, 0},
      {"0.25", 1, 0.25f},      {".5", 1, 0.5f},   {"3\n", 0, 0},
      {"12-3", 1, 123.0f},     {"-", 0, 0},       {"7 dB", 1, 7.0f},
  };
  for (const Case& c : cases) {
    float out = 99.0f;
    EXPECT_EQ(ParseDecimalText(c.text, &out), c.result) << '"' << c.text << '"';
    if (c.result)
      EXPECT_FLOAT_EQ(out, c.value) << '"' << c.text << '"';
    else
      EXPECT_FLOAT_EQ(out, 99.0f) << '"' << c.text << "\" must leave the value alone";
  }
}

TEST(RackModuleHelpers, LineInterpolationPassesThroughBothPoints) {
  EXPECT_DOUBLE_EQ(InterpolateLine(2.0, 2.0, 5.0, 6.0, 13.0), 5.0);
  EXPECT_DOUBLE_EQ(InterpolateLine(6.0, 2.0, 5.0, 6.0, 13.0), 13.0);
  EXPECT_DOUBLE_EQ(InterpolateLine(4.0, 2.0, 5.0, 6.0, 13.0), 9.0);
  EXPECT_DOUBLE_EQ(InterpolateLine(0.0, 2.0, 5.0, 6.0, 13.0), 1.0);
}

struct Multiband {
  Multiband() : e(CreateAudioEffect(238, nullptr, 0, nullptr)) {}
  ~Multiband() {
    if (e) e->Release(false);
  }
  float V(int id) { return e->GetParameterValue(id, nullptr, 0, 0); }
  void Set(int id, float v) { e->SetParameterValue(id, v, false, false, 0, 0); }
  IAudioEffect* e;
};

TEST(RackModuleHelpers, LinkedCrossoversMoveTogether) {
  struct Case {
    float link;
    bool force;
    float low, high;  // 110 and 112 after moving 111 from 1000 to 1200
  };
  const Case cases[] = {
      {1.0f, false, 700, 3200}, {0.5f, false, 500, 3000}, {0.5f, true, 700, 3200}};
  for (const Case& c : cases) {
    Multiband m;
    ASSERT_NE(m.e, nullptr);
    m.Set(110, 500);
    m.Set(111, 1000);
    m.Set(112, 3000);
    m.Set(13, c.link);
    EXPECT_TRUE(LinkCrossoverFrequencies(m.e, 111, 1200, c.force));
    EXPECT_FLOAT_EQ(m.V(111), 1200) << c.link;
    EXPECT_FLOAT_EQ(m.V(110), c.low) << c.link << " force " << c.force;
    EXPECT_FLOAT_EQ(m.V(112), c.high) << c.link << " force " << c.force;
  }
}

TEST(RackModuleHelpers, CrossoverLinkRefusesOtherEffectsAndParameters) {
  Multiband m;
  ASSERT_NE(m.e, nullptr);
  const float before = m.V(109);
  EXPECT_FALSE(LinkCrossoverFrequencies(m.e, 109, 50, true));
  EXPECT_FALSE(LinkCrossoverFrequencies(m.e, 113, 50, true));
  EXPECT_FLOAT_EQ(m.V(109), before);
  EXPECT_FALSE(LinkCrossoverFrequencies(nullptr, 111, 50, true));
  IAudioEffect* other = CreateAudioEffect(150, nullptr, 0, nullptr);
  if (other) {
    EXPECT_FALSE(LinkCrossoverFrequencies(other, 111, 50, true));
    other->Release(false);
  }
}

}  // namespace
