#include "AudioEffects/ReflectionDelays.h"

#include <mutex>

COneDelay::COneDelay(int minimumDelay, int maximumDelay, const EffectCreateInfo* record)
    : CEchoDelay(minimumDelay, maximumDelay, record) {
  type_ = kType;
}

int* COneDelay::SetMacroValue(int macro, float value) {
  return SetMacroParameter(macro, value, macro == 0 ? kDryWet : kDelayLength);
}

float COneDelay::GetMacroValue(int macro) {
  return GetMacroParameter(macro, macro == 0 ? kDryWet : kDelayLength);
}

COneDelayNormal::COneDelayNormal(const EffectCreateInfo* record) : COneDelay(0, 44100, record) {
  type_ = kType;
  SetRanges({0.0f, 1.0f, 0.8f}, {0.0f, 11025.0f, 11025.0f}, {1.0f, 5.0f, 1.0f});
  DefineParameters();
  Reset();
}

CReverbFeedback::CReverbFeedback(int minimumDelay, int maximumDelay, const EffectCreateInfo* record)
    : CEchoDelay(minimumDelay, maximumDelay, record) {
  type_ = kType;
}

int* CReverbFeedback::SetMacroValue(int macro, float value) {
  return SetMacroParameter(macro, value, macro == 0 ? kDryWet : kDelayLength);
}

float CReverbFeedback::GetMacroValue(int macro) {
  return GetMacroParameter(macro, macro == 0 ? kDryWet : kDelayLength);
}

int CReverbFeedback::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (!IsActive()) return 0;
  std::lock_guard<plat::CriticalSection> hold(ringLock_);
  // The maximum delay in samples of the stream's own width.
  const uint64_t size =
      static_cast<uint64_t>(GetMaximumDelay() > 0 ? GetMaximumDelay() : 0) * BytesPerSample();
  if (ring_.GetData() == nullptr || ring_.GetSize() != size) {
    if (size == 0 || size > 0x7FFFFFFFu || !ring_.Allocate(static_cast<uint32_t>(size))) return -2;
  }
  return ProcessReflections(buffer, bytes, CAudioEffect::GetParameterValue(kDryWet),
                            static_cast<int>(CAudioEffect::GetParameterValue(kDelayLength)));
}

CMultiTapNormal::CMultiTapNormal(const EffectCreateInfo* record)
    : CReverbFeedback(0, 88200, record) {
  type_ = kType;
  SetRanges({0.0f, 1.0f, 0.66f}, {0.0f, 88200.0f, 34839.0f}, {1.0f, 5.0f, 1.0f});
  DefineParameters();
  Reset();
}
