#include "DSP/SpectrumHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/DspServices.h"
#include "DSP/FftByLength.h"
#include "DSP/SignalWrappers.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"

namespace {

constexpr int kWorkMemType = 26;

template <typename T>
T* allocWork(size_t count) {
  return static_cast<T*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(count * sizeof(T)), kWorkMemType));
}

template <typename T>
void freeWork(T* p, size_t count) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(count * sizeof(T)), kWorkMemType);
}

}  // namespace

void ToMagnitudeOnce(float* buffer, int count, float scale, int, bool complexInput,
                     bool rootOfAbs) {
  if (!buffer || count <= 0 || buffer[count - 1] == kMagnitudeSentinel) return;
  if (complexInput) {
    const int pairs = count / 2;
    for (int i = 0; i < pairs; ++i) {
      const float re = scale * buffer[2 * i], im = scale * buffer[2 * i + 1];
      buffer[i] = re * re + im * im;
    }
    if (pairs > 0) VectorSqrtInPlace(buffer, pairs);
  } else {
    if (std::fabs(scale - 1.0f) >= 1e-6f) VectorScaleInPlace(scale, buffer, count);
    if (rootOfAbs) {
      VectorAbsInPlace(buffer, count);
      VectorSqrtInPlace(buffer, count);
    }
  }
  buffer[count - 1] = kMagnitudeSentinel;
}

void ScaledMagnitudeOnce(float* spectrum, int n) {
  if (n <= 0) return;
  const double scale = 40.0 / ((2048.0 / n) * 134217728.0);
  ToMagnitudeOnce(spectrum, n, static_cast<float>(scale), 0, true, false);
}

void ProcessedSpectrumMagnitudes(int bins, const float* spectrum, int, float* magnitudesOut,
                                 int* status, int, int mode, const float* noisePower,
                                 const float* gainCurve, float threshold, float floor,
                                 float depth) {
  if (status) *status = 0;
  if (!spectrum || !magnitudesOut || bins <= 0 || bins > (1 << 25)) return;
  const int points = 2 * bins;
  const size_t floats = 2 * static_cast<size_t>(points) + 2;
  float* work = allocWork<float>(floats);
  if (!work) {
    if (status) *status = -9;
    return;
  }
  std::memset(work, 0, floats * sizeof(float));
  std::memcpy(work, spectrum, 2 * static_cast<size_t>(bins) * sizeof(float));
  if (mode == 1 && noisePower) {
    for (int i = 0; i < bins; ++i) {
      const float g = floor + depth * std::max(0.0f, 1.0f - threshold / std::sqrt(noisePower[i]));
      work[2 * i] *= g;
      work[2 * i + 1] *= g;
    }
  } else if (mode == 2 && gainCurve) {
    for (int i = 0; i < bins; ++i) {
      const float d = threshold * gainCurve[i];
      // A zero gain would turn the display into infinities; leave the bin.
      if (d == 0.0f) continue;
      work[2 * i] /= d;
      work[2 * i + 1] /= d;
    }
  }
  int s = FftInverseN(work, points);
  if (s == 0) {
    for (int i = 0; i < points; ++i)
      work[i] *= 20.0f * static_cast<float>((1.0 - std::cos(i * 6.283185 / (points - 1))) * 0.5);
    s = FftForwardN(work, points);
  }
  if (s == 0) {
    for (int i = 0; i < bins; ++i) {
      float re = work[2 * i], im = work[2 * i + 1];
      if (re == 0.0f) re = 0.0001f;
      if (im == 0.0f) im = 0.0001f;
      magnitudesOut[i] = std::sqrt(re * re + im * im);
    }
  } else if (status) {
    *status = s;
  }
  freeWork(work, floats);
}

void InterpolateGainCurve(float* values, int n, const double* frequencies, const double* gains,
                          int points, int sampleRate) {
  if (!values || n <= 0) return;
  if (!frequencies || !gains) points = 0;
  const double rate = sampleRate;
  const double h = rate / (4.0 * n);
  for (int i = 0; i < n; ++i) {
    const double m = rate * i / (2.0 * n);
    double fLow = -1, fHigh = -1, gLow = 1, gHigh = 1, dLow = rate, dHigh = rate;
    bool low = false, high = false, direct = false;
    double result = 1.0;
    for (int p = 0; p < points; ++p) {
      const double f = frequencies[p], g = gains[p];
      if (std::fabs(f - m) <= h) {
        result = g;
        direct = true;
        break;
      }
      if (f <= m) {
        if (m - f < dLow) dLow = m - f, fLow = f, gLow = g, low = true;
        if (!high) gHigh = gLow;
      } else {
        if (f - m < dHigh) dHigh = f - m, fHigh = f, gHigh = g, high = true;
        if (!low) gLow = gHigh;
      }
    }
    if (!direct) {
      if (!low || !high) {
        result = low ? gLow : gHigh;
      } else if (std::fabs(fHigh - fLow) < 1e-6) {
        result = (gLow + gHigh) * 0.5;
      } else {
        const double t = (m - fLow) / (fHigh - fLow);
        if (gLow > 0 && gHigh > 0) {
          const double a = 20.0 * std::log10(gLow), b = 20.0 * std::log10(gHigh);
          result = std::pow(10.0, (a + (b - a) * t) * 0.05);
        } else {
          result = gLow + (gHigh - gLow) * t;
        }
      }
    }
    values[i] = static_cast<float>(result);
  }
}

void ResampleGainCurve(float* values, int n, int sampleRate, const float* curve, int curvePoints,
                       int curveRate) {
  if (!values || !curve || n <= 0) return;
  for (int i = 0; i < n; ++i) values[i] = 1.0f;
  if (curvePoints <= 0) return;
  const size_t count = static_cast<size_t>(curvePoints);
  double* freqs = allocWork<double>(count);
  double* gains = allocWork<double>(count);
  if (freqs && gains) {
    for (int i = 0; i < curvePoints; ++i) {
      freqs[i] = static_cast<double>(curveRate) * i / (2.0 * curvePoints);
      gains[i] = curve[i];
    }
    InterpolateGainCurve(values, n, freqs, gains, curvePoints, sampleRate);
  }
  freeWork(freqs, count);
  freeWork(gains, count);
}

namespace {

DspPoint rounded(double x, double y) {
  return {static_cast<int32_t>(x + 0.5), static_cast<int32_t>(y + 0.5)};
}

}  // namespace

int ClipLineToRect(const DspRect* rect, float fx1, float fy1, float fx2, float fy2, DspPoint* start,
                   DspPoint* end) {
  if (!rect || !start || !end) return 0;
  const double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  *start = rounded(x1, y1);
  *end = rounded(x2, y2);
  const double l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  auto inside = [&](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
  const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
  if (in1 && in2) return 1;
  if (x2 < x1) return 0;
  const bool vertical = std::fabs(x2 - x1) < 1e-12;
  const double k = vertical ? 0.0 : (y2 - y1) / (x2 - x1);
  auto yAt = [&](double x) { return y1 + k * (x - x1); };
  auto xAt = [&](double y) { return vertical || k == 0.0 ? x1 : x1 + (y - y1) / k; };

  if (!in1 && !in2) {
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (x2 < l || x1 > r || maxY < t || minY > b) return 0;
    double px[4], py[4];
    int found = 0;
    auto add = [&](double x, double y) {
      if (x < x1 - 1e-9 || x > x2 + 1e-9 || y < minY - 1e-9 || y > maxY + 1e-9) return;
      for (int i = 0; i < found; ++i)
        if (std::fabs(px[i] - x) < 1e-9 && std::fabs(py[i] - y) < 1e-9) return;
      px[found] = x, py[found] = y, ++found;
    };
    if (vertical || k != 0.0) {
      for (double ey : {t, b}) {
        const double x = xAt(ey);
        if (x >= l && x <= r) add(x, ey);
      }
    }
    if (!vertical) {
      for (double ex : {l, r}) {
        const double y = yAt(ex);
        if (y >= t && y <= b) add(ex, y);
      }
    }
    if (found != 2) return 0;
    const int first = px[0] <= px[1] ? 0 : 1;
    *start = rounded(px[first], py[first]);
    *end = rounded(px[1 - first], py[1 - first]);
    return 1;
  }

  // One end inside: move the other along the line to the vertical edge on
  // its side, then to the horizontal edge it crosses.
  double ox = in1 ? x2 : x1, oy = in1 ? y2 : y1;
  if (!vertical) {
    if (ox < l) ox = l, oy = yAt(l);
    if (ox > r) ox = r, oy = yAt(r);
  }
  if (oy < t) oy = t, ox = k != 0.0 ? xAt(t) : ox;
  if (oy > b) oy = b, ox = k != 0.0 ? xAt(b) : ox;
  (in1 ? *end : *start) = rounded(ox, oy);
  return 1;
}

ProjektInfo* FindOpenSampleByPath(const char* name, const char* path, unsigned flags) {
  if (!name && !path) return nullptr;
  auto find = dspServices().findSampleInfoByFile;
  return find ? find(name, 1, flags, path) : nullptr;
}

void TogglePlaybackOf(ProjektInfo* project, int a, int b) {
  if (auto toggle = dspServices().togglePlayback) toggle(project, a, b);
}

int GetCurrentSampleRate() {
  auto get = dspServices().getPlayOrActiveProject;
  ProjektInfo* project = get ? get() : nullptr;
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}
