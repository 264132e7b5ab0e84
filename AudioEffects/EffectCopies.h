// Duplicates, edit copies and settings transfer of effects, and building a
// chain from a list of types. Main thread: copies allocate and take the
// effect lock.
//
// An edit copy stands in a chain (or at a target) in place of the effect
// being edited while the edited effect is changed by a dialog. Committing
// puts the edited effect back for good; discarding ends the edit and leaves
// the copy in place.
#pragma once

#include <cstdint>

#include "AudioEffects/AudioEffect.h"

// Owned by the edit copy that carries it.
struct EffectEditCopyRecord {
  IAudioEffect* edited = nullptr;  // one reference
  IAudioEffect* chain = nullptr;   // one reference, or null
  int target = 0;                  // target object the copy is attached to, 0 none
  uint8_t value = 0;               // 0: a later Duplicate (0x20) makes a real copy
};

// Attaching an effect to a target object belongs to the object model of a
// higher module. Unset, no target takes an effect (attach answers false).
struct EffectTargetHooks {
  // Attaches one reference of the effect; true when the target took it.
  bool (*attach)(int target, IAudioEffect* effect) = nullptr;
};
void SetEffectTargetHooks(const EffectTargetHooks* hooks);  // null restores none

// A chain (type 1) holding one new effect of every non-zero type; virtual
// types are left out. Null without types or with count below 1.
IAudioEffect* CreateChainFromTypes(const int* types, int count, EffectCreateInfo* info,
                                   IAudioHost* host);
