// The built-in equalizers, filters, reverbs, stereo enhancers and the
// analyzer, created by the effect factory for their type ids (EffectFactory
// rows marked Builtin). Main thread (creation allocates).
#pragma once

#include "AudioEffects/AudioEffect.h"

// The effect of one of the type ids 22, 24 to 30, 101, 102, 120 to 127, 171,
// 172 and 190; null for another id or when memory runs out.
IAudioEffect* CreateBuiltinEffect(int type, const EffectCreateInfo* record);
