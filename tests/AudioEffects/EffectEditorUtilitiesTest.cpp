// The effect editors' utilities: latency texts, the linked presets of the
// multiband and advanced dynamics, swapping a playing effect in its slot,
// the per-reader scratch rows and the marker kind names.
#include <gtest/gtest.h>

#include <string>

#include "AudioEffects/EffectEditorUtilities.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/IAudioEffect.h"

namespace {

struct Effect {
  explicit Effect(int type) : e(CreateAudioEffect(type, nullptr, 0, nullptr)) {}
  ~Effect() {
    if (e) e->Release(false);
  }
  IAudioEffect* e;
};

TEST(EffectEditorUtilities, LatencyTexts) {
  char buffer[16];
  EXPECT_STREQ(FormatLatencyText(0, nullptr, buffer, sizeof buffer), "0 smpl");
  EXPECT_STREQ(buffer, "0 smpl ");
  EXPECT_STREQ(FormatLatencyText(-1, nullptr, nullptr, 0), "-----");
  EXPECT_STREQ(FormatLatencyText(512, nullptr, nullptr, 0), "512 smpl");
  EXPECT_STREQ(FormatLatencyText(-4, nullptr, nullptr, 0), "???");
  char tiny[4];
  FormatLatencyText(123456, nullptr, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "123");
  for (int kind = 0; kind < 8; ++kind)
    EXPECT_EQ(IsEffectOwnerKind(kind), kind >= 2 && kind <= 5) << kind;
}

TEST(EffectEditorUtilities, LinkedDynamicsPresetsSelectTheirOwnRows) {
  Effect multiband(238), dynamics(237);
  ASSERT_TRUE(multiband.e && dynamics.e);
  EXPECT_EQ(PartnerType(238), 237);
  EXPECT_EQ(PartnerType(237), 0);
  dynamics.e->SetBypass(true, 0, false);
  ApplyLinkedPreset(3, multiband.e, dynamics.e);
  EXPECT_EQ(multiband.e->FindMatchingPresetIndex(0), 3);
  EXPECT_EQ(dynamics.e->FindMatchingPresetIndex(0), 4);
  for (IAudioEffect* e : {multiband.e, dynamics.e}) {
    EXPECT_TRUE(e->IsPowerOn(0)) << e->GetType(0);
    EXPECT_FALSE(e->IsBypassed(0)) << e->GetType(0);
  }
}

TEST(EffectEditorUtilities, LinkedPresetTables) {
  struct Case {
    int type, index;
    bool found;
    LinkedPresetRow row;
  };
  const Case cases[] = {
      {237, 6, true, {1, 1, 4}},   {237, 7, true, {1, 0, 4}},   {237, 14, true, {1, 1, 4}},
      {237, 16, true, {1, 0, 5}},  {237, 25, true, {1, 0, 14}}, {237, 26, false, {}},
      {238, 25, true, {1, 0, 25}}, {40, 6, true, {1, 1, -1}},   {40, 7, true, {0, 0, 0}},
      {40, 25, false, {}},         {80, 0, false, {}},          {238, -1, false, {}},
  };
  for (const Case& c : cases) {
    LinkedPresetRow row{9, 9, 9};
    EXPECT_EQ(GetLinkedPresetRow(c.type, c.index, &row), c.found) << c.type << "/" << c.index;
    if (c.found) {
      EXPECT_EQ(row.on, c.row.on) << c.type << "/" << c.index;
      EXPECT_EQ(row.bypass, c.row.bypass) << c.type << "/" << c.index;
      EXPECT_EQ(row.preset, c.row.preset) << c.type << "/" << c.index;
    }
  }
}

TEST(EffectEditorUtilities, SwappingAPlayingEffectStartsTheNewOneAndStopsTheOld) {
  IAudioEffect* old = CreateAudioEffect(238, nullptr, 0, nullptr);
  Effect replacement(237);
  ASSERT_TRUE(old && replacement.e);
  ASSERT_GE(old->GlobalPlayStart(old->GetFormat()), 0);
  ASSERT_TRUE(old->GetStateFlags() & 0x100);
  IAudioEffect* slot = old;
  EXPECT_TRUE(SwapEffect(&slot, replacement.e, false));
  EXPECT_EQ(slot, replacement.e);
  EXPECT_TRUE(replacement.e->GetStateFlags() & 0x100) << "the new effect plays";
  EXPECT_FALSE(old->GetStateFlags() & 0x100) << "the old one stopped";
  replacement.e->GlobalPlayStop();
  old->Release(false);
  EXPECT_FALSE(SwapEffect(nullptr, replacement.e, false));
  IAudioEffect* empty = nullptr;
  EXPECT_FALSE(SwapEffect(&empty, replacement.e, false));
}

TEST(EffectEditorUtilities, ScratchRowsArePerReaderAndBounded) {
  void* out[4] = {};
  EXPECT_FALSE(GetEffectScratchBuffers(out, 64, 32, 0, 1, true));
  EXPECT_FALSE(GetEffectScratchBuffers(out, 64, 1, 31, 1, true)) << "row 32";
  EXPECT_FALSE(GetEffectScratchBuffers(out, 64, 0, 0, 32, true));
  EXPECT_EQ(out[0], nullptr);
  ASSERT_TRUE(GetEffectScratchBuffers(out, 64, 2, 0, 3, true));
  void* first = out[0];
  static_cast<char*>(first)[63] = 7;
  void* again[3] = {};
  ASSERT_TRUE(GetEffectScratchBuffers(again, 32, 2, 0, 3, false));
  EXPECT_EQ(again[0], first) << "a big enough buffer is kept";
  EXPECT_EQ(static_cast<char*>(again[0])[63], 7);
  void* other[1] = {};
  ASSERT_TRUE(GetEffectScratchBuffers(other, 64, 1, 1, 1, true));
  EXPECT_EQ(other[0], first) << "reader 1 with base 1 is row 2";
  ASSERT_TRUE(GetEffectScratchBuffers(other, 64, 3, 0, 1, true));
  EXPECT_NE(other[0], first);
  EXPECT_GE(FreeScratchBuffers(), 64u * 4);
  EXPECT_EQ(FreeScratchBuffers(), 0u);
}

TEST(EffectEditorUtilities, MarkerKindNames) {
  const std::pair<int, const char*> names[] = {
      {1, "Beat"}, {2, "Data end"}, {4, "Loop end"}, {8, "Bar"}, {16, "Quar"}};
  for (const auto& [kind, name] : names) EXPECT_STREQ(MarkerKindName(kind, nullptr), name);
  EXPECT_EQ(MarkerKindName(3, nullptr), nullptr);
}

}  // namespace
