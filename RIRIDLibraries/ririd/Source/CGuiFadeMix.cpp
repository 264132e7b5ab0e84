#include "RIRIDLibraries/ririd/Source/CGuiFadeMix.h"

#include <algorithm>
#include <cstddef>

#include "platform/ui/gdi/Dib.h"

void CGuiFadeMix::Apply(uint8_t* destination, const uint8_t* source, int width, int height,
                        int bitsPerPixel) {
  if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return;
  if (!fixedWeight) weight = static_cast<uint8_t>(255 - level);
  const size_t n = static_cast<size_t>(plat::dibStride(bitsPerPixel, width)) * height;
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
