// A small curve on [0, 1], one of five kinds chosen by a parameter record:
// a falling cubic Bezier (1), two straight segments (2), a planar cubic
// Bezier read as y over x (3, the default), a polyline through four points
// (4) and a constant (5). The star painter (CGuiSternPrimitive.h) shapes its
// rays and glow with three of them.
//
// Plain values; any thread. All arithmetic in single precision.
#pragma once

#include <cstdint>

// The record a curve is set from (copied as a whole).
struct CGuiFunctionParams {
  int32_t kind = 0;
  int32_t count = 8;  // not read by any kind
  float p[8] = {};
};

class CGuiFunction {
 public:
  // The kind-3 search for the parameter t with X(t) = x ends after this many
  // rounds at the latest (X need not be monotonic for odd parameters).
  static constexpr int kMaxSearchRounds = 100;

  CGuiFunction() = default;
  virtual ~CGuiFunction() = default;

  // With a record: copies it; true when its kind is 1. With null: the
  // default curve (kind 3 through (0, 1), (0.2, 1), (0.8, 0), (1, 0)), false.
  bool SetParameters(const CGuiFunctionParams* params);
  float Evaluate(float x) const;
  const CGuiFunctionParams& GetParameters() const { return params_; }

  static CGuiFunctionParams DefaultParameters();

 private:
  float bezierY(float x) const;

  CGuiFunctionParams params_;
};
