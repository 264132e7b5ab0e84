#include "record/MixdownBlocks.h"

#include <algorithm>
#include <cmath>

#include "core/FastMem.h"
#include "core/Lists.h"
#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "engine/PlayUnit.h"

namespace {

int unitSampleBytes(const PlayUnit* unit) {
  switch (unit ? unit->sampleKind : -1) {
    case 0:
      return 2;
    case 4:
      return 3;
    case 5:
    case 16:
      return 4;
    default:
      return 0;
  }
}

int floatPeakToUnits(float maximum, float minimum) {
  float p = std::max(maximum, -minimum);
  p = std::min(p, 32768.0f);
  return static_cast<int>(p * 32768.0f);
}

// The track channel count of pair `pair` of a wave project (1 or 2).
int pairChannels(const PlayUnit* unit, int pair) {
  int i = 0;
  for (ListNode* n = ListFirst(&unit->project->pi_Samples); n; n = ListNext(n), ++i)
    if (i == pair) {
      const int c = reinterpret_cast<SampleInfo*>(n)->si_Channels;
      return c == 2 ? 2 : 1;
    }
  return 1;
}

}  // namespace

int PeakOfShortSamples(const int16_t* samples, int count, int peak) {
  int maximum = peak, minimum = peak;
  for (int i = 0; i < count; ++i) {
    maximum = std::max<int>(maximum, samples[i]);
    minimum = std::min<int>(minimum, samples[i]);
  }
  return std::max(maximum, -minimum);
}

int PeakOfFloatSamples(const float* samples, int count, int peak) {
  float maximum = static_cast<float>(peak) / 32768.0f, minimum = maximum;
  for (int i = 0; i < count; ++i) {
    maximum = std::max(maximum, samples[i]);
    minimum = std::min(minimum, samples[i]);
  }
  return floatPeakToUnits(maximum, minimum);
}

void StereoPeakOfShortSamples(const int16_t* samples, int valueCount, int* leftPeak,
                              int* rightPeak) {
  if (valueCount < 2) return;
  int lmax = *leftPeak, lmin = *leftPeak, rmax = *rightPeak, rmin = *rightPeak;
  for (int f = 0; f < valueCount / 2; ++f) {
    lmax = std::max<int>(lmax, samples[2 * f]);
    lmin = std::min<int>(lmin, samples[2 * f]);
    rmax = std::max<int>(rmax, samples[2 * f + 1]);
    rmin = std::min<int>(rmin, samples[2 * f + 1]);
  }
  *leftPeak = std::max(lmax, -lmin);
  *rightPeak = std::max(rmax, -rmin);
}

void StereoPeakOfFloatSamples(const float* samples, int valueCount, int* leftPeak, int* rightPeak) {
  if (valueCount < 2) return;
  float lmax = *leftPeak / 32768.0f, lmin = lmax, rmax = *rightPeak / 32768.0f, rmin = rmax;
  for (int f = 0; f < valueCount / 2; ++f) {
    lmax = std::max(lmax, samples[2 * f]);
    lmin = std::min(lmin, samples[2 * f]);
    rmax = std::max(rmax, samples[2 * f + 1]);
    rmin = std::min(rmin, samples[2 * f + 1]);
  }
  *leftPeak = floatPeakToUnits(lmax, lmin);
  *rightPeak = floatPeakToUnits(rmax, rmin);
}

void SplitStereoShort(const int16_t* in, int16_t* left, int16_t* right, int valueCount) {
  for (int f = 0; f < valueCount / 2; ++f) {
    left[f] = in[2 * f];
    right[f] = in[2 * f + 1];
  }
}

void SplitStereoFloat(const float* in, float* left, float* right, int frames) {
  for (int f = 0; f < frames; ++f) {
    left[f] = in[2 * f];
    right[f] = in[2 * f + 1];
  }
}

void SplitStereoByte(const uint8_t* in, uint8_t* left, uint8_t* right, int frames) {
  for (int f = 0; f < frames; ++f) {
    left[f] = in[2 * f];
    right[f] = in[2 * f + 1];
  }
}

void InterleaveStereo32(const uint32_t* left, const uint32_t* right, uint32_t* out, int frames) {
  for (int f = 0; f < frames; ++f) {
    out[2 * f] = left[f];
    out[2 * f + 1] = right[f];
  }
}

void SplitShortStereoToFloat(const int16_t* in, float* left, float* right, int frames) {
  constexpr float k = 1.0f / 32768.0f;
  for (int f = 0; f < frames; ++f) {
    left[f] = in[2 * f] * k;
    right[f] = in[2 * f + 1] * k;
  }
}

void FloatPairToShortStereo(const float* left, const float* right, int16_t* out, int frames) {
  auto conv = [](float x) {
    const float v = x * 32768.0f;
    const long r = std::lrint(std::clamp(v, -32767.0f, 32767.0f));
    return static_cast<int16_t>(r);
  };
  for (int f = 0; f < frames; ++f) {
    out[2 * f] = conv(left[f]);
    out[2 * f + 1] = conv(right[f]);
  }
}

void FlushProjectSamplePages(ProjektInfo* project) {
  if (!project) return;
  if (project->pi_Kind == kProjektKindWave) {
    if (ListFirst(&project->pi_Samples)) WriteAllPagesForProject(project);
    return;
  }
  if (project->pi_Kind != kProjektKindVip) return;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Sample) WriteAllPagesForSI(nullptr, object->ple_Sample, 0);
    }
  }
}

void ClearUnitChannelBlock(const PlayUnit* unit, void* buffer, int samples, int start) {
  const int w = unitSampleBytes(unit);
  if (!w || !buffer || samples <= 0) return;
  FastMemZero(static_cast<uint8_t*>(buffer) + static_cast<size_t>(start) * w,
              static_cast<size_t>(samples) * w);
}

void CopyUnitChannelBlock(const PlayUnit* unit, void* buffer, int samples, int source, int target) {
  const int w = unitSampleBytes(unit);
  if (!w || !buffer || samples <= 0) return;
  auto* b = static_cast<uint8_t*>(buffer);
  FastMemMove(b + static_cast<size_t>(target) * w, b + static_cast<size_t>(source) * w,
              static_cast<size_t>(samples) * w);
}

uint8_t* UnitPairBuffer(const PlayUnit* unit, int pair) {
  if (!unit || !unit->project) return nullptr;
  if (unit->project->pi_Kind == kProjektKindVip) {
    if (unit->ringIndex < 0 || unit->ringIndex >= kMaxUnitBuffers) return nullptr;
    return unit->ringBuffers[unit->ringIndex];
  }
  const int k = pair - unit->firstChannel;
  return (k >= 0 && k < 2) ? unit->channelBuffers[k] : nullptr;
}

void ClearUnitFrames(PlayUnit* unit, int frames) {
  if (!unit || !unit->project) return;
  for (int pair = unit->firstChannel; pair < unit->endChannel; ++pair) {
    const int ch = unit->project->pi_Kind == kProjektKindVip ? 2 : pairChannels(unit, pair);
    ClearUnitChannelBlock(unit, UnitPairBuffer(unit, pair), frames * ch, unit->renderedFrames * ch);
  }
  unit->renderedFrames += frames;
}

void MoveUnitFrames(PlayUnit* unit, int frames, int source, int target) {
  if (!unit || !unit->project) return;
  if (unit->project->pi_Kind == kProjektKindVip) {
    CopyUnitChannelBlock(unit, UnitPairBuffer(unit, 0), frames * 2, source * 2, target * 2);
    return;
  }
  for (int pair = unit->firstChannel; pair < unit->endChannel; ++pair) {
    const int ch = pairChannels(unit, pair);
    CopyUnitChannelBlock(unit, UnitPairBuffer(unit, pair), frames * ch, source * ch, target * ch);
  }
}

void ShiftUnitChannelBlock(int16_t* buffer, int values, int source, int target) {
  if (!buffer) return;
  for (int i = values - 1; i >= 0; --i) buffer[target + i] = buffer[source + i];
}

void ShiftUnitFrames(PlayUnit* unit, int frames, int source, int target) {
  if (!unit || !unit->project) return;
  if (unit->project->pi_Kind == kProjektKindVip) {
    ShiftUnitChannelBlock(reinterpret_cast<int16_t*>(UnitPairBuffer(unit, 0)), frames * 2,
                          source * 2, target * 2);
    return;
  }
  for (int pair = unit->firstChannel; pair < unit->endChannel; ++pair) {
    const int ch = pairChannels(unit, pair);
    ShiftUnitChannelBlock(reinterpret_cast<int16_t*>(UnitPairBuffer(unit, pair)), frames * ch,
                          source * ch, target * ch);
  }
}
