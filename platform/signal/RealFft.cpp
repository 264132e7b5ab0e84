#include "platform/signal/RealFft.h"

#include <fftw3.h>

#include <mutex>

#include "platform/signal/SignalStatus.h"

namespace plat {

namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe. Never
// destroyed: plans kept in statics are destroyed at exit after it.
std::mutex& plannerLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

bool isAligned(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)) == 0; }

void finishForward(float* buffer, int n) {
  // Bins 0 and N/2 are real; say so exactly.
  buffer[1] = 0.0f;
  if (n > 1) buffer[n + 1] = 0.0f;
}

void scaleInverse(float* buffer, int n) {
  const float k = 1.0f / static_cast<float>(n);
  for (int i = 0; i < n; ++i) buffer[i] *= k;
}

}  // namespace

struct RealFft::Plans {
  fftwf_plan forwardAligned = nullptr;
  fftwf_plan inverseAligned = nullptr;
  fftwf_plan forwardUnaligned = nullptr;
  fftwf_plan inverseUnaligned = nullptr;

  ~Plans() {
    std::lock_guard<std::mutex> guard(plannerLock());
    for (fftwf_plan p : {forwardAligned, inverseAligned, forwardUnaligned, inverseUnaligned})
      if (p) fftwf_destroy_plan(p);
  }
};

std::unique_ptr<RealFft> RealFft::create(int order) {
  if (order < 0 || order > kMaxOrder) return nullptr;
  auto plans = std::make_unique<Plans>();
  if (order > 0) {
    const int n = 1 << order;
    std::lock_guard<std::mutex> guard(plannerLock());
    float* probe = fftwf_alloc_real(static_cast<size_t>(n) + 2);
    if (!probe) return nullptr;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(probe);
    const unsigned flags = FFTW_ESTIMATE;
    plans->forwardAligned = fftwf_plan_dft_r2c_1d(n, probe, spectrum, flags);
    plans->inverseAligned = fftwf_plan_dft_c2r_1d(n, spectrum, probe, flags);
    plans->forwardUnaligned = fftwf_plan_dft_r2c_1d(n, probe, spectrum, flags | FFTW_UNALIGNED);
    plans->inverseUnaligned = fftwf_plan_dft_c2r_1d(n, spectrum, probe, flags | FFTW_UNALIGNED);
    fftwf_free(probe);
    const bool ok = plans->forwardAligned && plans->inverseAligned && plans->forwardUnaligned &&
                    plans->inverseUnaligned;
    if (!ok) {
      // ~Plans takes the planner lock itself.
      for (fftwf_plan* p : {&plans->forwardAligned, &plans->inverseAligned,
                            &plans->forwardUnaligned, &plans->inverseUnaligned})
        if (*p) fftwf_destroy_plan(*p), *p = nullptr;
      return nullptr;
    }
  }
  return std::unique_ptr<RealFft>(new RealFft(order, std::move(plans)));
}

RealFft::RealFft(int order, std::unique_ptr<Plans> plans)
    : order_(order), plans_(std::move(plans)) {}

RealFft::~RealFft() = default;

int RealFft::forwardInPlace(float* buffer) const {
  if (!buffer) return kSignalNullPtrErr;
  const int n = length();
  if (n > 1) {
    fftwf_plan plan = isAligned(buffer) ? plans_->forwardAligned : plans_->forwardUnaligned;
    fftwf_execute_dft_r2c(plan, buffer, reinterpret_cast<fftwf_complex*>(buffer));
  }
  finishForward(buffer, n);
  return kSignalOk;
}

int RealFft::inverseInPlace(float* buffer) const {
  if (!buffer) return kSignalNullPtrErr;
  const int n = length();
  if (n > 1) {
    fftwf_plan plan = isAligned(buffer) ? plans_->inverseAligned : plans_->inverseUnaligned;
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(buffer), buffer);
    scaleInverse(buffer, n);
  }
  return kSignalOk;
}

int RealFft::forward(const float* src, float* dst) const {
  if (!src || !dst) return kSignalNullPtrErr;
  if (src != dst)
    for (int i = 0, n = length(); i < n; ++i) dst[i] = src[i];
  return forwardInPlace(dst);
}

int realFftOnce(float* buffer, int order, bool inverse) {
  if (!buffer) return kSignalNullPtrErr;
  if (order < 0 || order > RealFft::kMaxOrder) return kSignalSizeErr;
  const int n = 1 << order;
  if (n == 1) {
    if (!inverse) finishForward(buffer, n);
    return kSignalOk;
  }
  auto* spectrum = reinterpret_cast<fftwf_complex*>(buffer);
  fftwf_plan plan;
  {
    // FFTW_ESTIMATE plans without touching the arrays, so the buffer itself
    // serves for planning.
    std::lock_guard<std::mutex> guard(plannerLock());
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    plan = inverse ? fftwf_plan_dft_c2r_1d(n, spectrum, buffer, flags)
                   : fftwf_plan_dft_r2c_1d(n, buffer, spectrum, flags);
  }
  if (!plan) return kSignalMemAllocErr;
  fftwf_execute(plan);
  {
    std::lock_guard<std::mutex> guard(plannerLock());
    fftwf_destroy_plan(plan);
  }
  if (inverse)
    scaleInverse(buffer, n);
  else
    finishForward(buffer, n);
  return kSignalOk;
}

}  // namespace plat
