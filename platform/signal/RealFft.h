// The real FFT of 2^order samples on FFTW (single precision), in the packed
// layout the DSP code uses: N real samples become N/2 + 1 complex bins in
// N + 2 floats, re and im interleaved, the imaginary parts of bin 0 and bin
// N/2 are 0. The inverse takes that layout back to N samples, divided by N.
//
// Planning goes through one process-wide lock (FFTW's planner is not
// thread-safe, so every FFTW plan of the program is made here); create() is meant for the main
// thread or for the rare transform of a large order. A created RealFft is immutable: its transforms
// may run on any number of threads at once (FFTW's new-array execute calls),
// take no lock and allocate nothing. Buffers need no particular alignment:
// a 16-byte aligned buffer runs the SIMD plan, any other the unaligned plan.
#pragma once

#include <memory>

namespace plat {

class RealFft {
 public:
  static constexpr int kMaxOrder = 27;

  // Null for an order outside 0..kMaxOrder or when FFTW cannot plan.
  static std::unique_ptr<RealFft> create(int order);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  int order() const { return order_; }
  int length() const { return 1 << order_; }

  // In place on N + 2 floats. Status kSignalOk, or kSignalNullPtrErr for a
  // null buffer (untouched).
  int forwardInPlace(float* buffer) const;
  int inverseInPlace(float* buffer) const;
  // N samples of src into N + 2 floats of dst (src is not changed; the two
  // may not overlap unless they are the same buffer).
  int forward(const float* src, float* dst) const;

 private:
  struct Plans;
  RealFft(int order, std::unique_ptr<Plans> plans);
  int order_;
  std::unique_ptr<Plans> plans_;
};

// One transform with a plan made and destroyed for this call (under the
// planner lock). For orders that no cached RealFft serves. Status as above,
// kSignalSizeErr for a bad order, kSignalMemAllocErr when FFTW cannot plan.
int realFftOnce(float* buffer, int order, bool inverse);

}  // namespace plat
