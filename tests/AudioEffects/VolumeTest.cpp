// The volume and balance effect: levels in dB, linear gains, balance and
// volume kept in step, and blocks left as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/Volume.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/kit/TestKit.h"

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

namespace {

// The peak levels in dB that `sox … stats` reports for the left and the
// right channel.
bool PeakLevels(const std::string& path, double* left, double* right) {
  const std::string out = effectrunner::Capture("sox '" + path + "' -n stats");
  const size_t at = out.find("Pk lev dB");
  if (at == std::string::npos) return false;
  double overall = 0;
  return std::sscanf(out.c_str() + at + 9, "%lf %lf %lf", &overall, left, right) == 3;
}

}  // namespace

// The volume effect leaves the samples alone and whoever reads its gains
// applies them; here the test does, as the mixer would, and checks the
// written file with sox.
TEST(Volume, AFileThroughTheRunnerWithItsGainsReadsTheLeftLevelInSox) {
  struct FileCase {
    const char* what;
    const char* soxFormat;
    const char* soxiEncoding;
  } const cases[] = {
      {"16-bit", "-e signed-integer -b 16", "Signed Integer PCM"},
      {"float", "-e floating-point -b 32", "Floating Point PCM"},
  };
  testkit::TempDir dir;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = (dir / (std::string(c.what) + "-in.wav")).string();
    const std::string out = (dir / (std::string(c.what) + "-out.wav")).string();
    effectrunner::Capture(std::string("sox -n -r 48000 -c 2 ") + c.soxFormat + " '" + in +
                          "' synth 0.25 sine 997 vol 0.5");
    effectrunner::WavData data;
    ASSERT_TRUE(effectrunner::ReadWav(in, &data));
    ASSERT_EQ(data.channels, 2);

    VolumeHolder v;
    ASSERT_NE(v.effect, nullptr);
    v.effect->SetParameterValue(0, -6.0f, true, true);
    v.effect->SetParameterValue(1, 0.0f, true, true);
    ASSERT_EQ(effectrunner::Run(v.effect, data, 256), 0);
    const float gains[2] = {v.effect->GetParameterValue(2), v.effect->GetParameterValue(3)};
    for (size_t i = 0; i < data.samples.size(); ++i) data.samples[i] *= gains[i % 2];
    ASSERT_TRUE(effectrunner::WriteWav(out, data));

    double inLeft = 0, inRight = 0, outLeft = 0, outRight = 0;
    ASSERT_TRUE(PeakLevels(in, &inLeft, &inRight));
    ASSERT_TRUE(PeakLevels(out, &outLeft, &outRight));
    EXPECT_NEAR(outLeft - inLeft, -6.0, 0.03);
    EXPECT_NEAR(outRight, inRight, 0.01);

    const std::string soxi = "soxi '" + out + "'";
    EXPECT_EQ(effectrunner::Capture("soxi -s '" + out + "'"),
              effectrunner::Capture("soxi -s '" + in + "'"));
    EXPECT_NE(effectrunner::Capture(soxi).find("Sample Rate    : 48000"), std::string::npos);
    EXPECT_NE(effectrunner::Capture(soxi).find(c.soxiEncoding), std::string::npos);
    EXPECT_NE(effectrunner::Capture(soxi).find("Channels       : 2"), std::string::npos);
  }
}
