#include "DSP/SpectralShaping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/FftByLength.h"
#include "DSP/SpectrumHelpers.h"
#include "DSP/WindowFunctions.h"
#include "core/Memory.h"
#include "core/Progress.h"

namespace {

bool KeepGoing() { return processingCancelState().goOn.load(std::memory_order_relaxed) != 0; }

// A zero-filled float buffer of memory type 26 for one call.
class WorkFloats {
 public:
  explicit WorkFloats(int count)
      : bytes_(static_cast<unsigned>(std::max(count, 1)) * sizeof(float)),
        data_(static_cast<float*>(MyGlobalAllocMemPtr(bytes_, kSpectralShapingMemType))) {
    if (data_) std::memset(data_, 0, bytes_);
  }
  ~WorkFloats() {
    if (data_) MyGlobalFreeMemPtr(data_, bytes_, kSpectralShapingMemType);
  }
  WorkFloats(const WorkFloats&) = delete;
  WorkFloats& operator=(const WorkFloats&) = delete;
  float* get() const { return data_; }

 private:
  unsigned bytes_;
  float* data_;
};

// Straight line from (q, qValue) to (p, pValue) into out[q + 1 ... p - 1],
// only where the extra test allows and inside the limit.
template <typename Allow>
void FillLine(float* out, int q, float qValue, int p, float pValue, int limit, Allow allow) {
  if (p <= q + 1) return;
  for (int k = q + 1; k < p && k < limit; ++k) {
    if (k < 0 || !allow(k)) continue;
    out[k] = qValue + (pValue - qValue) * static_cast<float>(k - q) / static_cast<float>(p - q);
  }
}

void CopyLowBins(const float* in, float* out, int N) {
  const int top = std::min(N / 128, N / 2 - 1);
  for (int i = 0; i <= top; ++i) out[i] = in[i];
}

}  // namespace

// ------------------------------------------------------------ time domain

void ApplyGainDb(int frames, float* buffer, float dB) {
  if (!buffer || frames <= 0) return;
  const float factor = static_cast<float>(std::pow(10.0, static_cast<double>(dB) * 0.05));
  for (int i = 0; i < 2 * frames && KeepGoing(); ++i) buffer[i] *= factor;
}

void SumOrSoloThreeBands(float* out, int, const float* first, const float* second,
                         const float* third, int, int, int, int start, int end, int bypass,
                         int soloBand, int soloMode) {
  if (bypass == 1 || !out || !first || !second || !third) return;
  const float* solo = nullptr;
  if (soloMode == 1) {
    if (soloBand == 1)
      solo = first;
    else if (soloBand == 2)
      solo = second;
    else if (soloBand == 3)
      solo = third;
    else
      return;
  }
  for (int f = std::max(start, 0); f < end && KeepGoing(); ++f) {
    for (int c = 0; c < 2; ++c) {
      const int i = 2 * f + c;
      out[i] = solo ? solo[i] : first[i] + third[i] + second[i];
    }
  }
}

void ScaledDifference(int start, int count, const float* input, const float* processed, float* out,
                      int, int channels, float factor) {
  if (!input || !processed || !out) return;
  const int end = channels == 1 ? count : 2 * count;
  for (int i = std::max(start, 0); i < end && KeepGoing(); ++i) {
    float v = input[i] - processed[i];
    if (factor != 1.0f) v *= factor;
    out[i] = v;
  }
}

void DelayedDifference(int start, int end, const float* input, const float* processed, float* out,
                       int delay, float* ring, int channels, float factor) {
  if (!input || !processed || !out || !ring) return;
  const int perFrame = channels == 1 ? 1 : 2;
  const int n = end * perFrame;
  const int d = delay * perFrame;
  if (n <= 0 || d < 0 || d >= n) return;
  int w = d;
  for (int k = std::max(start, 0); k < n && KeepGoing(); ++k) {
    ring[w] = input[k];
    if (++w >= n) w = 0;
    out[k] = ring[k] - processed[k];
  }
  if (factor != 1.0f)
    for (int k = std::max(start, 0); k < n; ++k) out[k] *= factor;
}

// -------------------------------------------------------------- spectra

void SuppressIsolatedBins(const float* mask, float* out, const float* level, int N, int dBOffset) {
  if (!mask || !out || !level || N < 8) return;
  const int half = N / 2;
  const int first = std::min(std::max(1, 2 * (N / 128)), half);
  const float quiet = 1e-5f, present = 2e-5f;
  for (int k = first; k <= half - 3 && KeepGoing(); ++k) {
    const bool pair = mask[k - 1] <= quiet && mask[k] > present && mask[k + 1] > present &&
                      mask[k + 2] <= quiet &&
                      20.0f * std::log10(level[k] + level[k + 1] / 2.0f) < dBOffset + 85;
    if (pair) {
      out[k] = quiet;
      out[k + 1] = quiet;
    } else if (mask[k + 1] <= quiet && mask[k] > present && mask[k - 1] <= quiet &&
               20.0f * std::log10(level[k]) < dBOffset + 90) {
      out[k] = quiet;
    }
  }
  out[half - 2] = mask[half - 2];
  out[half - 1] = mask[half - 1];
  for (int k = 0; k < first; ++k) out[k] = mask[k];
}

void SmoothSpectrumBlocks(const float* in, float* out, int, int N, int width) {
  if (!in || !out || N < 4 || width < 1) return;
  const int half = N / 2;
  const auto all = [](int) { return true; };
  double sum = 0.0;
  int added = 0;
  int need = 2 * width + 1;  // the first block holds one value more
  int q = 10;
  float qAverage = 0.0f;
  for (int i = 0; i < half && KeepGoing(); ++i) {
    sum += in[i];
    if (++added < need) continue;
    const float average = static_cast<float>(sum / (2.0 * width));
    const int p = i - width / 2 - 1;
    FillLine(out, q, qAverage, p, average, half, all);
    if (p >= 0 && p < half) out[p] = average;
    q = p;
    qAverage = average;
    sum = in[i];  // the last value opens the next block too
    added = 0;
    need = 2 * width;
  }
  CopyLowBins(in, out, N);
}

void SmoothSpectrumLogBands(const float* in, float* out, int, int N, int width) {
  if (!in || !out || N < 4 || width < 1) return;
  const int half = N / 2;
  int bandWidth = width;
  float c = static_cast<float>(width);
  double sum = 0.0;
  int counted = 0;
  int q = 10;
  float qAverage = 0.0f;
  const int offset = width / 2 + 1;
  for (int j = 0; j <= N && KeepGoing(); ++j) {
    const float value = in[std::min(j + 1, half - 1)];
    if (j > 0) {
      sum += value;
      ++counted;
    }
    if (counted < bandWidth) continue;
    const float average = static_cast<float>(sum / bandWidth);
    const int p = j - offset;
    const int qNow = q;
    FillLine(out, q, qAverage, p, average, half, [&](int k) { return k + qNow + 1 < N; });
    if (p >= 0 && p < half) out[p] = average;
    q = p;
    qAverage = average;
    sum = value;  // counted again in the next band
    counted = 0;
    c *= 1.09f;
    bandWidth = std::max(1, static_cast<int>(c));
  }
  CopyLowBins(in, out, N);
}

int SmoothSpectrumWindowed(const float* in, float* out, int n, int h) {
  if (!in || !out || n < 1 || h < 0) return 0;
  const int points = 2 * h + 1;
  WorkFloats window(points), padded(n + 2 * h);
  if (!window.get() || !padded.get()) return 0;
  float* s = window.get();
  MakeWindowFunction(s, points, kWindowHann, 0, nullptr);
  double total = 0.0;
  for (int j = 0; j < points; ++j) total += s[j];
  if (!(total > 0.0)) return 0;
  float* x = padded.get();
  for (int j = 0; j < h; ++j) {
    x[j] = in[0];
    x[h + n + j] = in[n - 1];
  }
  std::memcpy(x + h, in, static_cast<size_t>(n) * sizeof(float));
  for (int i = 0; i < n && KeepGoing(); ++i) {
    double acc = 0.0;
    for (int j = 0; j < points; ++j) acc += static_cast<double>(x[i + j]) * s[j];
    out[i] = static_cast<float>(acc / total);
  }
  return 1;
}

int SmoothMagnitudeSpectrum(const float* in, float* out, int N, int halfWidth) {
  if (!in || !out || N < 4) return 0;
  const bool marked = in[N / 2 - 1] == kMagnitudeSentinel;
  const int result = SmoothSpectrumWindowed(in, out, marked ? N / 4 : N / 2, halfWidth);
  if (marked) out[N / 2 - 1] = kMagnitudeSentinel;
  return result;
}

void SmoothRiseFall(const float* in, float* out, float* state, int N, float fall, float rise) {
  if (!in || !out || !state) return;
  const float r = rise * 0.009803922f;
  const float f = fall * 0.01f;
  for (int i = 0; i < N / 2 && KeepGoing(); ++i) {
    const float c = in[i] >= state[i] ? r : f;
    state[i] = state[i] * c + in[i] * (1.0f - c);
    out[i] = state[i];
  }
}

void StretchSpectrum(int start, int count, const float* in, float* out, float factor) {
  if (!in || !out || count < 1 || !(factor > 0.0f) || factor == 1.0f) return;
  const int n = static_cast<int>(std::min<double>(std::trunc(double(factor) * count), count));
  if (start >= n) return;
  const float step = 1.0f / factor;
  float position = 0.0f, previous = 0.0f, current = 0.0f;
  int next = 0;
  for (int o = 0; o < n - std::max(start, 0); ++o) {
    position += step;
    while (position >= 1.0f) {
      position -= 1.0f;
      previous = current;
      if (next < count) current = in[next++];  // past the end the last value holds
    }
    out[o] = previous + position * (current - previous);
  }
}

int AddFilterResponse(float frequency, float gainDb, int, int type, float* curve, int length,
                      int maxLength, int sampleRate, int combine,
                      FilterResponseCoefficients* record) {
  if (!curve || combine != 1 || sampleRate < 1) return -8;
  const int L = maxLength < length / 2 ? 2 * maxLength : length;
  if (L < 2 || (L & (L - 1)) != 0 || L > (1 << 24)) return -8;
  WorkFloats input(2 * L + 10), output(2 * L + 10);
  if (!input.get() || !output.get()) return -2;
  float* x = input.get();
  float* y = output.get();
  x[0] = 10000.0f;

  FilterResponseCoefficients c;
  c.type = type;
  if (type == 1 || type == 2) {
    const double K = std::tan(3.14159 * frequency / sampleRate);
    const double w = K * K, v = std::sqrt(2.0) * K, norm = 1.0 + v + w;
    if (type == 1) {
      c.biquad.b0 = static_cast<float>(w / norm);
      c.biquad.b1 = static_cast<float>(2.0 * w / norm);
    } else {
      c.biquad.b0 = static_cast<float>(1.0 / norm);
      c.biquad.b1 = static_cast<float>(-2.0 / norm);
    }
    c.biquad.b2 = c.biquad.b0;
    c.biquad.a1 = static_cast<float>(2.0 * (w - 1.0) / norm);
    c.biquad.a2 = static_cast<float>((1.0 - v + w) / norm);
  } else if (type == 3 || type == 4) {
    const double G = std::pow(10.0, gainDb * 0.05);
    const double limit = sampleRate / 2.0 - sampleRate * 0.05;
    const double f = std::min<double>(frequency, limit);
    double T = std::tan(f * 0.5 * 6.28318 / sampleRate);
    double k;
    if (type == 3) {
      if (gainDb <= 0.0f) T *= G;
      k = (T - 1.0) / (T + 1.0);
    } else {
      k = gainDb > 0.0f ? (T - 1.0) / (T + 1.0) : (T - G) / (T + G);
    }
    c.shelf.k = static_cast<float>(k);
    c.shelf.h0 = static_cast<float>(G - 1.0);
  }
  if (record) *record = c;

  BiquadStepState biquad;
  ShelfStepState shelf;
  for (int n = 0; n < L; ++n) {
    switch (type) {
      case 1:
      case 2:
        y[n] = BiquadStep(c.biquad, biquad, x[n], n == 0);
        break;
      case 3:
        y[n] = HighShelfStep(c.shelf, shelf, x[n], n == 0);
        break;
      case 4:
        y[n] = LowShelfStep(c.shelf, shelf, x[n], n == 0);
        break;
      default:
        y[n] = x[n];
        break;
    }
  }
  if (FftForwardN(y, 2 * L) != 0) return -8;
  // Magnitudes into x[0 ... L]; the scale 1 / 2L cancels in the
  // normalisation but keeps the values in range.
  float largest = 0.0f;
  for (int i = 0; i <= L; ++i) {
    x[i] = std::hypot(y[2 * i], y[2 * i + 1]) / (2.0f * L);
    if (i < L - 1) largest = std::max(largest, x[i]);
  }
  if (!(largest > 0.0f)) return 0;  // a filter that passes nothing leaves the curve
  for (int i = 0; i <= L; ++i) curve[i] *= x[i] / largest;
  return 0;
}

int MakeDampingCurve(float first, float second, float* curve, int N, int mode, int sampleRate,
                     FilterResponseCoefficients* firstState,
                     FilterResponseCoefficients* secondState) {
  if (!curve || N < 4) return -8;
  const int M = N / 2;
  for (int i = 0; i <= M; ++i) curve[i] = 1.0f;
  if (mode == 0) {
    if (first != 100.0f) {
      const int status = AddFilterResponse(700.0f, -(20.0f - first * 0.2f), 0, 3, curve, M, M,
                                           sampleRate, 1, firstState);
      if (status != 0) return status;
    }
    if (second != 100.0f) {
      const int status = AddFilterResponse(4500.0f, -(20.0f - second * 0.2f), 0, 4, curve, M, M,
                                           sampleRate, 1, secondState);
      if (status != 0) return status;
    }
    return 0;
  }
  if (mode == 1) {
    const double f = (100.0 - (second + 2900.0) * 0.033333335) * 0.01;
    for (int i = 0; i <= M; ++i)
      curve[M - i] = static_cast<float>(std::pow(1.0 - (double(i) / N) * 0.5 * f, 450.0));
    const double h = (100.0 - first) * 0.01;
    for (int j = 0; j <= M; ++j)
      curve[j] *= static_cast<float>(std::pow(1.0 - (double(j) / N) * 0.5 * h, 16.0));
  }
  return 0;
}
