#include "DSP/SharedEffects.h"

#include "DSP/EffectProcessingHooks.h"

namespace {

SharedEffectSlot slots[kSharedEffectSlots];
bool initialised = false;

void fill() {
  struct Prefill {
    int key;
    int count;
    int types[2];
  };
  static constexpr Prefill kPrefill[] = {
      {78, 1, {101, 0}},   {77, 1, {84, 0}},  {79, 1, {235, 0}}, {34, 1, {350, 0}},
      {35, 1, {201, 0}},   {80, 2, {24, 46}}, {4, 1, {236, 0}},  {76, 1, {237, 0}},
      {37, 2, {238, 237}}, {32, 1, {362, 0}}, {36, 1, {235, 0}}, {83, 1, {241, 0}},
      {84, 1, {242, 0}},   {25, 1, {150, 0}},
  };
  for (SharedEffectSlot& s : slots) s = SharedEffectSlot{};
  int i = 0;
  for (const Prefill& p : kPrefill) {
    slots[i].key = p.key;
    slots[i].typeCount = p.count;
    for (int k = 0; k < p.count; ++k) slots[i].typeIds[k] = p.types[k];
    ++i;
  }
  initialised = true;
}

SharedEffectSlot* table() {
  if (!initialised) fill();
  return slots;
}

IAudioEffect* createSingle(int type, int rate) {
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (!h.createEffectChain) return nullptr;
  const int replacement = h.mapEffectReplacementType ? h.mapEffectReplacementType(type) : 0;
  const int made = replacement ? replacement : type;
  IAudioEffect* chain = h.createEffectChain(&made, 1, rate);
  if (!chain) return nullptr;
  if (h.effectType && h.effectType(chain) == 1 && h.findFamilyMember) {
    if (IAudioEffect* member = h.findFamilyMember(chain, made))
      if (h.resetEffectForOffline) h.resetEffectForOffline(member, -1);
  }
  if (replacement && replacement != type && h.isNoiseCompoundType &&
      h.isNoiseCompoundType(replacement) && h.setupCompoundForType)
    h.setupCompoundForType(chain, type);
  return chain;
}

}  // namespace

SharedEffectSlot* SharedEffectSlots() { return table(); }

void ResetSharedEffectTable() { fill(); }

IAudioEffect** GetSharedEffectInstance(const SharedEffectRequest& request) {
  SharedEffectSlot* s = nullptr;
  for (int i = 0; i < kSharedEffectSlots; ++i) {
    SharedEffectSlot& slot = table()[i];
    if (slot.key == request.key || slot.key == 0) {
      s = &slot;
      break;
    }
  }
  if (!s) return nullptr;
  // A free slot belongs to the key that asked for it from now on, so a
  // second key never shares it.
  if (s->key == 0 && request.key != 0) s->key = request.key;
  if (!s->instance && request.create) {
    const int rate = request.sampleRate ? request.sampleRate : 44100;
    if (request.typeCount > 0 && request.typeIds) {
      s->typeCount =
          request.typeCount < kSharedEffectTypeIds ? request.typeCount : kSharedEffectTypeIds;
      for (int k = 0; k < s->typeCount; ++k) s->typeIds[k] = request.typeIds[k];
    }
    if (s->typeCount == 1) {
      s->instance = createSingle(s->typeIds[0], rate);
    } else if (s->typeCount > 1 && effectProcessingHooks().createEffectChain) {
      s->instance = effectProcessingHooks().createEffectChain(s->typeIds, s->typeCount, rate);
    }
  }
  return s->instance ? &s->instance : nullptr;
}

int IsSharedEffectInstance(IAudioEffect* effect) {
  if (!effect) return 0;
  const EffectProcessingHooks& h = effectProcessingHooks();
  for (int i = 0; i < kSharedEffectSlots; ++i) {
    IAudioEffect* in = table()[i].instance;
    if (!in) continue;
    if (in == effect || (h.effectIsOrContains && h.effectIsOrContains(in, effect))) return 1;
  }
  return 0;
}

void ReleaseSharedEffectInstances() {
  SharedEffectSlot* t = table();
  for (int i = 0; i < kSharedEffectSlots; ++i) {
    IAudioEffect* in = t[i].instance;
    if (!in) continue;
    // Every slot that shares the instance lets go of it, so it is released
    // once; all 20 slots are looked at.
    for (int k = 0; k < kSharedEffectSlots; ++k)
      if (t[k].instance == in) t[k].instance = nullptr;
    if (effectProcessingHooks().releaseEffect) effectProcessingHooks().releaseEffect(in);
  }
}
