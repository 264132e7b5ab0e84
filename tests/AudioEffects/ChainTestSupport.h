// Test members for the chain tests: a scripted effect that applies
// y = x * gain + offset in place, logs its calls and can refuse to start.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"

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
  int ProcessFromFill(void* buffer, int bytes, int, AudioFillSource*, AudioChannelBuffers*,
                      AudioProcessRequest*) override {
    processingCount_.fetch_add(1);
    auto* f = static_cast<float*>(buffer);
    for (int i = 0; i < bytes / 4; ++i) f[i] = f[i] * gain_ + offset_;
    blocks.fetch_add(1, std::memory_order_relaxed);
    processingCount_.fetch_sub(1);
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

inline std::vector<IAudioEffect*> Members(IAudioEffect* chain) {
  std::vector<IAudioEffect*> out;
  for (int i = 0; i < chain->ChainGetCount(); ++i) out.push_back(chain->ChainGetAt(i));
  return out;
}

}  // namespace chaintest
