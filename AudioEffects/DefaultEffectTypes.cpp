#include "AudioEffects/DefaultEffectTypes.h"

// One row for each of the rack types 2 to 6; new tracks use the row of
// rack type 3.
int32_t DefaultEffectTypes[DefaultEffectTypeGroups][DefaultEffectTypesPerGroup] = {
    {101, 84, 241, 24, 46}, {101, 84, 241, 24, 46}, {101, 84, 241, 24, 46},
    {101, 84, 241, 24, 46}, {101, 84, 241, 24, 46}};

void DisableAmpSimDefaults() {
  for (auto& group : DefaultEffectTypes)
    for (int32_t& type : group)
      if (type == EffectTypeAmpSim) type = EffectTypeAmpSimReplacement;
}
