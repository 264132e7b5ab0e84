#include "RIRIDLibraries/ririd/Source/CQV_IplEffectMaps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

bool CQV_IplEffectMaps::Prepare(int width, int height, int mode) {
  if (width <= 0 || height <= 0) {
    xs_.clear();
    ys_.clear();
    width_ = height_ = 0;
    return false;
  }
  if (IsDirty() || width != width_ || height != height_ || mode != mode_ || xs_.empty())
    rebuild(width, height, mode);
  return true;
}

void CQV_IplEffectMaps::rebuild(int width, int height, int mode) {
  const size_t n = static_cast<size_t>(width) * height;
  width_ = width;
  height_ = height;
  mode_ = mode;
  Setup();
  xs_.assign(n, -1.0f);
  ys_.assign(n, -1.0f);
  // Grid columns and rows: every 10th, and the last one when the grid does
  // not end on it (so the fill below reaches every pixel).
  auto lines = [](int size, int step) {
    std::vector<int> at;
    for (int i = 0; i < size; i += step) at.push_back(i);
    if (at.back() != size - 1) at.push_back(size - 1);
    return at;
  };
  const std::vector<int> cols = lines(width, gridX_), rows = lines(height, gridY_);
  for (int y : rows)
    for (int x : cols) {
      float u = 0, v = 0;
      Map(x, y, &u, &v);
      if (clamp_) {
        u = std::clamp(u, 0.0f, static_cast<float>(width - 1));
        v = std::clamp(v, 0.0f, static_cast<float>(height - 1));
      }
      xs_[static_cast<size_t>(y) * width + x] = u;
      ys_[static_cast<size_t>(y) * width + x] = v;
    }
  // Bilinear fill between the four grid points around each pixel.
  auto spans = [](const std::vector<int>& at) {
    std::vector<std::pair<int, int>> s;
    if (at.size() == 1) s.emplace_back(at[0], at[0]);
    for (size_t i = 0; i + 1 < at.size(); ++i) s.emplace_back(at[i], at[i + 1]);
    return s;
  };
  for (const auto& [y0, y1] : spans(rows))
    for (const auto& [x0, x1] : spans(cols))
      for (std::vector<float>* m : {&xs_, &ys_}) {
        auto at = [&](int x, int y) -> float& { return (*m)[static_cast<size_t>(y) * width + x]; };
        const float a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1);
        for (int y = y0; y <= y1; ++y) {
          const float fy = y1 > y0 ? static_cast<float>(y - y0) / static_cast<float>(y1 - y0) : 0;
          for (int x = x0; x <= x1; ++x) {
            const float fx = x1 > x0 ? static_cast<float>(x - x0) / static_cast<float>(x1 - x0) : 0;
            const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
            at(x, y) = top + (bottom - top) * fy;
          }
        }
      }
}

void CQV_IplFisheyeMaps::Setup() {
  cx_ = static_cast<float>(width_) / 2.0f;
  cy_ = static_cast<float>(height_) / 2.0f;
  scale_ = 1.0f;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  r2_ = mode_ != 0
            ? ((w * w + h * h) / 4.0f + 1.0f) * (99.0f / static_cast<float>(mode_ * mode_) + 1.0f)
            : 0.0f;
  float u = 0, v = 0;
  Map(0, 0, &u, &v);
  // The corners stay where they are.
  if (cx_ - u != 0.0f && std::isfinite(u)) scale_ = cx_ / (cx_ - u);
}

void CQV_IplFisheyeMaps::Map(int x, int y, float* u, float* v) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float dx = fx - cx_, dy = fy - cy_, rr = dx * dx + dy * dy;
  float e = 0.0f;
  if (r2_ >= 1.0f && r2_ > rr) e = -2.0f * std::sqrt(rr / (r2_ - rr));
  float uu = fx - dx * e, vv = fy - dy * e;
  uu = cx_ + (uu - cx_) * scale_;
  vv = cy_ + (vv - cy_) * scale_;
  if (u) *u = uu;
  if (v) *v = vv;
}
