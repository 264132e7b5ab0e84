#include "DSP/WindowedSinc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/Memory.h"

namespace {

// Taps from the window already in w (which may be the taps buffer itself).
void SincTaps(float* taps, const float* w, int N, float fc) {
  const int c = N / 2;
  const long double k = 2.0L * fc;
  float sum = 0.0f;
  for (int i = 0; i < N; ++i) {
    const float x = static_cast<float>((i - c) * fc * std::numbers::pi);
    const float tap = static_cast<float>(Sinc(x) * w[i] / k);
    taps[i] = tap;
    sum += tap;
  }
  if (sum == 0.0f || !std::isfinite(sum)) return;
  const float scale = 0.9999f / sum;
  for (int i = 0; i < N; ++i) taps[i] *= scale;
}

bool ValidCutoff(float fc) { return fc > 0.0f && fc <= 1.0f; }

float CurveMaximum(const float* curve, int count, float floor) {
  float m = floor;
  for (int i = 0; i < count; ++i) m = std::max(m, curve[i]);
  return m;
}

}  // namespace

void MakeFirWindow(float* w, int N) {
  if (!w || N < 1) return;
  if (N == 1) {
    w[0] = 0.96f;
    return;
  }
  const float k = 0.46f;
  for (int i = 0; i < N; ++i)
    w[i] = static_cast<float>(0.5 - k * std::cos(2.0 * std::numbers::pi * i / (N - 1)));
}

long double Sinc(float x) {
  const long double v = x;
  if (std::fabs(v) < 1e-50L) return 1.0L;
  return std::sin(v) / v;
}

int DesignWindowedSinc(float* taps, int N, float fc, int capacity) {
  if (!taps || N < 1 || capacity < N || !ValidCutoff(fc)) return -8;
  const long long clear =
      std::min<long long>(static_cast<long long>(N) + kWindowedSincClearExtra, capacity);
  std::memset(taps, 0, static_cast<size_t>(clear) * sizeof(float));
  const unsigned bytes = static_cast<unsigned>(N) * sizeof(float);
  auto* w = static_cast<float*>(MyGlobalAllocMemPtr(bytes, kWindowedSincMemType));
  if (!w) return -2;
  MakeFirWindow(w, N);
  SincTaps(taps, w, N, fc);
  MyGlobalFreeMemPtr(w, bytes, kWindowedSincMemType);
  return 0;
}

int DesignWindowedSincInPlace(float* taps, int N, float fc) {
  if (!taps || N < 1 || !ValidCutoff(fc)) return -8;
  MakeFirWindow(taps, N);
  SincTaps(taps, taps, N, fc);  // tap i reads only w[i] before writing it
  return 0;
}

int DesignWindowedSincBand(float* taps, int N, float lower, float upper, int) {
  return DesignWindowedSincInPlace(taps, N, (lower + upper) / 2.0f);
}

float FirstHalfPowerIndex(const float* curve, int count, float floor) {
  if (!curve || count < 1) return static_cast<float>(std::max(count, 0));
  const float m = CurveMaximum(curve, count, floor);
  if (m <= 0.0f) return static_cast<float>(count);
  for (int i = 0; i < count; ++i)
    if (curve[i] / m >= 0.707f) return static_cast<float>(i);
  return static_cast<float>(count);
}

float LastHalfPowerPosition(const float* curve, int count, float floor) {
  if (!curve || count < 1) return 0.0f;
  const float m = CurveMaximum(curve, count, floor);
  if (m <= 0.0f) return 0.0f;
  int i = count - 1;
  while (i >= 1 && curve[i] / m < 0.707f) --i;
  if (i < 1) i = 0;
  if (i + 1 >= count) return static_cast<float>(i);
  const float a = curve[i] / m;
  const float b = curve[i + 1] / m;
  if (a == b) return static_cast<float>(i);
  return static_cast<float>(i) + (0.707f - a) / (b - a);
}

float PeakPlateauCentre(const float* curve, int count) {
  if (!curve || count < 1) return 0.0f;
  int p = 0;
  for (int i = 1; i < count; ++i)
    if (curve[i] > curve[p]) p = i;
  const float m = curve[p];
  if (m <= 0.0f) return 0.0f;
  int s = 0;
  while (s < p && curve[s] / m < 0.9f) ++s;
  int e = s;
  while (e < count && curve[e] / m > 0.9f) ++e;
  return (s + e) / 2.0f;
}

float CurveCrossing(const float* a, const float* b, int count) {
  if (!a || !b || count < 1) return 0.0f;
  int i = 0;
  for (int k = 1; k < count; ++k)
    if (a[k] > a[i]) i = k;
  while (i < count && a[i] >= b[i]) ++i;
  if (i >= count) return static_cast<float>(count);
  if (i == 0) return 0.0f;
  const float da = a[i] - a[i - 1];
  const float db = b[i] - b[i - 1];
  if (da == db) return static_cast<float>(i);
  return ((b[i] - db * i) - (a[i] - da * i)) / (da - db);
}
