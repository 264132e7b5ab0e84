#include "DSP/WindowFunctions.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;

bool TakesSquareRoot(int type) {
  return type == kWindowSqrtHann || type == kWindowSqrtHamming || type == kWindowSqrtBlackman ||
         type == kWindowSqrtTriangle || type == kWindowSqrtBlackmanHarris;
}

}  // namespace

void MakeWindowFunction(float* w, int N, int type, int periodic, float* normalisation) {
  if (normalisation) *normalisation = 4.0f / static_cast<float>(N);
  if (!w || N < 1 || type < 0 || type == kWindowNone || type > kWindowBlackmanHarris) return;
  long double D = periodic ? N : N - 1;
  if (D == 0) D = 1;
  const long double twoPi = kTwoPi, fourPi = kFourPi;
  const int H = (N + 1) / 2;
  for (int n = 0; n < N; ++n) {
    long double v = 1.0L;
    switch (type) {
      case kWindowTriangle:
      case kWindowSqrtTriangle:
      case kWindowTriangle2:
        v = n < H ? 2.0L * n / D : 2.0L * (N - n) / D;
        break;
      case kWindowHann:
      case kWindowSqrtHann:
        v = 0.5L * (1.0L - std::cos(twoPi * n / D));
        break;
      case kWindowHamming:
      case kWindowSqrtHamming:
        v = static_cast<long double>(0.54f) -
            static_cast<long double>(0.46f) * std::cos(twoPi * n / D);
        break;
      case kWindowBlackman:
      case kWindowSqrtBlackman:
        v = static_cast<long double>(0.42f) - 0.5L * std::cos(twoPi * n / D) +
            static_cast<long double>(0.08f) * std::cos(fourPi * n / D);
        break;
      case kWindowBohman: {
        const long double c = static_cast<float>(N) / 2.0f;
        const long double x = twoPi * (n - c) / D;
        v = (1.0L - 2.0L * std::fabs(n - c) / D) * std::cos(x) +
            std::fabs(std::sin(x)) * 0.3183098861837697L;
        break;
      }
      case kWindowSqrtBlackmanHarris:
      case kWindowBlackmanHarris: {
        const long double x = twoPi * n / D;
        v = 0.35875L - 0.48829L * std::cos(x) + 0.14128L * std::cos(2 * x) -
            0.01168L * std::cos(3 * x);
        break;
      }
      default:
        break;
    }
    if (TakesSquareRoot(type)) v = v > 0 ? std::sqrt(v) : 0.0L;
    w[n] = static_cast<float>(v);
  }
}
