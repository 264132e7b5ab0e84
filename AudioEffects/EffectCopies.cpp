#include "AudioEffects/EffectCopies.h"

#include <atomic>
#include <new>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"

namespace {

std::atomic<const EffectTargetHooks*> gTargetHooks{nullptr};

bool AttachToTarget(int target, IAudioEffect* effect) {
  const EffectTargetHooks* hooks = gTargetHooks.load();
  return target != 0 && effect && hooks && hooks->attach && hooks->attach(target, effect);
}

constexpr int kUnsetPosition = static_cast<int>(0x80000000u);

}  // namespace

void SetEffectTargetHooks(const EffectTargetHooks* hooks) { gTargetHooks.store(hooks); }

IAudioEffect* CAudioEffect::Duplicate(unsigned flags) {
  if ((flags & 0x20) && editCopy_) {
    CEffectLockHolder lock(this, 3);
    if (static_cast<EffectEditCopyRecord*>(editCopy_)->value == 0)
      flags |= 0x4;
    else
      DiscardEditCopy(nullptr);
  }
  if (!(flags & 0x4)) {
    refCount_.fetch_add(1);
    return this;
  }
  CEffectLockHolder lock(this, 3);
  const int type = GetType(0);
  EffectCreateInfo format = format_;
  if (!(flags & 0x10) && (state_.load() & EFFECT_DSP_STARTED)) StopDsp();
  const int state = GetState();
  const bool stateOk = state == static_cast<int>(EFFECT_OPENED) ||
                       ((flags & 0x10) && (state == static_cast<int>(EFFECT_CALC) ||
                                           state == static_cast<int>(EFFECT_CALC_ASYNCH)));
  if (!stateOk || GetKind() == 4) return nullptr;
  const int factoryFlags = ((format.modeBits & 0x800) ? 2 : 0) | ((flags & 0x2) ? 1 : 0);
  IAudioEffect* copy = CreateAudioEffect(static_cast<unsigned>(type), &format, factoryFlags, host_);
  if (copy == nullptr) return nullptr;
  const bool virtualCopy = copy->GetKind() == 1;
  if (copy->GetType(0) != type && virtualCopy) copy->SetType(type, 1);
  copy->SetSettingsVersion(settingsVersion_);

  const bool own40 = (switches_.load() & 0x40) != 0;
  const bool copy40 = copy->TestSwitchBits(0x40);
  if (own40) switches_.fetch_and(~0x40);
  if (copy40) copy->ClearSwitchBits(0x40, false);
  for (int i = 0; i < parameterCount_; ++i) {
    float lo, hi, def;
    if (GetParameterRangeByIndex(i, &lo, &hi, &def, 0, 0))
      copy->SetParameterValueByIndex(i, GetParameterValueByIndex(i, nullptr, 0, 0), false, false, 0,
                                     0);
  }
  CopyInterfaceBuffersTo(copy, 0);
  if (configuredMode_.load()) copy->SetProperty(4, configuredMode_.load());
  if (outputMode_.load()) copy->SetProperty(5, outputMode_.load());
  copy->ClearOptions(~0u);
  copy->SetOptions(options_.load() | (virtualCopy ? 0x100000u : 0u));
  copy->SetSwitches(switches_.load(), !(type == 150 || (flags & 0x40)));
  const unsigned own = state_.load();
  if (own & EFFECT_DEFAULT) copy->SetStateFlags(EFFECT_DEFAULT);
  if (!(own & EFFECT_CHANGED)) copy->ClearStateFlags(EFFECT_CHANGED);
  if (!(own & EFFECT_WAS_RESETED)) copy->ClearStateFlags(EFFECT_WAS_RESETED);
  copy->SetProperty(1, sampleRate_.load());
  // An effect that buffers its input hands the copy a fill buffer of its own.
  if (fillBuffer_)
    if (auto* base = dynamic_cast<CAudioEffect*>(copy); base && base->GetFillBuffer() == nullptr)
      base->EnsureFillBuffer(1, 0);
  if (own40) switches_.fetch_or(0x40);
  if (copy40) copy->SetSwitchBits(0x40, false);
  if (editor_.x != kUnsetPosition && editor_.y != kUnsetPosition)
    copy->SetEditorPositionRaw(editor_.x, editor_.y);
  return copy;
}

IAudioEffect* CAudioEffect::DuplicateEditCopy(int flags) {
  auto* record = static_cast<EffectEditCopyRecord*>(editCopy_);
  return record && record->edited ? record->edited->Duplicate(static_cast<unsigned>(flags))
                                  : nullptr;
}

IAudioEffect* CAudioEffect::MakeEditCopy(EffectEditCopyRecord* record) {
  if (record == nullptr) return nullptr;
  IAudioEffect* copy = Duplicate(0x14);
  if (copy == nullptr) return nullptr;
  auto* copyBase = dynamic_cast<CAudioEffect*>(copy);
  if (copyBase == nullptr || copyBase->editCopy_ != nullptr) {
    copy->Release(false);
    return nullptr;
  }
  record->edited = Duplicate(0);
  bool standsIn = false;
  if (record->chain) {
    // The chain's reference of this effect goes; the record keeps one.
    standsIn = record->chain->ChainReplace(this, copy, true, false) == copy;
    if (standsIn) {
      record->chain->ClearStateFlags(EFFECT_CHANGED);
      CloseEditor(record->chain);
    }
  } else if (record->target) {
    if (state_.load() & EFFECT_GLOBAL_PLAYING) {
      if (configuredMode_.load()) copy->SetProperty(4, configuredMode_.load());
      if (outputMode_.load()) copy->SetProperty(5, outputMode_.load());
      EffectCreateInfo format = format_;
      copy->GlobalPlayStart(&format);
    }
    standsIn = AttachToTarget(record->target, copy);
  }
  if (!standsIn) {
    // Nowhere to stand in: the edit does not start.
    record->edited->Release(false);
    record->edited = nullptr;
    copy->Release(false);
    return nullptr;
  }
  copyBase->editCopy_ = record;
  return copy;
}

IAudioEffect* CAudioEffect::BeginEditCopy(int target, int value) {
  auto* record = new (std::nothrow) EffectEditCopyRecord;
  if (record == nullptr) return nullptr;
  record->target = target;
  record->value = static_cast<uint8_t>(value);
  IAudioEffect* copy = MakeEditCopy(record);
  if (copy == nullptr) delete record;
  return copy;
}

IAudioEffect* CAudioEffect::BeginEditCopyInChain(IAudioEffect* chain, int value) {
  if (chain == nullptr || chain->GetKind() != 2) return nullptr;
  bool found = false;
  {
    CEffectLockHolder lock(chain, 0);
    CChainReadLock read(chain);
    const int type = GetType(0);
    for (IAudioEffect* m = chain->ChainFindByType(type, 64); m && !found;
         m = chain->ChainFindNextByType(type, 64))
      found = m == this;
  }
  if (!found) return nullptr;
  auto* record = new (std::nothrow) EffectEditCopyRecord;
  if (record == nullptr) return nullptr;
  record->chain = chain->Duplicate(0);
  record->value = static_cast<uint8_t>(value);
  IAudioEffect* copy = MakeEditCopy(record);
  if (copy == nullptr) {
    record->chain->Release(false);
    delete record;
  }
  return copy;
}

int CAudioEffect::DiscardEditCopy(EffectEditCopyRecord* record) {
  if (record == nullptr) {
    CEffectLockHolder lock(this, 13);
    record = static_cast<EffectEditCopyRecord*>(editCopy_);
    editCopy_ = nullptr;
  }
  if (record == nullptr) return 0;
  EffectEditCopyRecord* inherited = nullptr;
  if (record->edited && record->edited->HasEditCopy()) {
    CEffectLockHolder lock(record->edited, 14);
    inherited = static_cast<EffectEditCopyRecord*>(record->edited->Command(11, 0, 0, 0, 0, 0, 0));
    record->edited->Command(12, 0, 0, 0, 0, 0, 0);
  }
  if (record->edited) record->edited->Release(false);
  if (record->chain) record->chain->Release(false);
  delete record;
  CEffectLockHolder lock(this, 15);
  editCopy_ = inherited;
  return 0;
}

int CAudioEffect::EndEditCopy(int) {
  if (editCopy_ == nullptr) return -2;
  DiscardEditCopy(nullptr);
  return 0;
}

IAudioEffect* CAudioEffect::CommitEditCopy(int* target) {
  auto* record = static_cast<EffectEditCopyRecord*>(editCopy_);
  if (record == nullptr || record->edited == nullptr) return nullptr;
  {
    CEffectLockHolder lock(this, 16);
    editCopy_ = nullptr;
  }
  IAudioEffect* edited = record->edited;
  IAudioEffect* result = nullptr;
  bool chainTookCopy = false;
  if (target) {
    IAudioEffect* reference = edited->Duplicate(0);
    if (AttachToTarget(*target, reference)) {
      result = edited;
      if (state_.load() & EFFECT_LOCAL_PLAYING) LocalPlayStop();
      if (state_.load() & EFFECT_GLOBAL_PLAYING) GlobalPlayStop();
    } else {
      reference->Release(false);
    }
  } else if (record->chain) {
    // Deferred, with release: an audio thread may still be inside the copy,
    // so the chain detaches it and deletes it in its purge.
    IAudioEffect* reference = edited->Duplicate(0);
    result = record->chain->ChainReplace(this, reference, true, true);
    if (result)
      record->chain->ClearStateFlags(EFFECT_CHANGED);
    else
      reference->Release(false);
    chainTookCopy = result != nullptr;
  } else {
    result = edited->Duplicate(0);
  }
  DiscardEditCopy(record);
  if (result && !chainTookCopy) Release(false);
  return result;
}

IAudioEffect* CAudioEffect::GetPlayInstanceEditCopy() {
  CEffectLockHolder lock(this, 0);
  IAudioEffect* instance = GetPlayInstance(true);
  if (instance == nullptr) return nullptr;
  IAudioEffect* result = instance->HasEditCopy() ? instance->DuplicateEditCopy(0) : nullptr;
  instance->Release(false);
  return result;
}

int CAudioEffect::CopySettingsFrom(IAudioEffect* chain, unsigned flags) {
  if (chain == nullptr) return -3;
  const int type = (flags & 0x40) && chain->GetKind() == GetKind() ? chain->GetType(0) : GetType(0);
  IAudioEffect* member;
  {
    CChainReadLock read(chain);
    member = chain->ChainFindByType(type, 64);
  }
  if (member == nullptr) return -7;
  const bool inTransition = (state_.load() & EFFECT_IN_TRANSITION) != 0;
  CEffectLockHolder lock(this, 28, !inTransition);
  if (!inTransition) {
    if (state_.load() & EFFECT_DSP_STARTED) StopDsp();
    const int state = GetState();
    const bool ok = state == static_cast<int>(EFFECT_OPENED) ||
                    ((flags & 0x100) && (state == static_cast<int>(EFFECT_CALC) ||
                                         state == static_cast<int>(EFFECT_CALC_ASYNCH)));
    if (!ok) return -2;
  }
  CEffectLockHolder memberLock(member, 0, !(flags & 0x200));
  SetSettingsVersion(chain->GetSettingsVersion());
  const bool chain40 = chain->TestSwitchBits(0x40);
  const bool own40 = (switches_.load() & 0x40) != 0;
  if (chain40) chain->ClearSwitchBits(0x40, false);
  if (own40) switches_.fetch_and(~0x40);
  const int count = member->GetParameterCount(0, 0);
  for (int i = 0; i < count && i < parameterCount_; ++i)
    SetParameterValueByIndex(i, member->GetParameterValueByIndex(i, nullptr, 0, 0), false, false, 0,
                             0);
  CopyInterfaceBuffersFrom(member, -1, 0);
  options_.store(member->GetOptions());
  SetSwitches(member->GetSwitches() & ~0x40, true);
  const unsigned memberState = member->GetStateFlags();
  if (memberState & EFFECT_DEFAULT) SetStateFlags(EFFECT_DEFAULT);
  if (!(memberState & EFFECT_CHANGED)) ClearStateFlags(EFFECT_CHANGED);
  int rate = 0;
  member->GetProperty(1, &rate);
  if (rate > 0 && rate != sampleRate_.load()) SetProperty(1, rate);
  if (auto* base = dynamic_cast<CAudioEffect*>(member); base && base->GetFillBuffer())
    EnsureFillBuffer(1, 0);
  if (!(flags & 0x200)) {
    int x = kUnsetPosition, y = kUnsetPosition;
    member->GetEditorPosition(&x, &y);
    if (x != kUnsetPosition && y != kUnsetPosition) SetEditorPositionRaw(x, y);
  }
  if (chain40) member->SetSwitchBits(0x40, false);
  if (own40) switches_.fetch_or(0x40);
  return 0;
}

IAudioEffect* CreateChainFromTypes(const int* types, int count, EffectCreateInfo* info,
                                   IAudioHost* host) {
  if (types == nullptr || count < 1) return nullptr;
  IAudioEffect* chain = CreateAudioEffect(1, nullptr, 0, host);
  if (chain == nullptr) return nullptr;
  if (chain->GetLayoutCode() == -1 && info && info->layoutCode != -1)
    chain->ApplyFormat(info, 1, false);
  for (int i = 0; i < count; ++i) {
    if (types[i] == 0) continue;
    IAudioEffect* effect = CreateAudioEffect(static_cast<unsigned>(types[i]), info, 0, host);
    if (effect == nullptr) continue;
    if (effect->GetKind() == 1)
      effect->Release(false);
    else
      chain->ChainAdd(effect);
  }
  return chain;
}
