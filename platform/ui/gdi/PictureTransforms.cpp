#include "platform/ui/gdi/PictureTransforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat {

namespace {

bool compatible(const ImageView& a, const ImageView& b) {
  return a.valid() && b.valid() && a.channels == b.channels;
}

std::uint8_t clampByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

double cubicWeight(double t) {
  // Catmull-Rom (a = -0.5).
  t = std::fabs(t);
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

// Samples src at (x, y) in pixel-centre coordinates (pixel i covers
// [i - 0.5, i + 0.5)); false when the point lies outside the picture.
bool sample(const ImageView& src, double x, double y, Interpolation mode, std::uint8_t* out) {
  if (x < -0.5 || y < -0.5 || x >= src.width - 0.5 || y >= src.height - 0.5) return false;
  const int c = src.channels;
  auto at = [&](int xi, int yi, int ch) {
    xi = std::clamp(xi, 0, src.width - 1);
    yi = std::clamp(yi, 0, src.height - 1);
    return static_cast<double>(src.pixel(xi, yi)[ch]);
  };
  if (mode == Interpolation::Nearest || mode == Interpolation::SuperSample) {
    const int xi = static_cast<int>(std::floor(x + 0.5)),
              yi = static_cast<int>(std::floor(y + 0.5));
    for (int ch = 0; ch < c; ++ch) out[ch] = static_cast<std::uint8_t>(at(xi, yi, ch));
    return true;
  }
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  for (int ch = 0; ch < c; ++ch) {
    double v = 0;
    if (mode == Interpolation::Cubic) {
      for (int j = -1; j <= 2; ++j)
        for (int i = -1; i <= 2; ++i)
          v += at(x0 + i, y0 + j, ch) * cubicWeight(i - fx) * cubicWeight(j - fy);
    } else {
      v = (at(x0, y0, ch) * (1 - fx) + at(x0 + 1, y0, ch) * fx) * (1 - fy) +
          (at(x0, y0 + 1, ch) * (1 - fx) + at(x0 + 1, y0 + 1, ch) * fx) * fy;
    }
    out[ch] = clampByte(v);
  }
  return true;
}

}  // namespace

bool resizeImage(const ImageView& src, const ImageView& dst, Interpolation mode) {
  if (!compatible(src, dst)) return false;
  const double sx = double(src.width) / dst.width, sy = double(src.height) / dst.height;
  const int c = src.channels;
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      std::uint8_t* out = dst.pixel(x, y);
      if (mode == Interpolation::SuperSample) {
        // Average of the source area the destination pixel covers.
        const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
        double sum[4] = {}, weight = 0;
        for (int j = static_cast<int>(y0); j < std::min<double>(src.height, std::ceil(y1)); ++j) {
          const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
          for (int i = static_cast<int>(x0); i < std::min<double>(src.width, std::ceil(x1)); ++i) {
            const double w = wy * (std::min<double>(i + 1, x1) - std::max<double>(i, x0));
            if (w <= 0) continue;
            for (int ch = 0; ch < c; ++ch) sum[ch] += w * src.pixel(i, j)[ch];
            weight += w;
          }
        }
        if (weight > 0)
          for (int ch = 0; ch < c; ++ch) out[ch] = clampByte(sum[ch] / weight);
        continue;
      }
      const double px = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.width - 1.0);
      const double py = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.height - 1.0);
      sample(src, px, py, mode, out);
    }
  }
  return true;
}

void rotateShift(double cx, double cy, double angleDegrees, double* xShift, double* yShift) {
  const double a = angleDegrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  if (xShift) *xShift = cx - (cx * c + cy * s);
  if (yShift) *yShift = cy - (-cx * s + cy * c);
}

bool rotateImage(const ImageView& src, const ImageView& dst, double angleDegrees, double xShift,
                 double yShift, Interpolation mode) {
  if (!compatible(src, dst)) return false;
  const double a = angleDegrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      // Inverse of x' = x c + y s + xs, y' = -x s + y c + ys.
      const double u = x - xShift, v = y - yShift;
      sample(src, u * c - v * s, u * s + v * c, mode, dst.pixel(x, y));
    }
  }
  return true;
}

bool remapImage(const ImageView& src, const ImageView& dst, const float* xMap, const float* yMap,
                Interpolation mode) {
  if (!compatible(src, dst) || !xMap || !yMap) return false;
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * dst.width + x;
      if (std::isfinite(xMap[i]) && std::isfinite(yMap[i]))
        sample(src, xMap[i], yMap[i], mode, dst.pixel(x, y));
    }
  return true;
}

bool dilateImage(const ImageView& src, const ImageView& dst) {
  if (!compatible(src, dst) || src.width != dst.width || src.height != dst.height) return false;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int ch = 0; ch < src.channels; ++ch) {
        std::uint8_t m = 0;
        for (int j = std::max(0, y - 1); j <= std::min(src.height - 1, y + 1); ++j)
          for (int i = std::max(0, x - 1); i <= std::min(src.width - 1, x + 1); ++i)
            m = std::max(m, src.pixel(i, j)[ch]);
        dst.pixel(x, y)[ch] = m;
      }
  return true;
}

bool rgbToHls(const ImageView& src, const ImageView& dst, bool bgr) {
  if (!compatible(src, dst) || src.channels != 3) return false;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* p = src.pixel(x, y);
      const double r = p[bgr ? 2 : 0] / 255.0, g = p[1] / 255.0, b = p[bgr ? 0 : 2] / 255.0;
      const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
      const double l = (mx + mn) / 2;
      double h = 0, s = 0;
      if (mx > mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (mx == r)
          h = 60 * (g - b) / d;
        else if (mx == g)
          h = 120 + 60 * (b - r) / d;
        else
          h = 240 + 60 * (r - g) / d;
        if (h < 0) h += 360;
      }
      std::uint8_t* o = dst.pixel(x, y);
      o[0] = static_cast<std::uint8_t>(std::min(179L, std::lround(h / 2)));
      o[1] = clampByte(l * 255);
      o[2] = clampByte(s * 255);
    }
  return true;
}

bool hlsToRgb(const ImageView& src, const ImageView& dst, bool bgr) {
  if (!compatible(src, dst) || src.channels != 3) return false;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* p = src.pixel(x, y);
      const double h = p[0] * 2.0, l = p[1] / 255.0, s = p[2] / 255.0;
      double rgb[3] = {l, l, l};
      if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, m = 2 * l - q;
        auto channel = [&](double t) {
          t = std::fmod(t + 360, 360);
          if (t < 60) return m + (q - m) * t / 60;
          if (t < 180) return q;
          if (t < 240) return m + (q - m) * (240 - t) / 60;
          return m;
        };
        rgb[0] = channel(h + 120);
        rgb[1] = channel(h);
        rgb[2] = channel(h - 120);
      }
      std::uint8_t* o = dst.pixel(x, y);
      o[bgr ? 2 : 0] = clampByte(rgb[0] * 255);
      o[1] = clampByte(rgb[1] * 255);
      o[bgr ? 0 : 2] = clampByte(rgb[2] * 255);
    }
  return true;
}

}  // namespace plat
