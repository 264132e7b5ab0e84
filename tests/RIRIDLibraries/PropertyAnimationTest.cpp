// Property animations on the opacity of a real veil over a test dialog,
// driven by the process-wide 30 ms animation timer on a manual clock, and
// the veil's fade effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/Animation.h"
#include "RIRIDLibraries/ririd/Source/CQVDecorationWindowBlendEffect.h"
#include "RIRIDLibraries/ririd/Source/CQV_DecorationWindow.h"

namespace {

using namespace plat;
using namespace qvlibs::animation;

class Veil : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(50000);
    setMessageClock(&clock_);
    dialog_ = CreateWindowEx(0, "#32770", "Settings", WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 30,
                             260, 160, nullptr, 0);
    CreateWindowEx(0, "Static", "Output device", WS_CHILD | WS_VISIBLE, 16, 20, 120, 18, dialog_,
                   100);
    CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 150, 100, 80, 24, dialog_, 1);
    // Over the dialog: the top of the z-order.
    veil_ = SmartPointer<CQV_DecorationWindow>(new CQV_DecorationWindow());
    Rect r;
    GetWindowRect(dialog_, &r);
    veil_->SetPosition(r.left, r.top);
    veil_->SetSize(r.width(), r.height());
    veil_->Opacity.Set(0);
  }
  void TearDown() override {
    AnimationHelper::Release();
    veil_ = SmartPointer<CQV_DecorationWindow>();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  short opacity() const { return veil_->Opacity.Get(); }
  SmartPointer<AnimationManager> manager() { return AnimationHelper::Instance()->GetManager(); }
  // One tick of the 30 ms timer.
  void tick() { runMessagesFor(30); }

  ManualClock clock_;
  HWND dialog_ = nullptr;
  SmartPointer<CQV_DecorationWindow> veil_;
};

// Records what an animation reports, and the opacity at each step.
struct EventLog : IAnimationBaseEventListener {
  explicit EventLog(CQV_LayeredWindow* w = nullptr) : window(w) {}
  void OnAnimationStep(AnimationBaseEventSender*, const QVAnimationEvent* e) override {
    ++steps;
    elapsed.push_back(e->elapsed);
    description = e->description;
    if (window) values.push_back(window->Opacity.Get());
  }
  void OnAnimationFinished(AnimationBaseEventSender*, const QVAnimationEvent* e) override {
    ++finished;
    name = e->name;
    if (window) values.push_back(window->Opacity.Get());
  }
  CQV_LayeredWindow* window;
  int steps = 0, finished = 0;
  std::vector<uint32_t> elapsed;
  std::vector<short> values;
  std::string name, description;
};

LayeredWindowAnimation::BasePtr fade(CQV_LayeredWindow& w, short to, unsigned ms,
                                     const char* name = "fade") {
  LayeredWindowAnimation a(&w.Opacity);
  a.SetName(name);
  a.SetTo(to);
  a.SetDuration(ms);
  a.Start(true);
  return a.GetBase();
}

}  // namespace

TEST_F(Veil, AFadeFollowsTheTruncatedEaseAndEndsExactlyOnItsEndValue) {
  LayeredWindowAnimation a(&veil_->Opacity);
  EventLog log(veil_.get());
  a.GetBase()->Add(&log);
  a.SetName("fade");
  a.SetTo(100);
  a.SetDuration(200);
  a.Start(true);
  EXPECT_TRUE(manager()->Contains("fade"));
  for (int i = 0; i < 10; ++i) tick();
  // (1 - cos(pi t)) / 2 at t = 0.15, 0.30, ... 1.05, truncated; then 100.
  EXPECT_EQ(log.values, (std::vector<short>{5, 20, 42, 65, 85, 97, 99, 100}));
  EXPECT_EQ(log.elapsed, (std::vector<uint32_t>{0, 30, 60, 90, 120, 150, 180}));
  EXPECT_EQ(log.description, "<empty>");
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(log.name, "fade");
  EXPECT_TRUE(a.GetBase()->IsFinished());
  EXPECT_FALSE(manager()->Contains("fade"));
  EXPECT_EQ(opacity(), 100);
}

TEST_F(Veil, RepeatCountStoresTwiceItsValueAndTheHandleWithoutABaseAnswersDefaults) {
  LayeredWindowAnimation a(&veil_->Opacity);
  EXPECT_EQ(a.GetRepeatCount(), 1u);
  a.RepeatCount.Set(3);
  EXPECT_EQ(a.RepeatCount.Get(), 6u);
  a.From.Set(7);
  EXPECT_EQ(a.GetBase()->GetFrom(), 7);
  LayeredWindowAnimation none{LayeredWindowAnimation::BasePtr()};
  none.SetTo(5);
  none.Start(true);
  EXPECT_EQ(none.GetTo(), 0);
  EXPECT_EQ(none.GetRepeatCount(), 1u);
  EXPECT_EQ(none.GetCyclingBehavior(), CB_ONCE);
  EXPECT_FALSE(none.GetInterpolation());
  EXPECT_EQ(manager()->GetPendingCount(), 0u);
  // A null target: finished at once, dropped at the next tick, no crash.
  LayeredWindowAnimation orphan(nullptr);
  orphan.SetDuration(100);
  orphan.Start(true);
  tick();
  tick();
  EXPECT_EQ(manager()->GetRunningCount(), 0u);
}

TEST_F(Veil, DurationZeroEndsOnTheFirstTickAfterTheDelay) {
  LayeredWindowAnimation a(&veil_->Opacity);
  EventLog log(veil_.get());
  a.GetBase()->Add(&log);
  a.SetTo(80);
  a.SetDelay(60);
  a.Start(true);
  tick();
  tick();
  EXPECT_EQ(opacity(), 0);
  EXPECT_EQ(log.finished, 0);
  tick();
  EXPECT_EQ(opacity(), 80);
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(log.steps, 0);
}

TEST_F(Veil, AddWithReplaceDropsTheRunningOneWithoutAFinishedEvent) {
  auto first = fade(*veil_, 100, 200);
  EventLog firstLog;
  first->Add(&firstLog);
  tick();
  tick();
  const short partway = opacity();
  EXPECT_EQ(partway, 20);
  auto second = fade(*veil_, 50, 90);
  EventLog secondLog;
  second->Add(&secondLog);
  EXPECT_EQ(second->GetFrom(), partway);  // from wherever the opacity is
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(firstLog.finished, 0);
  EXPECT_EQ(firstLog.steps, 2);
  EXPECT_EQ(secondLog.finished, 1);
  EXPECT_EQ(opacity(), 50);
  // Only the handles still hold them.
  EXPECT_EQ(first.useCount(), 1);
  EXPECT_EQ(manager()->GetRunningCount(), 0u);
}

TEST_F(Veil, AStoppedAnimationWritesNoMoreAndTheManagerDropsItUntilItStartsAgain) {
  auto a = fade(*veil_, 100, 300);
  EventLog log;
  a->Add(&log);
  tick();
  tick();
  const short partway = opacity();
  ASSERT_GT(partway, 0);
  a->Stop();
  EXPECT_TRUE(a->IsFinished());
  tick();
  EXPECT_FALSE(manager()->Contains("fade"));
  EXPECT_EQ(manager()->GetRunningCount(), 0u);
  EXPECT_EQ(a.useCount(), 1);  // only the handle holds it
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(opacity(), partway);
  EXPECT_EQ(log.finished, 0);
  // Added again it runs to its end.
  manager()->Add(AnimationPtr(a), true);
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(opacity(), 100);
  EXPECT_EQ(log.finished, 1);
  a->Remove(&log);
}

TEST_F(Veil, FinishByNameTurnsAPingPongRoundAndItEndsAtTheFirstStartValue) {
  veil_->Opacity.Set(10);
  LayeredWindowAnimation a(&veil_->Opacity);
  EventLog log(veil_.get());
  a.GetBase()->Add(&log);
  a.SetName("pulse");
  a.SetTo(100);
  a.SetDuration(200);
  a.SetCyclingBehavior(CB_REVERSE);
  a.Start(true);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_GT(opacity(), 10);
  EXPECT_TRUE(manager()->FinishByName("pulse"));
  EXPECT_FALSE(manager()->FinishByName("other"));
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(opacity(), 10);
  EXPECT_LT(*std::max_element(log.values.begin(), log.values.end()), 100);
}

TEST_F(Veil, RepeatCountOneWithReverseRunsThereAndBackOnce) {
  LayeredWindowAnimation a(&veil_->Opacity);
  EventLog log(veil_.get());
  a.GetBase()->Add(&log);
  a.SetTo(60);
  a.SetDuration(90);
  a.SetCyclingBehavior(CB_REVERSE);
  a.SetRepeatCount(1);
  a.Start(true);
  std::vector<short> values;
  for (int i = 0; i < 20; ++i) {
    tick();
    values.push_back(opacity());
  }
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(opacity(), 0);
  // Up to 60, then back down.
  const auto top = std::max_element(values.begin(), values.end());
  EXPECT_EQ(*top, 60);
  EXPECT_TRUE(std::is_sorted(values.begin(), top));
  EXPECT_TRUE(std::is_sorted(top, values.end(), std::greater<short>()));
  EXPECT_EQ(values.back(), 0);
}

TEST_F(Veil, RestartJumpsBackToTheStartUntilItsRepeatCountIsUsed) {
  LayeredWindowAnimation a(&veil_->Opacity);
  EventLog log(veil_.get());
  a.GetBase()->Add(&log);
  a.SetTo(40);
  a.SetDuration(60);
  a.SetCyclingBehavior(CB_RESTART);
  a.SetRepeatCount(1);  // two passes
  a.Start(true);
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(log.finished, 1);
  EXPECT_EQ(opacity(), 0);  // the pass end writes 40, then the start
  EXPECT_EQ(std::count(log.values.begin(), log.values.end(), 40), 0);
  EXPECT_EQ(log.steps, 4);
}

TEST_F(Veil, DestroyingTheWindowStopsTheWritesAndTheManagerDropsTheAnimation) {
  auto w = std::make_unique<CQV_DecorationWindow>(dialog_);
  w->Opacity.Set(0);
  auto base = fade(*w, 100, 300);
  tick();
  tick();
  EXPECT_EQ(manager()->GetRunningCount(), 1u);
  w.reset();
  EXPECT_TRUE(base->IsFinished());
  EXPECT_TRUE(base->IsTargetGone());
  EXPECT_EQ(manager()->GetRunningCount(), 1u);
  tick();  // would write into the freed window (AddressSanitizer)
  EXPECT_EQ(manager()->GetRunningCount(), 0u);
  EXPECT_FALSE(manager()->IsRunning(AnimationPtr(base)));
}

namespace {

// Clears the manager and replaces another animation from its first step.
struct Meddler : IAnimationBaseEventListener {
  void OnAnimationStep(AnimationBaseEventSender*, const QVAnimationEvent*) override {
    if (done) return;
    done = true;
    manager->RemoveByName("b");
    manager->Remove(victim);
    manager->Clear();
  }
  void OnAnimationFinished(AnimationBaseEventSender*, const QVAnimationEvent*) override {}
  SmartPointer<AnimationManager> manager;
  AnimationPtr victim;
  bool done = false;
};

}  // namespace

TEST_F(Veil, AListenerThatEmptiesTheManagerDuringATickIsSafe) {
  CQV_DecorationWindow other(dialog_);
  other.Opacity.Set(0);
  Meddler meddler;
  meddler.manager = manager();
  {
    auto a = fade(*veil_, 100, 300, "a");
    auto b = fade(other, 100, 300, "b");
    auto c = fade(other, 100, 300, "c");
    a->Add(&meddler);
    meddler.victim = AnimationPtr(c);
    EventLog bLog;
    b->Add(&bLog);
    tick();
    EXPECT_TRUE(meddler.done);
    EXPECT_EQ(manager()->GetRunningCount(), 0u);
    EXPECT_EQ(bLog.steps, 1);  // the rest of this tick still ran
    tick();
    EXPECT_EQ(bLog.steps, 1);
    b->Remove(&bLog);
  }
  meddler.victim = AnimationPtr();
  // A listener may add during a tick; the new one starts at the next tick.
  struct Adder : IAnimationBaseEventListener {
    void OnAnimationStep(AnimationBaseEventSender*, const QVAnimationEvent*) override {
      if (!added) added = fade(*window, 30, 60, "late");
    }
    void OnAnimationFinished(AnimationBaseEventSender*, const QVAnimationEvent*) override {}
    CQV_LayeredWindow* window = nullptr;
    LayeredWindowAnimation::BasePtr added;
  } adder;
  adder.window = &other;
  other.Opacity.Set(0);
  auto d = fade(*veil_, 100, 300, "d");
  d->Add(&adder);
  tick();
  ASSERT_TRUE(adder.added);
  EXPECT_EQ(manager()->GetPendingCount(), 1u);
  EXPECT_EQ(other.Opacity.Get(), 0);
  tick();
  EXPECT_EQ(manager()->GetPendingCount(), 0u);
  EXPECT_GT(other.Opacity.Get(), 0);
  d->Remove(&adder);
  adder.added = LayeredWindowAnimation::BasePtr();
}

// The veil's fade effect.

TEST_F(Veil, ShowThenHideSoonAfterFadesOutFromThePartialOpacityAndHides) {
  ShowWindow(veil_->hwnd(), SW_HIDE);
  CQVDecorationWindowBlendEffect effect(veil_, false);
  EXPECT_EQ(effect.GetHiddenOpacity(), 0);
  EXPECT_EQ(effect.ShowOpacity.Get(), 100);
  EXPECT_EQ(effect.HideDuration.Get(), 200u);
  effect.Show();
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  runMessagesFor(100);
  const short partway = opacity();
  EXPECT_EQ(partway, 42);
  effect.Hide();
  std::vector<short> values;
  bool visibleBeforeEnd = true;
  for (int i = 0; i < 8; ++i) {
    visibleBeforeEnd = visibleBeforeEnd && IsWindowVisible(veil_->hwnd());
    tick();
    values.push_back(opacity());
  }
  EXPECT_TRUE(visibleBeforeEnd);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end(), std::greater<short>()));
  EXPECT_LT(values.front(), partway);
  EXPECT_EQ(values.back(), 0);
  EXPECT_FALSE(IsWindowVisible(veil_->hwnd()));
  EXPECT_FALSE(effect.IsShown());
}

TEST_F(Veil, AFinishedFadeInKeepsTheWindowShownAndCountsItsSteps) {
  CQVDecorationWindowBlendEffect effect(veil_, false);
  effect.Show();
  runMessagesFor(400);
  EXPECT_EQ(opacity(), 100);
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  EXPECT_EQ(effect.StepCount.Get(), 7.0);
  EXPECT_EQ(effect.ExpectedSteps.Get(), 6.0);  // 200 / 30
  // The dialog's face (212, 208, 200) under 100/255 of the veil's grey 20.
  auto screen = composeScreen({0, 0, 340, 230});
  const ColorRef face = colorRefFromBgra(screen->surface().row32(120)[60]) & 0xFFFFFF;
  EXPECT_NEAR(GetRValue(face), (212 * 155 + 20 * 100) / 255, 3);
  EXPECT_TRUE(saveScreenPng({0, 0, 340, 230}, "ririd_dialog_under_veil.png"));
}

TEST_F(Veil, WithoutAnimationShowSetsTheOpacityAndHideLeavesTheWindowShown) {
  ShowWindow(veil_->hwnd(), SW_HIDE);
  veil_->Opacity.Set(12);
  CQVDecorationWindowBlendEffect effect(veil_, false);
  effect.Animated.Set(false);
  effect.Show();
  EXPECT_EQ(opacity(), 100);
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  effect.Hide();
  EXPECT_EQ(opacity(), 12);
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  EXPECT_EQ(AnimationHelper::Existing(), nullptr);  // no animation was made
  // Without a window nothing happens.
  CQVDecorationWindowBlendEffect none(SmartPointer<CQV_DecorationWindow>(), true);
  none.Show();
  none.Hide();
  EXPECT_FALSE(none.IsShown());
}

TEST_F(Veil, DeletingAShownEffectFadesOutTheWindowItsCreatorHolds) {
  auto* effect = new CQVDecorationWindowBlendEffect(veil_, true);
  effect->Show();
  runMessagesFor(60);
  EXPECT_EQ(opacity(), 20);
  const std::string name = effect->GetAnimationName();
  EXPECT_EQ(name, CQVDecorationWindowBlendEffect::AnimationNameFor(veil_.get()));
  EXPECT_EQ(name.rfind("opacityanimation", 0), 0u);
  delete effect;  // the fade-in it listened to is replaced; no event reaches it
  EXPECT_TRUE(manager()->Contains(name));
  runMessagesFor(400);
  EXPECT_EQ(opacity(), 0);
  EXPECT_FALSE(IsWindowVisible(veil_->hwnd()));
  EXPECT_EQ(veil_.useCount(), 1);
  EXPECT_FALSE(manager()->Contains(name));
}

TEST_F(Veil, AnEffectDeletedWhileItsFadeOutRunsHearsNothingMore) {
  auto* effect = new CQVDecorationWindowBlendEffect(veil_, false);
  effect->Show();
  runMessagesFor(300);
  effect->Hide();
  runMessagesFor(60);
  delete effect;  // not shown: no fade of its own; the hide keeps running
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  runMessagesFor(300);
  EXPECT_EQ(opacity(), 0);
  EXPECT_FALSE(IsWindowVisible(veil_->hwnd()));
}

TEST_F(Veil, AShowWithoutAnimationDuringAFadeOutKeepsTheWindowShown) {
  CQVDecorationWindowBlendEffect effect(veil_, false);
  effect.Show();
  runMessagesFor(300);
  effect.Hide();
  runMessagesFor(60);
  effect.Animated.Set(false);
  effect.Show();  // ends the running fade-out
  EXPECT_EQ(opacity(), 100);
  EXPECT_FALSE(manager()->Contains(effect.GetAnimationName()));
  runMessagesFor(300);
  EXPECT_TRUE(effect.IsShown());
  EXPECT_TRUE(IsWindowVisible(veil_->hwnd()));
  EXPECT_EQ(opacity(), 100);
}

TEST_F(Veil, AHideWithoutAnimationDuringAFadeInKeepsTheHiddenOpacity) {
  veil_->Opacity.Set(12);
  CQVDecorationWindowBlendEffect effect(veil_, false);
  effect.Show();
  runMessagesFor(60);
  ASSERT_GT(opacity(), 12);
  effect.Animated.Set(false);
  const double steps = effect.StepCount.Get();
  effect.Hide();  // ends the running fade-in
  EXPECT_EQ(opacity(), 12);
  EXPECT_FALSE(manager()->Contains(effect.GetAnimationName()));
  runMessagesFor(300);
  EXPECT_EQ(opacity(), 12);
  EXPECT_FALSE(effect.IsShown());
  EXPECT_EQ(effect.StepCount.Get(), steps);  // no step heard after the hide
}

// Each window's fade has its own name: a second veil's show leaves the
// first veil's fade-out running to its hide.
TEST_F(Veil, TwoVeilsFadeEachOnItsOwn) {
  SmartPointer<CQV_DecorationWindow> other(new CQV_DecorationWindow());
  other->SetPosition(60, 60);
  other->SetSize(100, 60);
  other->Opacity.Set(0);
  CQVDecorationWindowBlendEffect first(veil_, false), second(other, false);
  EXPECT_NE(first.GetAnimationName(), second.GetAnimationName());
  first.Show();
  runMessagesFor(300);
  ASSERT_EQ(opacity(), 100);
  first.Hide();
  runMessagesFor(60);
  second.Show();
  runMessagesFor(400);
  EXPECT_EQ(opacity(), 0);
  EXPECT_FALSE(IsWindowVisible(veil_->hwnd()));
  EXPECT_EQ(other->Opacity.Get(), 100);
  EXPECT_TRUE(IsWindowVisible(other->hwnd()));
}
