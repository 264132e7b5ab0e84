// The golden fixtures of scripts/make-dsp-fixtures.py and the noise
// generator they were made from.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace dsptest {

// The fixtures' noise: a 32-bit LCG, (x >> 8) / 2^24 - 0.5.
inline std::vector<float> Noise(size_t n, uint32_t seed) {
  std::vector<float> out(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<float>(static_cast<double>(x >> 8) / 16777216.0 - 0.5);
  }
  return out;
}

// A raw little-endian float32 file of tests/data/dsp (empty when missing).
inline std::vector<float> Fixture(const std::string& name) {
  std::ifstream in(std::string(CORVADYNE_TEST_DATA_DIR) + "/dsp/" + name, std::ios::binary);
  std::vector<float> out;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

}  // namespace dsptest
