// The wrapper records over the signal layer (platform/signal) that the DSP
// code of every subsystem goes through: real FFT set-ups of a fixed length,
// IIR filters (direct form or biquad cascades), double-buffered FIR filters
// whose taps change without a click, the stateless direct FIR, the
// process-wide cache of real-FFT plans for orders 0 to 15, and the vector
// helpers.
//
// Status words keep the last status (platform/signal/SignalStatus.h); a new
// record holds -9 (no state yet), a release that finds no state sets -8.
// Buffers come from the typed allocator: memory type 24 for FFT and FIR work
// buffers, 26 for IIR tap buffers and wrapper arrays.
//
// Threads: initialisers and releases run on the owner's thread (they
// allocate). FftSetup and IirFilter records are used by one thread at a time.
// A FirFilterSet is shared by one preparing thread (PrepareFirTaps) and the
// audio thread (FirProcess); FirProcess never blocks and never allocates.
// InitFftCache runs once at start-up on the main thread; FftRealInPlace and
// FftReal may then run on any thread, and below order 16 they take no lock
// and allocate nothing (orders 16 to 19 plan once, on their first call).
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {
class RealFft;
class IirFilter;
class FirFilter;
}  // namespace plat

constexpr int kDspMemTypeFft = 24;      // FFT and FIR work buffers
constexpr int kDspMemTypeFilters = 26;  // IIR tap buffers, wrapper arrays
constexpr int kFftCacheOrders = 16;     // orders 0 ... 15 are cached

// ---------------------------------------------------------------- FFT set-ups

struct FftSetup {
  plat::RealFft* spec = nullptr;  // null when released
  void* workBuffer = nullptr;     // FFTW brings its own: stays null
  int32_t length = 0;             // N
  int32_t workBufferSize = 0;
  int32_t status = -9;
};

struct FftSetupArray {
  FftSetup** setups = nullptr;  // count pointers (memory type 26)
  uint8_t* inUse = nullptr;     // count flags (memory type 26)
  int32_t count = 0;
  int32_t status = -9;
};

// N must be a power of two from 1 to 2^27; a spec already held is released
// first. N below 1 leaves the record unchanged; another N that is not a
// power of two is refused with status -8 and nothing else changed. Returns
// the status.
int InitFftSetup(FftSetup* setup, int n);
void ReleaseFftSpec(FftSetup* setup);
// Run only when n equals the set-up's length (else nothing happens and the
// status is returned unchanged). dst and in-place buffers hold n + 2 floats.
int FftForward(FftSetup* setup, const float* src, float* dst, int n);
int FftForwardInPlace(FftSetup* setup, float* buffer, int n);
int FftInverseInPlace(FftSetup* setup, float* buffer, int n);
void FreeFftSetupArray(FftSetupArray* array);

// ----------------------------------------------------------------- FFT cache

// Plans every order 0 ... 15 once per process; a second call returns at
// once. Main thread, at start-up.
void InitFftCache();

struct FftRequest {
  float* buffer;
  int order;
  int direction;  // 2 inverse (divided by N), anything else forward
};

// In-place real FFT of 2^order samples in the packed layout (N + 2 floats).
// Status: 0, -8 for a null buffer, -6 for an order outside 0 ... 27.
int FftRealInPlace(const FftRequest* request);
int FftReal(float* buffer, int order, int direction);

// Statistics of the cache (tests, benchmarks): calls that found both cached
// entries busy, and calls that planned (the first of orders 16 to 19, every
// call of a longer order).
int64_t FftCacheBusyFallbacks();
int64_t FftCachePrivatePlans();

// --------------------------------------------------------------- IIR filters

struct IirFilter {
  int32_t order = 0;     // filter order, or biquad sections
  int32_t tapCount = 0;  // 2 x order + 2, or 6 x sections
  int32_t status = -9;
  int32_t kind = 0;  // 0 unset, 1 direct form, 2 biquad cascade
  plat::IirFilter* state = nullptr;
  float* taps = nullptr;  // tapCount floats (memory type 26), also scratch
};

// Without taps the filter passes its input through. An order (sections)
// below 1 or above 65536 gives status -6 and no state. A filter already set
// up is freed first. Return the status.
int InitIirFilter(IirFilter* filter, int order, const float* taps);
int InitIirBiquads(IirFilter* filter, int sections, const float* taps);
int SetIirTaps(IirFilter* filter, const float* taps, int clearDelay);
int ResetIirDelay(IirFilter* filter);
float* GetIirTaps(IirFilter* filter, int* tapCount);
int IirProcess(IirFilter* filter, const float* src, float* dst, int n);
int IirProcessInPlace(IirFilter* filter, float* buffer, int n);
void FreeIirFilter(IirFilter* filter);

// --------------------------------------------------------------- FIR filters

struct FirFilterSet {
  std::atomic<int32_t> status{-9};
  // Per channel: the state the audio thread uses, the one prepared with new
  // taps (taken over at the next swap) and the one the last swap replaced
  // (freed by the next preparation).
  std::atomic<plat::FirFilter*> current[2] = {nullptr, nullptr};
  std::atomic<plat::FirFilter*> pending[2] = {nullptr, nullptr};
  std::atomic<plat::FirFilter*> retired[2] = {nullptr, nullptr};
  float* transferBuffer = nullptr;  // carries a delay line across a swap
  int32_t transferCapacity = 0;     // floats (memory type 24); only grows
  std::atomic<int32_t> channelCount{0};
  // The swapPending and swapping flags in one word (0 idle, 1 a preparation
  // waits to be taken over, 2 the audio thread swaps), so that a preparation
  // and a swap can never both begin.
  std::atomic<uint8_t> swapState{0};
};

constexpr uint8_t kFirSwapIdle = 0;
constexpr uint8_t kFirSwapPending = 1;
constexpr uint8_t kFirSwapping = 2;

// GUI or worker thread. Prepares states with new taps for `channels` (1 or
// 2; 0 keeps the previous count); the first preparation makes them current
// at once, later ones take effect at the next FirProcess on channel 0 with
// allowSwap. initialDelayLines, when given, holds one delay line per channel
// (tapCount floats, newest input first). Status 0; -8 when a swap still runs
// after 10,000 yields (the current taps stay; try again) or taps are
// missing; -6 for a bad count; -9 without memory.
int PrepareFirTaps(FirFilterSet* set, const float* taps, int tapCount,
                   const float* const* initialDelayLines, int channels);
// Audio thread. Never blocks, never allocates.
int FirProcess(FirFilterSet* set, const float* src, float* dst, int n, int channel, int allowSwap);
bool FirChannelReady(const FirFilterSet* set, int channel);
void FreeFirFilterSet(FirFilterSet* set);

struct FirDirectTaps {
  float* taps = nullptr;
  int32_t tapCount = 0;
};

struct FirDirectDelay {
  float* delayLine = nullptr;  // 2 x tapCount floats, kept by the caller
  int32_t index = 0;
};

void MakeFirDirectTaps(float* owner, int tapCount, FirDirectTaps* out);
void MakeFirDirectDelay(const FirDirectTaps* taps, float* delayLine, FirDirectDelay* out);
void ClearFirDirectDelay(const FirDirectTaps* taps, int keep, FirDirectDelay* delay);
// Copies tapCount floats into the taps; the byte count copied.
int CopyFirDirectTaps(const float* src, FirDirectTaps* taps);
int FirDirectProcess(const FirDirectTaps* taps, FirDirectDelay* delay, const float* src, float* dst,
                     int n);

// ------------------------------------------------------------ vector helpers

int VectorSqrtInPlace(float* buffer, int n);
int VectorAbsInPlace(float* buffer, int n);
int VectorClampInPlace(float* buffer, int n, float lo, float hi);
int VectorScaleInPlace(float k, float* buffer, int n);
int VectorScale(const float* src, float k, float* dst, int n);
int VectorAddInPlace(const float* src, float* srcDst, int n);
int VectorMulInPlace(const float* src, float* srcDst, int n);
int ComplexMulInPlace(const float* src, float* srcDst, int n);
int ComplexPhase(const float* src, float* dst, int n);
int ComplexMagnitude(const float* src, float* dst, int n);
int ComplexPowerSpectrum(const float* src, float* dst, int n);
// buffer = k x log10(buffer).
int VectorToLogScaleInPlace(float* buffer, int n, float k);
int VectorMean(const float* src, int n, float* mean);
