// The latency display of effect editor dialogs: the latency texts, the post
// of message 1399 on an audio thread instead of drawing, the owner kinds
// that show a latency, and editing a copy of the effect (begin, cancel,
// apply into the owner's chain or back into the source).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/LatencyDisplay.h"
#include "core/EngineHooks.h"
#include "core/ShellHooks.h"

namespace {

struct PostCapture : ShellHook {
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t w, intptr_t l) override {
    posted.push_back({window, message, w, l});
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
  struct Post {
    WindowHandle window;
    uint32_t message;
    uintptr_t w;
    intptr_t l;
  };
  std::vector<Post> posted;
};

struct TextCapture : LatencyTextSink {
  void SetText(const char* t) override { texts.emplace_back(t); }
  void Show(bool l, bool label) override {
    latency = l;
    labelShown = label;
  }
  std::vector<std::string> texts;
  bool latency = false, labelShown = false;
};

int gThreadKind = 0;
int ThreadKind() { return gThreadKind; }

struct LatencyDisplay : ::testing::Test {
  void SetUp() override {
    setShellHook(&shell);
    SetAudioThreadKindHook(&ThreadKind);
    gThreadKind = 0;
    effect = CreateAudioEffect(3, nullptr, 0, nullptr);
    ASSERT_NE(effect, nullptr);
  }
  void TearDown() override {
    if (effect) effect->Release(false);
    SetAudioThreadKindHook(nullptr);
    setShellHook(nullptr);
  }
  PostCapture shell;
  IAudioEffect* effect = nullptr;
  int editorWindow = 0;
};

TEST_F(LatencyDisplay, TextsGoToTheControlAndAnAudioThreadOnlyPosts) {
  EffectEditorOwner owner;
  owner.ownerKind = 3;
  CAFXLatencyDisplay display;
  display.Attach(effect, owner, nullptr);
  TextCapture text;
  EXPECT_EQ(display.ShowLatency(0), -2) << "no text control yet";
  ASSERT_EQ(display.SetupLatencyDisplay(&text), 0);
  EXPECT_TRUE(text.latency && text.labelShown);
  ASSERT_FALSE(text.texts.empty());
  EXPECT_EQ(text.texts.back(), "0 smpl") << "the pass-through effect has no latency";
  display.ShowLatency(-1);
  EXPECT_EQ(text.texts.back(), "-----");
  display.ShowLatency(kLinkedLatency);
  EXPECT_EQ(text.texts.back(), "???") << "no linked effect to ask";
  char buffer[16];
  display.FormatLatency(512, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "512 smpl ");

  effect->SetEditorWindow(reinterpret_cast<CWnd*>(&editorWindow), nullptr, 2, false);
  const size_t shown = text.texts.size();
  for (int kind : {1, 2}) {
    gThreadKind = kind;
    shell.posted.clear();
    EXPECT_EQ(display.ShowLatency(256), 1);
    ASSERT_EQ(shell.posted.size(), 1u) << kind;
    EXPECT_EQ(shell.posted[0].window, static_cast<void*>(&editorWindow));
    EXPECT_EQ(shell.posted[0].message, kLatencyMessage);
    EXPECT_EQ(shell.posted[0].w, 0u);
    EXPECT_EQ(shell.posted[0].l, 256);
  }
  EXPECT_EQ(text.texts.size(), shown) << "nothing drawn on an audio thread";
  // With a buffer the text is built on any thread.
  display.FormatLatency(-1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "----- ");
  effect->SetEditorWindow(nullptr, nullptr, 0, false);
}

TEST_F(LatencyDisplay, OnlyOwnerKindsTwoToFiveShowALatency) {
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 9}) {
    EffectEditorOwner owner;
    owner.ownerKind = kind;
    CAFXLatencyDisplay display;
    display.Attach(effect, owner, nullptr);
    TextCapture text;
    text.latency = text.labelShown = !(kind >= 2 && kind <= 5);
    display.SetupLatencyDisplay(&text);
    EXPECT_EQ(text.latency, kind >= 2 && kind <= 5) << kind;
    EXPECT_EQ(text.labelShown, text.latency) << kind;
    EXPECT_EQ(text.texts.empty(), !(kind >= 2 && kind <= 5)) << kind;
    EXPECT_EQ(IsEffectOwnerKind(kind), kind >= 2 && kind <= 5);
  }
}

TEST_F(LatencyDisplay, EditingOffMakesNoCopyAndACancelledCopyIsReleased) {
  CAFXLatencyDisplay display;
  display.Attach(effect, EffectEditorOwner{}, nullptr);
  EXPECT_EQ(display.BeginEdit(effect, true), 8);
  EXPECT_TRUE(display.IsEditing());
  EXPECT_EQ(display.ApplyEdit(), 8);
  EXPECT_EQ(display.CancelEdit(), 0);
  EXPECT_FALSE(display.IsEditing());
  EXPECT_EQ(display.BeginEdit(nullptr, false), -4);
  EXPECT_EQ(display.ApplyEdit(), -4);
  EXPECT_EQ(display.BeginEdit(effect, false), 0);
  EXPECT_TRUE(display.IsEditing());
  EXPECT_EQ(display.CancelEdit(), 0);
  EXPECT_FALSE(display.IsEditing());
  EXPECT_EQ(effect->GetRefCount(), 1) << "the source is not released by a cancel";
  // Without an owner chain the copy's settings go back into the source,
  // which stays the edited effect.
  ASSERT_EQ(display.BeginEdit(effect, false), 0);
  EXPECT_EQ(display.ApplyEdit(), 6);
  EXPECT_EQ(display.Effect(), effect);
}

TEST_F(LatencyDisplay, AnAppliedCopyReplacesTheSourceInTheOwnersChain) {
  IAudioEffect* chain = CreateAudioEffect(1, nullptr, 0, nullptr);
  ASSERT_NE(chain, nullptr);
  chain->ChainAdd(effect);
  IAudioEffect* source = effect;
  effect = nullptr;  // the chain holds it now
  CAFXLatencyDisplay display;
  display.Attach(source, EffectEditorOwner{}, chain);
  display.SetApplySwitches(true, true, true);
  ASSERT_EQ(display.BeginEdit(source, false), 0);
  EXPECT_EQ(display.ApplyEdit(), 6);
  IAudioEffect* edited = display.Effect();
  ASSERT_NE(edited, nullptr);
  EXPECT_NE(edited, source);
  EXPECT_EQ(chain->ChainGetCount(), 1);
  EXPECT_EQ(chain->ChainGetAt(0), edited);
  EXPECT_TRUE(edited->IsBypassed(0));
  EXPECT_FALSE(edited->IsPowerOn(0));
  EXPECT_FALSE(display.IsEditing());
  display.SwitchOn();
  EXPECT_FALSE(edited->IsPowerOn(0)) << "a bypassed effect is not switched on";
  edited->SetBypass(false, 0, false);
  display.SwitchOn();
  EXPECT_TRUE(edited->IsPowerOn(0));
  EXPECT_TRUE(display.IsEffectOn());
  chain->Release(false);
}

}  // namespace
