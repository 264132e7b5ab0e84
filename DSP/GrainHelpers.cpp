#include "DSP/GrainHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "DSP/FftByLength.h"
#include "core/Memory.h"
#include "core/Progress.h"

namespace {

constexpr double kGrainPi = 3.1415926535;

bool KeepGoing() { return processingCancelState().goOn.load(std::memory_order_relaxed) != 0; }

// The weight of fade step v of u frames; shape 0 linear, 1 raised cosine.
double FadeWeight(int shape, double v, int u) {
  if (shape == 0) return v / u;
  return (1.0 - std::cos(v * 2.0 * kGrainPi / (2.0 * u - 1.0))) * 0.5;
}

template <typename T>
T StoreSample(double v);
template <>
float StoreSample<float>(double v) {
  return static_cast<float>(v);
}
template <>
int16_t StoreSample<int16_t>(double v) {
  // Truncated toward zero and saturated: an over must not wrap around.
  v = std::trunc(v);
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

template <typename T>
void OverlapAddGrain(const T* source, int sourceFrames, T* target, int bypass, int sourceOffset,
                     int grainFrames, float fadeIn, int fadeInShape, float fadeOut,
                     int fadeOutShape, int targetOffset, int extraOffset) {
  if (!source || !target || grainFrames <= 0) return;
  int middle = static_cast<int>(grainFrames - (fadeIn + fadeOut));
  int in = static_cast<int>(fadeIn), out = static_cast<int>(fadeOut);
  if (middle < 0) {
    middle = grainFrames;
    in = out = 0;
  }
  if (2.0 * sourceFrames - fadeIn <= 2.0 * (double(sourceOffset) + grainFrames + extraOffset))
    extraOffset = 0;
  if (bypass == 1) return;
  int s = sourceOffset + extraOffset;
  if (s < 0) s = sourceOffset;
  if (s < 0 || targetOffset < 0) return;
  int t = targetOffset;

  auto frame = [&](double weight, bool add) {
    if (s >= sourceFrames) return false;  // the source is used up
    for (int c = 0; c < 2; ++c) {
      const double v = static_cast<double>(source[2 * s + c]) * weight;
      T& dst = target[2 * t + c];
      dst = StoreSample<T>(add ? static_cast<double>(dst) + v : v);
    }
    ++s;
    ++t;
    return true;
  };

  if (fadeInShape == 0 || fadeInShape == 1)
    for (int v = 0; v < in; ++v)
      if (!frame(FadeWeight(fadeInShape, v, in), true)) return;
  for (int v = 0; v < middle; ++v)
    if (!frame(1.0, false)) return;
  if (fadeOutShape == 0 || fadeOutShape == 1)
    for (int v = 0; v < out; ++v)
      if (!frame(FadeWeight(fadeOutShape, out - v, out), true)) return;
}

// A float buffer of memory type 35, zero-filled, for one call.
class GrainBuffer {
 public:
  explicit GrainBuffer(int count)
      : bytes_(static_cast<unsigned>(count) * sizeof(float)),
        data_(static_cast<float*>(MyGlobalAllocMemPtr(bytes_, kGrainMemType))) {
    if (data_) std::memset(data_, 0, bytes_);
  }
  ~GrainBuffer() {
    if (data_) MyGlobalFreeMemPtr(data_, bytes_, kGrainMemType);
  }
  GrainBuffer(const GrainBuffer&) = delete;
  GrainBuffer& operator=(const GrainBuffer&) = delete;
  float* get() const { return data_; }

 private:
  unsigned bytes_;
  float* data_;
};

bool PowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

}  // namespace

int RoundToInt(double x, double mode) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  double v;
  if (mode == 0.0)
    v = x >= 0.0 ? x + 1e-6 : x - 0.999999;
  else if (mode == 1.0)
    v = x >= 0.0 ? x + 0.999999 : x - 1e-6;
  else
    v = x >= 0.0 ? x + 0.5 : x - 0.5;
  v = std::trunc(v);
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

double SemitonesToPeriodRatio(double semitones) {
  // 2^(-s / 12) directly: the same value as 1 / (2^(1/12))^s, and exact for
  // whole octaves.
  return std::exp2(-semitones / 12.0);
}

void OverlapAddGrainFloat(const float* source, int sourceFrames, float* target, int, int bypass,
                          int sourceOffset, int grainFrames, float fadeIn, int fadeInShape,
                          float fadeOut, int fadeOutShape, int targetOffset, int extraOffset) {
  OverlapAddGrain(source, sourceFrames, target, bypass, sourceOffset, grainFrames, fadeIn,
                  fadeInShape, fadeOut, fadeOutShape, targetOffset, extraOffset);
}

void OverlapAddGrain16(const int16_t* source, int sourceFrames, int16_t* target, int, int bypass,
                       int sourceOffset, int grainFrames, float fadeIn, int fadeInShape,
                       float fadeOut, int fadeOutShape, int targetOffset, int extraOffset) {
  OverlapAddGrain(source, sourceFrames, target, bypass, sourceOffset, grainFrames, fadeIn,
                  fadeInShape, fadeOut, fadeOutShape, targetOffset, extraOffset);
}

int FindGrainAlignment(const float* floatSource, const int16_t* shortSource, float* first,
                       float* second, int sourceFrames, int, int position1, int copyLength1,
                       int position2, int copyLength2, int fftSize, int bins, int segment,
                       double divisor, double* dissimilarity) {
  if (position1 < 0 || position2 < 0) return 0;
  if (!PowerOfTwo(fftSize) || segment < 0) return 0;
  const bool withSource = floatSource || shortSource;
  GrainBuffer ownFirst(withSource ? 2 * fftSize : 1), ownSecond(withSource ? 2 * fftSize : 1);
  int signalLength = fftSize;  // the values a signal buffer is known to hold
  if (withSource) {
    if (2LL * sourceFrames < 2LL * position1 + 2048 || 2LL * sourceFrames < 2LL * position2 + 2048)
      return 0;
    first = ownFirst.get();
    second = ownSecond.get();
    if (!first || !second) return 0;
    signalLength = 2 * fftSize;
    auto monoSum = [&](float* dst, int position) {
      const int frames = std::min({segment, sourceFrames - position, fftSize});
      for (int i = 0; i < frames; ++i) {
        const int e = 2 * (position + i);
        dst[i] = floatSource ? floatSource[e] + floatSource[e + 1]
                             : static_cast<float>(shortSource[e]) + shortSource[e + 1];
      }
    };
    monoSum(first, position1);
    monoSum(second, position2);
  } else if (!first || !second) {
    return 0;
  }

  // The pieces as they were, for the similarity measure.
  copyLength1 = std::clamp(copyLength1, 0, signalLength);
  copyLength2 = std::clamp(copyLength2, 0, signalLength);
  std::vector<float> copy1, copy2;
  if (dissimilarity) {
    copy1.assign(second, second + copyLength1);
    copy2.assign(first, first + copyLength2);
  }

  if (FftForwardN(first, fftSize) != 0 || FftForwardN(second, fftSize) != 0) return 0;
  const int topBin = std::clamp(bins, 0, fftSize / 2);
  for (int k = 0; k <= topBin && KeepGoing(); ++k) {
    const float fr = first[2 * k], fi = first[2 * k + 1];
    const float sr = second[2 * k], si = -second[2 * k + 1];
    second[2 * k] = sr * fr - si * fi;
    second[2 * k + 1] = sr * fi + si * fr;
  }
  if (FftInverseN(second, fftSize) != 0) return 0;
  const float* c = second;

  const int h = std::min(segment / 2, fftSize / 2);
  double best = c[0];
  int lag = 0;
  for (int k = 1; k <= h - 1; ++k)
    if (c[k - 1] < c[k] && !(c[k + 1] > c[k])) {
      const double candidate = (1.0 - double(k) / fftSize) * c[k];
      if (candidate > best) {
        best = candidate;
        lag = k;
      }
    }
  for (int j = std::max(fftSize - h, 1); j <= fftSize - 2; ++j)
    if (c[j - 1] < c[j] && !(c[j + 1] > c[j])) {
      const double candidate = (double(j) / fftSize) * c[j];
      if (candidate > best) {
        best = candidate;
        lag = j - fftSize;
      }
    }
  lag = std::clamp(lag, -h, h);
  double scaled = divisor != 0.0 ? lag / divisor : lag;
  if (!std::isfinite(scaled)) scaled = 0.0;
  const int result = static_cast<int>(std::trunc(std::clamp(scaled, -2147483648.0, 2147483647.0)));

  if (dissimilarity) {
    // copy1 holds the second signal, copy2 the first: for a positive lag
    // the first signal is read from L on, otherwise the second from |L| on.
    const int L = result;
    const int offset1 = L <= 0 ? -L : 0;
    const int offset2 = L > 0 ? L : 0;
    int n = segment - std::abs(L);
    n = std::clamp(n, 0, std::min(copyLength1, copyLength2));
    n = std::min({n, std::max(copyLength1 - offset1, 0), std::max(copyLength2 - offset2, 0)});
    double S = 0, A = 0, B = 0;
    for (int i = 0; i < n; ++i) {
      const double a = copy1[offset1 + i] / 65535.0;
      const double b = copy2[offset2 + i] / 65535.0;
      S += (a + b) * (a + b);
      A += a * a;
      B += b * b;
    }
    const double e =
        (S == 0.0 || n < 1) ? 0.5 : (std::sqrt(A) + std::sqrt(B)) / (2.0 * std::sqrt(S));
    *dissimilarity = 4.0 * e - 2.0;
  }
  return result;
}

void FindSpliceAdjustments(int, const float* block, int frames1, int start2, int end2, int skip,
                           int* spliceShift, int* attackOffset) {
  int shift = 0, attack = 0;
  if (!skip && block) {
    constexpr int kWindow = 200, kWindows = 10;
    float peak1[kWindows] = {}, mean1[kWindows] = {}, peak2[kWindows] = {}, mean2[kWindows] = {};
    int signs1[kWindows] = {};
    const int values1 = 2 * std::max(frames1, 0);
    const int values2 = 2 * std::max(end2 - start2, 0);
    const int windows1 = std::min(kWindows, values1 / kWindow);
    const int windows2 = std::min(kWindows, values2 / kWindow);
    for (int w = 0; w < windows1; ++w) {
      const float* x = block + w * kWindow;
      float peak = 0, sum = 0;
      int signs = 0;
      for (int i = 0; i < kWindow; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        sum += std::fabs(x[i]);
        if (i > 0 && x[i - 1] * x[i] < 0) ++signs;
      }
      peak1[w] = peak;
      mean1[w] = sum * 0.005f;
      signs1[w] = signs;
    }
    for (int w = 0; w < windows2; ++w) {
      const float* x = block + values1 + w * kWindow;
      float peak = 0, sum = 0;
      for (int i = 0; i < kWindow; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        sum += std::fabs(x[i]);
      }
      peak2[w] = peak;
      mean2[w] = sum * 0.005f;
    }
    (void)mean1;
    (void)mean2;
    int quiet = -1, drop = -1, noise = -1;
    for (int k = windows1 - 1; k >= 0 && quiet < 0; --k)
      if (peak1[k] < 5.0f) quiet = k;
    const float ref = (peak2[0] + peak1[kWindows - 1]) / 2.0f;
    for (int k = windows1 - 1; k >= 1 && drop < 0; --k)
      if (peak1[k] < ref * 0.1f) drop = k;
    for (int k = windows1 - 1; k >= 1 && noise < 0; --k)
      if (std::abs(signs1[k] - signs1[k - 1]) > 40 && std::min(signs1[k], signs1[k - 1]) < 4)
        noise = k;
    for (int i = 0; i < windows2; ++i)
      if (peak2[i] > (i + 2) * ref || peak2[i] > 10.0f * ref) {
        attack = 100 * i;
        break;
      }
    if (drop >= 0) shift = 100 * (9 - drop);
    if (noise >= 0) shift = 100 * (8 - noise);
    if (quiet >= 0) shift = 100 * (9 - quiet);
  }
  if (spliceShift) *spliceShift = shift;
  if (attackOffset) *attackOffset = attack;
}

int PhaseVocoderFrame(float* analysis, float* synthesis, int fftSize, int analysisBins,
                      int outputSize, int synthesisBins, int, float* phaseSum, float* lastPhase,
                      double phaseScale, double pitchFactor, float gain, float gainSwitch, int,
                      double wrapLimit, double wrapStep, int reset) {
  if (!analysis || !synthesis || !phaseSum || !lastPhase || !PowerOfTwo(fftSize) ||
      outputSize < 1 || analysisBins < 0 || synthesisBins < 0)
    return -8;
  if (reset) phaseScale = pitchFactor != 0.0 ? 1.0 / pitchFactor : 1.0;
  if (FftForwardN(analysis, fftSize) != 0) return -8;
  const int aTop = std::min(analysisBins, fftSize / 2);
  for (int i = 0; i <= aTop; ++i) {
    const float re = analysis[2 * i], im = analysis[2 * i + 1];
    const float magnitude = std::sqrt(re * re + im * im);
    double d = 0.0;
    if (magnitude != 0.0f) {
      const double phase = std::atan2(im, re);
      d = phase - lastPhase[i];
      lastPhase[i] = static_cast<float>(phase);
    }
    if (d > wrapLimit)
      d -= wrapStep;
    else if (d < -wrapLimit)
      d += wrapStep;
    analysis[2 * i] = magnitude;
    analysis[2 * i + 1] = static_cast<float>(d * phaseScale);
  }
  if (fftSize < outputSize) {
    std::memcpy(synthesis, analysis, static_cast<size_t>(fftSize + 2) * sizeof(float));
    std::memset(synthesis + fftSize + 2, 0,
                static_cast<size_t>(outputSize - fftSize) * sizeof(float));
  } else {
    std::memcpy(synthesis, analysis, static_cast<size_t>(outputSize + 2) * sizeof(float));
  }
  const int sTop = std::min(synthesisBins, std::max(fftSize, outputSize) / 2);
  for (int i = 0; i <= sTop; ++i) {
    const float magnitude = synthesis[2 * i];
    phaseSum[i] += synthesis[2 * i + 1];
    const double phase = pitchFactor * phaseSum[i];
    synthesis[2 * i] = static_cast<float>(magnitude * std::cos(phase));
    synthesis[2 * i + 1] = static_cast<float>(magnitude * std::sin(phase));
  }
  if (gainSwitch != 1.0f)
    for (int i = 0; i < outputSize + 2; ++i) synthesis[i] *= gain;
  return FftInverseN(synthesis, fftSize) == 0 ? 0 : -8;
}
