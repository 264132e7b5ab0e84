#include "DSP/SignalWrappers.h"

#include <cstring>
#include <thread>

#include "core/Memory.h"
#include "platform/signal/Filters.h"
#include "platform/signal/RealFft.h"
#include "platform/signal/SignalStatus.h"
#include "platform/signal/Vectors.h"

namespace {

constexpr int kMaxIirOrder = 65536;
constexpr int kPrepareYields = 10000;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int orderOf(int n) {
  int order = 0;
  while ((1 << order) < n) ++order;
  return order;
}

float* allocFloats(int count, int memType) {
  return static_cast<float*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(count) * sizeof(float), memType));
}

void freeFloats(float* p, int count, int memType) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(count) * sizeof(float), memType);
}

}  // namespace

// ---------------------------------------------------------------- FFT set-ups

int InitFftSetup(FftSetup* setup, int n) {
  if (!setup || n < 1) return setup ? setup->status : plat::kSignalNullPtrErr;
  // A length that is not a power of two would have the transform write past
  // the caller's n + 2 floats; refuse it.
  if (!isPowerOfTwo(n) || n > (1 << plat::RealFft::kMaxOrder))
    return setup->status = plat::kSignalNullPtrErr;
  if (setup->spec) ReleaseFftSpec(setup);
  if (setup->workBuffer) {
    MyGlobalFreeMemPtr(setup->workBuffer, static_cast<unsigned>(setup->workBufferSize),
                       kDspMemTypeFft);
    setup->workBuffer = nullptr;
    setup->workBufferSize = 0;
  }
  setup->length = n;
  std::unique_ptr<plat::RealFft> fft = plat::RealFft::create(orderOf(n));
  if (!fft) return setup->status = plat::kSignalMemAllocErr;
  setup->spec = fft.release();
  return setup->status = plat::kSignalOk;
}

void ReleaseFftSpec(FftSetup* setup) {
  if (!setup) return;
  if (setup->spec) {
    delete setup->spec;
    setup->status = plat::kSignalOk;
  } else {
    setup->status = plat::kSignalNullPtrErr;
  }
  if (setup->workBuffer)
    MyGlobalFreeMemPtr(setup->workBuffer, static_cast<unsigned>(setup->workBufferSize),
                       kDspMemTypeFft);
  setup->spec = nullptr;
  setup->workBuffer = nullptr;
  setup->workBufferSize = 0;
}

int FftForward(FftSetup* setup, const float* src, float* dst, int n) {
  if (!setup) return plat::kSignalNullPtrErr;
  if (!setup->spec || n != setup->length) return setup->status;
  return setup->status = setup->spec->forward(src, dst);
}

int FftForwardInPlace(FftSetup* setup, float* buffer, int n) {
  if (!setup) return plat::kSignalNullPtrErr;
  if (!setup->spec || n != setup->length) return setup->status;
  return setup->status = setup->spec->forwardInPlace(buffer);
}

int FftInverseInPlace(FftSetup* setup, float* buffer, int n) {
  if (!setup) return plat::kSignalNullPtrErr;
  if (!setup->spec || n != setup->length) return setup->status;
  return setup->status = setup->spec->inverseInPlace(buffer);
}

void FreeFftSetupArray(FftSetupArray* array) {
  if (!array) return;
  if (!array->setups || !array->inUse) array->status = plat::kSignalNullPtrErr;
  if (array->setups && array->inUse)
    for (int i = 0; i < array->count; ++i)
      if (array->inUse[i]) {
        if (array->setups[i]) ReleaseFftSpec(array->setups[i]);
        array->setups[i] = nullptr;
        array->inUse[i] = 0;
      }
  const unsigned count = array->count > 0 ? static_cast<unsigned>(array->count) : 0;
  if (array->setups)
    MyGlobalFreeMemPtr(array->setups, count * sizeof(FftSetup*), kDspMemTypeFilters);
  if (array->inUse) MyGlobalFreeMemPtr(array->inUse, count, kDspMemTypeFilters);
  array->setups = nullptr;
  array->inUse = nullptr;
  array->count = 0;
}

// --------------------------------------------------------------- IIR filters

namespace {

int initIir(IirFilter* filter, int order, const float* taps, int kind) {
  if (!filter) return plat::kSignalNullPtrErr;
  if (order < 1 || order > kMaxIirOrder) return filter->status = plat::kSignalSizeErr;
  if (filter->state || filter->taps) FreeIirFilter(filter);
  const int tapCount = kind == 1 ? 2 * order + 2 : 6 * order;
  float* buffer = allocFloats(tapCount, kDspMemTypeFilters);
  if (!buffer) return filter->status = plat::kSignalMemAllocErr;
  if (taps) {
    std::memcpy(buffer, taps, static_cast<size_t>(tapCount) * sizeof(float));
  } else {
    std::memset(buffer, 0, static_cast<size_t>(tapCount) * sizeof(float));
    if (kind == 1) {
      buffer[0] = 1.0f;          // b0
      buffer[order + 1] = 1.0f;  // a0
    } else {
      for (int s = 0; s < order; ++s) buffer[6 * s] = buffer[6 * s + 3] = 1.0f;
    }
  }
  filter->kind = kind;
  filter->order = order;
  filter->tapCount = tapCount;
  filter->taps = buffer;
  std::unique_ptr<plat::IirFilter> state = kind == 1
                                               ? plat::IirFilter::createDirectForm(buffer, order)
                                               : plat::IirFilter::createBiquads(buffer, order);
  if (!state) return filter->status = plat::kSignalSizeErr;  // an a0 of 0
  filter->state = state.release();
  return filter->status = plat::kSignalOk;
}

}  // namespace

int InitIirFilter(IirFilter* filter, int order, const float* taps) {
  return initIir(filter, order, taps, 1);
}

int InitIirBiquads(IirFilter* filter, int sections, const float* taps) {
  return initIir(filter, sections, taps, 2);
}

int SetIirTaps(IirFilter* filter, const float* taps, int clearDelay) {
  if (!filter) return plat::kSignalNullPtrErr;
  if (!filter->state || !taps) return filter->status = plat::kSignalNullPtrErr;
  if (!filter->state->setTaps(taps)) return filter->status = plat::kSignalSizeErr;
  if (clearDelay && filter->taps) {
    const int n = filter->kind * filter->order;
    std::memset(filter->taps, 0, static_cast<size_t>(n) * sizeof(float));
    filter->state->setDelayLine(filter->taps);
  }
  return filter->status = plat::kSignalOk;
}

int ResetIirDelay(IirFilter* filter) {
  if (!filter) return plat::kSignalNullPtrErr;
  if (!filter->taps || !filter->state) return filter->status;
  std::memset(filter->taps, 0, static_cast<size_t>(filter->tapCount) * sizeof(float));
  filter->state->setDelayLine(filter->taps);
  return filter->status = plat::kSignalOk;
}

float* GetIirTaps(IirFilter* filter, int* tapCount) {
  if (!filter) return nullptr;
  if (tapCount) *tapCount = filter->tapCount;
  return filter->taps;
}

int IirProcess(IirFilter* filter, const float* src, float* dst, int n) {
  if (!filter) return plat::kSignalNullPtrErr;
  if (!filter->state || !src || !dst) return filter->status = plat::kSignalNullPtrErr;
  if (n < 1) return filter->status = plat::kSignalSizeErr;
  filter->state->process(src, dst, n);
  return filter->status = plat::kSignalOk;
}

int IirProcessInPlace(IirFilter* filter, float* buffer, int n) {
  return IirProcess(filter, buffer, buffer, n);
}

void FreeIirFilter(IirFilter* filter) {
  if (!filter) return;
  if (filter->state) {
    delete filter->state;
    filter->state = nullptr;
    filter->status = plat::kSignalOk;
  } else {
    filter->status = plat::kSignalNullPtrErr;
  }
  freeFloats(filter->taps, filter->tapCount, kDspMemTypeFilters);
  filter->taps = nullptr;
}

// --------------------------------------------------------------- FIR filters

namespace {

void swapFirStates(FirFilterSet* set) {
  const int channels = set->channelCount.load(std::memory_order_relaxed);
  for (int c = 0; c < channels && c < 2; ++c) {
    plat::FirFilter* cur = set->current[c].load(std::memory_order_relaxed);
    plat::FirFilter* next = set->pending[c].load(std::memory_order_relaxed);
    if (!next) continue;
    if (set->transferBuffer) {
      std::memset(set->transferBuffer, 0,
                  static_cast<size_t>(set->transferCapacity) * sizeof(float));
      if (cur) cur->getDelayLine(set->transferBuffer);
      next->setDelayLine(set->transferBuffer);
    }
    set->retired[c].store(cur, std::memory_order_relaxed);
    set->current[c].store(next, std::memory_order_relaxed);
    set->pending[c].store(nullptr, std::memory_order_relaxed);
  }
}

}  // namespace

int PrepareFirTaps(FirFilterSet* set, const float* taps, int tapCount,
                   const float* const* initialDelayLines, int channels) {
  if (!set) return plat::kSignalNullPtrErr;
  if (!taps) return set->status = plat::kSignalNullPtrErr;
  if (channels == 0) channels = set->channelCount.load();
  if (tapCount < 1 || channels < 1 || channels > 2) return set->status = plat::kSignalSizeErr;

  // Take back a preparation the audio thread has not taken yet; wait
  // (bounded) while it swaps.
  bool idle = false;
  for (int i = 0; i <= kPrepareYields && !idle; ++i) {
    uint8_t state = set->swapState.load(std::memory_order_acquire);
    if (state == kFirSwapping) {
      std::this_thread::yield();
      continue;
    }
    idle = state == kFirSwapIdle ||
           set->swapState.compare_exchange_strong(state, kFirSwapIdle, std::memory_order_acq_rel);
  }
  if (!idle) return set->status = plat::kSignalNullPtrErr;

  for (int c = 0; c < 2; ++c) {
    plat::FirFilter* old = set->retired[c].load(std::memory_order_relaxed);
    if (!old) continue;
    if (set->pending[c].load(std::memory_order_relaxed) == old)
      set->pending[c].store(nullptr, std::memory_order_relaxed);
    delete old;
    set->retired[c].store(nullptr, std::memory_order_relaxed);
  }

  if (set->transferCapacity < tapCount) {
    float* buffer = allocFloats(tapCount, kDspMemTypeFft);
    if (!buffer) return set->status = plat::kSignalMemAllocErr;
    freeFloats(set->transferBuffer, set->transferCapacity, kDspMemTypeFft);
    set->transferBuffer = buffer;
    set->transferCapacity = tapCount;
  }

  for (int c = 0; c < channels; ++c) {
    plat::FirFilter* old = set->pending[c].load(std::memory_order_relaxed);
    if (old && old != set->current[c].load(std::memory_order_relaxed)) delete old;
    set->pending[c].store(nullptr, std::memory_order_relaxed);
    std::unique_ptr<plat::FirFilter> made =
        plat::FirFilter::create(taps, tapCount, initialDelayLines ? initialDelayLines[c] : nullptr);
    if (!made) return set->status = plat::kSignalMemAllocErr;
    set->pending[c].store(made.release(), std::memory_order_relaxed);
  }
  set->channelCount.store(channels, std::memory_order_relaxed);

  if (!set->current[0].load(std::memory_order_relaxed)) {
    // The first preparation: nothing plays yet, so the states are current
    // at once (the pending slots keep the same pointers).
    for (int c = 0; c < channels; ++c)
      set->current[c].store(set->pending[c].load(std::memory_order_relaxed),
                            std::memory_order_release);
  } else {
    set->swapState.store(kFirSwapPending, std::memory_order_release);
  }
  return set->status = plat::kSignalOk;
}

int FirProcess(FirFilterSet* set, const float* src, float* dst, int n, int channel, int allowSwap) {
  if (!set) return plat::kSignalNullPtrErr;
  if (channel < 0 || channel > 1) return set->status.load(std::memory_order_relaxed);
  if (channel == 0 && allowSwap) {
    uint8_t expected = kFirSwapPending;
    if (set->swapState.compare_exchange_strong(expected, kFirSwapping, std::memory_order_acq_rel)) {
      swapFirStates(set);
      set->swapState.store(kFirSwapIdle, std::memory_order_release);
    }
  }
  plat::FirFilter* state = set->current[channel].load(std::memory_order_acquire);
  if (!state || !src || !dst) return plat::kSignalNullPtrErr;
  if (n < 1) return plat::kSignalSizeErr;
  state->process(src, dst, n);
  return plat::kSignalOk;
}

bool FirChannelReady(const FirFilterSet* set, int channel) {
  return set && channel >= 0 && channel < 2 && channel < set->channelCount.load() &&
         set->current[channel].load() != nullptr;
}

void FreeFirFilterSet(FirFilterSet* set) {
  if (!set) return;
  std::atomic<plat::FirFilter*>* slots[6] = {&set->current[0], &set->current[1], &set->pending[0],
                                             &set->pending[1], &set->retired[0], &set->retired[1]};
  plat::FirFilter* freed[6] = {};
  int freedCount = 0;
  bool empty = false;
  for (auto* slot : slots) {
    plat::FirFilter* state = slot->exchange(nullptr);
    if (!state) {
      empty = true;
      continue;
    }
    bool seen = false;
    for (int i = 0; i < freedCount; ++i) seen = seen || freed[i] == state;
    if (!seen) {
      freed[freedCount++] = state;
      delete state;
    }
  }
  set->status = empty ? plat::kSignalNullPtrErr : plat::kSignalOk;
  freeFloats(set->transferBuffer, set->transferCapacity, kDspMemTypeFft);
  set->transferBuffer = nullptr;
  set->transferCapacity = 0;
  set->channelCount = 0;
  set->swapState = kFirSwapIdle;
}

void MakeFirDirectTaps(float* owner, int tapCount, FirDirectTaps* out) {
  if (!out) return;
  out->taps = owner;
  out->tapCount = owner && tapCount > 0 ? tapCount : 0;
}

void MakeFirDirectDelay(const FirDirectTaps*, float* delayLine, FirDirectDelay* out) {
  if (!out) return;
  out->delayLine = delayLine;
  out->index = 0;
}

void ClearFirDirectDelay(const FirDirectTaps* taps, int keep, FirDirectDelay* delay) {
  if (!taps || !delay || !delay->delayLine || keep || taps->tapCount < 1) return;
  std::memset(delay->delayLine, 0, 2 * static_cast<size_t>(taps->tapCount) * sizeof(float));
  delay->index = 0;
}

int CopyFirDirectTaps(const float* src, FirDirectTaps* taps) {
  if (!src || !taps || !taps->taps || taps->tapCount < 1) return 0;
  const size_t bytes = static_cast<size_t>(taps->tapCount) * sizeof(float);
  std::memmove(taps->taps, src, bytes);
  return static_cast<int>(bytes);
}

int FirDirectProcess(const FirDirectTaps* taps, FirDirectDelay* delay, const float* src, float* dst,
                     int n) {
  if (!taps || !delay || !taps->taps || !delay->delayLine || !src || !dst)
    return plat::kSignalNullPtrErr;
  if (taps->tapCount < 1 || n < 1) return plat::kSignalSizeErr;
  plat::firDirect(taps->taps, taps->tapCount, delay->delayLine, &delay->index, src, dst, n);
  return plat::kSignalOk;
}

// ------------------------------------------------------------ vector helpers

int VectorSqrtInPlace(float* buffer, int n) { return plat::vectorSqrtInPlace(buffer, n); }
int VectorAbsInPlace(float* buffer, int n) { return plat::vectorAbsInPlace(buffer, n); }
int VectorClampInPlace(float* buffer, int n, float lo, float hi) {
  return plat::vectorClampInPlace(buffer, n, lo, hi);
}
int VectorScaleInPlace(float k, float* buffer, int n) {
  return plat::vectorScaleInPlace(k, buffer, n);
}
int VectorScale(const float* src, float k, float* dst, int n) {
  return plat::vectorScale(src, k, dst, n);
}
int VectorAddInPlace(const float* src, float* srcDst, int n) {
  return plat::vectorAddInPlace(src, srcDst, n);
}
int VectorMulInPlace(const float* src, float* srcDst, int n) {
  return plat::vectorMulInPlace(src, srcDst, n);
}
int ComplexMulInPlace(const float* src, float* srcDst, int n) {
  return plat::complexMulInPlace(src, srcDst, n);
}
int ComplexPhase(const float* src, float* dst, int n) { return plat::complexPhase(src, dst, n); }
int ComplexMagnitude(const float* src, float* dst, int n) {
  return plat::complexMagnitude(src, dst, n);
}
int ComplexPowerSpectrum(const float* src, float* dst, int n) {
  return plat::complexPowerSpectrum(src, dst, n);
}
int VectorToLogScaleInPlace(float* buffer, int n, float k) {
  const int status = plat::vectorLnInPlace(buffer, n);
  if (status < 0) return status;
  const int scaled = plat::vectorScaleInPlace(k * 0.4342944819f, buffer, n);
  return scaled != plat::kSignalOk ? scaled : status;
}
int VectorMean(const float* src, int n, float* mean) { return plat::vectorMean(src, n, mean); }
