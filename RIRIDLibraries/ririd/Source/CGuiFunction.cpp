#include "RIRIDLibraries/ririd/Source/CGuiFunction.h"

#include <cmath>

CGuiFunctionParams CGuiFunction::DefaultParameters() {
  CGuiFunctionParams d;
  d.kind = 3;
  d.count = 6;
  d.p[0] = 1.0f;
  d.p[1] = 0.2f;
  d.p[2] = 1.0f;
  d.p[3] = 0.8f;
  d.p[4] = 0.0f;
  d.p[5] = 0.0f;
  return d;
}

bool CGuiFunction::SetParameters(const CGuiFunctionParams* params) {
  if (params == nullptr) {
    params_ = DefaultParameters();
    return false;
  }
  params_ = *params;
  return params_.kind == 1;
}

float CGuiFunction::bezierY(float x) const {
  const float* p = params_.p;
  auto X = [&](float t) {
    const float u = 1.0f - t;
    return 3.0f * p[1] * t * u * u + 3.0f * p[3] * t * t * u + t * t * t;
  };
  auto Y = [&](float t) {
    const float u = 1.0f - t;
    return p[0] * u * u * u + 3.0f * p[2] * t * u * u + 3.0f * p[4] * t * t * u + p[5] * t * t * t;
  };
  float t = x, step = 0.1f;
  bool up = true;
  for (int round = 0; round < kMaxSearchRounds; ++round) {
    const float xt = X(t);
    if (std::fabs(xt - x) <= 0.001f) break;
    if ((up && xt > x) || (!up && xt < x)) {
      up = !up;
      step *= -0.2f;
    }
    t += step;
    if (t > 1.0f) t = 1.0f;
    if (t < 0.0f) t = 0.0f;
  }
  return Y(t);
}

float CGuiFunction::Evaluate(float x) const {
  const float* p = params_.p;
  switch (params_.kind) {
    case 1: {
      if (x < 0.0f) return 1.0f;
      if (x > 1.0f) return 0.0f;
      const float u = 1.0f - x;
      return u * u * u + 3.0f * p[0] * x * u * u + 3.0f * p[1] * x * x * u;
    }
    case 2:
      if (x <= 0.0f) return 1.0f;
      if (x > 1.0f) return 0.0f;
      if (x < p[0]) return 1.0f - x * (1.0f - p[1]) / p[0];
      // p0 of 1 leaves no second segment: x is 1 here, the curve's end.
      if (p[0] >= 1.0f) return 0.0f;
      return p[1] * (1.0f - x) / (1.0f - p[0]);
    case 3:
      if (x > 1.0f) return 0.0f;
      if (x < 0.0f) return 1.0f;
      return bezierY(x);
    case 4:
      if (x < 0.0f) return p[0];
      if (x < p[1]) return p[0] + x / p[1] * (p[2] - p[0]);
      if (x < p[3]) return p[2] + (x - p[1]) / (p[3] - p[1]) * (p[4] - p[2]);
      if (x < 1.0f) return p[4] + (x - p[3]) / (1.0f - p[3]) * (p[5] - p[4]);
      return p[5];
    case 5:
      return p[0];
    default:
      return 0.0f;
  }
}
