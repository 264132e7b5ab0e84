#include "AudioEffects/Spline.h"

bool CSpline::SetPoints(int count, const int32_t* points) {
  if (count < 2 || !points) return false;
  for (int i = 1; i < count; ++i)
    if (points[2 * i] <= points[2 * (i - 1)]) return false;
  x_.assign(count, 0.0);
  y_.assign(count, 0.0);
  for (int i = 0; i < count; ++i) {
    x_[i] = points[2 * i];
    y_[i] = points[2 * i + 1];
  }
  n_ = count;
  lo_ = hi_ = -1;
  Prepare();
  return true;
}

void CSpline::Prepare() {
  const int n = n_;
  d2_.assign(n, 0.0);
  if (n < 3) return;
  std::vector<double> u(n, 0.0);
  for (int j = 1; j <= n - 2; ++j) {
    const double sig = (x_[j] - x_[j - 1]) / (x_[j + 1] - x_[j - 1]);
    const double p = sig * d2_[j - 1] + 2.0;
    d2_[j] = (sig - 1.0) / p;
    u[j] = (6.0 *
                ((y_[j + 1] - y_[j]) / (x_[j + 1] - x_[j]) -
                 (y_[j] - y_[j - 1]) / (x_[j] - x_[j - 1])) /
                (x_[j + 1] - x_[j - 1]) -
            sig * u[j - 1]) /
           p;
  }
  d2_[n - 1] = 0.0;
  for (int k = n - 2; k >= 1; --k) d2_[k] = d2_[k] * d2_[k + 1] + u[k];
}

double CSpline::Segment(double x) const {
  const double h = x_[hi_] - x_[lo_];
  const double a = (x_[hi_] - x) / h;
  const double b = (x - x_[lo_]) / h;
  return a * y_[lo_] + b * y_[hi_] +
         ((a * a * a - a) * d2_[lo_] + (b * b * b - b) * d2_[hi_]) * h * h / 6.0;
}

double CSpline::EvaluateBisect(int xi) {
  if (n_ < 2) return 0.0;
  const double x = xi;
  int hi = n_ - 1, lo = 0;
  while (hi - lo > 1) {
    const int k = (hi + lo) / 2;
    if (x >= x_[k])
      lo = k;
    else
      hi = k;
  }
  lo_ = lo;
  hi_ = hi;
  return Segment(x);
}

double CSpline::Evaluate(int xi) {
  if (n_ < 2) return 0.0;
  if (lo_ < 0 || hi_ < 0) return EvaluateBisect(xi);
  const double x = xi;
  if (x_[lo_] <= x && x <= x_[hi_]) return Segment(x);
  if (hi_ < n_ - 1 && x_[lo_ + 1] < x && x < x_[hi_ + 1]) {
    ++lo_;
    ++hi_;
    return Segment(x);
  }
  if (lo_ >= 1 && x_[lo_ - 1] < x && x < x_[hi_ - 1]) {
    --lo_;
    --hi_;
    return Segment(x);
  }
  return EvaluateBisect(xi);
}
