#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"

namespace {

class TestEffect : public CAudioEffect {
 public:
  TestEffect() : CAudioEffect(0, 0) {}
  using CAudioEffect::AddParameter;
};

struct EffectHolder {
  IAudioEffect* effect;
  explicit EffectHolder(IAudioEffect* e) : effect(e) {}
  ~EffectHolder() {
    if (effect) effect->Release(false);
  }
};

TEST(AudioEffect, FreshEffectReportsItsDefaults) {
  EffectHolder holder(new TestEffect);
  IAudioEffect* e = holder.effect;
  EXPECT_EQ(e->GetState(), static_cast<int>(EFFECT_OPENED));
  EXPECT_EQ(e->GetStateFlags() & ~0xFFu, EFFECT_DEFAULT);
  EXPECT_EQ(e->GetOptions() & 0x1800u, 0x1800u);
  int rate = 0;
  EXPECT_EQ(e->GetProperty(1, &rate), 0);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(e->GetType(0), 3);
  EXPECT_EQ(e->Reserved10(), 32);
  EXPECT_EQ(e->ChainAdd(nullptr), -21);
  EXPECT_EQ(e->SetState(11), static_cast<int>(EFFECT_DEFAULT));  // state 0, flags kept
  EXPECT_EQ(e->Release(false), -1);                              // only an opened effect goes
  e->SetState(EFFECT_OPENED);
  EXPECT_EQ(e->SetProperty(4, 3), -8);
  int mode = -1;
  e->GetProperty(4, &mode);
  EXPECT_EQ(mode, 0);
  e->SetOptions(0x10);
  e->SetProperty(4, 6);
  e->GetProperty(11, &mode);
  EXPECT_EQ(mode, 7);
}

TEST(AudioEffect, ConvertByteCountFollowsTheModeFactors) {
  struct Case {
    uint32_t count;
    int result, from;
    uint32_t expected;
  } cases[] = {{1000, 7, 4, 4000}, {1000, 4, 7, 250}, {1000, 5, 6, 1000}, {1001, 4, 5, 500},
               {0, 7, 4, 0},       {1000, 3, 4, 0},   {1000, 6, 6, 1000}, {3, 4, 7, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ConvertByteCount(c.count, c.result, c.from), c.expected)
        << c.count << " " << c.result << "<-" << c.from;
  EXPECT_EQ(ConvertByteCount64(-5, 7, 4), 0);
}

TEST(AudioEffect, StateBlockSizesAndReservedIds) {
  TestEffect* effect = new TestEffect;
  EffectHolder holder(effect);
  EXPECT_EQ(effect->AddParameter(16400, "r", 0, 1, 0, 0), -17);
  EXPECT_EQ(effect->AddParameter(1, "zero", 0, 0, 0, 0), 0);
  EXPECT_EQ(effect->AddParameter(50, "a", 0, 1, 0.5f, 0), 0);
  EXPECT_EQ(effect->AddParameter(50, "a", 0, 1, 0.5f, 0), -17);
  EXPECT_EQ(effect->AddParameter(7, "b", 0, 10, 2, 0), 0);
  EXPECT_EQ(effect->AddParameter(7, "c", 0, 1, 3, 0), -16);
  unsigned n = 0;
  int* block = effect->GetStateBlock(&n);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(n, 11u);                    // 5 + 2 * 3
  EXPECT_EQ(block[6 + 2], 1073741824);  // 0.5 of 2^31
  effect->SetParameterValue(50, 1.0f, false, false);
  EXPECT_EQ(effect->SetStateBlock(reinterpret_cast<const unsigned*>(block)), 0);
  EXPECT_FLOAT_EQ(effect->GetParameterValue(50), 0.5f);
}

TEST(AudioEffect, PresetNamesAndRoles) {
  TestEffect* effect = new TestEffect;
  EffectHolder holder(effect);
  effect->AddParameter(1, "p", 0, 1, 0, 0);
  const float v = 0.5f;
  const int id = 1;
  EXPECT_EQ(effect->AddPreset("x", &v, &id, 0, 0), -12);
  EXPECT_EQ(effect->AddPreset(nullptr, &v, &id, 1, 0), -11);
  const std::string longName(70, 'n');
  EXPECT_EQ(effect->AddPreset(longName.c_str(), &v, &id, 1, 0), 0);
  EXPECT_EQ(effect->AddPreset("__hidden", &v, &id, 1, 0), 0);
  EXPECT_EQ(std::string(effect->GetPresetName(0, 0)), std::string(61, 'n') + "...");
  AudioEffectPreset* hidden = effect->GetPreset(1, 0);
  ASSERT_NE(hidden, nullptr);
  EXPECT_STREQ(hidden->name, "hidden");
  EXPECT_EQ(hidden->hidden, 1);
  EXPECT_EQ(effect->GetPreset(-5, 0), effect->GetPreset(0, 0));
  EXPECT_EQ(effect->GetPreset(0, 2), nullptr);
  EXPECT_FLOAT_EQ(effect->SetPresetMatchTolerance(1.0f), 1e-6f);
  effect->ApplyPreset(0, 0, 0);
  EXPECT_TRUE(effect->GetStateFlags() & EFFECT_WAS_RESETED);
  EXPECT_FALSE(effect->GetStateFlags() & EFFECT_CHANGED);
  EXPECT_EQ(effect->FindMatchingPresetIndex(0), 0);
}

TEST(AudioEffect, DisplayNameAndTexts) {
  EffectHolder holder(CreateAudioEffect(26, nullptr, 0, nullptr));
  char name[64];
  ASSERT_TRUE(holder.effect->GetDisplayName(name, sizeof name, 3));
  EXPECT_STREQ(name, "reverb_G03");
  TestEffect* effect = new TestEffect;
  EffectHolder second(effect);
  char out[64];
  EXPECT_EQ(effect->LookupEffectText(24, 3, "fallback", out, nullptr), 0);
  EXPECT_STREQ(out, "Drums: Mittelgroßer Raum");
  EXPECT_EQ(effect->LookupEffectText(5, 0, "fallback", out, nullptr), -1);
  EXPECT_STREQ(out, "fallback");
}

struct FactoryCase {
  unsigned id;
  const char* name;
  bool creates;
  int answers;
  const char* ownName;
  int kind;
};

TEST(EffectFactory, TableWalkCreatesOrRefusesEveryId) {
  const FactoryCase cases[] = {
      {0, "Audio Effect", false, 0, nullptr, 0},
      {1, "Audio Effect Chain", true, 1, "Audio Effect Chain", 2},
      {3, "no effect", true, 3, "no effect", 0},
      {15, "short to float converter", true, 15, "short to float converter", 0},
      {17, "mono to stereo converter", true, 17, "mono to stereo converter", 0},
      {26, "long", true, 24, "reverb", 0},
      {40, "unknown Effect ID", true, 46, "no echo", 0},
      {41, "Echo/Delay", false, 0, nullptr, 0},
      {86, "hard", true, 84, "no compressor", 0},
      {120, "unknown Effect ID", true, 122, "filter none", 0},
      {142, "unknown Effect ID", true, 148, "Tempo-Pitch effect", 0},
      {147, "unknown Effect ID", true, 149, "Resample Effect", 0},
      {150, "Tempo-Pitch/Resample", true, 150, "Tempo-Pitch/Resample", 2},
      {201, "Dehisser", false, 0, nullptr, 0},
      {203, "Denoiser/Dehisser/FFT Filter", true, 203, "Denoiser/Dehisser/FFT Filter", 3},
      {238, "MB Advanced Dynamics", true, 238, "Multiband Advanced Dynamics", 0},
      {300, "CorWrapper", false, 0, nullptr, 0},
      {302, "CorWrapperEq", true, 302, "Equalizer", 0},
      {401, "Advanced Dynamics", true, 401, "Advanced Dynamics", 0},
      {999, "unknown Effect ID", false, 0, nullptr, 0},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(GetEffectTypeName(c.id, false), c.name);
    EffectHolder holder(CreateAudioEffect(c.id, nullptr, 0, nullptr));
    ASSERT_EQ(holder.effect != nullptr, c.creates);
    if (!holder.effect) continue;
    EXPECT_EQ(holder.effect->GetType(0), c.answers);
    EXPECT_STREQ(holder.effect->GetName(), c.ownName);
    EXPECT_EQ(holder.effect->GetKind(), c.kind);
    if (holder.effect->GetPresetCount(0) > 0) {
      EXPECT_FALSE(holder.effect->TestAndClearChanged(false, 0));  // a new effect starts unchanged
    }
  }
  // Every listed id: creation never crashes and a created effect releases.
  for (unsigned id = 0; id <= 420; ++id) {
    EffectHolder holder(CreateAudioEffect(id, nullptr, 1, nullptr));
    if (holder.effect) {
      EXPECT_EQ(holder.effect->GetRefCount(), 1) << id;
    }
  }
  EXPECT_STREQ(GetEffectTypeName(237, true), "Adv.Dynamics 1");
  EXPECT_STREQ(GetEffectTypeName(22, true), "Reverb");
}

TEST(EffectFactory, DefaultsPresetsAndVariants) {
  EffectHolder reverb(CreateAudioEffect(26, nullptr, 0, nullptr));
  // Type 26 is the preset-class reverb with the preset of its position.
  EXPECT_EQ(reverb.effect->FindMatchingPresetIndex(0), 2);
  EXPECT_STREQ(reverb.effect->GetPresetName(2, 0), "drum: studio room B");
  EffectHolder tempo(CreateAudioEffect(143, nullptr, 0, nullptr));
  EXPECT_FLOAT_EQ(tempo.effect->GetParameterValue(3, nullptr, 0, 0), 1.0f);
  EffectHolder dehisser(CreateAudioEffect(201, nullptr, 1, nullptr));
  ASSERT_NE(dehisser.effect, nullptr);
  EXPECT_EQ(dehisser.effect->GetKind(), 1);
  EXPECT_FALSE(dehisser.effect->IsPowerOn(0));
  EXPECT_FALSE(dehisser.effect->Lock(0, 1));
  EXPECT_EQ(dehisser.effect->EndEditCopy(0), -2);
  EffectCreateInfo record;
  record.sampleRate = 0;
  record.layoutCode = 3;
  EffectHolder noEffect(CreateAudioEffect(3, &record, 0, nullptr));
  int rate = 0;
  noEffect.effect->GetProperty(1, &rate);
  EXPECT_EQ(rate, 44100);
  EXPECT_TRUE(noEffect.effect->GetStateFlags() & EFFECT_DROP_LATENCY);
  EXPECT_EQ(record.host, GetGlobalAudioHost());
  EXPECT_EQ(NoiseCompoundDehisserType(200), 3);
  EXPECT_EQ(EffectCompoundTypeOf(211), 210);
  EXPECT_EQ(EffectCompoundTypeOf(210), 0);
  EXPECT_FALSE(IsEffectTypeInFamily(80, 80));
  EXPECT_TRUE(IsEffectTypeInFamily(236, 80));
}

TEST(EffectFactory, ShortFloatConverterFollowsTheOutputMode) {
  EffectHolder holder(CreateAudioEffect(15, nullptr, 0, nullptr));
  auto* converter = static_cast<CAFXShortFloatConverter*>(holder.effect);
  int16_t samples[4] = {};
  int mode = 0;
  converter->SetProperty(11, 5);
  converter->SetProperty(5, 4);
  converter->Process(samples, sizeof samples, nullptr, nullptr);
  converter->GetProperty(11, &mode);
  EXPECT_EQ(mode, 4);
  converter->SetProperty(11, 5);
  converter->SetProperty(5, 5);
  converter->Process(samples, sizeof samples, nullptr, nullptr);
  converter->GetProperty(11, &mode);
  EXPECT_EQ(mode, 5);
}

TEST(AudioEffect, ChannelModeWidensInPlace) {
  alignas(float) unsigned char buffer[16] = {};
  auto* in = reinterpret_cast<int16_t*>(buffer);
  in[0] = 16384;
  in[1] = -32768;
  EXPECT_EQ(ConvertChannelModeInPlace(buffer, 16, 4, 7), 0);
  const auto* out = reinterpret_cast<const float*>(buffer);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], -1.0f);
  EXPECT_FLOAT_EQ(out[3], -1.0f);
  EXPECT_EQ(ConvertChannelModeInPlace(buffer, 16, 7, 4), -1);
  EXPECT_EQ(ConvertChannelModeInPlace(buffer, 16, 4, 8), -8);
  EXPECT_EQ(ConvertChannelModeInPlace(buffer, 16, 3, 7), -8);
}

}  // namespace
