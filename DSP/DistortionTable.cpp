#include "DSP/DistortionTable.h"

#include <algorithm>
#include <cmath>

#include "core/Memory.h"

namespace {

constexpr float kMaxEntry = 32767.0f;

// Truncates towards zero into a 16-bit entry (the low 16 bits, as the
// platform's conversion gives them). Values outside the 32-bit range, which
// only absurd settings from a damaged file produce, are held at its ends.
int16_t truncateEntry(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Positive drive: linear gain c up to the knee, then a square-root curve
// that flattens towards full scale.
void buildSoftKnee(int16_t* entries, int drive, float c, float k) {
  const float a = static_cast<float>((100.0 - drive) * 0.01);
  const float b = static_cast<float>(drive * 0.01);
  float g = k / c;
  // The knee point falls back to 23767 when it lies outside the table (or is
  // not a number at all, from an infinite gain and knee).
  if (!(g >= 0.0f && g <= 32767.0f)) g = 23767.0f;
  for (int i = 0; static_cast<float>(i) < g; ++i)
    entries[i] = truncateEntry(std::min(kMaxEntry, static_cast<float>(i) * c));
  // The knee starts at the truncated knee point, overwriting the last linear
  // entry when g is not whole. It runs through the last entry as well, so no
  // entry keeps what an earlier computation (or a fresh block) left there.
  for (int i = static_cast<int>(g); i < kDistortionTableEntries; ++i) {
    const float offset = static_cast<float>(i) - g;
    const double shape =
        b * (std::sqrt(offset / (32768.0f - g) + 0.01) - 0.1) * 32700.0 + k + a * offset;
    entries[i] = truncateEntry(std::min(static_cast<double>(kMaxEntry), shape));
  }
}

// Negative drive: a quadratic term mixed with the straight line.
void buildQuadratic(int16_t* entries, int drive) {
  const int16_t e = static_cast<int16_t>(0u - static_cast<unsigned>(drive));
  const float b = static_cast<float>(e * 0.01);
  const float a = static_cast<float>((100.0 - e) * 0.01);
  for (int i = 0; i < kDistortionTableEntries; ++i) {
    const double x = i / 32768.0;
    entries[i] = truncateEntry(b * x * x * 32768.0 + static_cast<double>(a) * i);
  }
}

}  // namespace

void BuildDistortionTable(DistortionParams* params) {
  if (!params) return;
  const int drive = params->drive;
  if (drive == 0) {
    ReleaseDistortionTable(params->table);
    params->table = nullptr;
    return;
  }
  const float c = static_cast<float>(std::pow(10.0, drive * 0.01));
  const float k = static_cast<float>(32768.0 * std::pow(10.0, params->level * 0.05));
  if (!params->table) {
    auto* block = static_cast<DistortionTableBlock*>(
        MyGlobalAllocMemPtr(sizeof(DistortionTableBlock), kDistortionTableMemType));
    if (!block) return;
    block->refCount = 1;
    params->table = block;
  }
  if (drive > 0)
    buildSoftKnee(params->table->entries, drive, c, k);
  else
    buildQuadratic(params->table->entries, drive);
}

void ReleaseDistortionTable(DistortionTableBlock* block) {
  if (!block) return;
  if (--block->refCount <= 0)
    MyGlobalFreeMemPtr(block, sizeof(DistortionTableBlock), kDistortionTableMemType);
}
