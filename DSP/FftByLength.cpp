#include "DSP/FftByLength.h"

#include "DSP/SignalWrappers.h"
#include "platform/signal/RealFft.h"
#include "platform/signal/SignalStatus.h"

namespace {

// The order of a power-of-two length, or a negative status.
int orderOfLength(int n, int maxOrder) {
  if (n < 1 || (n & (n - 1)) != 0) return plat::kSignalNullPtrErr;
  int order = 0;
  while ((1 << order) < n) ++order;
  return order > maxOrder ? plat::kSignalSizeErr : order;
}

int transform(float* data, int n, int direction, int maxOrder) {
  if (!data) return plat::kSignalNullPtrErr;
  const int order = orderOfLength(n, maxOrder);
  if (order < 0) return order;
  return FftReal(data, order, direction);
}

}  // namespace

int FftForwardN(float* data, int n) { return transform(data, n, 1, plat::RealFft::kMaxOrder); }
int FftInverseN(float* data, int n) { return transform(data, n, 2, plat::RealFft::kMaxOrder); }
int FftForwardN(float* data, int n, void*, int, int) { return FftForwardN(data, n); }
int FftInverseN(float* data, int n, void*, int, int) { return FftInverseN(data, n); }

int RealFftInPlace(float* data, int n) {
  if (n == 1) return plat::kSignalSizeErr;
  return transform(data, n, 1, 19);
}
