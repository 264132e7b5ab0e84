#include "AudioEffects/EffectMemory.h"

#include "core/Memory.h"

void* AllocEffectMemory(int bytes) {
  if (bytes <= 0) return nullptr;
  return MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kEffectMemType);
}

void FreeEffectMemory(void* p, int bytes) {
  if (!p || bytes <= 0) return;
  MyGlobalFreeMemPtr(p, static_cast<unsigned>(bytes), kEffectMemType);
}
