// CCompoundEffChain: an effect built from a fixed set of members that it runs
// itself as one unit (the noise-reduction compounds derive from it). It keeps
// the chain's member list, searches and settings transfer, but plays as one
// effect: its play operations act on the compound alone. Main thread, like
// the chain it derives from.
#pragma once

#include "AudioEffects/AudioEffChain.h"

class CCompoundEffChain : public CAudioEffChain {
 public:
  CCompoundEffChain(int type, int switches, unsigned options,
                    const EffectCreateInfo* info = nullptr);

  void Reset() override;
  bool IsPowerOn(int) override { return CAudioEffChain::IsPowerOn(1); }
  bool IsBypassed(int) override { return CAudioEffChain::IsBypassed(1); }
  const char* GetName() override { return "compound effect base class"; }
  int GetKind() override { return 3; }
  int SetProperty(int id, int value) override;
  bool TestSwitchBits(int bits) override;
  int GetProcessingCost() override { return CAudioEffect::GetProcessingCost(); }
  // Re-types the compound and its denoiser, dehisser and FFT filter members.
  bool ChainChangeType(int newType) override;
  IAudioEffect* ChainFindByType(int type, int flags) override;
  IAudioEffect* ChainFindNextByType(int type, int flags) override;
  int CopySettingsFrom(IAudioEffect* other, unsigned flags) override;
  int GlobalPlayStart(const EffectCreateInfo* format) override {
    return CAudioEffect::GlobalPlayStart(format);
  }
  int GlobalPlayStop() override { return CAudioEffect::GlobalPlayStop(); }
  int LocalPlayStart(unsigned flags) override { return CAudioEffect::LocalPlayStart(flags); }
  int LocalPlayStop() override { return CAudioEffect::LocalPlayStop(); }
  void GetEditorPosition(int* x, int* y) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 protected:
  ~CCompoundEffChain() override = default;
};
