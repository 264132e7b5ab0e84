#include "RIRIDLibraries/ririd/Source/CGuiFadeMix.h"

#include <algorithm>
#include <cstddef>

int QVPaddedRowBytes(int width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4);
}

void CGuiFadeMix::Apply(uint8_t* destination, const uint8_t* source, int width, int height,
                        int bitsPerPixel) {
  if (destination == nullptr || source == nullptr || height <= 0) return;
  if (!fixedWeight) weight = static_cast<uint8_t>(255 - level);
  const size_t n = static_cast<size_t>(QVPaddedRowBytes(width, bitsPerPixel)) * height;
  const unsigned a = level, b = weight;
  if (a + b >= 256) {
    for (size_t i = 0; i < n; ++i)
      destination[i] =
          static_cast<uint8_t>(std::min(255u, (destination[i] * a + source[i] * b) >> 8));
  } else {
    for (size_t i = 0; i < n; ++i)
      destination[i] = static_cast<uint8_t>(((destination[i] * a) >> 8) + ((source[i] * b) >> 8));
  }
}
