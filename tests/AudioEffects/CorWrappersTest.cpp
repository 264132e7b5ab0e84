// The mixer-stage wrappers: each runs its module of the master section on
// the block, a foreign fill source keeps the block, and the factory makes
// them with their names and capability bits.
#include <gtest/gtest.h>

#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/CorWrappers.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "core/ProjectRecords.h"

namespace {

int NoFill(AudioFillContext*, void*, int) { return 0; }

class CorWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vip.pi_Kind = 2;
    vip.pi_SampleRate = 44100;
    Fresh();
  }
  void TearDown() override { FreeMasterSection(&vip); }
  // A master section with a +6 dB equalizer output and half volume on the
  // right, its filters in their initial state.
  void Fresh() {
    FreeMasterSection(&vip);
    master = GetMasterSection(&vip, 0, 0);
    InitChannelSettings(master);
    master->flags &= ~kStripEqOff;
    master->eq.outputGainDb = 6.0f;
    master->volume = 32767;
    master->rightVolume = 0;
  }
  // The wrapper of `type`, bound to the project through a fill source of
  // `kind` (no fill source when kind is negative).
  CCorFXWrapper* Make(int type, int kind, void* data) {
    made = CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr);
    auto* wrapper = dynamic_cast<CCorFXWrapper*>(made);
    if (wrapper && kind >= 0) {
      source.kind = kind;
      source.data = data;
      wrapper->SetFillFunction(&source, 0, &NoFill);
    }
    return wrapper;
  }
  void Drop() {
    if (made) made->Release(false);
    made = nullptr;
  }
  static std::vector<float> Ramp() {
    std::vector<float> block(512);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = 0.001f * static_cast<float>(i % 97) - 0.05f;
    return block;
  }

  ProjektInfo vip{};
  MasterSection* master = nullptr;
  AudioFillSource source;
  IAudioEffect* made = nullptr;
};

}  // namespace

TEST_F(CorWrappersTest, TheFactoryMakesEveryLeafWithItsModuleAndCapabilities) {
  struct Leaf {
    int type;
    const char* name;
    int module;
  } const leaves[] = {
      {302, "Equalizer", 2},
      {303, "Distortion", 69},
      {304, "Volume", 71},
      {305, "DirectX / VST Plugin (Pre)", 70},
      {306, "DirectX / VST Plugin (Post)", 38},
      {307, "Dynamics*", 4},
      {308, "Pan*", 75},
      {309, "Delay/Reverb*", 39},
      {310, "Gain*", 72},
      {311, "AUX Send (Pre)*", 74},
      {312, "AUX Send (Post)*", 73},
  };
  for (const Leaf& l : leaves) {
    SCOPED_TRACE(l.type);
    CCorFXWrapper* w = Make(l.type, -1, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetType(0), l.type);
    EXPECT_STREQ(w->GetName(), l.name);
    EXPECT_EQ(w->GetModuleId(), l.module);
    EXPECT_EQ(w->GetParameterCount(), 0);
    // 771 carries bits 0x100 and 0x200 that the other leaves lack.
    EXPECT_EQ((w->GetOptions() & 0x3ff), l.type == 304 ? 771u : 7u);
    EXPECT_TRUE(w->IsPowerOn(0));
    Drop();
  }
  EXPECT_EQ(CreateAudioEffect(300, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(CreateAudioEffect(301, nullptr, 0, nullptr), nullptr);
}

TEST_F(CorWrappersTest, PanAndAForeignSourceLeaveTheBlockAndVolumeScalesIt) {
  const std::vector<float> input = Ramp();
  std::vector<float> block = input;
  CCorFXWrapper* pan = Make(308, 0, &vip);
  ASSERT_NE(pan, nullptr);
  EXPECT_EQ(pan->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr), 0);
  EXPECT_EQ(block, input);
  Drop();

  CCorFXWrapper* foreign = Make(304, 3, &vip);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr), 0);
  EXPECT_EQ(block, input);
  Drop();

  CCorFXWrapper* volume = Make(304, 0, &vip);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->ProcessFloat(block.data(), static_cast<int>(block.size() * 4), nullptr), 0);
  std::vector<float> expected = input;
  ProcessMasterModule(71, expected.data(), static_cast<unsigned>(expected.size() * 4), &vip);
  EXPECT_NE(expected, input);  // the right side is halved
  EXPECT_EQ(block, expected);
  EXPECT_EQ(volume->ShowEditor(nullptr), -2);
  Drop();
}

TEST_F(CorWrappersTest, TheEqualizerWrapperGivesTheMasterEqualizersSamples) {
  std::vector<float> through = Ramp();
  CCorFXWrapper* eq = Make(302, 0, &vip);
  ASSERT_NE(eq, nullptr);
  for (int b = 0; b < 4; ++b) eq->ProcessFloat(through.data() + b * 128, 128 * 4, nullptr);
  Drop();

  Fresh();
  std::vector<float> direct = Ramp();
  for (int b = 0; b < 4; ++b) ProcessMasterModule(2, direct.data() + b * 128, 128 * 4, &vip);
  EXPECT_NE(direct, Ramp());
  EXPECT_EQ(through, direct);
}
