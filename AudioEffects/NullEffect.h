// CNULLEffect: the effect of type 3 ("no effect"), used where an effect object
// is needed but no processing is wanted. Its DSP step leaves the samples as
// they are.
#pragma once

#include "AudioEffects/AudioEffect.h"

class CNULLEffect : public CAudioEffect {
 public:
  CNULLEffect(int switches, unsigned options, const EffectCreateInfo* info = nullptr)
      : CAudioEffect(switches, options, info) {
    type_ = 3;
  }
  int GetType(int) override { return 3; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 protected:
  ~CNULLEffect() override;
};
