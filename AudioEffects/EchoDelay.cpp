#include "AudioEffects/EchoDelay.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "AudioEffects/ReflectionDelays.h"
#include "AudioEffects/SampleOverflowCount.h"

namespace {

constexpr float kFloatLimit = 32767.0f;

inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(
      std::clamp(v, static_cast<int32_t>(-32768), static_cast<int32_t>(32767)));
}

inline float LimitFloat(float v) {
  return std::fabs(v) > kFloatLimit ? std::copysign(kFloatLimit, v) : v;
}

// clang-format off
constexpr EchoFamilyRow kFamily[] = {
  // type, ctor min, ctor max, dry/wet, delay length, feedback
  {43, 0, 441, {0, 1, 0.78f}, {0, 441, 0}, {1, 5, 5}},
  {44, 4410, 17240, {0, 1, 0.78f}, {4410, 17240, 10000}, {1, 5, 5}},
  {45, 0, 88200, {0, 1, 0.78f}, {0, 88200, 44100}, {1, 5, 2}},
  {46, 2205, 88200, {0, 1, 0}, {2205, 88200, 22050}, {1, 5, 5}},
  {47, 2205, 88200, {0, 1, 0.75f}, {2205, 88200, 22050}, {1, 5, 1}},
  {48, 2205, 88200, {0, 1, 0.75f}, {2205, 88200, 22050}, {1, 5, 1}},
  {49, 2205, 88200, {0, 1, 0.75f}, {2205, 88200, 22050}, {1, 5, 1}},
  {50, 2205, 88200, {0, 1, 0.6f}, {2205, 88200, 22050}, {1, 5, 5}},
  {51, 44, 2205, {0, 1, 0.78f}, {44.1f, 2205, 882}, {1, 5, 5}},
};
// clang-format on

const EchoFamilyRow& FamilyRow(int type) { return kFamily[type - 43]; }

}  // namespace

// ---- CEchoDelay ----

CEchoDelay::CEchoDelay(int minimumDelay, int maximumDelay, const EffectCreateInfo* record)
    : CAudioEffect(2, 3, record),
      delay_{static_cast<float>(minimumDelay), static_cast<float>(maximumDelay),
             static_cast<float>(minimumDelay)},
      minimumDelay_(minimumDelay),
      maximumDelay_(maximumDelay) {
  DefineParameters();
}

CEchoDelay::~CEchoDelay() {
  std::lock_guard<plat::CriticalSection> hold(ringLock_);
  ring_.Free();
}

void CEchoDelay::SetRanges(EchoParameterRange dryWet, EchoParameterRange delay,
                           EchoParameterRange feedback) {
  dryWet_ = dryWet;
  delay_ = delay;
  feedback_ = feedback;
}

int CEchoDelay::DefineParameters() {
  struct Definition {
    int id;
    const char* name;
    const EchoParameterRange& range;
  } const definitions[] = {
      {kDryWet, "dry/wet relation", dryWet_},
      {kDelayLength, "delay length", delay_},
      {kFeedback, "feedback", feedback_},
  };
  for (const Definition& d : definitions) {
    if (FindParameterIndex(d.id) >= 0)
      SetParameterRange(d.id, d.range.min, d.range.max, d.range.def);
    else
      AddParameter(d.id, d.name, d.range.min, d.range.max, d.range.def, 0);
  }
  return 0;
}

bool CEchoDelay::HasAudibleEffect() { return CAudioEffect::GetParameterValue(kDryWet) > 0.0f; }

bool CEchoDelay::IsActive() {
  return HasAudibleEffect() && CAudioEffect::IsActive() && !(switches_.load() & 0x1);
}

int CEchoDelay::ClearDsp() {
  std::lock_guard<plat::CriticalSection> hold(ringLock_);
  ring_.Free();
  return 0;
}

int CEchoDelay::ShutdownDsp() { return ClearDsp(); }

int CEchoDelay::BytesPerSample() {
  int sampleType = 1;
  GetProperty(3, &sampleType);
  return sampleType == 2 ? 4 : 2;
}

int CEchoDelay::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (!IsActive()) return 0;
  std::lock_guard<plat::CriticalSection> hold(ringLock_);
  const float feedback = CAudioEffect::GetParameterValue(kFeedback);
  const int taps = static_cast<int>(feedback);
  if (ring_.GetData() == nullptr || taps != tapCount_) {
    // Discrete repeats need a maximum delay per repeat; the recirculating
    // tap reaches one delay ahead.
    uint64_t size = static_cast<uint64_t>(std::max(maximumDelay_, 0)) * 4;
    if (feedback < feedback_.max) size *= static_cast<uint64_t>(std::max(taps, 1));
    if (size > 0x7FFFFFFFu || !ring_.Allocate(static_cast<uint32_t>(size))) return -2;
  }
  tapCount_ = taps;
  const float r = CAudioEffect::GetParameterValue(kDryWet);
  const int delay = static_cast<int>(CAudioEffect::GetParameterValue(kDelayLength));
  if (BytesPerSample() == 4)
    Echo(static_cast<float*>(buffer), bytes / 4, r, delay, taps);
  else
    Echo(static_cast<int16_t*>(buffer), bytes / 2, r, delay, taps);
  return 0;
}

// Each input sample is scaled by 1/sum and written at the tap addresses
// ahead of the position, each repeat r times the previous; the farthest tap
// overwrites its slot, which still holds the previous lap. With the
// feedback maximum the one tap adds the ring's output, so the repeats
// recirculate.
template <typename Sample>
void CEchoDelay::Echo(Sample* samples, int count, float r, int delay, int taps) {
  constexpr bool kIsFloat = sizeof(Sample) == 4;
  Sample* ring = reinterpret_cast<Sample*>(ring_.GetData());
  const size_t ringSamples = ring_.GetSize() / sizeof(Sample);
  if (ring == nullptr || ringSamples == 0 || taps < 1) return;
  const int feedbackMax = feedback_.max > 0 ? static_cast<int>(feedback_.max) : 1;
  const size_t step = static_cast<size_t>(std::max(0, delay - 2)) % ringSamples;
  float sum = 1.0f, power = 1.0f;
  for (int i = 1; i < feedbackMax && i <= taps; ++i) {
    power *= r;
    sum += power;
  }
  const int32_t inputScale = static_cast<int32_t>(32767.0f / sum);
  const int32_t repeatScale = static_cast<int32_t>(r * 32767.0f);
  size_t p = static_cast<size_t>(ring_.GetPosition() - ring_.GetData()) / sizeof(Sample);
  p %= ringSamples;
  for (int i = 0; i < count; ++i) {
    const Sample x = samples[i];
    size_t at = p;
    if constexpr (kIsFloat) {
      float v = x / sum;
      for (int t = taps; t >= 1; --t) {
        const bool last = t >= feedbackMax;
        if (last) v += ring[p];
        at += step;
        if (at >= ringSamples) at -= ringSamples;
        v *= r;
        ring[at] += v;
        if (last) break;
      }
      ring[at] = v;
      samples[i] = LimitFloat(x + ring[p]);
    } else {
      int32_t v = (static_cast<int32_t>(x) * inputScale) >> 15;
      for (int t = taps; t >= 1; --t) {
        const bool last = t >= feedbackMax;
        if (last) v += ring[p];
        at += step;
        if (at >= ringSamples) at -= ringSamples;
        v = static_cast<int32_t>((static_cast<int64_t>(v) * repeatScale) >> 15);
        ring[at] = Saturate16(ring[at] + v);
        if (last) break;
      }
      ring[at] = Saturate16(v);
      samples[i] = Saturate16(static_cast<int32_t>(x) + ring[p]);
    }
    if (++p == ringSamples) p = 0;
  }
  ring_.SetPosition(ring_.GetData() + p * sizeof(Sample));
}

int CEchoDelay::ProcessReflections(void* buffer, int bytes, float level, int length) {
  if (ring_.GetData() == nullptr) return -2;
  if (BytesPerSample() == 4)
    Reflections(static_cast<float*>(buffer), bytes / 4, level, length);
  else
    Reflections(static_cast<int16_t*>(buffer), bytes / 2, level, length);
  return 0;
}

// Five taps ahead of the position at about 0.29, 0.44, 0.56, 0.72 and 0.99
// of the length (even offsets, so stereo frames stay aligned), with
// alternating signs; the output recirculates through the ring.
template <typename Sample>
void CEchoDelay::Reflections(Sample* samples, int count, float level, int length) {
  constexpr bool kIsFloat = sizeof(Sample) == 4;
  constexpr float kGains[5] = {30000.0f, -25000.0f, 16000.0f, -9000.0f, 7000.0f};
  constexpr float kSpread[5] = {0.29f, 0.15f, 0.12f, 0.16f, 0.27f};
  Sample* ring = reinterpret_cast<Sample*>(ring_.GetData());
  const size_t ringSamples = ring_.GetSize() / sizeof(Sample);
  if (ring == nullptr || ringSamples == 0) return;
  const uint32_t half = static_cast<uint32_t>(length) >> 1;
  size_t offsets[5];
  size_t total = 0;
  for (int k = 0; k < 5; ++k) {
    total += 2 * static_cast<size_t>(static_cast<float>(half) * kSpread[k]);
    offsets[k] = total % ringSamples;
  }
  const int32_t m = static_cast<int32_t>(level * 32767.0f);
  const int32_t v = static_cast<int32_t>(0.7f * static_cast<float>(m));
  float gains[5];
  int32_t gains16[5];
  for (int k = 0; k < 5; ++k) {
    gains[k] = kGains[k] * 0.7f * level / 32768.0f;
    gains16[k] = (static_cast<int32_t>(kGains[k]) * v) >> 15;
  }
  size_t p = static_cast<size_t>(ring_.GetPosition() - ring_.GetData()) / sizeof(Sample);
  p %= ringSamples;
  for (int i = 0; i < count; ++i) {
    size_t at[5];
    for (int k = 0; k < 5; ++k) {
      at[k] = p + offsets[k];
      if (at[k] >= ringSamples) at[k] -= ringSamples;
    }
    if constexpr (kIsFloat) {
      const float y = LimitFloat(samples[i] + level * ring[p]);
      samples[i] = y;
      for (int k = 0; k < 4; ++k) ring[at[k]] += gains[k] * y;
      ring[at[4]] = gains[4] * y;
    } else {
      const int16_t y = SaturateCounted16(static_cast<int32_t>(samples[i]) +
                                          ((static_cast<int32_t>(ring[p]) * m) >> 15));
      samples[i] = y;
      // The tap additions saturate too instead of wrapping, and count.
      for (int k = 0; k < 4; ++k)
        ring[at[k]] =
            SaturateCounted16(ring[at[k]] + ((static_cast<int32_t>(y) * gains16[k]) >> 15));
      ring[at[4]] = SaturateCounted16((static_cast<int32_t>(y) * gains16[4]) >> 15);
    }
    if (++p == ringSamples) p = 0;
  }
  ring_.SetPosition(ring_.GetData() + p * sizeof(Sample));
}

// ---- CEchoFeedback and its preset classes ----

CEchoFeedback::CEchoFeedback(int minimumDelay, int maximumDelay, const EffectCreateInfo* record)
    : CEchoDelay(minimumDelay, maximumDelay, record) {
  type_ = kType;
}

CEchoFeedback::CEchoFeedback(const EchoFamilyRow& row, const EffectCreateInfo* record)
    : CEchoDelay(row.minimumDelay, row.maximumDelay, record) {
  type_ = row.type;
  SetRanges(row.dryWet, row.delay, row.feedback);
  DefineParameters();
  Reset();
}

int* CEchoFeedback::SetMacroValue(int macro, float value) {
  return SetMacroParameter(macro, value, macro == 0 ? kDryWet : kDelayLength);
}

float CEchoFeedback::GetMacroValue(int macro) {
  return GetMacroParameter(macro, macro == 0 ? kDryWet : kDelayLength);
}

CUltraShortEF::CUltraShortEF(const EffectCreateInfo* record)
    : CEchoFeedback(FamilyRow(43), record) {}
CMediumEF::CMediumEF(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(44), record) {}
CLongEF::CLongEF(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(45), record) {}
CEchoNone::CEchoNone(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(46), record) {
  constexpr float values[] = {0.0f, 22050.0f, 5.0f};
  constexpr int ids[] = {kDryWet, kDelayLength, kFeedback};
  AddPreset("None", values, ids, 3, 0);
}
CEcho8::CEcho8(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(47), record) {}
CEcho4::CEcho4(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(48), record) {}
CEcho2::CEcho2(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(49), record) {}
CEchoNormal::CEchoNormal(const EffectCreateInfo* record) : CEchoFeedback(FamilyRow(50), record) {}
CEchoMetallic::CEchoMetallic(const EffectCreateInfo* record)
    : CEchoFeedback(FamilyRow(51), record) {}

IAudioEffect* CreateEchoFamilyEffect(int type, const EffectCreateInfo* record) {
  switch (type) {
    case 40:
    case 46:
      return new (std::nothrow) CEchoNone(record);
    case 43:
      return new (std::nothrow) CUltraShortEF(record);
    case 44:
      return new (std::nothrow) CMediumEF(record);
    case 45:
      return new (std::nothrow) CLongEF(record);
    case 47:
      return new (std::nothrow) CEcho8(record);
    case 48:
      return new (std::nothrow) CEcho4(record);
    case 49:
      return new (std::nothrow) CEcho2(record);
    case 50:
      return new (std::nothrow) CEchoNormal(record);
    case 51:
      return new (std::nothrow) CEchoMetallic(record);
    case 53:
      return new (std::nothrow) COneDelayNormal(record);
    case 55:
      return new (std::nothrow) CMultiTapNormal(record);
    default:
      return nullptr;
  }
}
