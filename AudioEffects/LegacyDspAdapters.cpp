#include "AudioEffects/LegacyDspAdapters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AudioEffects/AudioEffect.h"

namespace {

constexpr int kMaxLookAhead = 12000;

int MsToSamples(int rate, float ms) {
  return static_cast<int>(static_cast<double>(rate) * ms / 1000.0);
}

float ParameterOf(CAudioEffect* effect, int id) {
  return effect ? effect->CAudioEffect::GetParameterValue(id) : 0.0f;
}

}  // namespace

int BandFilterDelay(int sampleRate) { return sampleRate > 0 ? sampleRate / 1000 : 44; }

int ComputeBandLookAhead(int maximum, int sampleRate, bool fixedDelay, int prevLen, int timeMode,
                         float attackMs, float releaseMs, int quality) {
  if (fixedDelay) return maximum;
  int lookAhead = 0;
  if (timeMode == 1 || timeMode == 2 || timeMode == 3 || timeMode == 7)
    lookAhead = std::min(MsToSamples(sampleRate, attackMs), MsToSamples(sampleRate, releaseMs));
  lookAhead = std::clamp(lookAhead, 0, std::min(std::max(prevLen, 0), maximum));
  if (timeMode != 3 && timeMode != 6 && (quality & 4)) lookAhead += BandFilterDelay(sampleRate);
  return std::min(lookAhead, maximum);
}

int ComputeLegacyLookAhead(bool enabled, float attackMs, float releaseMs, int sampleRate, int,
                           int prevLen, bool fixedDelay, int* lookAheadOut, int* delayOut) {
  int lookAhead = 0;
  if (enabled) {
    const int shorter =
        std::min(MsToSamples(sampleRate, attackMs), MsToSamples(sampleRate, releaseMs));
    lookAhead = (shorter & 0x40000000) ? 0 : 2 * std::max(shorter, 0);
  }
  const int limit = prevLen < 0 ? kMaxLookAhead : std::min(prevLen, kMaxLookAhead);
  lookAhead = std::min(lookAhead, limit);
  if (lookAheadOut) *lookAheadOut = lookAhead;
  if (delayOut) *delayOut = fixedDelay ? kMaxLookAhead : lookAhead;
  return lookAhead;
}

bool StripSampleRateSuffix(char* path, bool testOnly) {
  if (path == nullptr || path[0] == '\0') return false;
  const size_t length = std::strlen(path);
  size_t base = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') base = i + 1;
  size_t end = length;  // the extension starts here
  for (size_t i = length; i > base; --i)
    if (path[i - 1] == '.') {
      end = i - 1;
      break;
    }
  // The last "#" and the last "kHz" of the base name.
  size_t hash = std::string::npos, khz = std::string::npos;
  for (size_t i = base; i < end; ++i) {
    if (path[i] == '#') hash = i;
    if (i + 3 <= end && std::strncmp(path + i, "kHz", 3) == 0) khz = i;
  }
  if (hash == std::string::npos || khz == std::string::npos || khz < hash + 2 || khz > hash + 4)
    return false;
  if (testOnly) return true;
  std::memmove(path + hash, path + end, length - end + 1);
  return true;
}

// ---- AecInterface ----

bool AecInterface::BindEffect(CAudioEffect* effect) {
  if (effect == nullptr || effect->GetType(0) != 238) return false;
  effect_ = effect;
  return true;
}

int AecInterface::ComputeLookAhead() const {
  if (effect_ == nullptr) return 0;
  int rate = 44100;
  effect_->GetProperty(1, &rate);
  const int filterType = static_cast<int>(ParameterOf(effect_, 6));
  static constexpr bool kActive[5][4] = {{true, true, true, true},
                                         {true, false, false, true},
                                         {true, true, false, true},
                                         {true, true, true, true},
                                         {true, false, false, false}};
  const int prevLen = static_cast<int>(ParameterOf(effect_, 141));
  int best = kMaxLookAhead;
  for (int k = 0; k < 4; ++k) {
    if (!kActive[std::clamp(filterType, 0, 4)][k]) continue;
    const int timeMode = static_cast<int>(ParameterOf(effect_, 74 + 10 * k));
    const float attack = ParameterOf(effect_, 20 + 8 * k);
    const float release = ParameterOf(effect_, 21 + 8 * k);
    best = std::min(best, ComputeBandLookAhead(kMaxLookAhead, rate, state_.fixedDelay, prevLen,
                                               timeMode, attack, release, 0));
  }
  return best;
}

bool AecInterface::CheckLookAhead(bool* changed) {
  const int now = ComputeLookAhead();
  if (changed) *changed = lookAhead_ >= 0 && now != lookAhead_;
  const bool rebuild = lookAhead_ < 0;
  lookAhead_ = now;
  return rebuild;
}

void AecInterface::ConfigureBuffers() { ++state_.buffersConfigured; }

void AecInterface::GetBandValues(float* out, int count) const {
  if (out == nullptr || count < 1) return;
  std::copy(bandValues_, bandValues_ + std::min(count, 4), out);
}

void AecInterface::GetLevelMeters(float* out, int count) const {
  if (out == nullptr) return;
  for (int i = 0; i < count; ++i) std::fill(out, out + 4, 0.0f);
}

void AecInterface::LoadParameters() {
  if (effect_ == nullptr) return;
  static constexpr const char* kKeys[] = {"faktor1", "faktor2", "faktor3",
                                          "faktor4", "bypflag", "DisPrevFlag",
                                          "PrevLen", "vol",     "FilterType"};
  for (int i = 0; i < 9; ++i) {
    int id = -1;
    for (int n = 0; n < effect_->GetParameterCount(); ++n)
      if (std::strcmp(effect_->GetParameterNameByIndex(n), kKeys[i]) == 0) {
        id = effect_->GetParameterId(n);
        break;
      }
    loaded_[i] = id >= 0 ? ParameterOf(effect_, id) : 0.0f;
  }
  ++state_.reloadCount;
}

void AecInterface::ParameterChanged(int id) {
  if (id == 13 || (id >= 1 && id <= 3) || id == 6) return;
  if (id >= 110 && id <= 112) {
    macroFlags_ |= 1 << (id - 110);
    return;
  }
  if (effect_ && ParameterOf(effect_, 116) > 0.5f) return;
  LoadParameters();
}

void AecInterface::Prepare() {
  int rate = 44100;
  if (effect_) effect_->GetProperty(1, &rate);
  rate_ = rate < 1 ? 44100 : rate;
  initialised_ = true;
  std::fill(bandValues_, bandValues_ + 4, 0.0f);
  ConfigureBuffers();
}

int AecInterface::Process(void* buffer, unsigned, CAudioEffect* effect, int formatBits,
                          AudioChannelBuffers*) {
  if (effect_ == nullptr || effect != effect_) return -2;
  if (buffer == nullptr) return 0;
  state_.formatBits = formatBits;
  state_.reinitRequested = false;
  return 1;
}

void AecInterface::Reset(int mode) {
  ++state_.resetCount;
  state_.lastResetMode = mode;
  if (!(mode == 1 && state_.fixedDelay)) lookAhead_ = -1;
}

// ---- DynamicsDspAdapter ----

bool DynamicsDspAdapter::BindEffect(CAudioEffect* effect) {
  if (effect == nullptr) return false;
  const int type = effect->GetType(0);
  const bool fits = old_ ? type == 236 : (type == 237 || type == 400 || type == 401);
  if (!fits) return false;
  effect_ = effect;
  return true;
}

int DynamicsDspAdapter::ComputeLookAhead() const {
  if (effect_ == nullptr) return 0;
  int rate = 44100;
  effect_->GetProperty(1, &rate);
  AudioLatencyResult record;
  return effect_->GetLatencyHook(&record);
}

bool DynamicsDspAdapter::CheckLookAhead(bool* reloadSuffices) {
  const int now = ComputeLookAhead();
  if (reloadSuffices) *reloadSuffices = lookAhead_ >= 0 && now != lookAhead_;
  const bool rebuild = lookAhead_ < 0 || now > lookAhead_;
  lookAhead_ = now;
  return rebuild;
}

void DynamicsDspAdapter::ConfigureBuffers(bool notStereo) {
  buffers_ = true;
  notStereo_ = notStereo;
  lookAhead_ = ComputeLookAhead();
  ++state_.buffersConfigured;
}

int DynamicsDspAdapter::Process(void* buffer, unsigned bytes, CAudioEffect* effect, int, int mode,
                                AudioChannelBuffers*) {
  if (effect_ == nullptr || effect != effect_ || buffer == nullptr) return 0;
  state_.reinitRequested = false;
  // The level of each channel, measured on the block as it passes.
  const bool isFloat = (mode & 1) != 0;
  const int channels = (mode & 2) ? 2 : 1;
  const unsigned frames = bytes / (isFloat ? 4u : 2u) / static_cast<unsigned>(channels);
  float peak[2] = {0.0f, 0.0f};
  for (unsigned f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      const unsigned at = f * static_cast<unsigned>(channels) + static_cast<unsigned>(c);
      const float s = isFloat ? static_cast<const float*>(buffer)[at]
                              : static_cast<const int16_t*>(buffer)[at] / 32768.0f;
      peak[c] = std::max(peak[c], std::fabs(s));
    }
  if (channels == 1) peak[1] = peak[0];
  for (int c = 0; c < 2; ++c) {
    const float db = peak[c] > 0.0f ? 20.0f * std::log10(peak[c]) : -90.0f;
    effect_->CAudioEffect::SetParameterValue(17 + c, 0.0f, false, true);
    effect_->CAudioEffect::SetParameterValue(19 + c, std::max(db, -90.0f), false, true);
  }
  return 1;
}

void DynamicsDspAdapter::Reload(bool withParameters) {
  if (withParameters) ++state_.reloadCount;
}

float DynamicsDspAdapter::ReadParameter(const char* key) const {
  if (key == nullptr || effect_ == nullptr) return 0.0f;
  for (int n = 0; n < effect_->GetParameterCount(); ++n)
    if (std::strcmp(effect_->GetParameterNameByIndex(n), key) == 0)
      return ParameterOf(effect_, effect_->GetParameterId(n));
  for (int i = 0; i < ownCount_; ++i)
    if (std::strcmp(own_[i].name, key) == 0) return own_[i].value;
  return 0.0f;
}

float DynamicsDspAdapter::SetParameterByName(const char* key, float value) {
  if (key == nullptr || effect_ == nullptr) return value;
  for (int n = 0; n < effect_->GetParameterCount(); ++n)
    if (std::strcmp(effect_->GetParameterNameByIndex(n), key) == 0) {
      effect_->CAudioEffect::SetParameterValue(effect_->GetParameterId(n), value, false, true);
      return value;
    }
  for (int i = 0; i < ownCount_; ++i)
    if (std::strcmp(own_[i].name, key) == 0) return own_[i].value = value;
  if (ownCount_ < 8) {
    std::snprintf(own_[ownCount_].name, sizeof own_[ownCount_].name, "%s", key);
    own_[ownCount_++].value = value;
  }
  return value;
}

// ---- EnhancerDspAdapter ----

bool EnhancerDspAdapter::ParameterChanged(int id) {
  if (id < 0) {
    RebuildTables();
    return true;
  }
  if (id >= 47 || effect_ == nullptr) return false;
  engine_.fields[id] = ParameterOf(effect_, id);
  return true;
}

void EnhancerDspAdapter::Prepare(bool fullSetup, bool newRate) {
  ++prepares_;
  if (fullSetup) {
    const float settings[5] = {25.0f, 250.0f, -40.0f, -100.0f, -0.1f};
    std::copy(settings, settings + 5, compressor_);
    UpdateMaximizer();
  }
  if (newRate) {
    int rate = 0;
    if (effect_) effect_->GetProperty(1, &rate);
    rate_ = rate > 0 ? rate : 44100;
    hasEngine_ = true;
    ++state_.buffersConfigured;
  }
}

int EnhancerDspAdapter::Process(void* buffer, unsigned, CAudioEffect* effect, int formatBits,
                                AudioChannelBuffers*) {
  if (effect == nullptr || effect_ == nullptr || buffer == nullptr) return 0;
  state_.formatBits = formatBits;
  state_.reinitRequested = false;
  return 1;
}

void EnhancerDspAdapter::UpdateMaximizer() {
  if (!hasEngine_) return;
  float gain = 0.04f * (1.0f - (engine_.width - 100.0f) * 0.01f) * engine_.amount / 4.0f;
  if (engine_.reduced) gain /= 3.0f;
  engine_.gain = 1.0f + gain;
  ++maximizerUpdates_;
}
