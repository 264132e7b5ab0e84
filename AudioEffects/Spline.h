// CSpline: the natural cubic spline through a row of integer points, with
// which the graphic-equalizer control draws a smooth curve through its band
// points, evaluating it once per pixel column from left to right. It keeps
// the last bracketing interval and tries its neighbours before it falls
// back to a bisection. One thread at a time (the control's).
#pragma once

#include <cstdint>
#include <vector>

class CSpline {
 public:
  CSpline() = default;
  virtual ~CSpline() = default;

  // Replaces the knots by count (x, y) pairs (2 x count int32 values) and
  // prepares the spline. False, with the spline left as it was, for fewer
  // than two points, a null array or x values that do not strictly
  // increase.
  bool SetPoints(int count, const int32_t* points);
  // The second derivatives of the natural spline (0 at both ends).
  void Prepare();
  // The value at x on the cached interval when it still brackets x, else
  // on a neighbour or by bisection; outside the knots the end cubic is
  // extrapolated. 0 without knots.
  double Evaluate(int x);
  // Finds the interval by bisection, caches it and evaluates.
  double EvaluateBisect(int x);

  int GetPointCount() const { return n_; }

 private:
  double Segment(double x) const;

  int32_t n_ = 0;
  std::vector<double> d2_;  // second derivatives
  std::vector<double> x_;
  std::vector<double> y_;
  int32_t hi_ = -1;  // cached interval; -1 when none is valid
  int32_t lo_ = -1;
};
