// Image operations over 8-bit interleaved pixels: resampling, rotation with a
// centre-keeping shift, remapping through float maps, 3 x 3 dilation and
// conversion between RGB and HLS. They work on views of memory the caller
// owns (a DIB's rows, for example) and never allocate the images themselves.
//
// Coordinates: (0, 0) is the first pixel of row 0 of the view; the view's
// step says where row 1 is (negative for rows stored bottom-up that are to be
// seen upright). Destination pixels with no source pixel are left as they
// are. Views with a null pointer, a non-positive size, mismatched channel
// counts or channels outside 1..4 make every operation return false.
//
// Callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

struct ImageView {
  std::uint8_t* data = nullptr;  // first pixel of row 0
  int width = 0;
  int height = 0;
  int channels = 0;         // bytes per pixel, 1..4
  std::ptrdiff_t step = 0;  // bytes from one row to the next
  bool valid() const { return data && width > 0 && height > 0 && channels >= 1 && channels <= 4; }
  std::uint8_t* pixel(int x, int y) const { return data + step * y + std::ptrdiff_t{channels} * x; }
};

enum class Interpolation { Nearest = 0, Linear = 1, Cubic = 2, SuperSample = 3 };

// Scales the whole source into the whole destination.
bool resizeImage(const ImageView& src, const ImageView& dst, Interpolation mode);

// The shift that keeps (cx, cy) in place when rotateImage turns by angle.
void rotateShift(double cx, double cy, double angleDegrees, double* xShift, double* yShift);
// A destination pixel (x, y) takes the source at the point that the rotation
// by angle degrees (counter-clockwise as seen on the screen, y pointing
// down) followed by the shift carries onto it.
bool rotateImage(const ImageView& src, const ImageView& dst, double angleDegrees, double xShift,
                 double yShift, Interpolation mode);

// dst(x, y) = src(xMap(x, y), yMap(x, y)); the maps hold dst.width floats
// per row and dst.height rows.
bool remapImage(const ImageView& src, const ImageView& dst, const float* xMap, const float* yMap,
                Interpolation mode);

// Each channel becomes the largest value of the 3 x 3 neighbourhood inside
// the image. src and dst must have the same size; they may not overlap.
bool dilateImage(const ImageView& src, const ImageView& dst);

// Three-channel conversions: HLS holds hue 0..179 (degrees / 2), lightness
// and saturation 0..255; the RGB bytes are in the order R, G, B unless bgr.
bool rgbToHls(const ImageView& src, const ImageView& dst, bool bgr);
bool hlsToRgb(const ImageView& src, const ImageView& dst, bool bgr);

}  // namespace plat
