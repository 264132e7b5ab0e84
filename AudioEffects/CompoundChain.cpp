#include "AudioEffects/CompoundChain.h"

#include "AudioEffects/EffectFactory.h"

CCompoundEffChain::CCompoundEffChain(int type, int switches, unsigned options,
                                     const EffectCreateInfo* info)
    : CAudioEffChain(switches, options, info) {
  type_ = type;
}

void CCompoundEffChain::Reset() {
  ResetParametersToDefault();
  ClearInterfaceBuffers();
  CAudioEffChain::Reset();
}

int CCompoundEffChain::SetProperty(int id, int value) {
  if (id == 4 || id == 5) {
    CChainReadLock read(this);
    for (IAudioEffect* m = ChainFindByType(0, 0); m; m = ChainFindNextByType(0, 0))
      m->SetProperty(id, value);
  }
  return CAudioEffChain::SetProperty(id, value);
}

bool CCompoundEffChain::TestSwitchBits(int bits) {
  if (bits != 0x400) return CAudioEffChain::TestSwitchBits(bits);
  bool any = false;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->TestSwitchBits(0x400)) any = true;
  return any;
}

bool CCompoundEffChain::ChainChangeType(int newType) {
  if (newType == 0 || newType == GetType(0)) return false;
  SetType(newType, 1);
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    const int t = m->GetType(0);
    if (IsDehisserType(t))
      m->SetType(NoiseCompoundDehisserType(newType), 1);
    else if (IsDenoiserType(t))
      m->SetType(NoiseCompoundDenoiserType(newType), 1);
    else if (IsFFTFilterType(t))
      m->SetType(NoiseCompoundFFTFilterType(newType), 1);
  }
  return GetType(0) == newType;
}

IAudioEffect* CCompoundEffChain::ChainFindByType(int type, int flags) {
  IAudioEffect* found = CAudioEffChain::ChainFindByType(type, flags);
  return found && (flags & 0x80) ? this : found;
}

IAudioEffect* CCompoundEffChain::ChainFindNextByType(int type, int flags) {
  IAudioEffect* found = CAudioEffChain::ChainFindNextByType(type, flags);
  if (found == nullptr || !(flags & 0x80)) return found;
  // Reported once: only when the continued search is on the first match.
  IAudioEffect* first;
  {
    CChainReadLock read(this);
    first = CAudioEffChain::ChainFindByType(type, flags);
  }
  return found == first ? this : nullptr;
}

int CCompoundEffChain::CopySettingsFrom(IAudioEffect* other, unsigned flags) {
  if (other == nullptr) return -3;
  if (other == this) return 0;
  if ((flags & 0x3) == 0x3) flags &= ~0x1u;
  CChainReadLock readOther(other);
  CChainReadLock read(this);
  std::vector<IAudioEffect*> mine;
  for (IAudioEffect* p = ChainFindByType(0, 0x40); p; p = ChainFindNextByType(0, 0x40))
    mine.push_back(p);
  for (IAudioEffect* p : mine) {
    IAudioEffect* found = other->ChainFindByType(p->GetType(0), 0x48);
    if (found && ((flags & 0x2) || ((flags & 0x1) && found->TestAndClearChanged(false, 1))))
      p->CopySettingsFrom(found, flags);
  }
  return 0;
}

void CCompoundEffChain::GetEditorPosition(int* x, int* y) {
  constexpr int kUnset = static_cast<int>(0x80000000u);
  if (x) *x = kUnset;
  if (y) *y = kUnset;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    int mx = kUnset, my = kUnset;
    m->GetEditorPosition(&mx, &my);
    if (mx != kUnset && my != kUnset) {
      if (x) *x = mx;
      if (y) *y = my;
      return;
    }
  }
}
