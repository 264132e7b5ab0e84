// Showing and hiding a decoration window (the veil a dialog lays over
// itself) by fading its opacity. Show makes the window visible and fades the
// opacity up to the show opacity; Hide fades it back to the opacity the
// window had when the effect was made and hides the window when that fade
// ends. The fade is an animation of the process-wide animation manager named
// "opacityanimation" followed by the window's address, started with replace,
// so a show that follows a hide (or the other way round) takes over from the
// opacity the window has now, while the fades of other windows run on. A
// show or hide without animation ends the window's running fade first.
//
// An effect made with hide on destroy and deleted while shown fades the
// window out on its own. Every fade-out is a finisher animation that hides
// the window at its end by itself once its effect is gone; a deleted effect
// leaves the fade it listened to, so no event reaches it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/Animation.h"
#include "RIRIDLibraries/ririd/Source/CQV_DecorationWindow.h"

class IQVDecorationWindowEffect {
 public:
  virtual ~IQVDecorationWindowEffect() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

class CQVDecorationWindowBlendEffect : public IQVDecorationWindowEffect,
                                       public qvlibs::animation::IAnimationBaseEventListener {
 public:
  // The prefix of every fade's name.
  static constexpr const char* kAnimationName = "opacityanimation";
  // The name of the fades of window: the prefix and the window's address.
  static std::string AnimationNameFor(const CQV_DecorationWindow* window);

  // window may be null: Show and Hide then do nothing.
  CQVDecorationWindowBlendEffect(SmartPointer<CQV_DecorationWindow> window, bool hideOnDestroy);
  ~CQVDecorationWindowBlendEffect() override;
  CQVDecorationWindowBlendEffect(const CQVDecorationWindowBlendEffect&) = delete;
  CQVDecorationWindowBlendEffect& operator=(const CQVDecorationWindowBlendEffect&) = delete;

  void Show() override;
  void Hide() override;

  virtual void SetShowOpacity(unsigned char v) { showOpacity_ = v; }
  virtual unsigned char GetShowOpacity() const { return showOpacity_; }
  virtual void SetShowDuration(unsigned v) { showDuration_ = v; }
  virtual unsigned GetShowDuration() const { return showDuration_; }
  virtual void SetShowDelay(unsigned v) { showDelay_ = v; }
  virtual unsigned GetShowDelay() const { return showDelay_; }
  virtual void SetHideDuration(unsigned v) { hideDuration_ = v; }
  virtual unsigned GetHideDuration() const { return hideDuration_; }
  virtual void SetHideDelay(unsigned v) { hideDelay_ = v; }
  virtual unsigned GetHideDelay() const { return hideDelay_; }
  virtual void SetAnimated(bool v) { animated_ = v; }
  virtual bool IsAnimated() const { return animated_; }
  virtual double GetExpectedSteps() const { return expectedSteps_; }
  virtual double GetStepCount() const { return stepCount_; }

  // IAnimationBaseEventListener.
  void OnAnimationStep(qvlibs::animation::AnimationBaseEventSender* sender,
                       const qvlibs::animation::QVAnimationEvent* event) override;
  void OnAnimationFinished(qvlibs::animation::AnimationBaseEventSender* sender,
                           const qvlibs::animation::QVAnimationEvent* event) override;

  bool IsShown() const { return shown_; }
  const std::string& GetAnimationName() const { return animationName_; }
  uint8_t GetHiddenOpacity() const { return hiddenOpacity_; }

  conceptual::Property<CQVDecorationWindowBlendEffect, unsigned char> ShowOpacity;
  conceptual::Property<CQVDecorationWindowBlendEffect, unsigned> ShowDuration;
  conceptual::Property<CQVDecorationWindowBlendEffect, unsigned> ShowDelay;
  conceptual::Property<CQVDecorationWindowBlendEffect, unsigned> HideDuration;
  conceptual::Property<CQVDecorationWindowBlendEffect, unsigned> HideDelay;
  conceptual::Property<CQVDecorationWindowBlendEffect, bool> Animated;
  conceptual::Property<CQVDecorationWindowBlendEffect, double, conceptual::kReadOnly> ExpectedSteps;
  conceptual::Property<CQVDecorationWindowBlendEffect, double, conceptual::kReadOnly> StepCount;

 private:
  // subscribe: the effect hears the fade's events (not from the destructor).
  // hideAtEnd: a fade-out that hides the window when it ends, by itself once
  // this effect is gone.
  void startFade(uint8_t target, unsigned duration, unsigned delay, bool subscribe, bool hideAtEnd);
  void dropSubscription();
  // Ends and removes the window's running fade, if any.
  void cancelFade();

  CQVDecorationWindowBlendEffect* owner_;
  SmartPointer<CQV_DecorationWindow> window_;
  uint8_t showOpacity_ = 100;
  uint8_t hiddenOpacity_ = 0;
  uint32_t showDuration_ = 200, showDelay_ = 0, hideDuration_ = 200, hideDelay_ = 0;
  bool shown_ = false;
  bool animated_ = true;
  bool hideOnDestroy_ = false;
  uint32_t stepCount_ = 0, expectedSteps_ = 0;
  // The fade this effect listens to, so that it can leave it when deleted.
  qvlibs::animation::LayeredWindowAnimation::BasePtr subscribed_;
  // The fade this effect started last (subscribed or not).
  qvlibs::animation::LayeredWindowAnimation::BasePtr fade_;
  std::string animationName_;
};
