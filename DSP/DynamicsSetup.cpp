#include "DSP/DynamicsSetup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "AudioEffects/ChannelRecords.h"
#include "DSP/DistortionTable.h"
#include "core/Memory.h"

namespace {

constexpr int kUpdateSamples = 32;
constexpr int kCurveSlots = 256;

std::mutex g_curveLock;
std::atomic<DistortionTableBlock*> g_curves[kCurveSlots];

float dbToLinear(float db) { return std::pow(10.0f, db * 0.05f); }

}  // namespace

void InitDynamicsState(DynamicsSettings* rec, int, int rate, int) {
  if (!rec) return;
  if (rate < 1) rate = 44100;
  auto& w = rec->w;
  const float msPerUpdate = 1000.0f * kUpdateSamples / float(rate);
  // Ramp lengths in samples, whole update intervals and at least one, so
  // that a ramp never overshoots its target between two updates.
  auto steps = [&](float ms) {
    if (!std::isfinite(ms) || ms < 0.0f) ms = 0.0f;
    return kUpdateSamples * std::max(1.0f, std::floor(ms / msPerUpdate + 0.5f));
  };
  w[kDynAttackSteps].f = steps(w[kDynAttackMs].f);
  w[kDynReleaseSteps].f = steps(w[kDynReleaseMs].f);
  const float gateDb = w[kDynGateDb].f;
  w[kDynGateLevel].f = gateDb > -100.0f ? dbToLinear(gateDb) : 0.0f;
  w[kDynBelowGain].f = 1.0f;
  float thresholdDb = w[kDynThresholdDb].f;
  if (!std::isfinite(thresholdDb)) thresholdDb = 0.0f;
  const float threshold = std::min(1.0f, dbToLinear(thresholdDb));
  w[kDynThreshold].f = threshold;
  float ratio = w[kDynRatio].f;
  if (!std::isfinite(ratio) || ratio < 1.0f) ratio = 1.0f;
  const float knee = w[kDynKneeOutput].f > 0.0f ? w[kDynKneeOutput].f : threshold;
  w[kDynSlope].f = 1.0f / ratio;
  w[kDynOffset].f = knee - threshold / ratio;
  w[kDynMode5Factor].f = 1.0f;
  w[kDynUpdateSamples].i = kUpdateSamples;
  w[kDynPeak].f = 0.0f;
  w[kDynPreviousPeak].f = 0.0f;
  w[kDynMarker].f = -1.0f;
  w[kDynGain].f = 1.0f;
  w[kDynIncrement].f = 0.0f;
  w[kDynCountdown].i = kUpdateSamples;
  w[kDynResetWord].i = -1;
}

int32_t RegisterDistortionCurve(DistortionTableBlock* block) {
  if (!block) return 0;
  std::lock_guard<std::mutex> guard(g_curveLock);
  for (int i = 1; i < kCurveSlots; ++i)
    if (!g_curves[i].load()) {
      g_curves[i].store(block);
      return i;
    }
  return 0;
}

DistortionTableBlock* DistortionCurveFromHandle(int32_t handle) {
  if (handle <= 0 || handle >= kCurveSlots) return nullptr;
  return g_curves[handle].load(std::memory_order_acquire);
}

void RetainDistortionCurve(int32_t handle) {
  std::lock_guard<std::mutex> guard(g_curveLock);
  DistortionTableBlock* b = DistortionCurveFromHandle(handle);
  if (b) ++b->refCount;
}

void ReleaseDistortionCurve(int32_t handle) {
  std::lock_guard<std::mutex> guard(g_curveLock);
  DistortionTableBlock* b = DistortionCurveFromHandle(handle);
  if (!b) return;
  if (--b->refCount > 0) return;
  g_curves[handle].store(nullptr);
  MyGlobalFreeMemPtr(b, sizeof(DistortionTableBlock), kDistortionTableMemType);
}
