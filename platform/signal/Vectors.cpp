#include "platform/signal/Vectors.h"

#include <cmath>

#include "platform/signal/SignalStatus.h"

namespace plat {

namespace {

int check(const void* a, int n) {
  if (!a) return kSignalNullPtrErr;
  if (n < 1) return kSignalSizeErr;
  return kSignalOk;
}

int check(const void* a, const void* b, int n) {
  if (!a || !b) return kSignalNullPtrErr;
  if (n < 1) return kSignalSizeErr;
  return kSignalOk;
}

}  // namespace

int vectorSqrtInPlace(float* buffer, int n) {
  if (int s = check(buffer, n)) return s;
  int status = kSignalOk;
  for (int i = 0; i < n; ++i) {
    if (buffer[i] < 0.0f) status = kSignalSqrtNegArg;
    buffer[i] = std::sqrt(buffer[i]);
  }
  return status;
}

int vectorAbsInPlace(float* buffer, int n) {
  if (int s = check(buffer, n)) return s;
  for (int i = 0; i < n; ++i) buffer[i] = std::fabs(buffer[i]);
  return kSignalOk;
}

int vectorClampInPlace(float* buffer, int n, float lo, float hi) {
  if (int s = check(buffer, n)) return s;
  for (int i = 0; i < n; ++i) {
    if (buffer[i] < lo) buffer[i] = lo;
    if (buffer[i] > hi) buffer[i] = hi;
  }
  return kSignalOk;
}

int vectorScaleInPlace(float k, float* buffer, int n) {
  if (int s = check(buffer, n)) return s;
  for (int i = 0; i < n; ++i) buffer[i] *= k;
  return kSignalOk;
}

int vectorScale(const float* src, float k, float* dst, int n) {
  if (int s = check(src, dst, n)) return s;
  for (int i = 0; i < n; ++i) dst[i] = src[i] * k;
  return kSignalOk;
}

int vectorAddInPlace(const float* src, float* srcDst, int n) {
  if (int s = check(src, srcDst, n)) return s;
  for (int i = 0; i < n; ++i) srcDst[i] += src[i];
  return kSignalOk;
}

int vectorMulInPlace(const float* src, float* srcDst, int n) {
  if (int s = check(src, srcDst, n)) return s;
  for (int i = 0; i < n; ++i) srcDst[i] *= src[i];
  return kSignalOk;
}

int complexMulInPlace(const float* src, float* srcDst, int n) {
  if (int s = check(src, srcDst, n)) return s;
  for (int i = 0; i < n; ++i) {
    const float ar = src[2 * i], ai = src[2 * i + 1];
    const float br = srcDst[2 * i], bi = srcDst[2 * i + 1];
    srcDst[2 * i] = ar * br - ai * bi;
    srcDst[2 * i + 1] = ar * bi + ai * br;
  }
  return kSignalOk;
}

int complexPhase(const float* src, float* dst, int n) {
  if (int s = check(src, dst, n)) return s;
  for (int i = 0; i < n; ++i) dst[i] = std::atan2(src[2 * i + 1], src[2 * i]);
  return kSignalOk;
}

int complexMagnitude(const float* src, float* dst, int n) {
  if (int s = check(src, dst, n)) return s;
  for (int i = 0; i < n; ++i) dst[i] = std::hypot(src[2 * i], src[2 * i + 1]);
  return kSignalOk;
}

int complexPowerSpectrum(const float* src, float* dst, int n) {
  if (int s = check(src, dst, n)) return s;
  for (int i = 0; i < n; ++i) {
    const float re = src[2 * i], im = src[2 * i + 1];
    dst[i] = re * re + im * im;
  }
  return kSignalOk;
}

int vectorLnInPlace(float* buffer, int n) {
  if (int s = check(buffer, n)) return s;
  int status = kSignalOk;
  for (int i = 0; i < n; ++i) {
    if (buffer[i] < 0.0f)
      status = kSignalLnNegArg;
    else if (buffer[i] == 0.0f && status == kSignalOk)
      status = kSignalLnZeroArg;
    buffer[i] = std::log(buffer[i]);
  }
  return status;
}

int vectorMean(const float* src, int n, float* mean) {
  if (int s = check(src, mean, n)) return s;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += src[i];
  *mean = static_cast<float>(sum / n);
  return kSignalOk;
}

}  // namespace plat
