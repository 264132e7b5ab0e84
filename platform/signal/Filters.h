// FIR and IIR filters on float blocks, with delay lines that can be read and
// written (the DSP wrappers carry a FIR's delay line from one set of taps to
// the next, and clear an IIR's).
//
// A filter object belongs to one thread at a time: process() never blocks
// and never allocates (what it needs is allocated by create()). create()
// allocates and may run on any thread. src and dst may be the same buffer.
#pragma once

#include <memory>
#include <vector>

namespace plat {

// y[n] = sum over k of taps[k] x[n - k]. The delay line holds tapCount
// values, element i being x[-1 - i] (the newest input first).
class FirFilter {
 public:
  // Null for a null tap array or tapCount below 1. initialDelay, when given,
  // holds tapCount values in the delay-line order; else the line is zero.
  static std::unique_ptr<FirFilter> create(const float* taps, int tapCount,
                                           const float* initialDelay);

  int tapCount() const { return static_cast<int>(taps_.size()); }
  void process(const float* src, float* dst, int n);
  // Copies tapCount values of the delay line out, or in.
  void getDelayLine(float* out) const;
  void setDelayLine(const float* in);

 private:
  std::vector<float> taps_;
  std::vector<float> history_;  // x[-1 - i]
  std::vector<float> next_;     // the history after the block being filtered
};

// The stateless direct FIR: the caller keeps a delay line of 2 x tapCount
// floats and its index (0 ... tapCount - 1); each input is written twice, at
// index and index + tapCount, so that the tapCount newest values always lie
// in one run.
void firDirect(const float* taps, int tapCount, float* delayLine, int* index, const float* src,
               float* dst, int n);

// Direct-form IIR of an order, or a cascade of biquad sections, both as
// transposed direct form II. Direct-form taps are b0 ... bOrder, then
// a0 ... aOrder (2 x order + 2 floats); biquad taps are b0 b1 b2 a0 a1 a2 per
// section. Taps are normalised by their a0.
class IirFilter {
 public:
  enum class Kind { DirectForm, Biquads };

  // Null for a null tap array, an order (or section count) below 1, or an
  // a0 of 0. The delay line starts at zero.
  static std::unique_ptr<IirFilter> createDirectForm(const float* taps, int order);
  static std::unique_ptr<IirFilter> createBiquads(const float* taps, int sections);

  Kind kind() const { return kind_; }
  // Direct form: order floats; biquads: 2 x sections floats.
  int delayLength() const { return static_cast<int>(state_.size()); }
  // False (taps unchanged) for null taps or an a0 of 0.
  bool setTaps(const float* taps);
  void setDelayLine(const float* in);  // delayLength() values; null clears
  void getDelayLine(float* out) const;
  void process(const float* src, float* dst, int n);

 private:
  IirFilter(Kind kind, int order);
  Kind kind_;
  int order_;                  // order, or sections
  std::vector<double> b_, a_;  // normalised; a_[0] unused
  std::vector<double> state_;
};

}  // namespace plat
