#include "AudioEffects/NullEffect.h"

CNULLEffect::~CNULLEffect() = default;
