#include "AudioEffects/ChainTempoPitch.h"

#include <cmath>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr int kAlgorithmCodes[10] = {0, 8, 4, 32, 16, 512, 1024, 128, 2048, 4096};

bool Differs(float a, float b) { return std::fabs(a - b) >= kEpsilon; }

float Param(IAudioEffect* e, int id) { return e->GetParameterValue(id, nullptr, 0, 0); }
bool HasParam(IAudioEffect* e, int id) {
  float lo, hi, def;
  return e->GetParameterRange(id, &lo, &hi, &def, 0, 0);
}
bool Counts(IAudioEffect* e, unsigned flags) { return (flags & 0x40) || !e->IsBypassed(0); }
bool ActiveAndOn(IAudioEffect* e) { return e->IsActive() && !e->IsBypassed(0); }

// The direct members of a chain, in list order (a plain effect: none).
std::vector<IAudioEffect*> Members(IAudioEffect* chain) {
  if (!chain || chain->GetKind() < 2) return {};
  return ChainMembers(chain);
}

IAudioEffect* DirectMember(IAudioEffect* chain, int type) {
  for (IAudioEffect* m : Members(chain))
    if (m->GetType(0) == type) return m;
  return nullptr;
}

// A member of the container; a writer makes a missing one (the container's
// type order creates it in its place).
IAudioEffect* ContainerMember(IAudioEffect* container, int type, bool create) {
  if (!container) return nullptr;
  if (IAudioEffect* m = DirectMember(container, type)) return m;
  if (!create) return nullptr;
  IAudioEffect* made = container->ChainFindByType(type, 0);
  return made && made->GetType(0) == type ? made : nullptr;
}

// The container's selected member: the resampler above 0.5, else the tempo
// and pitch effect.
IAudioEffect* Selected(IAudioEffect* container, bool create = false) {
  if (!container) return nullptr;
  const bool resample = Param(container, kContainerSelection) > 0.5f;
  return ContainerMember(container, resample ? kResamplerType : kTempoPitchEffectType, create);
}

// The container of a chain: the chain itself when it is one, else its
// member of type 150.
IAudioEffect* ContainerOf(IAudioEffect* chain) {
  if (!chain) return nullptr;
  if (chain->GetType(0) == kTempoPitchContainerType) return chain;
  return DirectMember(chain, kTempoPitchContainerType);
}

// The aim's wanted on state: a factor or pitch away from neutral.
bool WantsOn(IAudioEffect* e) {
  return Differs(Param(e, kTpTempo), 1.0f) || Differs(Param(e, kTpPitch), 0.0f);
}

void FollowWantedSwitch(IAudioEffect* e) {
  const bool wanted = WantsOn(e);
  if (e->IsPowerOn(0) != wanted) e->SetPowerOn(wanted, 0, false);
  if (e->IsPowerOn(0) && e->IsBypassed(0)) e->SetBypass(false, 0, false);
}

bool SetIfDiffers(IAudioEffect* e, int id, float value) {
  if (!e || !HasParam(e, id) || !Differs(Param(e, id), value)) return false;
  e->SetParameterValue(id, value, true, false, 0, 0);
  return true;
}

// Holds an effect's lock for one scope.
struct EffectLock {
  explicit EffectLock(IAudioEffect* e, int id) : e_(e), id_(id) {
    if (e_) e_->Lock(id_, 1);
  }
  ~EffectLock() {
    if (e_) e_->Unlock(id_);
  }
  EffectLock(const EffectLock&) = delete;
  EffectLock& operator=(const EffectLock&) = delete;
  IAudioEffect* e_;
  int id_;
};

}  // namespace

int TempoPitchCodeOfAlgorithm(int algorithm) {
  return algorithm >= 0 && algorithm < 10 ? kAlgorithmCodes[algorithm] : 0;
}

int TempoPitchAlgorithmOfCode(int code) {
  if (code == 2) return 0;
  for (int i = 0; i < 10; ++i)
    if (kAlgorithmCodes[i] == code) return i;
  return -1;
}

int TempoPitchFlagParameter(int flagCode) {
  switch (flagCode) {
    case 1: return kTpAutoPatched;
    case 2: return kTpFormantCorr;
    case 4: return kTpAutomation;
    case 8: return kTpSliceResampling;
    case 16: return kTpHqGrains;
    default: return -1;
  }
}

int GetChainTempoPitch(IAudioEffect* chain, float* factor, float* pitch, unsigned flags,
                       IAudioEffect** out) {
  float f = 1.0f, p = 0.0f;
  int result = 0;
  if (chain) {
    int type = kTempoPitchGroup;
    if (!(flags & 0x100)) {
      if (flags & 0x200)
        type = kTempoPitchContainerType;
      else if (flags & 0x400)
        type = kInvisibleResamplerType;
    }
    const bool onlyFirst = type != kTempoPitchGroup;
    CChainReadLock lock(chain);
    IAudioEffect* container = chain->GetType(0) == kTempoPitchContainerType ? chain : nullptr;
    IAudioEffect* selected = Selected(container);
    for (IAudioEffect* m : Members(chain)) {
      const int mt = m->GetType(0);
      const bool match = type == kTempoPitchGroup ? IsEffectTypeInFamily(mt, kTempoPitchGroup)
                                                  : mt == type;
      if (!match) continue;
      // Inside a container only the member it selects counts.
      if (container && (mt == kTempoPitchEffectType || mt == kResamplerType) && m != selected)
        continue;
      if (mt == kTempoPitchContainerType) {
        if (Counts(m, flags)) {
          float cf = 1.0f, cp = 0.0f;
          IAudioEffect* inner = nullptr;
          if (GetChainTempoPitch(m, &cf, &cp, 0x100 | (flags & 0x40), &inner)) result = 1;
          f *= cf;
          p += cp;
          if (inner && out) *out = inner;
        }
      } else if ((Counts(m, flags) || m == selected) && HasParam(m, kTpTempo) &&
                 HasParam(m, kTpPitch)) {
        f *= Param(m, kTpTempo);
        p += Param(m, kTpPitch);
        if (out) *out = m;
        if (ActiveAndOn(m)) result = 1;
      }
      if (onlyFirst) break;
    }
  }
  if (factor) *factor = f;
  if (pitch) *pitch = p;
  return result;
}

int SetChainTempoPitch(const ChainTempoPitchRequest& r) {
  if (!r.chain || !*r.chain) return 0;
  IAudioEffect* chain = *r.chain;
  EffectLock lock(chain, 150);
  const float factor = Differs(r.factor, 1.0f) ? r.factor : 1.0f;
  const float pitch = Differs(r.pitch, 0.0f) ? r.pitch : 0.0f;
  unsigned flags = r.flags;
  if (flags & 0x200) flags &= ~0x400u;
  int changed = 0;
  IAudioEffect* aim = nullptr;
  if (flags & 0x400) {
    aim = DirectMember(chain, kInvisibleResamplerType);
  } else {
    IAudioEffect* container = ContainerOf(chain);
    if (!container) return 0;
    if (flags & 8) {
      if (SetIfDiffers(container, kContainerSelection, 1.0f)) changed = 1;
      aim = ContainerMember(container, kResamplerType, true);
    } else if (flags & 0x30) {
      if (SetIfDiffers(container, kContainerSelection, 0.0f)) changed = 1;
      aim = ContainerMember(container, kTempoPitchEffectType, true);
    } else {
      aim = Selected(container, true);
    }
  }
  if (!aim) return changed;
  const int at = aim->GetType(0);
  const bool resampler = at == kResamplerType || at == kInvisibleResamplerType;
  if (!(flags & 2) && SetIfDiffers(aim, kTpTempo, factor)) {
    chain->SetStateFlags(kChainRestartRequest);
    changed = 1;
  }
  if ((!resampler || (flags & 6)) && !(flags & 4) && SetIfDiffers(aim, kTpPitch, pitch))
    changed = 1;
  if (flags & 1) FollowWantedSwitch(aim);
  return changed;
}

int GetTempoPitchAlgorithm(IAudioEffect* chain, unsigned flags) {
  int code = 0;
  // Hidden members (option 0x80) are never walked; without 0x10000 only
  // active ones are.
  const bool anyState = (flags & 0x10000) != 0;
  for (IAudioEffect* m : Members(chain)) {
    if (!IsEffectTypeInFamily(m->GetType(0), kTempoPitchGroup)) continue;
    if (m->IsBypassed(0) || m->TestOptions(0x80)) continue;
    if (!anyState && !m->IsActive()) continue;
    const int mt = m->GetType(0);
    if (mt == kTempoPitchContainerType) {
      IAudioEffect* s = Selected(m);
      if (!s) continue;
      code = s->GetType(0) == kResamplerType
                 ? (std::lround(Param(s, kTpAlgorithm)) == 1 ? 256 : 1)
                 : TempoPitchCodeOfAlgorithm(static_cast<int>(std::lround(Param(s, kTpAlgorithm))));
    } else if (mt == kTempoPitchEffectType) {
      code = TempoPitchCodeOfAlgorithm(static_cast<int>(std::lround(Param(m, kTpAlgorithm))));
    } else if (mt == kResamplerType || mt == kInvisibleResamplerType) {
      code = std::lround(Param(m, kTpAlgorithm)) == 1 ? 256 : 1;
    }
  }
  return code;
}

int SetTempoPitchAlgorithm(const TempoPitchAlgorithmRequest& r) {
  if (!r.chain || !*r.chain) return 0;
  IAudioEffect* chain = *r.chain;
  EffectLock lock(chain, 151);
  IAudioEffect* container = ContainerOf(chain);
  if (!container) return 0;
  int changed = 0;
  IAudioEffect* tp = ContainerMember(container, kTempoPitchEffectType, true);
  if (r.code >= 0) {
    IAudioEffect* target = nullptr;
    int value = -1;
    if (r.code == 0) {
      target = Selected(container, true);
      value = 0;
    } else if (r.code == 1 || r.code == 256) {
      if (Param(container, kContainerSelection) < 0.5f &&
          SetIfDiffers(container, kContainerSelection, 1.0f))
        changed = 1;
      target = ContainerMember(container, kResamplerType, true);
      value = r.code == 256 ? 1 : 0;
    } else {
      if (Param(container, kContainerSelection) > 0.5f &&
          SetIfDiffers(container, kContainerSelection, 0.0f))
        changed = 1;
      target = tp;
      value = TempoPitchAlgorithmOfCode(r.code);
    }
    if (target && value >= 0 && SetIfDiffers(target, kTpAlgorithm, static_cast<float>(value))) {
      chain->SetStateFlags(kChainRestartRequest);
      changed = 1;
    }
  }
  if (tp) {
    if (r.formant > -100.0f && SetIfDiffers(tp, kTpFormant, r.formant)) changed = 1;
    if (r.smoothing > -100.0f && SetIfDiffers(tp, kTpSmoothing, r.smoothing)) changed = 1;
    const int flagParam = TempoPitchFlagParameter(r.flagCode);
    if (flagParam >= 0 && SetIfDiffers(tp, flagParam, r.flagValue ? 1.0f : 0.0f)) {
      if (r.flagCode == 4) chain->SetStateFlags(kChainRestartRequest);
      changed = 1;
    }
    if (r.voices >= 0 && SetIfDiffers(tp, kTpVoices, static_cast<float>(r.voices))) changed = 1;
    if (r.offset > -1.0f && SetIfDiffers(tp, kTpVoiceOffset, r.offset)) changed = 1;
    if (r.options & 1) FollowWantedSwitch(tp);
  }
  return changed;
}

IAudioEffect* FindTempoPitchEffect(IAudioEffect* chain, unsigned flags) {
  if (!chain) return nullptr;
  IAudioEffect* e = chain->GetType(0) == kTempoPitchEffectType
                        ? chain
                        : DirectMember(chain, kTempoPitchEffectType);
  if (!e) e = DirectMember(ContainerOf(chain), kTempoPitchEffectType);
  if (!e || !Counts(e, flags)) return nullptr;
  return e;
}

namespace {
float TempoPitchValue(IAudioEffect* chain, unsigned flags, int id, IAudioEffect** out) {
  IAudioEffect* e = FindTempoPitchEffect(chain, flags);
  if (out) *out = e;
  return e && HasParam(e, id) ? Param(e, id) : 0.0f;
}
}  // namespace

float GetTempoPitchFormant(IAudioEffect* chain, unsigned flags, IAudioEffect** out) {
  return TempoPitchValue(chain, flags, kTpFormant, out);
}
float GetTempoPitchSmoothing(IAudioEffect* chain, unsigned flags, IAudioEffect** out) {
  return TempoPitchValue(chain, flags, kTpSmoothing, out);
}
int GetTempoPitchVoices(IAudioEffect* chain, unsigned flags, IAudioEffect** out) {
  return static_cast<int>(std::lround(TempoPitchValue(chain, flags, kTpVoices, out)));
}
bool GetTempoPitchFlag(IAudioEffect* chain, unsigned flagCode, unsigned flags, IAudioEffect** out) {
  const int id = TempoPitchFlagParameter(static_cast<int>(flagCode));
  if (id < 0) {
    if (out) *out = nullptr;
    return false;
  }
  return TempoPitchValue(chain, flags, id, out) > 0.5f;
}
