#include "AudioEffects/OfflineEffectSetup.h"

#include <map>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"

namespace {

std::map<IAudioEffect*, int>& setupTypes() {
  static std::map<IAudioEffect*, int> types;
  return types;
}

IAudioEffect* findCompound(IAudioEffect* chain) {
  if (!chain) return nullptr;
  if (IsNoiseCompoundType(chain->GetType(0))) return chain;
  for (IAudioEffect* m : ChainMembers(chain))
    if (m != chain && IsNoiseCompoundType(m->GetType(0))) return m;
  return nullptr;
}

}  // namespace

int MapEffectReplacementType(int type) {
  if (type >= 200 && type <= 202) return 203;
  if (type >= 350 && type <= 352) return 353;
  if (type >= 360 && type <= 362) return 363;
  if (type >= 211 && type <= 230) return 210;
  return 0;
}

int GetEffectFamilyBase(int type) {
  if (type >= 21 && type <= 39) return 21;
  if (type >= 40 && type <= 59) return 40;
  if (type >= 80 && type <= 99) return 80;
  if (type >= 211 && type <= 220) return 211;
  if (type >= 221 && type <= 230) return 221;
  return type;
}

IAudioEffect* FindEffectFamilyMember(IAudioEffect* chain, int type) {
  if (!chain) return nullptr;
  const int base = GetEffectFamilyBase(type);
  for (IAudioEffect* m : ChainMembers(chain))
    if (m && GetEffectFamilyBase(m->GetType(0)) == base) return m;
  return GetEffectFamilyBase(chain->GetType(0)) == base ? chain : nullptr;
}

void ResetEffectForOffline(IAudioEffect* effect, int mode) {
  if (!effect) return;
  effect->Reset();
  if (mode == -1 && effect->GetType(0) == 240 &&
      effect->GetParameterValue(1016, nullptr, 0, 0) < -0.5f)
    effect->SetParameterValue(1016, 0.0f, true, true, 0, 0);
}

void SetupCompoundForType(IAudioEffect* chain, int type) {
  IAudioEffect* compound = findCompound(chain);
  if (!compound) return;
  setupTypes()[compound] = type;
  for (IAudioEffect* m : ChainMembers(compound))
    if (m != compound && IsNoiseMemberType(m->GetType(0)))
      m->SetPowerOn(m->GetType(0) == type, 0, false);
}

int CompoundSetupType(IAudioEffect* compound) {
  auto it = setupTypes().find(compound);
  return it == setupTypes().end() ? 0 : it->second;
}

void ForgetOfflineSetup(IAudioEffect* effect) {
  if (!effect) return;
  setupTypes().erase(effect);
  for (IAudioEffect* m : ChainMembers(effect))
    if (m != effect) setupTypes().erase(m);
}
