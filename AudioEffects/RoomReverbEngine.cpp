#include "AudioEffects/RoomReverbEngine.h"

RoomReverbEngine::RoomReverbEngine() {
  // Every cached value unset, so the first record passes everything on.
  last_ = RoomReverbParameters{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (float& v : applied_) v = -1.0f;
}

RoomReverbEngine::~RoomReverbEngine() { Close(); }

bool RoomReverbEngine::Open() {
  open_ = true;
  return true;
}

bool RoomReverbEngine::Close() {
  open_ = false;
  return true;
}

bool RoomReverbEngine::Reset() {
  SetSampleRate(sampleRate_);
  return true;
}

bool RoomReverbEngine::SetParameters(const RoomReverbParameters& r, int sampleRate) {
  sampleRate_ = sampleRate;
  if (r.mode != last_.mode) {
    roomType_ = r.mode - 1;
    applied_[0] = r.firstReflectionMs * 0.02f;
  }
  auto pass = [this](int slot, float now, float before, float value) {
    if (now != before) applied_[slot] = value;
  };
  pass(0, r.firstReflectionMs, last_.firstReflectionMs, r.firstReflectionMs * 0.02f);
  pass(1, r.reverbTimeMs, last_.reverbTimeMs, r.reverbTimeMs * 0.0001f);
  pass(2, r.mix, last_.mix, r.mix);
  pass(3, r.cutoff, last_.cutoff, r.cutoff);
  pass(4, r.cutoff, last_.cutoff, 1.0f - r.cutoff);
  pass(5, r.predelay, last_.predelay, r.predelay);
  pass(6, r.erTailMix, last_.erTailMix, r.erTailMix);
  pass(7, r.diffusion, last_.diffusion, r.diffusion);
  pass(8, r.width, last_.width, r.width);
  pass(9, r.dampingFreq, last_.dampingFreq, r.dampingFreq);
  pass(10, r.fullDryMix, last_.fullDryMix, r.fullDryMix);
  last_ = r;
  return true;
}

bool RoomReverbEngine::Process(void* buffer, unsigned bytes, bool stereo, bool isFloat) {
  if (buffer == nullptr || bytes == 0) return false;
  if (stereo && isFloat) processedFrames_ += bytes / 8;
  return true;
}
