#include "DSP/FftFilterHooks.h"

FftFilterHooks& fftFilterHooks() {
  static FftFilterHooks hooks;
  return hooks;
}

bool RecomputeFftFilterCurve(int part) {
  auto recompute = fftFilterHooks().recomputeFftFilterCurve;
  if (recompute == nullptr) return false;
  recompute(part);
  return true;
}
