// Bad input to the built-in effects: a null or short block gets the
// effect's result code and stays as it is, a missing preset changes
// nothing, an out-of-range reverb mode is refused by the parameter and
// harmless when stored unclamped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffects/Reverb.h"
#include "tests/AudioEffects/BuiltinEffectKit.h"

using builtinkit::Made;

TEST(BuiltinEffects, BadBlocksAndMissingPresetsGetTheirCodesAndChangeNothing) {
  struct Row {
    int type;
    int nullCode;   // for a null block
    int shortCode;  // for a 3-byte block
  } const rows[] = {{121, -8, 0}, {124, -8, 0}, {101, -8, 0}, {102, -8, 0}, {22, -2, -2},
                    {24, -2, -2}, {171, -8, 0}, {172, -8, 0}, {190, -8, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Made<CAudioEffect> e(r.type);
    ASSERT_NE(e.effect, nullptr);
    e->SetPowerOn(true, 0, false);
    e->SetProperty(4, 7);
    // Something that processes: first parameter near its top.
    const int first = e->GetParameterId(0);
    float mn = 0, mx = 0;
    if (e->GetParameterRange(first, &mn, &mx, nullptr))
      e->SetParameterValue(first, mn + 0.9f * (mx - mn), true, true);
    EXPECT_EQ(e->ProcessFloat(nullptr, 1024, nullptr), r.nullCode);
    uint8_t tiny[3] = {1, 2, 3};
    EXPECT_EQ(e->ProcessFloat(tiny, 3, nullptr), r.shortCode);
    EXPECT_EQ(tiny[0], 1);
    EXPECT_EQ(tiny[2], 3);

    std::vector<float> before;
    for (int i = 0; i < e->GetParameterCount(); ++i)
      before.push_back(e->GetParameterValue(e->GetParameterId(i)));
    EXPECT_EQ(e->ApplyPreset(500, 0, 0), 0);
    for (int i = 0; i < e->GetParameterCount(); ++i)
      EXPECT_EQ(e->GetParameterValue(e->GetParameterId(i)), before[i]) << i;
  }
}

TEST(BuiltinEffects, AReverbModeOutOfRangeIsLimitedOrLeftHarmless) {
  Made<CReverb> r(22);
  ASSERT_NE(r.effect, nullptr);
  r->SetPowerOn(true, 0, false);
  r->SetProperty(4, 7);
  r->SetParameterValue(CReverb::kMode, 99, true, true);
  EXPECT_EQ(r->GetParameterValue(CReverb::kMode), 24.0f);
  // Stored data may hold any value: the engine takes it, the block passes.
  r->SetParameterValue(CReverb::kMode, 99, true, false);
  std::vector<float> block(512, 0.25f);
  EXPECT_EQ(r->ProcessFloat(block.data(), 2048, nullptr), 0);
  EXPECT_EQ(block, std::vector<float>(512, 0.25f));
  r->SetParameterValue(CReverb::kMode, -7, true, false);  // below 1: the vintage network
  EXPECT_EQ(r->ProcessFloat(block.data(), 2048, nullptr), 0);
  EXPECT_NE(r->GetDelayMemory(), nullptr);
}
