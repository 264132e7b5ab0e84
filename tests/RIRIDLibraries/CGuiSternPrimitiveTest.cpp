// Curves and the star painter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CGuiSternPrimitive.h"

namespace {

CGuiFunctionParams curve(int kind, std::vector<float> p) {
  CGuiFunctionParams c;
  c.kind = kind;
  c.count = 6;
  for (size_t i = 0; i < p.size(); ++i) c.p[i] = p[i];
  return c;
}

CGuiFunctionParams constant(float v) { return curve(5, {v}); }

}  // namespace

TEST(GuiCurves, EachKindMeetsItsEndsAndCorners) {
  struct Row {
    const char* what;
    CGuiFunctionParams params;
    float x, want;
  } rows[] = {
      {"polyline at p1", curve(4, {0.3f, 0.25f, 0.8f, 0.6f, 0.4f, 0.15f}), 0.25f, 0.8f},
      {"polyline at p3", curve(4, {0.3f, 0.25f, 0.8f, 0.6f, 0.4f, 0.15f}), 0.6f, 0.4f},
      {"polyline at 1", curve(4, {0.3f, 0.25f, 0.8f, 0.6f, 0.4f, 0.15f}), 1.0f, 0.15f},
      {"polyline before 0", curve(4, {0.3f, 0.25f, 0.8f, 0.6f, 0.4f, 0.15f}), -0.5f, 0.3f},
      {"falling Bezier at 0", curve(1, {0.5f, 0.3f}), 0.0f, 1.0f},
      {"falling Bezier at 1", curve(1, {0.5f, 0.3f}), 1.0f, 0.0f},
      {"falling Bezier midway", curve(1, {0.5f, 0.3f}), 0.5f, 0.125f + 0.1875f + 0.1125f},
      {"segments at p0", curve(2, {0.4f, 0.7f}), 0.4f, 0.7f},
      {"segments at 1", curve(2, {0.4f, 0.7f}), 1.0f, 0.0f},
      {"segments before 0", curve(2, {0.4f, 0.7f}), -1.0f, 1.0f},
      {"segments without a second one", curve(2, {1.0f, 0.7f}), 1.0f, 0.0f},
      {"constant", constant(0.42f), 0.9f, 0.42f},
      {"unknown kind", curve(9, {1, 1, 1, 1, 1, 1}), 0.5f, 0.0f},
      {"planar Bezier beyond 1", curve(3, {1, 0.2f, 1, 0.8f, 0, 0}), 1.5f, 0.0f},
  };
  for (const Row& r : rows) {
    CGuiFunction f;
    EXPECT_EQ(f.SetParameters(&r.params), r.params.kind == 1) << r.what;
    EXPECT_NEAR(f.Evaluate(r.x), r.want, 1e-5f) << r.what;
  }
}

TEST(GuiCurves, TheDefaultCurveFallsFromOneToZero) {
  CGuiFunction f;
  EXPECT_FALSE(f.SetParameters(nullptr));
  EXPECT_EQ(f.GetParameters().kind, 3);
  EXPECT_NEAR(f.Evaluate(0.0f), 1.0f, 0.01f);
  EXPECT_NEAR(f.Evaluate(1.0f), 0.0f, 0.01f);
  // An ease: still high early, low late, falling between.
  EXPECT_GT(f.Evaluate(0.2f), 0.85f);
  EXPECT_LT(f.Evaluate(0.8f), 0.15f);
  EXPECT_GT(f.Evaluate(0.4f), f.Evaluate(0.6f));
}

TEST(GuiCurves, ANonMonotonicPlanarBezierStillAnswers) {
  // X(t) runs out past 1 and back: the search cannot settle on some x.
  CGuiFunction f;
  const CGuiFunctionParams odd = curve(3, {0.0f, 3.0f, 1.0f, -2.0f, 0.5f, 1.0f});
  f.SetParameters(&odd);
  for (float x : {0.1f, 0.5f, 0.77f, 0.95f}) EXPECT_TRUE(std::isfinite(f.Evaluate(x))) << x;
}

TEST(GuiStar, BrightnessFollowsTheCurveSumAndItsLimits) {
  CGuiSternPrimitive star;
  EXPECT_EQ(star.GetRadius(), 20);
  EXPECT_EQ(star.GetRays(), 5);
  EXPECT_EQ(star.PixelValue(0, 0), 255);
  const CGuiFunctionParams none = constant(0.0f), one = constant(1.0f);
  struct Row {
    float core, want;
  } rows[] = {{1.0f, 255}, {0.5f, 128}, {0.25f, 64}, {0.999f, 255}, {-0.3f, 0}, {0.0f, 0}};
  for (const Row& r : rows) {
    const CGuiFunctionParams core = constant(r.core);
    star.SetFunctions(&none, &one, &core);  // no rays: R is 0
    EXPECT_EQ(star.Intensity(5.0f, 1.0f), r.want) << r.core;
  }
  // Rays of 0 or less: only the core, whatever the ray curves say.
  const CGuiFunctionParams quarter = constant(0.25f);
  star.SetFunctions(&one, &one, &quarter);
  EXPECT_EQ(star.Intensity(5.0f, 1.0f), 255);
  for (int rays : {0, -3}) {
    star.SetShape(20, rays, 0.0f);
    EXPECT_EQ(star.Intensity(5.0f, 1.0f), 64) << rays;
  }
  // A phase far from its period is no hang either.
  star.SetShape(20, 5, -1e9f);
  EXPECT_EQ(star.Intensity(5.0f, 1.0f), 64);
}

namespace {

struct Picture {
  Picture(int w, int h, uint8_t fill)
      : w(w), h(h), stride(3 * w + w % 4), bytes(stride * h, fill) {}
  uint8_t& at(int x, int y, int c = 0) { return bytes[stride * y + 3 * x + c]; }
  int w, h, stride;
  std::vector<uint8_t> bytes;
};

}  // namespace

TEST(GuiStar, RenderAddsOrReplacesInsideItsSquareOnly) {
  for (int additive : {1, 0}) {
    Picture pic(41, 21, 200);  // 41 pixels: one padding byte a row
    CGuiSternPrimitive star;
    star.Render(pic.bytes.data(), pic.w, pic.h, 20, 10, 8, 6, 0.3f, additive);
    EXPECT_EQ(pic.at(20, 10), 255) << additive;
    CGuiSternPrimitive probe;  // the same curves, for the expected values
    probe.Render(nullptr, 0, 0, 0, 0, 8, 6, 0.3f, 1);
    bool unsaturated = false;
    for (int y = 0; y < pic.h; ++y) {
      for (int x = 0; x < pic.w; ++x) {
        const int dx = x - 20, dy = y - 10;
        const bool inside = dx >= -8 && dx < 8 && dy >= -8 && dy < 8;
        const int v = probe.PixelValue(dx, dy);
        const int want = !inside ? 200 : additive ? std::min(200 + v, 255) : v;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(pic.at(x, y, c), want) << x << "," << y;
        if (inside && v > 0 && v < 55) unsaturated = true;
      }
      ASSERT_EQ(pic.bytes[pic.stride * y + pic.stride - 1], 200) << "padding of row " << y;
    }
    EXPECT_TRUE(unsaturated);
  }
}

TEST(GuiStar, NoRadiusOrAFarCentreChangesNothing) {
  struct Row {
    int cx, cy, radius;
  } rows[] = {{10, 10, 0}, {10, 10, -4}, {-50, 5, 15}, {5, 90, 15}, {70, 70, 20}};
  for (const Row& r : rows) {
    Picture pic(30, 20, 17);
    const std::vector<uint8_t> before = pic.bytes;
    CGuiSternPrimitive star;
    star.Render(pic.bytes.data(), pic.w, pic.h, r.cx, r.cy, r.radius, 5, 0.0f, 1);
    EXPECT_EQ(pic.bytes, before) << r.cx << "," << r.cy << " r " << r.radius;
  }
  // A centre just outside still lights the edge it reaches.
  Picture pic(30, 20, 0);
  CGuiSternPrimitive star;
  star.Render(pic.bytes.data(), pic.w, pic.h, -3, 10, 6, 5, 0.0f, 0);
  EXPECT_GT(pic.at(0, 10), 0);
}
