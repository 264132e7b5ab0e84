// Collects points (key, value) in any order, optionally clamped to a key
// and a value range, and turns them into a dense list with one point per
// key by linear interpolation; the dynamics dialogs draw curves from it.
#pragma once

#include <cstdint>
#include <vector>

class CQVValueBuffer {
 public:
  struct Point {
    uint32_t key = 0;
    float value = 0;
  };

  CQVValueBuffer() { points.reserve(500); }
  virtual ~CQVValueBuffer() = default;

  // The new count.
  uint32_t Add(uint32_t key, float value);
  // False (unchanged) with fewer than two points. The dense list covers
  // [first key, last key): the last key itself is not emitted.
  bool Interpolate();

  uint32_t lastKey = 0;
  std::vector<Point> points;
  uint32_t count = 0;
  bool sorted = true;
  bool clamp = false;
  float valueMin = 0, valueMax = 0;
  uint32_t keyMin = 0, keyMax = 0;
};
