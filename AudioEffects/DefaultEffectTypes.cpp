#include "AudioEffects/DefaultEffectTypes.h"

int32_t DefaultEffectTypes[DefaultEffectTypeGroups][DefaultEffectTypesPerGroup] = {};

void DisableAmpSimDefaults() {
  for (auto& group : DefaultEffectTypes)
    for (int32_t& type : group)
      if (type == EffectTypeAmpSim) type = EffectTypeAmpSimReplacement;
}
