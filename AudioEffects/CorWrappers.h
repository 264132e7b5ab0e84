// The mixer-stage wrapper effects (types 302 to 312): each stands for one
// module of a project's master section, so that an effect chain can hold the
// master's fixed stages as ordinary effects. Processing runs that module of
// the master section on the block; the editor request opens the module's
// editor. The stage's settings live in the master section, not here.
//
// Processing runs on the audio threads and takes no lock of its own.
#pragma once

#include "AudioEffects/AudioEffect.h"

struct ProjektInfo;

class CCorWrapper : public CAudioEffect {
 public:
  CCorWrapper(unsigned capabilities, const EffectCreateInfo* format)
      : CAudioEffect(0, capabilities, format) {
    type_ = 300;
  }
  const char* GetName() override { return "Corvadyne 6.0 wrapper basis class"; }
  int GetType(int = 0) override { return 300; }
};

class CCorFXWrapper : public CCorWrapper {
 public:
  CCorFXWrapper(int moduleId, unsigned capabilities, const EffectCreateInfo* format)
      : CCorWrapper(capabilities, format), moduleId_(moduleId) {
    type_ = 301;
  }
  const char* GetName() override { return "Corvadyne 6.0. fx wrapper basis class"; }
  int GetType(int = 0) override { return 301; }
  int GetModuleId() const { return moduleId_; }
  // Runs the master-section module on the interleaved stereo block (in the
  // engine's global sample format); a block whose fill source is of kind 3
  // with data is left alone. Always 0.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) override;
  // Opens the module's editor for the project; 2 for a valid project (a
  // wave or virtual project), -2 otherwise.
  int ShowEditor(ProjektInfo* project);

 private:
  int moduleId_;
};

// The leaf wrappers: module id and capability bits.
#define CORVADYNE_FX_WRAPPER(Class, type, name, module, capabilities)          \
  class Class : public CCorFXWrapper {                                         \
   public:                                                                     \
    static constexpr int kType = type;                                         \
    explicit Class(const EffectCreateInfo* format = nullptr)                   \
        : CCorFXWrapper(module, capabilities, format) {                        \
      type_ = type;                                                            \
    }                                                                          \
    const char* GetName() override { return name; }                            \
    int GetType(int = 0) override { return type; }                             \
    int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); } \
  };

CORVADYNE_FX_WRAPPER(CCorFXWrapperEQ, 302, "Equalizer", 2, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperDistortion, 303, "Distortion", 69, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperVolume, 304, "Volume", 71, 771)
CORVADYNE_FX_WRAPPER(CCorFXWrapperDirectXPre, 305, "DirectX / VST Plugin (Pre)", 70, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperDirectXPost, 306, "DirectX / VST Plugin (Post)", 38, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperOldDynamics, 307, "Dynamics*", 4, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperPan, 308, "Pan*", 75, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperDelay, 309, "Delay/Reverb*", 39, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperGain, 310, "Gain*", 72, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperAuxSendPre, 311, "AUX Send (Pre)*", 74, 7)
CORVADYNE_FX_WRAPPER(CCorFXWrapperAuxSendPost, 312, "AUX Send (Post)*", 73, 7)

#undef CORVADYNE_FX_WRAPPER

// The wrapper for a type id 302 to 312; null for any other.
IAudioEffect* CreateCorFXWrapper(int type, const EffectCreateInfo* format);
