#include "AudioEffects/LatencyDisplay.h"

#include <cstdio>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectEditorUtilities.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/IAudioEffect.h"
#include "core/DeferredMessages.h"
#include "core/EngineHooks.h"
#include "core/ProjectLifecycle.h"

namespace {

constexpr int kEditingOff = 8;
constexpr int kNoSource = -4;
constexpr int kNoCopy = -2;
constexpr int kApplied = 6;
constexpr int kNoControl = -2;
constexpr unsigned kStateOffHold = 0x400000;

}  // namespace

CAFXLatencyDisplay::~CAFXLatencyDisplay() { DropEdit(); }

void CAFXLatencyDisplay::Attach(IAudioEffect* effect, const EffectEditorOwner& owner,
                                IAudioEffect* ownerChain, IAudioEffect* linked) {
  effect_ = effect;
  owner_ = owner;
  ownerChain_ = ownerChain;
  linked_ = linked;
}

void CAFXLatencyDisplay::SetApplySwitches(bool enabled, bool bypass, bool clearOn) {
  switchesEnabled_ = enabled;
  setBypass_ = bypass;
  clearOn_ = clearOn;
}

void CAFXLatencyDisplay::DropEdit() {
  // The copy is ours to release only while nothing else holds it.
  if (copy_ && copy_->GetRefCount() <= 1) copy_->Release(false);
  source_ = nullptr;
  copy_ = nullptr;
}

int CAFXLatencyDisplay::BeginEdit(IAudioEffect* source, bool editingOff) {
  editingOff_ = editingOff;
  if (editingOff) return kEditingOff;
  if (!source) return kNoSource;
  if (source->GetProcessingCount() > 0) return 0;
  DropEdit();
  source_ = source;
  copy_ = source->Duplicate(ownerChain_ ? 84u : 4u);
  if (!copy_) {
    source_ = nullptr;
    return kNoCopy;
  }
  return 0;
}

bool CAFXLatencyDisplay::IsEditing() const { return editingOff_ || (source_ && copy_); }

int CAFXLatencyDisplay::CancelEdit() {
  DropEdit();
  editingOff_ = false;
  return 0;
}

int CAFXLatencyDisplay::ApplyEdit() {
  if (editingOff_) return kEditingOff;
  if (!source_ || !copy_) return kNoSource;
  IAudioEffect* source = source_;
  IAudioEffect* copy = copy_;
  if (ownerChain_ && ownerChain_->GetKind() >= 2) {
    IAudioEffect* edited = copy;
    IAudioEffect* old = source;
    if (source->GetKind() >= 2 && effect_) {
      // A compound chain was edited: the member of the edited type counts.
      const int type = effect_->GetType(0);
      if (IAudioEffect* m = copy->ChainFindByType(type, 0)) edited = m;
      if (IAudioEffect* m = source->ChainFindByType(type, 0)) old = m;
    }
    edited->TakeEditorWindow(old);
    old->ClearOptions(0x8000);
    // The chain starts the copy as the source played and releases the
    // source.
    if (!ownerChain_->ChainReplace(source, copy, true, false)) {
      DropEdit();
      return kNoSource;
    }
    if (switchesEnabled_) {
      edited->SetBypass(setBypass_, 0, false);
      if (clearOn_) edited->SetPowerOn(false, 0, false);
    }
    effect_ = edited;
    source_ = nullptr;
    copy_ = nullptr;
  } else {
    const int result = source->CopySettingsFrom(copy, 1090);
    if (result < 0) return result;
  }
  NotifyOwnerChanged();
  return kApplied;
}

bool CAFXLatencyDisplay::IsEffectOn() const { return !effect_ || effect_->IsPowerOn(0); }

bool CAFXLatencyDisplay::IsLinkedLocallyPlaying() const {
  return linked_ && (linked_->GetStateFlags() & EFFECT_LOCAL_PLAYING) != 0;
}

int CAFXLatencyDisplay::SwitchOn() {
  if (effect_ && !effect_->IsPowerOn(0) && !effect_->IsBypassed(0) &&
      !(effect_->GetStateFlags() & kStateOffHold))
    effect_->SetPowerOn(true, 0, false);
  NotifyOwnerChanged();
  return 0;
}

int CAFXLatencyDisplay::NotifyOwnerChanged() {
  if (!owner_.project || !IsVIPProject(owner_.project)) return 0;
  if (owner_.ownerKind == 2 || owner_.ownerKind == 3)
    if (auto* redraw = effectHostServices().redrawProject) redraw(owner_.project);
  return 0;
}

int CAFXLatencyDisplay::SetupLatencyDisplay(LatencyTextSink* sink) {
  sink_ = sink;
  if (!sink_) return kNoControl;
  if (!IsEffectOwnerKind(owner_.ownerKind)) {
    sink_->Show(false, false);
    return 0;
  }
  sink_->Show(true, true);
  return ShowLatency(effect_ ? effect_->GetLatency(false, false) : -1);
}

int CAFXLatencyDisplay::ShowLatency(int samples) {
  if (!sink_) return kNoControl;
  return FormatLatency(samples, nullptr, 0);
}

int CAFXLatencyDisplay::FormatLatency(int samples, char* buffer, size_t size) {
  if (!buffer && AudioThreadKindOfCaller() != 0) {
    // Nothing is drawn on an audio thread: the editor window formats the
    // posted value on the main thread.
    CWnd* window = effect_ ? effect_->GetEditorWindow() : nullptr;
    return window ? PostMessageDeferred(window, kLatencyMessage, 0, samples) : 0;
  }
  const char* text = FormatLatencyText(samples, linked_, buffer, size);
  if (!buffer && sink_) sink_->SetText(text);
  return 0;
}

IAudioHost* CAFXLatencyDisplay::GetEffectHost() const {
  return effect_ ? effect_->GetHost() : nullptr;
}
