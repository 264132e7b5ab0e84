#include "AudioEffects/ObjectTempoPitch.h"

#include <cmath>
#include <cstring>

#include "AudioEffects/ChainTempoPitch.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/EffectModules.h"
#include "AudioEffects/EffectOwners.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/ObjectStretch.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "arranger/model/ObjectStretch.h"
#include "core/AccessLocks.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

constexpr float kEpsilon = 1e-6f;
// The cached option bits and their effect parameters.
constexpr unsigned kOptionBits[5] = {0x1, 0x2, 0x4, 0x8, 0x10};

bool Differs(float a, float b) { return std::fabs(a - b) >= kEpsilon; }
bool Stretchable(const PlayListEntry* object) { return ObjectHasEffectSource(object); }
float StoredFactor(const PlayListEntry* object) {
  return object->ple_RateFactor > 0.0f ? object->ple_RateFactor : 1.0f;
}

IAudioEffect* FirstChain(PlayListEntry* object) { return GetObjectChain(object, 0); }

bool UsesInvisibleResampler(unsigned flags) { return (flags & 0x400) && !(flags & 0x200); }

// The chain read flags of the setter flags: the group, or the invisible
// resampler; 0x40 counts bypassed effects.
unsigned ChainReadFlags(unsigned flags) {
  return (UsesInvisibleResampler(flags) ? 0x400u : 0u) | (flags & 0x40u);
}

// The first chain's slot when the object has one.
IAudioEffect** FirstChainSlot(PlayListEntry* object) {
  if (!FirstChain(object)) return nullptr;
  return static_cast<IAudioEffect**>(object->ple_EffectChain);
}

// The object's virtual project among the open ones (null when none).
ProjektInfo* FindObjectProject(PlayListEntry* object) {
  if (!SysBase || !object) return nullptr;
  for (ListNode* p = ListFirst(&SysBase->sb_PLProjekts); p; p = ListNext(p)) {
    auto* vip = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
      for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
           o = ListNext(o))
        if (o == &object->ple_Node) return vip;
  }
  return nullptr;
}

void UpdateObjectChainFormatKinds(PlayListEntry* object) {
  IAudioEffect* chain = FirstChain(object);
  int in = 0, out = 0;
  if (chain && GetObjectFormatKinds(object, &in, &out) == 0)
    chain->PropagateSampleFormats(true, in, out);
}

// The object's tempo/pitch effect, made when `need` and missing; `filled`
// tells whether a new one took the cache and changed on the way.
IAudioEffect* TempoEffect(PlayListEntry* object, unsigned flags, bool need, bool* filled) {
  const int type = UsesInvisibleResampler(flags) ? kInvisibleResamplerType
                                                 : kTempoPitchContainerType;
  IAudioEffect* e = FirstChain(object) ? FindOrCreateObjectEffect(object, type, false, nullptr,
                                                                  nullptr)
                                       : nullptr;
  if (e || !need) return e;
  e = FindOrCreateObjectEffect(object, type, true, nullptr, FindObjectProject(object));
  if (e && type == kTempoPitchContainerType) {
    UpdateObjectChainFormatKinds(object);
    if (filled) *filled = SyncObjectTempoPitch(object, 0, flags & 1);
  }
  return e;
}

void RebuildStretchFlags(PlayListEntry* object, unsigned flags) {
  if (flags & 0x38) SyncObjectStretchOptions(object, flags);
}

}  // namespace

void GetObjectTempoPitch(const ObjectTempoPitchQuery& q) {
  float factor = 1.0f, pitch = 0.0f;
  if (PlayListEntry* object = q.object) {
    if (Stretchable(object)) {
      factor = StoredFactor(object);
      if (IAudioEffect* chain = FirstChain(object)) {
        float f = 1.0f, p = 0.0f;
        IAudioEffect* found = nullptr;
        GetChainTempoPitch(chain, &f, &p, ChainReadFlags(q.flags), &found);
        if (found) {
          factor = f;
          pitch = p;
        }
      }
    } else if (q.flags & 0x300) {
      factor = StoredFactor(object);
    }
  }
  if (q.factor) *q.factor = factor;
  if (q.pitch) *q.pitch = pitch;
}

float GetObjectTempoFactor(PlayListEntry* object, unsigned flags) {
  float factor = 1.0f;
  GetObjectTempoPitch({object, &factor, nullptr, flags});
  return factor;
}

float GetObjectPitchShift(PlayListEntry* object, unsigned flags) {
  float pitch = 0.0f;
  GetObjectTempoPitch({object, nullptr, &pitch, flags});
  return pitch;
}

float GetObjectFormantFactor(PlayListEntry* object, unsigned flags) {
  if (!Stretchable(object)) return 0.0f;
  IAudioEffect* read = nullptr;
  const float v = GetTempoPitchFormant(FirstChain(object), flags, &read);
  return read ? v : object->ple_FormantFactor;
}

float GetObjectAutomationSmoothing(PlayListEntry* object, unsigned flags) {
  if (!Stretchable(object)) return 0.0f;
  IAudioEffect* read = nullptr;
  const float v = GetTempoPitchSmoothing(FirstChain(object), flags, &read);
  return read ? v : object->ple_Smoothing;
}

int GetObjectHarmonizerVoices(PlayListEntry* object, unsigned flags) {
  if (!Stretchable(object)) return 0;
  IAudioEffect* read = nullptr;
  const int v = GetTempoPitchVoices(FirstChain(object), flags, &read);
  return read ? v : object->ple_HarmonyVoices;
}

bool TestObjectTempoPitchFlag(PlayListEntry* object, unsigned bit, unsigned flags) {
  if (!Stretchable(object)) return false;
  IAudioEffect* read = nullptr;
  const bool v = GetTempoPitchFlag(FirstChain(object), bit, flags, &read);
  return read ? v : (object->ple_TempoOptions & bit) != 0;
}

int GetObjectStretchMode(PlayListEntry* object, unsigned flags) {
  if (!Stretchable(object)) return 0;
  // The algorithm is a setting of the effect whether it plays or not.
  const int code = GetTempoPitchAlgorithm(FirstChain(object), 0x10000);
  if (code != 0) return code;
  return (flags & 0x8000) ? 0 : StretchModeFromOptions(object);
}

bool SetObjectTempoPitch(PlayListEntry* object, float factor, float pitch, unsigned flags) {
  if (!object) return false;
  const float old = GetObjectTempoFactor(object, flags);
  const float storedBefore = StoredFactor(object);
  const bool factorRequest = (flags & 4) && !(flags & 2);
  const bool pitchRequest = (flags & 2) && !(flags & 4);
  if (factorRequest && !Differs(old, factor) && !(flags & 0x1000)) {
    const bool named = (flags & 0x4000) && object->ple_Name && *object->ple_Name;
    if (Differs(object->ple_RateFactor, factor) && std::fabs(factor) >= kEpsilon && !named) {
      object->ple_RateFactor = factor;
      return true;
    }
    return false;
  }
  if (pitchRequest && !(flags & 0x1000) && !Differs(GetObjectPitchShift(object, flags), pitch))
    return false;
  if (!(flags & 2) && factor > 0.0f) object->ple_RateFactor = factor;

  bool need = false;
  if (flags & 1) {
    if (!pitchRequest && Differs(factor, 1.0f)) need = true;
    if (pitchRequest && ((object->ple_TempoOptions & 0x4) || Differs(pitch, 0.0f))) need = true;
    need = need && Stretchable(object);
  }
  bool changed = false;
  IAudioEffect* effect = TempoEffect(object, flags, need, &changed);
  if (effect) {
    ChainTempoPitchRequest r;
    r.chain = FirstChainSlot(object);
    r.factor = factor;
    r.pitch = pitch;
    r.flags = (UsesInvisibleResampler(flags) ? 0x400u : 0u) | (flags & 1u);
    if (factorRequest) r.flags |= 4;  // leave the pitch
    if (pitchRequest) r.flags |= 2;   // leave the factor
    if (SetChainTempoPitch(r)) changed = true;
  } else if ((flags & 0x300) && factorRequest && std::fabs(factor) >= kEpsilon) {
    object->ple_RateFactor = factor;
    if (Differs(storedBefore, factor)) changed = true;
  }

  if (factorRequest && !(flags & 0x4000)) {
    const float now = GetObjectTempoFactor(object, flags);
    if (Differs(now, old)) {
      if (ProjektInfo* vip = FindObjectProject(object)) {
        const bool special = (vip->pi_Flags & 0x4000000) != 0;
        SetObjectStretchFactor(vip, object, now, special ? 17 : 1);
        if (special) {
          SetProjectLengthChecked(vip, vip->pi_Length, 0);
          ++vip->pi_Changes;
        }
        if (flags & 0x2000)
          if (auto* redraw = effectHostServices().redrawProject) redraw(vip);
      }
      changed = true;
    }
  }
  RebuildStretchFlags(object, flags);
  return changed;
}

bool SetObjectTempoFactor(PlayListEntry* object, float factor, unsigned flags) {
  return SetObjectTempoPitch(object, factor, 0.0f, (flags & ~0x2u) | 0x4u);
}

bool SetObjectPitchShift(PlayListEntry* object, float pitch, unsigned flags) {
  return SetObjectTempoPitch(object, 0.0f, pitch, (flags & ~0x4u) | 0x2u);
}

bool SetObjectStretchMode(PlayListEntry* object, int mode, unsigned flags) {
  if (!object) return false;
  if (!(flags & 0x1000) && mode == GetObjectStretchMode(object, (flags & ~0x40u) | 0x8000u))
    return false;
  return SetObjectTempoPitchParams(object, mode, -100.0f, -100.0f, 0, -1, -1.0f, false, flags,
                                   nullptr);
}

bool SetObjectTempoPitchValue(PlayListEntry* object, float formant, unsigned flags) {
  return SetObjectTempoPitchParams(object, -1, formant, -100.0f, 0, -1, -1.0f, false, flags,
                                   nullptr);
}

bool SetObjectAutomationSmoothing(PlayListEntry* object, float smoothing, unsigned flags) {
  if (!object) return false;
  object->ple_Smoothing = smoothing;
  return SetObjectTempoPitchParams(object, -1, -100.0f, smoothing, 0, -1, -1.0f, false, flags,
                                   nullptr);
}

bool SetObjectTempoPitchOptions(PlayListEntry* object, int optionBit, int on, unsigned flags,
                                ProjektInfo* project) {
  return SetObjectTempoPitchParams(object, -1, -100.0f, -100.0f, static_cast<unsigned>(optionBit),
                                   -1, -1.0f, on != 0, flags, project);
}

bool SetObjectHarmonizerVoices(PlayListEntry* object, int voices, unsigned flags) {
  if (!object) return false;
  object->ple_HarmonyVoices = voices;
  return SetObjectTempoPitchParams(object, -1, -100.0f, -100.0f, 0, voices, -1.0f, false, flags,
                                   nullptr);
}

bool SetObjectHarmonizerOffset(PlayListEntry* object, float offset, unsigned flags) {
  if (!object) return false;
  object->ple_HarmonyOffset = offset;
  return SetObjectTempoPitchParams(object, -1, -100.0f, -100.0f, 0, -1, offset, false, flags,
                                   nullptr);
}

bool SetObjectTempoPitchParams(PlayListEntry* object, int mode, float formant, float smoothing,
                               unsigned optionMask, int voices, float offset, bool optionValue,
                               unsigned flags, ProjektInfo*) {
  if (!object) return false;
  unsigned mask = optionMask;
  if (optionValue && mask != 0xFFFFFFFFu && object->ple_Sample &&
      (object->ple_Sample->si_Flags & kObjectSourceNoAutomation)) {
    mask &= ~0x4u;
    if (mask == 0 && optionMask != 0) return false;
  }
  const bool anyGiven = mode >= 0 || formant > -100.0f || smoothing > -100.0f || mask != 0 ||
                        voices >= 0 || offset > -1.0f;
  if (!anyGiven) return false;
  const bool need = (flags & 1) && Stretchable(object) && (mode > 0 || mask != 0);
  bool changed = false;
  IAudioEffect* effect = TempoEffect(object, flags, need, &changed);
  bool effectChanged = false;
  if (effect) {
    // One flag code per call: the lowest bit of the mask.
    int flagCode = 0;
    for (unsigned bit : kOptionBits)
      if (mask & bit) {
        flagCode = static_cast<int>(bit);
        break;
      }
    TempoPitchAlgorithmRequest r;
    r.chain = FirstChainSlot(object);
    r.code = mode;
    r.formant = formant;
    r.smoothing = smoothing;
    r.flagCode = flagCode;
    r.voices = voices;
    r.offset = offset;
    r.flagValue = optionValue;
    r.options = flags & 1;
    effectChanged = SetTempoPitchAlgorithm(r) != 0;
    // Further bits of the mask go one by one.
    for (unsigned bit : kOptionBits)
      if ((mask & bit) && static_cast<int>(bit) != flagCode) {
        TempoPitchAlgorithmRequest more;
        more.chain = r.chain;
        more.flagCode = static_cast<int>(bit);
        more.flagValue = optionValue;
        if (SetTempoPitchAlgorithm(more)) effectChanged = true;
      }
    if (!effectChanged) {
      RebuildStretchFlags(object, flags);
      return changed;
    }
    changed = true;
  }
  if (formant > -100.0f) {
    const float v = effect ? GetObjectFormantFactor(object, flags | 0x40) : formant;
    if (!effect && Differs(object->ple_FormantFactor, v)) changed = true;
    object->ple_FormantFactor = v;
  }
  if (smoothing > -100.0f) {
    const float v = effect ? GetObjectAutomationSmoothing(object, flags | 0x40) : smoothing;
    if (!effect && Differs(object->ple_Smoothing, v)) changed = true;
    object->ple_Smoothing = v;
  }
  if (mask) {
    const uint32_t before = object->ple_TempoOptions;
    if (optionValue)
      object->ple_TempoOptions |= mask;
    else
      object->ple_TempoOptions &= ~mask;
    if (object->ple_TempoOptions != before) changed = true;
  }
  if (voices >= 0) {
    const int v = effect ? GetObjectHarmonizerVoices(object, flags | 0x40) : voices;
    if (!effect && object->ple_HarmonyVoices != v) changed = true;
    object->ple_HarmonyVoices = v;
  }
  RebuildStretchFlags(object, flags);
  return changed;
}

bool SyncObjectTempoPitch(PlayListEntry* object, int direction, unsigned flags) {
  if (!object || (direction != 0 && direction != 1)) return false;
  CPlayLock lock;
  if (direction == 1) {
    SyncObjectStretchOptions(object, flags);
    object->ple_FormantFactor = GetObjectFormantFactor(object, flags);
    object->ple_Smoothing = GetObjectAutomationSmoothing(object, flags);
    object->ple_HarmonyVoices = GetObjectHarmonizerVoices(object, flags);
    uint32_t options = 0;
    for (unsigned bit : kOptionBits)
      if (TestObjectTempoPitchFlag(object, bit, flags)) options |= bit;
    object->ple_TempoOptions = options;
    const float factor = GetObjectTempoFactor(object, flags);
    if (factor > 0.0f) object->ple_RateFactor = factor;
    return true;
  }
  unsigned f = (flags & ~0x100u) | 0x200u | 0x40u | 0x4000u;
  if (flags & 1) f |= 0x1000u;
  // The cache as it stands before the setters below touch it.
  const uint32_t options = object->ple_TempoOptions;
  const float formant = object->ple_FormantFactor;
  const float smoothing = object->ple_Smoothing;
  const int voices = object->ple_HarmonyVoices;
  const float offset = object->ple_HarmonyOffset;
  const float factor = StoredFactor(object);
  SetObjectStretchMode(object, StretchModeFromOptions(object), f);
  SetObjectTempoPitchValue(object, formant, f);
  SetObjectAutomationSmoothing(object, smoothing, f);
  for (unsigned bit : kOptionBits)
    SetObjectTempoPitchOptions(object, static_cast<int>(bit), (options & bit) ? 1 : 0, f, nullptr);
  SetObjectHarmonizerVoices(object, voices, f);
  SetObjectHarmonizerOffset(object, offset, f);
  SetObjectTempoFactor(object, factor, f);
  return true;
}

namespace {

const ObjectStretchServices* gInstalled = nullptr;

}  // namespace

void InstallObjectTempoPitchServices() {
  static ObjectStretchServices services;
  if (const ObjectStretchServices* current = GetObjectStretchServices(); current && current != &services)
    services = *current;
  services.getObjectPitchShift = [](PlayListEntry* o, unsigned flags) {
    return GetObjectPitchShift(o, flags);
  };
  services.setObjectPitchShift = [](PlayListEntry* o, float semitones, unsigned flags, int) {
    SetObjectPitchShift(o, semitones, flags);
  };
  services.getObjectTempoFactor = [](PlayListEntry* o, unsigned flags, int) {
    return GetObjectTempoFactor(o, flags);
  };
  services.setObjectTempoFactor = [](PlayListEntry* o, float factor, unsigned flags) {
    SetObjectTempoFactor(o, factor, flags);
  };
  services.getObjectStretchMode = [](PlayListEntry* o, unsigned flags) {
    return GetObjectStretchMode(o, flags);
  };
  services.setObjectStretchMode = [](PlayListEntry* o, int mode, unsigned flags) {
    SetObjectStretchMode(o, mode, flags);
  };
  services.testObjectTempoPitchFlag = [](PlayListEntry* o, unsigned flag, int) {
    return TestObjectTempoPitchFlag(o, flag, 0);
  };
  services.setObjectTempoPitchOptions = [](PlayListEntry* o, int option, int on, unsigned flags,
                                           void* project) {
    SetObjectTempoPitchOptions(o, option, on, flags, static_cast<ProjektInfo*>(project));
  };
  services.getObjectTempoPitchValue = [](PlayListEntry* o, int which) {
    return which == 0 ? GetObjectFormantFactor(o, 0) : 0.0f;
  };
  services.releaseEmptyObjectEffects = [](PlayListEntry* o, int release) {
    DropEmptyObjectAudioFX(o, release != 0);
  };
  SetObjectStretchServices(&services);
  gInstalled = &services;
  // The project tools' stretch factor of an object.
  projectToolHooks().objectTempoFactor = [](PlayListEntry* o) {
    return static_cast<double>(GetObjectTempoFactor(o, 0));
  };
}

bool ObjectTempoPitchServicesInstalled() {
  return gInstalled && GetObjectStretchServices() == gInstalled &&
         gInstalled->getObjectTempoFactor && gInstalled->setObjectTempoFactor;
}
