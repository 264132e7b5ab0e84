#include "platform/signal/Filters.h"

#include <algorithm>

namespace plat {

std::unique_ptr<FirFilter> FirFilter::create(const float* taps, int tapCount,
                                             const float* initialDelay) {
  if (!taps || tapCount < 1) return nullptr;
  auto f = std::unique_ptr<FirFilter>(new FirFilter);
  f->taps_.assign(taps, taps + tapCount);
  f->history_.assign(static_cast<size_t>(tapCount), 0.0f);
  f->next_.assign(static_cast<size_t>(tapCount), 0.0f);
  if (initialDelay) f->setDelayLine(initialDelay);
  return f;
}

void FirFilter::getDelayLine(float* out) const {
  if (out) std::copy(history_.begin(), history_.end(), out);
}

void FirFilter::setDelayLine(const float* in) {
  if (in) std::copy(in, in + history_.size(), history_.begin());
}

void FirFilter::process(const float* src, float* dst, int n) {
  if (!src || !dst || n <= 0) return;
  const int t = tapCount();
  // The history after this block, taken before dst may overwrite src.
  for (int i = 0; i < t; ++i)
    next_[static_cast<size_t>(i)] = i < n ? src[n - 1 - i] : history_[static_cast<size_t>(i - n)];
  // Backwards, so that an in-place block still reads its own inputs.
  const float* h = taps_.data();
  for (int j = n - 1; j >= 0; --j) {
    double acc = 0.0;
    const int direct = std::min(j + 1, t);
    for (int k = 0; k < direct; ++k) acc += double{h[k]} * src[j - k];
    for (int k = direct; k < t; ++k) acc += double{h[k]} * history_[static_cast<size_t>(k - j - 1)];
    dst[j] = static_cast<float>(acc);
  }
  history_.swap(next_);
}

void firDirect(const float* taps, int tapCount, float* delayLine, int* index, const float* src,
               float* dst, int n) {
  if (!taps || tapCount < 1 || !delayLine || !index || !src || !dst || n <= 0) return;
  int at = *index;
  if (at < 0 || at >= tapCount) at = 0;
  for (int j = 0; j < n; ++j) {
    // Newest value at delayLine[at + tapCount - 1 ... ] read backwards:
    // store x at at and at + tapCount, then the run at + 1 ... at + tapCount
    // holds the tapCount newest inputs oldest first.
    const float x = src[j];
    delayLine[at] = x;
    delayLine[at + tapCount] = x;
    const float* run = delayLine + at + 1;  // oldest ... newest
    double acc = 0.0;
    for (int k = 0; k < tapCount; ++k) acc += double{taps[k]} * run[tapCount - 1 - k];
    dst[j] = static_cast<float>(acc);
    if (++at == tapCount) at = 0;
  }
  *index = at;
}

IirFilter::IirFilter(Kind kind, int order) : kind_(kind), order_(order) {
  const size_t coefficients =
      kind == Kind::DirectForm ? static_cast<size_t>(order) + 1 : 3 * static_cast<size_t>(order);
  b_.assign(coefficients, 0.0);
  a_.assign(coefficients, 0.0);
  state_.assign(
      kind == Kind::DirectForm ? static_cast<size_t>(order) : 2 * static_cast<size_t>(order), 0.0);
}

std::unique_ptr<IirFilter> IirFilter::createDirectForm(const float* taps, int order) {
  if (!taps || order < 1) return nullptr;
  auto f = std::unique_ptr<IirFilter>(new IirFilter(Kind::DirectForm, order));
  if (!f->setTaps(taps)) return nullptr;
  return f;
}

std::unique_ptr<IirFilter> IirFilter::createBiquads(const float* taps, int sections) {
  if (!taps || sections < 1) return nullptr;
  auto f = std::unique_ptr<IirFilter>(new IirFilter(Kind::Biquads, sections));
  if (!f->setTaps(taps)) return nullptr;
  return f;
}

bool IirFilter::setTaps(const float* taps) {
  if (!taps) return false;
  if (kind_ == Kind::DirectForm) {
    const int m = order_ + 1;
    const double a0 = taps[m];
    if (a0 == 0.0) return false;
    for (int i = 0; i < m; ++i) {
      b_[static_cast<size_t>(i)] = taps[i] / a0;
      a_[static_cast<size_t>(i)] = taps[m + i] / a0;
    }
    return true;
  }
  for (int s = 0; s < order_; ++s)
    if (taps[6 * s + 3] == 0.0f) return false;
  for (int s = 0; s < order_; ++s) {
    const float* t = taps + 6 * s;
    const double a0 = t[3];
    for (int i = 0; i < 3; ++i) {
      b_[static_cast<size_t>(3 * s + i)] = t[i] / a0;
      a_[static_cast<size_t>(3 * s + i)] = t[3 + i] / a0;
    }
  }
  return true;
}

void IirFilter::setDelayLine(const float* in) {
  for (size_t i = 0; i < state_.size(); ++i) state_[i] = in ? in[i] : 0.0;
}

void IirFilter::getDelayLine(float* out) const {
  if (!out) return;
  for (size_t i = 0; i < state_.size(); ++i) out[i] = static_cast<float>(state_[i]);
}

void IirFilter::process(const float* src, float* dst, int n) {
  if (!src || !dst || n <= 0) return;
  double* z = state_.data();
  if (kind_ == Kind::DirectForm) {
    const int m = order_;
    const double* b = b_.data();
    const double* a = a_.data();
    for (int j = 0; j < n; ++j) {
      const double x = src[j];
      const double y = b[0] * x + z[0];
      for (int k = 0; k + 1 < m; ++k) z[k] = b[k + 1] * x - a[k + 1] * y + z[k + 1];
      z[m - 1] = b[m] * x - a[m] * y;
      dst[j] = static_cast<float>(y);
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    double v = src[j];
    for (int s = 0; s < order_; ++s) {
      const double* b = b_.data() + 3 * s;
      const double* a = a_.data() + 3 * s;
      double* zs = z + 2 * s;
      const double y = b[0] * v + zs[0];
      zs[0] = b[1] * v - a[1] * y + zs[1];
      zs[1] = b[2] * v - a[2] * y;
      v = y;
    }
    dst[j] = static_cast<float>(v);
  }
}

}  // namespace plat
