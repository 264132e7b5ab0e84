// Float and complex vector operations of the DSP code. Complex values are
// interleaved (re, im). Each returns a status of platform/signal/SignalStatus.h:
// kSignalNullPtrErr for a null buffer, kSignalSizeErr for n below 1 (the
// buffers are then untouched), a positive warning where a value had no real
// result, else kSignalOk.
//
// Any thread. Never block, never allocate.
#pragma once

namespace plat {

int vectorSqrtInPlace(float* buffer, int n);
int vectorAbsInPlace(float* buffer, int n);
// Below lo becomes lo, above hi becomes hi.
int vectorClampInPlace(float* buffer, int n, float lo, float hi);
int vectorScaleInPlace(float k, float* buffer, int n);
int vectorScale(const float* src, float k, float* dst, int n);
int vectorAddInPlace(const float* src, float* srcDst, int n);
int vectorMulInPlace(const float* src, float* srcDst, int n);
// srcDst[i] = src[i] x srcDst[i] for n complex values.
int complexMulInPlace(const float* src, float* srcDst, int n);
int complexPhase(const float* src, float* dst, int n);
int complexMagnitude(const float* src, float* dst, int n);
int complexPowerSpectrum(const float* src, float* dst, int n);
// buffer = ln(buffer) in place.
int vectorLnInPlace(float* buffer, int n);
// The mean, summed in double precision.
int vectorMean(const float* src, int n, float* mean);

}  // namespace plat
