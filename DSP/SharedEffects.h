// The shared effect instances: effect objects that outlive one call, so
// that the settings made in an effect's editor are there the next time the
// same effect is applied (destructive framework effects, the batch
// processing, the time-stretch dialog, the master section's dynamics).
//
// A fixed table of 20 slots keyed by an effect code; an instance is made on
// first request (through the effect framework, DSP/EffectProcessingHooks.h)
// and owned by the table until ReleaseSharedEffectInstances at program
// exit. Two slots may point to the same instance.
//
// Main thread.
#pragma once

class IAudioEffect;

constexpr int kSharedEffectSlots = 20;
constexpr int kSharedEffectTypeIds = 5;

struct SharedEffectRequest {
  int key = 0;
  int create = 0;
  int sampleRate = 0;  // 0: 44100
  int typeCount = 0;   // above 0: replaces the slot's type ids
  const int* typeIds = nullptr;
};

struct SharedEffectSlot {
  int key = 0;  // 0: free
  IAudioEffect* instance = nullptr;
  int typeCount = 1;
  int typeIds[kSharedEffectTypeIds] = {};
};

// The address of the slot's instance pointer, or null when the slot found
// (the first with the key, else the first free one, which then takes the
// key) has no instance.
IAudioEffect** GetSharedEffectInstance(const SharedEffectRequest& request);
// 1 when the effect is one of the table's instances or lies inside one.
int IsSharedEffectInstance(IAudioEffect* effect);
// Releases every instance once (also one that two slots share).
void ReleaseSharedEffectInstances();

// The table itself, for the batch processing and the tests.
SharedEffectSlot* SharedEffectSlots();
// Sets the table back to its start-up contents (instances are not
// released). For tests and the program start.
void ResetSharedEffectTable();
