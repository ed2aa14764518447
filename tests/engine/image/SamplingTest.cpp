// Sampling helpers: containment, the clamped box mean, the edge-clamped bilinear sample and
// the fisheye mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/image/Sampling.h"

using namespace xkral;

TEST(RectContains, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    _Rect_int outer;
    _Rect_float inner;
    bool expected;
  } cases[] = {{{0, 0, 100, 50}, {0, 0, 100, 50}, true},     {{0, 0, 100, 50}, {0, 0, 100.5f, 50}, false},
               {{0, 0, 100, 50}, {-0.1f, 0, 10, 10}, false}, {{10, 10, 5, 5}, {11, 11, 3, 3}, true},
               {{10, 10, 5, 5}, {9, 11, 3, 3}, false},       {{0, 0, 100, 50}, {0, 0, 10, 50.01f}, false},
               {{0, 0, 100, 50}, {nan, 0, 10, 10}, false},   {{0, 0, 100, 50}, {0, 0, nan, 10}, false},
               {{2147483600, 0, 1000, 10}, {2147483600.0f, 0, 10, 10}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(rectContains(c.outer, c.inner), c.expected) << c.inner.x << " " << c.inner.width;
}

namespace {

// The box mean written the slow way: clamp every read.
float bruteBoxMean(const std::vector<float>& v, int w, int h, int x, int y, int r) {
  double s = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) s += v[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
  return float(s / ((2 * r + 1) * (2 * r + 1)));
}

}  // namespace

TEST(BoxMean, MatchesTheDefinitionAtEveryRadius) {
  const int w = 23, h = 17;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> src(w * h);
  for (float& v : src) v = u(rng);
  for (int r : {0, 1, 2, 5, 30}) {
    std::vector<float> dst(w * h, -1.0f);
    PlaneView t{w, h, dst.data()}, s{w, h, src.data()};
    boxMeanInBands(t, s, h, r);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_NEAR(dst[y * w + x], bruteBoxMean(src, w, h, x, y, r), 1e-4f) << "r " << r << " at " << x << "," << y;
    if (r == 0) {
      for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(dst[i], src[i], 1e-6f);  // radius 0 copies
    }
  }
}

TEST(BoxMean, ConstantPlaneAndColumnRange) {
  const int w = 12, h = 6;
  std::vector<float> src(w * h, 0.3f), dst(w * h, -1.0f);
  boxMeanClamped({w, h, dst.data()}, {w, h, src.data()}, 3, 7, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= 3 && x < 7) {
        ASSERT_NEAR(dst[y * w + x], 0.3f, 1e-6f);
      } else {
        ASSERT_EQ(dst[y * w + x], -1.0f) << "outside the column range";
      }
    }
  // Bands split the width without overlap: 8 bands of 12 columns.
  boxMeanBands body{{w, h, dst.data()}, {w, h, src.data()}, w, 8, h, 1};
  std::fill(dst.begin(), dst.end(), -1.0f);
  body(0, 8);
  for (float v : dst) ASSERT_NEAR(v, 0.3f, 1e-6f);
  // Nothing for empty or negative input.
  std::fill(dst.begin(), dst.end(), -1.0f);
  boxMeanClamped({w, h, dst.data()}, {0, 0, nullptr}, 0, w, h, 1);
  boxMeanClamped({w, h, dst.data()}, {w, h, src.data()}, 0, w, h, -1);
  for (float v : dst) ASSERT_EQ(v, -1.0f);
}

TEST(SampleRgbClampToEdge, Table) {
  std::vector<PixelRGB<float>> img(5 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) img[y * 5 + x] = {float(x), float(y), float(x * y)};
  struct {
    float x, y, r, g;
  } cases[] = {{-3, -3, 0, 0}, {15, 14, 4, 3}, {0.5f, 0, 0.5f, 0}, {4, 3, 4, 3},  {2.25f, 1.75f, 2.25f, 1.75f},
               {4.5f, 0, 4, 0}, {0, 3.9f, 0, 3}, {std::numeric_limits<float>::quiet_NaN(), 1, 0, 1}};
  for (const auto& c : cases) {
    const RgbSample s = sampleRgbClampToEdge(img.data(), 5, 4, c.x, c.y);
    EXPECT_NEAR(s.weight, 1.0f, 1e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(s.r, c.r, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(s.g, c.g, 1e-5f) << c.x << "," << c.y;
  }
  const RgbSample mean = sampleRgbClampToEdge(img.data(), 5, 4, 0.5f, 0.0f);
  EXPECT_NEAR(mean.b, 0.0f, 1e-6f);
  // A single pixel is returned at any position.
  const PixelRGB<float> one{0.1f, 0.2f, 0.3f};
  const RgbSample s1 = sampleRgbClampToEdge(&one, 1, 1, 0.7f, 12.0f);
  EXPECT_FLOAT_EQ(s1.r, 0.1f);
  EXPECT_FLOAT_EQ(s1.b, 0.3f);
  static_assert(sizeof(RgbSample) == 16 && alignof(RgbSample) == 16, "one 16-byte vector");
}

TEST(FisheyeMapPoint, CentreIsFixedAndZeroStrengthBarelyMoves) {
  const float w = 6000, h = 4000;
  for (float strength : {0.0f, 0.3f, 1.0f}) {
    for (float zoom : {0.8f, 1.0f, 1.3f}) {
      float ox = 0, oy = 0;
      fisheyeMapPoint(123.0f, h, strength, zoom, w, w / 2, h / 2, &ox, &oy);
      EXPECT_NEAR(ox, w / 2, 1e-2f);
      EXPECT_NEAR(oy, h / 2, 1e-2f);
    }
  }
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {6000.0f, 4000.0f}, {100.0f, 3900.0f}, {4500.0f, 10.0f}}) {
    float ox = 0, oy = 0;
    fisheyeMapPoint(0, h, 0.0f, 1.0f, w, x, y, &ox, &oy);
    EXPECT_NEAR(ox, x, 1e-3f);
    EXPECT_NEAR(oy, y, 1e-3f);
    // With strength the corner is pulled towards the centre.
    fisheyeMapPoint(0, h, 0.5f, 1.0f, w, x, y, &ox, &oy);
    EXPECT_LE(std::hypot(ox - w / 2, oy - h / 2), std::hypot(x - w / 2, y - h / 2) + 1e-2f);
  }
}
