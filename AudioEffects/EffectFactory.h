// The effect factory: type ids, their names, the family predicates and
// CreateAudioEffect. Main thread (creation allocates).
//
// Effect classes of later subsystems (reverbs, echoes, dynamics, filters,
// noise reduction, tempo/pitch, plug-in wrappers) are created here in
// their least form: the type and name they answer, the built-in preset names
// the factory loads, and pass-through processing (the base DSP step leaves
// the samples alone). Their subsystems replace them with the real classes.
// Chains (types 1 and 150), compounds (without members of their own) and the
// null effect are the real classes of AudioEffChain.h, CompoundChain.h and
// NullEffect.h; the equalizers, filters, reverbs, stereo enhancers and the
// analyzer those of BuiltinEffects.h.
#pragma once

#include "AudioEffects/AudioEffect.h"

IAudioEffect* CreateAudioEffect(unsigned type, EffectCreateInfo* record, int flags,
                                IAudioHost* host);
// The class of a later subsystem takes the place of a type's least form
// from the moment it is registered (null: the least form again). Main
// thread, before effects of the type are created.
using EffectClassCreator = IAudioEffect* (*)(int type, EffectCreateInfo* record);
void RegisterEffectClass(int type, EffectClassCreator creator);
IAudioEffect* CreateEffectOfType(int type, EffectCreateInfo* record, int flags, IAudioHost* host);
// Never null: "unknown Effect ID" for an unlisted id.
const char* GetEffectTypeName(unsigned type, bool numbered);
const char* GetEffectNameOfType(int type, bool numbered);

bool IsEffectTypeInFamily(int type, unsigned family);
bool IsNoiseCompoundType(int type);
bool IsDenoiserType(int type);
bool IsDehisserType(int type);
bool IsFFTFilterType(int type);
int IsNoiseMemberType(int type);
int NoiseCompoundTypeOf(int type);
int NoiseCompoundDenoiserType(int type);
int NoiseCompoundDehisserType(int type);
int NoiseCompoundFFTFilterType(int type);
int EffectCompoundTypeOf(int type);
bool IsTempoPitchType(int type);
bool IsTempoPitchContainerType(int type);

// The face of a wrapped effect: kind 1, no DSP of its own; play instances
// and locking go to the wrapped effect (not owned by a reference).
class CVirtualAudioEffect : public CAudioEffect {
 public:
  CVirtualAudioEffect(IAudioEffect* wrapped, int unused, unsigned options,
                      const EffectCreateInfo* format)
      : CAudioEffect(2, options, format), wrapped_(wrapped) {
    (void)unused;
  }
  int GetKind() override { return 1; }
  IAudioEffect* GetWrappedEffect() override { return wrapped_ ? wrapped_->Duplicate(0) : nullptr; }
  IAudioEffect* GetPlayInstance(bool addRef) override {
    return addRef ? GetWrappedEffect() : wrapped_;
  }
  bool Lock(int id, int wait) override;
  bool Unlock(int id) override;
  int Process(void*, unsigned, AudioRatioRecord*, AudioChannelBuffers*) override { return -2; }
  int AllocateDsp() override { return -2; }
  int FreeDsp() override { return -2; }
  int ResetDsp() override { return -2; }
  int ClearDsp() override { return -2; }
  bool HasEditCopy() override { return wrapped_ && wrapped_->HasEditCopy(); }
  IAudioEffect* BeginEditCopyInChain(IAudioEffect* chain, int value) override;
  IAudioEffect* BeginEditCopy(int, int) override { return nullptr; }
  int EndEditCopy(int value) override { return wrapped_ ? wrapped_->EndEditCopy(value) : -2; }
  IAudioEffect* CommitEditCopy(int* target) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  IAudioEffect* wrapped_;
};

// Format converters: no DSP of their own; the base channel-mode handling
// does the conversion that their option bits ask for.
class CAFXShortFloatConverter : public CAudioEffect {
 public:
  explicit CAFXShortFloatConverter(const EffectCreateInfo* format)
      : CAudioEffect(0, 0x802393, format) {}
  const char* GetName() override { return "short to float converter"; }
  int GetType(int) override { return 15; }
  // Audio threads: never blocks, never allocates.
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};

class CAFXMonoStereoConverter : public CAudioEffect {
 public:
  explicit CAFXMonoStereoConverter(const EffectCreateInfo* format)
      : CAudioEffect(0, 0x80238b, format) {}
  const char* GetName() override { return "mono to stereo converter"; }
  int GetType(int) override { return 17; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};

// The tempo and pitch effects (types 142 to 144, 148 to 150, 157).
#include "AudioEffects/TempoPitch.h"
