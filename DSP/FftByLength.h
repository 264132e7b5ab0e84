// The real FFT by block length, the entry points almost every spectral
// routine calls (spectral engine, FFT filter, convolution, granular time
// stretch, equalizer displays, vocoder), and RealFftInPlace, the equalizer's
// forward transform.
//
// Spectra are N/2 + 1 complex bins in N + 2 floats (re, im interleaved; the
// imaginary parts of bins 0 and N/2 are 0): X[k] = sum of x[n] e^(-j 2 pi k n
// / N). The inverse is divided by N. The caller provides N + 2 floats.
//
// Any thread, through the FFT cache of DSP/SignalWrappers.h (lock-free below
// 2^16 points once InitFftCache has run).
#pragma once

// Status 0; -8 for a null buffer or an N that is not a power of two (the
// buffer untouched: a rounded order would write past the caller's N + 2
// floats); -6 for N beyond 2^27.
int FftForwardN(float* data, int n);
int FftInverseN(float* data, int n);
// The entry points of the callers that pass a block pointer, a second count
// and one more value; those are not used.
int FftForwardN(float* data, int n, void* block, int count, int value);
int FftInverseN(float* data, int n, void* block, int count, int value);

// Forward transform in place; N a power of two from 2 to 2^19, else nothing
// happens (status -8 or -6 as above).
int RealFftInPlace(float* data, int n);
