#include "DSP/RemezDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Memory.h"
#include "core/ShellHooks.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A typed array that lives as long as one design.
template <typename T>
class WorkArray {
 public:
  explicit WorkArray(int count)
      : count_(count > 0 ? count : 1),
        data_(static_cast<T*>(MyGlobalAllocMemPtr(Bytes(), kRemezMemType))) {}
  ~WorkArray() {
    if (data_) MyGlobalFreeMemPtr(data_, Bytes(), kRemezMemType);
  }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  bool ok() const { return data_ != nullptr; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }

 private:
  unsigned Bytes() const { return static_cast<unsigned>(count_) * sizeof(T); }
  int count_;
  T* data_;
};

struct Design {
  int r = 0;  // r + 1 extremal frequencies
  int gridSize = 0;
  WorkArray<double>& grid;
  WorkArray<double>& D;
  WorkArray<double>& W;
  WorkArray<int>& ext;
  WorkArray<double>& x;
  WorkArray<double>& ad;
  WorkArray<double>& y;
  WorkArray<double>& E;
};

// The barycentric weight of extremal frequency k. The product is taken in
// ld interleaved runs, which keeps it from over- or underflowing for long
// filters.
double BarycentricWeight(int k, int n, const WorkArray<double>& x) {
  const int ld = (n - 2) / 15 + 1;  // (r - 1) / 15 + 1 with n = r + 1
  double denominator = 1.0;
  const double xk = x[k];
  for (int s = 0; s < ld; ++s)
    for (int j = s; j < n; j += ld)
      if (j != k) denominator *= 2.0 * (xk - x[j]);
  if (std::fabs(denominator) < 1e-7) denominator = 1e-7;
  return 1.0 / denominator;
}

void CalcParameters(Design& d) {
  const int n = d.r + 1;
  for (int i = 0; i < n; ++i) d.x[i] = std::cos(2.0 * kPi * d.grid[d.ext[i]]);
  for (int i = 0; i < n; ++i) d.ad[i] = BarycentricWeight(i, n, d.x);
  double numerator = 0.0, denominator = 0.0, sign = 1.0;
  for (int i = 0; i < n; ++i) {
    numerator += d.ad[i] * d.D[d.ext[i]];
    denominator += sign * d.ad[i] / d.W[d.ext[i]];
    sign = -sign;
  }
  const double delta = denominator != 0.0 ? numerator / denominator : 0.0;
  sign = 1.0;
  for (int i = 0; i < n; ++i) {
    d.y[i] = d.D[d.ext[i]] - sign * delta / d.W[d.ext[i]];
    sign = -sign;
  }
}

// The response at frequency f by barycentric Lagrange interpolation.
double ComputeA(const Design& d, double f) {
  const double xc = std::cos(2.0 * kPi * f);
  double numerator = 0.0, denominator = 0.0;
  for (int i = 0; i <= d.r; ++i) {
    double c = xc - d.x[i];
    if (std::fabs(c) < 1e-7) return d.y[i];
    c = d.ad[i] / c;
    denominator += c;
    numerator += c * d.y[i];
  }
  return denominator != 0.0 ? numerator / denominator : 0.0;
}

void CalcError(Design& d) {
  for (int i = 0; i < d.gridSize; ++i) d.E[i] = d.W[i] * (d.D[i] - ComputeA(d, d.grid[i]));
}

// Picks the r + 1 new extremal frequencies from the local extrema of E.
// False (Ext unchanged) when there are fewer candidates than that.
bool Search(Design& d, WorkArray<int>& found) {
  const int last = d.gridSize - 1;
  const auto& E = d.E;
  int k = 0;
  if (d.gridSize < 2) return false;
  if ((E[0] > 0.0 && E[0] > E[1]) || (E[0] < 0.0 && E[0] < E[1])) found[k++] = 0;
  for (int i = 1; i < last; ++i)
    if ((E[i] >= E[i - 1] && E[i] > E[i + 1] && E[i] > 0.0) ||
        (E[i] <= E[i - 1] && E[i] < E[i + 1] && E[i] < 0.0))
      found[k++] = i;
  if ((E[last] > 0.0 && E[last] > E[last - 1]) || (E[last] < 0.0 && E[last] < E[last - 1]))
    found[k++] = last;
  if (k < d.r + 1) return false;

  int extra = k - (d.r + 1);
  while (extra > 0) {
    bool up = E[found[0]] > 0.0;
    int smallest = 0;
    bool alternates = true;
    for (int j = 1; j < k; ++j) {
      if (std::fabs(E[found[j]]) < std::fabs(E[found[smallest]])) smallest = j;
      if (up && E[found[j]] < 0.0)
        up = false;
      else if (!up && E[found[j]] > 0.0)
        up = true;
      else {
        alternates = false;
        break;
      }
    }
    // With alternating signs and one candidate too many, an end goes: the
    // one with the smaller error.
    if (alternates && extra == 1)
      smallest = std::fabs(E[found[k - 1]]) < std::fabs(E[found[0]]) ? k - 1 : 0;
    for (int j = smallest; j < k - 1; ++j) found[j] = found[j + 1];
    --k;
    --extra;
  }
  for (int i = 0; i <= d.r; ++i) d.ext[i] = found[i];
  return true;
}

bool Converged(const Design& d) {
  double maxE = std::fabs(d.E[d.ext[0]]), minE = maxE;
  for (int i = 1; i <= d.r; ++i) {
    const double e = std::fabs(d.E[d.ext[i]]);
    maxE = std::max(maxE, e);
    minE = std::min(minE, e);
  }
  if (maxE == 0.0) return true;
  return (maxE - minE) / maxE < 1e-7;
}

bool ValidArguments(const float* taps, int numtaps, int numband, const double* bands,
                    const double* desired, const double* weights, int type) {
  if (!taps || numtaps < 1 || numband < 1 || !bands || !desired || !weights) return false;
  if (type < kRemezBandPass || type > kRemezHilbert) return false;
  for (int i = 0; i < 2 * numband; ++i) {
    if (!(bands[i] >= 0.0 && bands[i] <= 0.5)) return false;
    if (i > 0 && bands[i] < bands[i - 1]) return false;
  }
  for (int b = 0; b < numband; ++b)
    if (!(weights[b] > 0.0) || !std::isfinite(desired[b])) return false;
  return true;
}

}  // namespace

int RemezDesign(float* taps, int numtaps, int numband, const double* bandsIn, const double* desired,
                const double* weights, int type) {
  if (!ValidArguments(taps, numtaps, numband, bandsIn, desired, weights, type)) return -8;
  const bool positive = type == kRemezBandPass;
  const bool odd = numtaps % 2 == 1;

  int r = numtaps / 2;
  if (odd && positive) ++r;
  if (r < 1) return -8;  // one antisymmetric tap: nothing to design
  const double delf = 0.5 / (kRemezGridDensity * r);

  // The band edges the grid is laid on: for antisymmetric filters the
  // response is 0 at 0 Hz, so the grid starts one step above it.
  WorkArray<double> bands(2 * numband);
  if (!bands.ok()) return -2;
  for (int i = 0; i < 2 * numband; ++i) bands[i] = bandsIn[i];
  if (!positive && bands[0] < delf) bands[0] = delf;

  // Points per band, counted on the edges actually used, so the grid is
  // exactly as long as what is written into it.
  int gridSize = 0;
  for (int b = 0; b < numband; ++b) {
    const int k = static_cast<int>((bands[2 * b + 1] - bands[2 * b]) / delf + 0.5);
    gridSize += std::max(k, 0);
  }
  if (gridSize < r + 1) return -8;  // bands too narrow for this many taps

  WorkArray<double> grid(gridSize), D(gridSize), W(gridSize), x(r + 1), ad(r + 1), y(r + 1),
      E(gridSize), response(numtaps / 2 + 1);
  WorkArray<int> ext(r + 1), found(gridSize);
  if (!grid.ok() || !D.ok() || !W.ok() || !x.ok() || !ad.ok() || !y.ok() || !E.ok() ||
      !response.ok() || !ext.ok() || !found.ok())
    return -2;

  int j = 0;
  for (int b = 0; b < numband; ++b) {
    double lowf = bands[2 * b];
    const double highf = bands[2 * b + 1];
    const int k = static_cast<int>((highf - lowf) / delf + 0.5);
    for (int i = 0; i < k; ++i) {
      D[j] = desired[b];
      W[j] = weights[b];
      grid[j] = lowf;
      lowf += delf;
      ++j;
    }
    if (k > 0) grid[j - 1] = highf;
  }
  // Antisymmetric odd and symmetric even filters are forced to 0 at the
  // Nyquist frequency (the factors sin(2 pi f) and cos(pi f) below vanish
  // there): a grid point at 0.5 would get the weight 0 and a desired value
  // divided by 0, and the exchange collapses. Keep the grid one step below.
  if (positive != odd && grid[gridSize - 1] > 0.5 - delf) grid[gridSize - 1] = 0.5 - delf;

  for (int i = 0; i <= r; ++i)
    ext[i] = static_cast<int>(static_cast<long long>(i) * (gridSize - 1) / r);

  // A differentiator's band value is its slope: the response it aims at is
  // desired x f, with the error weighted relative to it.
  if (type == kRemezDifferentiator)
    for (int i = 0; i < gridSize; ++i) {
      if (D[i] > 0.0001) W[i] = W[i] / grid[i];
      D[i] *= grid[i];
    }

  // Fold the fixed factor of each symmetry case out of the response.
  if (!(positive && odd)) {
    for (int i = 0; i < gridSize; ++i) {
      double c;
      if (positive)
        c = std::cos(kPi * grid[i]);
      else if (odd)
        c = std::sin(2.0 * kPi * grid[i]);
      else
        c = std::sin(kPi * grid[i]);
      D[i] /= c;
      W[i] *= c;
    }
  }

  Design d{r, gridSize, grid, D, W, ext, x, ad, y, E};
  bool converged = false;
  for (int iteration = 0; iteration < kRemezMaxIterations; ++iteration) {
    CalcParameters(d);
    CalcError(d);
    if (!Search(d, found)) break;  // too few extrema: keep the last set
    if (Converged(d)) {
      converged = true;
      break;
    }
  }
  if (!converged)
    shellHook().WriteLogEntry("Reached maximum iteration count.\nResults may be bad.", false,
                              nullptr, nullptr);

  CalcParameters(d);
  for (int i = 0; i <= numtaps / 2; ++i) {
    double c = 1.0;
    if (positive)
      c = odd ? 1.0 : std::cos(kPi * i / numtaps);
    else
      c = odd ? std::sin(2.0 * kPi * i / numtaps) : std::sin(kPi * i / numtaps);
    response[i] = ComputeA(d, static_cast<double>(i) / numtaps) * c;
  }

  // Frequency sampling: the inverse cosine or sine series of the response.
  const double M = (numtaps - 1) / 2.0;
  const int N = numtaps;
  for (int n = 0; n < N; ++n) {
    double value;
    if (positive) {
      value = response[0];
      const int top = odd ? static_cast<int>(M) : N / 2 - 1;
      for (int k = 1; k <= top; ++k)
        value += 2.0 * response[k] * std::cos(2.0 * kPi * (n - M) * k / N);
    } else {
      value = odd ? 0.0 : response[N / 2] * std::sin(kPi * (n - M));
      const int top = odd ? static_cast<int>(M) : N / 2 - 1;
      for (int k = 1; k <= top; ++k)
        value += 2.0 * response[k] * std::sin(2.0 * kPi * (n - M) * k / N);
    }
    taps[n] = static_cast<float>(value / N);
  }
  return 0;
}

RemezLowpassEdges ChooseLowpassRemezEdges(int numtaps, float passEdge, float stopEdge,
                                          int maxTaps) {
  numtaps = std::min(std::max(numtaps, 2), maxTaps);
  if (stopEdge < 1e-7f)
    passEdge = 0.1f;
  else if (passEdge < 1e-7f)
    passEdge = 0.005f;
  if (passEdge > 1.0f || stopEdge > 1.0f) passEdge = 1.0f;
  return {numtaps, passEdge, stopEdge};
}

int DesignLowpassRemez(float* taps, int numtaps, float passEdge, float stopEdge, int, int maxTaps) {
  const RemezLowpassEdges e = ChooseLowpassRemezEdges(numtaps, passEdge, stopEdge, maxTaps);
  const double bands[4] = {0.0, e.passEdge, e.stopEdge, 0.5};
  const double desired[2] = {1.0, 0.0};
  const double weights[2] = {2.0, 1.0};
  const int status = RemezDesign(taps, e.numtaps, 2, bands, desired, weights, kRemezBandPass);
  return status < 0 ? status : e.numtaps;
}
