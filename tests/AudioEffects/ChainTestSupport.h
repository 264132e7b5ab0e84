// Test members for the chain tests: a scripted effect whose DSP applies
// y = x * gain + offset (unless bypassed), logs its calls and can refuse to
// start; and the stream formats and input a real caller hands a chain.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectBlockProcessing.h"

namespace chaintest {

struct Log {
  std::vector<std::string> calls;
  void add(const std::string& s) { calls.push_back(s); }
};

class ScriptedEffect : public CAudioEffect {
 public:
  ScriptedEffect(int type, float gain = 1.0f, float offset = 0.0f, Log* log = nullptr,
                 const char* tag = "")
      : CAudioEffect(0, 3), gain_(gain), offset_(offset), log_(log), tag_(tag) {
    type_ = type;
  }
  using CAudioEffect::AddParameter;

  int failGlobalStart = 0;
  int failLocalStart = 0;
  int failLocalStop = 0;
  int failGlobalStop = 0;
  bool* deleted = nullptr;
  std::atomic<int> blocks{0};

  int GlobalPlayStart(const EffectCreateInfo* format) override {
    Note("gstart");
    if (failGlobalStart) return failGlobalStart;
    return CAudioEffect::GlobalPlayStart(format);
  }
  int GlobalPlayStop() override {
    Note("gstop");
    const int r = CAudioEffect::GlobalPlayStop();
    return failGlobalStop ? failGlobalStop : r;
  }
  int LocalPlayStart(unsigned flags) override {
    Note("lstart");
    if (failLocalStart) return failLocalStart;
    return CAudioEffect::LocalPlayStart(flags);
  }
  int LocalPlayStop() override {
    Note("lstop");
    if (failLocalStop) return failLocalStop;
    return CAudioEffect::LocalPlayStop();
  }
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) override {
    const bool bypassed = IsBypassed(0);
    Note(bypassed ? "bypassed" : "run");
    if (!bypassed) {
      auto* f = static_cast<float*>(buffer);
      for (int i = 0; i < bytes / 4; ++i) f[i] = f[i] * gain_ + offset_;
    }
    blocks.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }

 protected:
  ~ScriptedEffect() override {
    if (deleted) *deleted = true;
  }

 private:
  void Note(const char* what) {
    if (log_) log_->add(std::string(tag_) + ":" + what);
  }
  float gain_, offset_;
  Log* log_;
  const char* tag_;
};

// Owns one reference for a test's scope.
struct Held {
  IAudioEffect* effect;
  explicit Held(IAudioEffect* e) : effect(e) {}
  ~Held() {
    if (effect) effect->Release(false);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  IAudioEffect* operator->() const { return effect; }
};

// The format the renderer gives an effect working on the stereo float mix:
// pull mode (or the in-place mode of the push entry), 512-frame blocks.
inline EffectCreateInfo MixFormat(unsigned mode = 0x10) {
  EffectCreateInfo info;
  info.modeBits = mode;
  info.layoutCode = 0;
  info.blockBytes = 512 * 8;
  info.minBlockBytes = 0;
  info.sampleRate = 44100;
  info.channels = 1;
  info.channelMode = 7;
  return info;
}

// The chain's input: a ramp 0, 1, 2, ... in every block.
inline int FillRamp(AudioFillContext*, void* buffer, int bytes) {
  auto* f = static_cast<float*>(buffer);
  for (int i = 0; i < bytes / 4; ++i) f[i] = static_cast<float>(i);
  return 1;  // the success flag of a renderer's callback
}

// Starts an effect as the renderer does: global play with the mix format,
// the channel modes, the fill function (when given) and local play.
inline int StartPlay(IAudioEffect* effect, unsigned mode, const AudioFillSource* source = nullptr,
                     int inMode = 7, int outMode = 7) {
  const EffectCreateInfo info = MixFormat(mode);
  int r = effect->GlobalPlayStart(&info);
  if (r < 0) return r;
  effect->SetProperty(4, inMode);
  effect->SetProperty(5, outMode);
  if (source && (r = effect->SetFillFunction(source, 0, &FillRamp)) < 0) return r;
  return effect->LocalPlayStart(0);
}

inline std::vector<IAudioEffect*> Members(IAudioEffect* chain) {
  std::vector<IAudioEffect*> out;
  for (int i = 0; i < chain->ChainGetCount(); ++i) out.push_back(chain->ChainGetAt(i));
  return out;
}

}  // namespace chaintest
