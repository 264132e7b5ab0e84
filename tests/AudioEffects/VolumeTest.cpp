// The volume and balance effect: levels in dB, linear gains, balance and
// volume kept in step, and blocks left as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/Volume.h"

namespace {

struct VolumeHolder {
  VolumeHolder()
      : made(CreateAudioEffect(192, nullptr, 0, nullptr)), effect(dynamic_cast<CVolume*>(made)) {}
  ~VolumeHolder() {
    if (made) made->Release(false);
  }
  IAudioEffect* made;
  CVolume* effect;  // null unless the factory made a CVolume
  float Get(int id) { return effect->GetParameterValue(id); }
};

}  // namespace

TEST(Volume, TheFactoryMakesItWithUnityGains) {
  VolumeHolder v;
  ASSERT_NE(v.effect, nullptr);
  EXPECT_EQ(v.effect->GetType(0), 192);
  EXPECT_STREQ(v.effect->GetName(), "unknown Effect ID");
  EXPECT_EQ(v.effect->GetParameterCount(), 2);
  EXPECT_STREQ(v.effect->GetParameterName(0), "vol left dB");
  EXPECT_STREQ(v.effect->GetParameterName(1), "vol right dB");
  EXPECT_EQ(v.Get(2), 1.0f);
  EXPECT_EQ(v.Get(3), 1.0f);
  EXPECT_EQ(v.Get(4), 0.0f);
  EXPECT_EQ(v.Get(5), 65535.0f);
  float min = 0, max = 0, def = 0;
  ASSERT_TRUE(v.effect->GetParameterRange(5, &min, &max, &def));
  EXPECT_EQ(max, 4 * 65535.0f);
  EXPECT_EQ(def, 65535.0f);
  ASSERT_TRUE(v.effect->GetParameterRange(0, &min, &max, &def));
  EXPECT_EQ(min, -50.0f);
  EXPECT_EQ(max, 12.0f);
}

TEST(Volume, LevelsGainsBalanceAndVolumeFollowEachOther) {
  VolumeHolder v;
  ASSERT_NE(v.effect, nullptr);
  v.effect->SetParameterValue(0, -6.0f, true, true);
  v.effect->SetParameterValue(1, 0.0f, true, true);
  EXPECT_NEAR(v.Get(4), 0.4988f, 0.0005f);
  EXPECT_EQ(v.Get(5), 65535.0f);
  EXPECT_NEAR(v.Get(2), 0.50119f, 1e-4f);
  EXPECT_EQ(v.Get(3), 1.0f);

  // Balance and volume set the levels: -0.5 halves the right side, volume
  // 2 x unity raises both by 6.02 dB.
  v.effect->SetParameterValue(4, -0.5f, true, true);
  EXPECT_NEAR(v.Get(0), 0.0f, 1e-4f);
  EXPECT_NEAR(v.Get(1), -6.0206f, 1e-3f);
  EXPECT_NEAR(v.Get(3), 0.5f, 1e-4f);
  v.effect->SetParameterValue(5, 2 * 65535.0f, true, true);
  EXPECT_NEAR(v.Get(0), 6.0206f, 1e-3f);
  EXPECT_NEAR(v.Get(1), 0.0f, 1e-3f);

  // A linear gain sets its level and the balance.
  v.effect->SetParameterValue(3, 0.25f, true, true);
  EXPECT_NEAR(v.Get(1), -12.0412f, 1e-3f);
  EXPECT_NEAR(v.Get(4), (0.25f - 2.0f) / 2.0f, 1e-3f);
  EXPECT_EQ(v.Get(5), static_cast<float>(static_cast<int>(2.0f * 65535.0f)));
}

TEST(Volume, OwnValuesAreClampedAndASilentSideStaysInTheTableRange) {
  VolumeHolder v;
  ASSERT_NE(v.effect, nullptr);
  v.effect->SetParameterValue(2, 9.0f, false, false);
  EXPECT_EQ(v.Get(2), 4.0f);
  v.effect->SetParameterValue(4, std::numeric_limits<float>::quiet_NaN(), false, false);
  EXPECT_EQ(v.Get(4), 1.0f);
  v.effect->SetParameterValue(5, 1000.7f, false, false);
  EXPECT_EQ(v.Get(5), 1000.0f);  // stored as an integer
  // A gain of 0 has no finite level: the table keeps its -50 dB floor.
  v.effect->SetParameterValue(2, 0.0f, true, false);
  EXPECT_EQ(v.Get(0), -50.0f);
  EXPECT_TRUE(std::isfinite(v.Get(4)));
  EXPECT_EQ(v.effect->ParametersChanged(6), 0);
  EXPECT_EQ(v.effect->ParametersChanged(5), 1);
}

TEST(Volume, ByIndexReachesTheOwnValuesAndTheTable) {
  VolumeHolder v;
  ASSERT_NE(v.effect, nullptr);
  v.effect->SetParameterValueByIndex(0, -6.0f, true, true);
  EXPECT_NEAR(v.Get(2), 0.50119f, 1e-4f);
  EXPECT_NEAR(v.Get(4), 0.4988f, 0.0005f);
  v.effect->SetParameterValueByIndex(3, 0.5f, true, true);
  EXPECT_NEAR(v.Get(1), -6.0206f, 1e-3f);
}

TEST(Volume, BlocksPassUnchanged) {
  VolumeHolder v;
  ASSERT_NE(v.effect, nullptr);
  v.effect->SetParameterValue(0, -20.0f, true, true);
  CVolume* volume = v.effect;
  std::vector<float> block = {0.5f, -0.25f, 1.0f, -1.0f};
  const std::vector<float> before = block;
  EXPECT_EQ(volume->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr), 0);
  EXPECT_EQ(block, before);
}
