// The effects over the DSP adapters through the framework's play control:
// the local play start prepares those with an audible effect (the DSP made and initialised, the
// valve amplifier's response and the vocoder's carrier opened at the
// effect's rate from sox-made files recorded at another rate) and the stop
// undoes the preparation; the sample files stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ValveAmplifier.h"
#include "AudioEffects/Vocoder.h"
#include "tests/AudioEffects/EffectSampleFolder.h"
#include "tests/kit/TestKit.h"

namespace {

using effectrunner::PresetFolder;

struct Started {
  explicit Started(int type)
      : made(CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr)),
        effect(dynamic_cast<CAudioEffect*>(made)) {}
  ~Started() {
    if (made) made->Release(true);
  }
  int Start() {
    effect->SetPowerOn(true, 0, false);
    EffectCreateInfo f;
    f.modeBits = 0x10;
    f.blockBytes = 4096;
    f.layoutCode = 0;
    f.channels = 2;
    f.channelMode = 7;
    f.sampleRate = 44100;
    const int global = effect->GlobalPlayStart(&f);
    if (global < 0) return global;
    effect->SetProperty(4, 7);
    effect->SetProperty(5, 7);
    effect->SetProperty(11, 7);
    return effect->LocalPlayStart(1);
  }
  IAudioEffect* made;
  CAudioEffect* effect;
};

TEST(DspAdapterLifecycle, LocalPlayStartPreparesAndStopUndoes) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const std::string ir = folder.text() + "AmpSim/va_Closed 4x12.wav";
  const std::string carrier = folder.text() + "Vocoder/Standard-Sample.wav";
  // clang-format off
  testkit::expectTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", ir, "synth", "0.2",
                       "whitenoise", "gain", "-6", "lowpass", "3000", "fade", "0", "0.2", "0.15"});
  // clang-format on
  testkit::expectTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", carrier, "synth", "0.3",
                       "sawtooth", "110", "whitenoise", "mix", "gain", "-8"});
  const std::string irBefore = testkit::readFile(ir), carrierBefore = testkit::readFile(carrier);
  struct Case {
    int type, preset;
    bool audible;  // prepared at the start only with an audible effect
  };
  const Case cases[] = {{235, -1, true},  {236, -1, true}, {237, -1, true},
                        {238, -1, false}, {238, 1, true},  {241, -1, true},
                        {242, -1, true},  {400, -1, true}, {401, -1, true}};
  for (const Case& c : cases) {
    const int type = c.type;
    Started s(type);
    ASSERT_NE(s.effect, nullptr) << type;
    if (c.preset >= 0) s.effect->ApplyPreset(c.preset, 0, 0);
    ASSERT_EQ(s.effect->HasAudibleEffect(), c.audible) << type;
    ASSERT_EQ(s.Start(), 0) << type;
    const unsigned state = s.effect->GetStateFlags();
    EXPECT_TRUE(state & EFFECT_LOCAL_PLAYING) << type;
    EXPECT_EQ((state & EFFECT_PREPARED) != 0, c.audible) << type;
    if (auto* amp = dynamic_cast<CValveAmplifier*>(s.effect)) {
      ASSERT_NE(amp->GetAdapter(), nullptr);
      EXPECT_EQ(amp->GetAdapter()->Response(), folder.text() + "AmpSim/va_Closed 4x12#44kHz.wav");
    }
    if (auto* vocoder = dynamic_cast<CVocoder*>(s.effect)) {
      ASSERT_NE(vocoder->GetAdapter(), nullptr);
      EXPECT_EQ(vocoder->GetAdapter()->carrier,
                folder.text() + "Vocoder/Standard-Sample#44kHz.wav");
    }
    s.effect->LocalPlayStop();
    EXPECT_FALSE(s.effect->GetStateFlags() & EFFECT_PREPARED) << type;
    s.effect->GlobalPlayStop();
  }
  EXPECT_EQ(testkit::readFile(ir), irBefore);
  EXPECT_EQ(testkit::readFile(carrier), carrierBefore);
}

}  // namespace
