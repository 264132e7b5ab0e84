#include "DSP/EffectProcessingHooks.h"

EffectProcessingHooks& effectProcessingHooks() {
  static EffectProcessingHooks hooks;
  return hooks;
}
