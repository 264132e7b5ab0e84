#include "RIRIDLibraries/ririd/Source/AnimationManager.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/Animation.h"
#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"

namespace qvlibs::animation {

template class AnimationBase<short, CQV_LayeredWindow>;
template class Animation<short, CQV_LayeredWindow>;

namespace {

// The first entry of list named `name` (same length and bytes).
std::vector<AnimationPtr>::iterator findName(std::vector<AnimationPtr>& list,
                                             const std::string& name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const AnimationPtr& a) { return a && a->GetName() == name; });
}

SmartPointer<AnimationHelper>& helperSlot() {
  static SmartPointer<AnimationHelper> helper;
  return helper;
}

}  // namespace

AnimationManager::AnimationManager() : lists_(new Lists) {}

AnimationManager::~AnimationManager() = default;

void AnimationManager::Tick(const QVTimerTick* tick) {
  // Keep the lists alive even if a listener drops this manager.
  SmartPointer<Lists> lists = lists_;
  std::erase_if(lists->running, [](const AnimationPtr& a) { return !a || a->IsFinished(); });
  for (AnimationPtr& a : lists->pending) lists->running.push_back(a);
  lists->pending.clear();
  const std::vector<AnimationPtr> walk = lists->running;
  for (const AnimationPtr& a : walk) a->Tick(tick);
}

void AnimationManager::Add(AnimationPtr animation, bool replace) {
  if (!animation) return;
  if (replace) RemoveByName(animation->GetName());
  lists_->pending.push_back(animation);
  animation->Start();
}

bool AnimationManager::RemoveByName(const std::string& name) {
  for (std::vector<AnimationPtr>* list : {&lists_->running, &lists_->pending}) {
    auto it = findName(*list, name);
    if (it != list->end()) {
      list->erase(it);
      return true;
    }
  }
  return false;
}

bool AnimationManager::Remove(AnimationPtr animation) {
  auto& running = lists_->running;
  auto it = std::find(running.begin(), running.end(), animation);
  if (it == running.end() || !animation) return false;
  running.erase(it);
  return true;
}

bool AnimationManager::FinishByName(const std::string& name) {
  for (std::vector<AnimationPtr>* list : {&lists_->running, &lists_->pending}) {
    auto it = findName(*list, name);
    if (it != list->end()) {
      // A copy: the call may reach code that changes the list.
      AnimationPtr a = *it;
      a->SetCyclingBehavior(CB_ONCE);
      return true;
    }
  }
  return false;
}

bool AnimationManager::IsRunning(const AnimationPtr& animation) {
  if (!animation) return false;
  const auto& running = lists_->running;
  return std::find(running.begin(), running.end(), animation) != running.end();
}

bool AnimationManager::Contains(const std::string& name) {
  return findName(lists_->running, name) != lists_->running.end() ||
         findName(lists_->pending, name) != lists_->pending.end();
}

void AnimationManager::Clear() {
  // Moved out first: releasing an animation may run code that asks the
  // manager again.
  std::vector<AnimationPtr> running, pending;
  running.swap(lists_->running);
  pending.swap(lists_->pending);
}

SmartPointer<AnimationHelper> AnimationHelper::Instance() {
  SmartPointer<AnimationHelper>& slot = helperSlot();
  if (!slot) slot = SmartPointer<AnimationHelper>(new AnimationHelper);
  return slot;
}

AnimationHelper* AnimationHelper::Existing() { return helperSlot().get(); }

void AnimationHelper::Release() {
  SmartPointer<AnimationHelper> gone;
  gone = helperSlot();
  helperSlot() = SmartPointer<AnimationHelper>();
}

AnimationHelper::AnimationHelper()
    : manager_(new AnimationManager), timer_(new timing::WindowsTimer) {
  timer_->Add(this);
  timer_->SetInterval(kInterval);
  timer_->Start();
}

AnimationHelper::~AnimationHelper() {
  timer_->Stop();
  timer_->Remove(this);
  if (plat::IsWindow(timer_->GetSafeHwnd())) plat::DestroyWindow(timer_->GetSafeHwnd());
  timer_ = SmartPointer<timing::WindowsTimer>();
  manager_ = SmartPointer<AnimationManager>();
}

void AnimationHelper::OnTimer(const QVTimerTick* tick) {
  SmartPointer<AnimationManager> manager = manager_;
  if (manager) manager->Tick(tick);
}

}  // namespace qvlibs::animation
