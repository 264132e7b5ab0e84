#include "RIRIDLibraries/ririd/Source/CQVValueBuffer.h"

#include <algorithm>

uint32_t CQVValueBuffer::Add(uint32_t key, float value) {
  if (clamp) {
    key = std::clamp(key, keyMin, std::max(keyMin, keyMax));
    if (value > valueMax) value = valueMax;
    if (value < valueMin) value = valueMin;
  }
  if (key < lastKey) sorted = false;
  points.push_back({key, value});
  lastKey = key;
  return ++count;
}

bool CQVValueBuffer::Interpolate() {
  if (points.size() < 2) return false;
  if (!sorted)
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.key < b.key; });
  std::vector<Point> dense;
  dense.reserve(points.back().key - points.front().key + 1);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point a = points[i], b = points[i + 1];
    if (b.key - a.key < 2) {
      dense.push_back(a);
      continue;
    }
    const float step = (b.value - a.value) / static_cast<float>(b.key - a.key);
    float v = a.value;
    dense.push_back(a);
    for (uint32_t k = a.key + 1; k < b.key; ++k) {
      v += step;
      dense.push_back({k, v});
    }
  }
  points = std::move(dense);
  count = static_cast<uint32_t>(points.size());
  return true;
}
