#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"

namespace {

class HookEffect : public CAudioEffect {
 public:
  HookEffect() : CAudioEffect(0, 0) {}
  using CAudioEffect::AddByteInterfaceBuffer;
  using CAudioEffect::AddParameter;
  int ParametersChanged(int) override {
    ++notifications;
    return 1;
  }
  int OnParameterChanging(int, float) override {
    ++changing;
    return 10;
  }
  int notifications = 0, changing = 0;
};

struct Traced {
  int level;
  std::string text;
};
std::vector<Traced> gTraced;
void Record(int level, const char* text, const char*) { gTraced.push_back({level, text}); }

struct TraceScope {
  TraceScope() {
    gTraced.clear();
    SetEffectTraceHook(&Record);
  }
  ~TraceScope() { SetEffectTraceHook(nullptr); }
};

TEST(EffectStateChecks, TextsAndLevels) {
  TraceScope scope;
  HookEffect* e = new HookEffect;
  EXPECT_FALSE(e->CheckState(EFFECT_OPENED, 3, true, "ctx"));
  EXPECT_FALSE(e->CheckState(EFFECT_CLOSED, 4, false, "ctx"));
  EXPECT_FALSE(e->CheckState(EFFECT_CLOSED, 0, false, "ctx"));  // silent
  EXPECT_TRUE(e->CheckState(EFFECT_OPENED, 3, false, "ctx"));
  EXPECT_FALSE(e->CheckStateFlag(EFFECT_GLOBAL_PLAYING, 4, false, "ctx"));  // level 4: silent
  EXPECT_FALSE(e->CheckStateFlag(EFFECT_DEFAULT, 2, true, "ctx"));
  EXPECT_FALSE(e->CheckStateFlag(EFFECT_DSP_OPEN, 2, false, "ctx"));
  ASSERT_EQ(gTraced.size(), 4u);
  EXPECT_EQ(gTraced[0].text, "wrong state (EFFECT_OPENED) ");
  EXPECT_EQ(gTraced[0].level, 3);
  EXPECT_EQ(gTraced[1].text, "actual state=EFFECT_OPENED -- required state=EFFECT_CLOSED ");
  EXPECT_EQ(gTraced[1].level, 3);  // 4 reports at 3
  EXPECT_EQ(gTraced[2].text, "state flag EFFECT_DEFAULT set ");
  EXPECT_EQ(gTraced[3].text, "state flag ??? (this is not a known state) not set ");
  e->Release(false);
}

TEST(EffectRelease, SharedAndDetachedEffects) {
  HookEffect* e = new HookEffect;
  e->Duplicate(0);
  EXPECT_EQ(e->Release(false), 1);  // held twice: only decremented
  EXPECT_EQ(e->GetState(), static_cast<int>(EFFECT_OPENED));
  // Detached: the last release leaves the effect to the owner that detached it.
  e->SetStateFlags(EFFECT_DETACHED);
  EXPECT_EQ(e->Release(false), 0);
  EXPECT_EQ(e->GetRefCount(), 0);
  EXPECT_EQ(e->GetState(), static_cast<int>(EFFECT_CLOSED));
  EXPECT_EQ(e->Release(false), 0);  // count 0, not forced: nothing happens
  EXPECT_EQ(e->GetState(), static_cast<int>(EFFECT_CLOSED));
  EXPECT_EQ(e->Release(true), 0);  // the owner deletes it (ASan sees a leak otherwise)
}

TEST(EffectInterface, BaseAnswersOfHooksAndChainOperations) {
  HookEffect* e = new HookEffect;
  e->SetType(22, 0);
  EXPECT_EQ(e->ChainGetCount(), 0);
  EXPECT_EQ(e->ChainGetAt(0), nullptr);
  EXPECT_EQ(e->ChainFindByType(20, 0), e);
  EXPECT_EQ(e->ChainFindByType(80, 0), nullptr);
  float min = -1, max = -1, def = -1;
  EXPECT_FALSE(e->GetTempoRange(2, &min, &max, &def));
  EXPECT_EQ(min, -1.0f);
  EXPECT_TRUE(e->GetTempoRange(0, nullptr, &max, nullptr));
  EXPECT_EQ(max, 240.0f);
  EXPECT_FALSE(e->GetTempoRange(1, nullptr, nullptr, nullptr));
  EXPECT_EQ(e->SetExtraLatency(-10), -4);
  EXPECT_EQ(e->GetExtraLatency(), -4);
  EXPECT_EQ(e->Command(12, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_FALSE(e->HasEditCopy());
  EXPECT_EQ(e->GetProcessingCost(), 5);
  e->Release(false);
}

TEST(EffectParameters, UnchangedValueAndForeignStateBlock) {
  HookEffect* e = new HookEffect;
  e->AddParameter(1, "a", 0, 1, 0.25f, 0);
  e->AddParameter(2, "b", 0, 1, 0.5f, 0);
  e->AddParameter(3, "c", 0, 1, 0.75f, 0);
  e->SetParameterValue(1, 0.25f, true, false);  // the value it has
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_DEFAULT);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_CHANGED);
  EXPECT_EQ(e->notifications + e->changing, 0);
  e->SetParameterValue(1, 0.5f, true, false);
  EXPECT_EQ(e->notifications, 1);
  EXPECT_EQ(e->changing, 1);

  unsigned n = 0;
  const int* block = e->GetStateBlock(&n);
  ASSERT_EQ(n, 11u);
  std::vector<unsigned> copy(block, block + n);
  HookEffect* other = new HookEffect;
  other->SetType(22, 0);
  other->AddParameter(1, "a", 0, 1, 0.0f, 0);
  other->AddParameter(2, "b", 0, 1, 0.0f, 0);
  other->AddParameter(3, "c", 0, 1, 0.0f, 0);
  other->SetSwitches(0x1, false);
  EXPECT_EQ(other->SetStateBlock(copy.data()), 0);
  EXPECT_EQ(other->GetParameterValue(1), 0.0f);
  EXPECT_EQ(other->GetSwitches(), 0x1);
  other->Release(false);
  e->Release(false);
}

TEST(EffectInterfaceBuffers, DuplicateIdsAndShortBuffers) {
  HookEffect* e = new HookEffect;
  const char data[4] = {1, 2, 3, 4};
  EXPECT_EQ(e->AddByteInterfaceBuffer(5, "first", 4, data), 0);
  EXPECT_EQ(e->AddByteInterfaceBuffer(5, "second", 8, nullptr), 9);
  EXPECT_EQ(e->GetInterfaceBufferSize(5), 4);
  int size = 0, id = 0;
  char name[16];
  EXPECT_EQ(e->GetInterfaceBufferData(5, &size, 64, &id, name, sizeof name), nullptr);
  void* got = e->GetInterfaceBufferData(5, &size, 4, &id, name, sizeof name);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(name, "first");
  EXPECT_EQ(size, 4);
  EXPECT_EQ(e->ReleaseInterfaceBuffer(5), 0);
  e->Release(false);
}

TEST(EffectEditor, TakeOverKeepsThePositionAndNegativeValuesSendNothing) {
  HookEffect* from = new HookEffect;
  HookEffect* to = new HookEffect;
  auto* window = reinterpret_cast<CWnd*>(0x1000);
  CWnd* slot = nullptr;
  from->SetEditorWindow(window, &slot, 3, false);
  from->SetEditorPositionRaw(10, 20);
  to->SetEditorPositionRaw(30, 40);
  EXPECT_EQ(slot, window);
  EXPECT_EQ(to->TakeEditorWindow(from), 0);
  EXPECT_EQ(to->GetEditorWindow(), window);
  EXPECT_EQ(to->GetEditorRecord()->kind, 3);
  int x = 0, y = 0;
  to->GetEditorPosition(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(from->GetEditorWindow(), nullptr);
  EXPECT_EQ(from->GetEditorRecord()->kind, -1);
  EXPECT_EQ(to->TakeEditorWindow(nullptr), -2);

  static int sent = 0;
  static const EffectEditorHooks hooks{[](CWnd*) { return true; }, nullptr,
                                       [](CWnd*, int, intptr_t) { ++sent; }};
  SetEffectEditorHooks(&hooks);
  to->NotifyEditorParameter(-1);
  EXPECT_EQ(sent, 0);
  to->NotifyEditorParameter(0);
  EXPECT_EQ(sent, 1);
  SetEffectEditorHooks(nullptr);
  to->ResetEditorRecord();  // the window is not ours to close
  from->Release(false);
  to->Release(false);
}

TEST(EffectFactory, VirtualAndConverterAnswers) {
  IAudioEffect* dehisser = CreateAudioEffect(351, nullptr, 1, nullptr);
  ASSERT_NE(dehisser, nullptr);
  auto* face = static_cast<CAudioEffect*>(dehisser);
  unsigned char buffer[16];
  std::memset(buffer, 0x5A, sizeof buffer);
  EXPECT_EQ(face->Process(buffer, sizeof buffer, nullptr, nullptr), -2);
  for (unsigned char b : buffer) EXPECT_EQ(b, 0x5A);
  EXPECT_EQ(dehisser->GetWrappedEffect(), nullptr);
  EXPECT_EQ(dehisser->GetType(0), 351);
  dehisser->Release(false);

  EffectCreateInfo record;
  record.channelMode = 5;
  record.channels = 1;
  IAudioEffect* converter = CreateAudioEffect(17, &record, 0, nullptr);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->GetType(0), 17);
  EXPECT_STREQ(converter->GetName(), "mono to stereo converter");
  EXPECT_FALSE(converter->SetPowerOn(false, 0, false));  // option 0x200
  EXPECT_FALSE(converter->SetBypass(true, 0, false));    // option 0x100
  converter->Release(false);
}

}  // namespace
