// Box means of planes and RGB images against a brute-force clamp-to-edge reference: radii from
// 0 to beyond the image, 1 × 1 and one-pixel-wide planes, strips, rectangles and borders.
#include "engine/filters/BoxMean.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "KernelTestSupport.h"

namespace {

using namespace xkral;
using kerneltest::bruteBoxMean;
using kerneltest::Pixel;

// Running float sums over up to 81 × 81 windows of values in [0, 1], against double sums.
constexpr double kSumRounding = 2e-5;

struct BoxCase {
  int32_t width;
  int32_t height;
  int32_t radius;
};
std::ostream& operator<<(std::ostream& os, const BoxCase& c) {
  return os << c.width << "x" << c.height << " r" << c.radius;
}

class BoxMeanReference : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxMeanReference, PlaneMatchesBruteForce) {
  const BoxCase c = GetParam();
  std::vector<float> src = kerneltest::randomPlane(c.width, c.height, 11u + unsigned(c.radius));
  std::vector<float> dst(src.size(), -7.f);
  boxMeanPlane({c.width, c.height, dst.data()}, {c.width, c.height, src.data()}, c.radius);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      const double want = bruteBoxMean(c.width, c.height, x, y, c.radius,
                                       [&](int32_t i, int32_t j) { return double(src[size_t(j) * c.width + i]); });
      ASSERT_NEAR(dst[size_t(y) * c.width + x], want, kSumRounding) << "at " << x << "," << y;
    }
}

TEST_P(BoxMeanReference, RgbMatchesBruteForcePerChannel) {
  const BoxCase c = GetParam();
  std::vector<Pixel> src = kerneltest::randomImage(c.width, c.height, 5u + unsigned(c.radius));
  std::vector<Pixel> dst(src.size(), Pixel{-7.f, -7.f, -7.f});
  boxMeanRgb({c.width, c.height, dst.data()}, {c.width, c.height, src.data()}, c.radius);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      const Pixel& got = dst[size_t(y) * c.width + x];
      auto at = [&](int32_t i, int32_t j) { return src[size_t(j) * c.width + i]; };
      ASSERT_NEAR(got.r, bruteBoxMean(c.width, c.height, x, y, c.radius, [&](int32_t i, int32_t j) { return at(i, j).r; }),
                  kSumRounding);
      ASSERT_NEAR(got.g, bruteBoxMean(c.width, c.height, x, y, c.radius, [&](int32_t i, int32_t j) { return at(i, j).g; }),
                  kSumRounding);
      ASSERT_NEAR(got.b, bruteBoxMean(c.width, c.height, x, y, c.radius, [&](int32_t i, int32_t j) { return at(i, j).b; }),
                  kSumRounding);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoxMeanReference,
                         ::testing::Values(BoxCase{1, 1, 0}, BoxCase{1, 1, 2}, BoxCase{1, 9, 3}, BoxCase{9, 1, 3},
                                           BoxCase{2, 2, 1}, BoxCase{3, 5, 1}, BoxCase{10, 6, 0}, BoxCase{10, 6, 2},
                                           BoxCase{10, 6, 6}, BoxCase{10, 6, 25}, BoxCase{37, 23, 1},
                                           BoxCase{37, 23, 4}, BoxCase{37, 23, 40}, BoxCase{64, 48, 7}));

TEST(BoxMean, OnePixelPlaneWithRadiusTwoIsTwentyFiveTimesValueTimesWeight) {
  float v = 0.3f, out = 0.f;
  boxMeanPlane({1, 1, &out}, {1, 1, &v}, 2);
  EXPECT_FLOAT_EQ(out, 25.f * v * float(1.0 / 25.0));
  Pixel p{0.1f, 0.5f, 0.9f}, q{};
  boxMeanRgb({1, 1, &q}, {1, 1, &p}, 2);
  EXPECT_NEAR(q.r, p.r, 1e-6f);
  EXPECT_NEAR(q.g, p.g, 1e-6f);
  EXPECT_NEAR(q.b, p.b, 1e-6f);
}

TEST(BoxMean, RadiusZeroCopiesAndConstantStaysConstant) {
  const int32_t w = 13, h = 7;
  std::vector<Pixel> src = kerneltest::randomImage(w, h, 3);
  std::vector<Pixel> dst(src.size());
  boxMeanRgb({w, h, dst.data()}, {w, h, src.data()}, 0);
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_EQ(dst[i].r, src[i].r);
    EXPECT_EQ(dst[i].g, src[i].g);
    EXPECT_EQ(dst[i].b, src[i].b);
  }
  std::vector<Pixel> flat(src.size(), Pixel{0.25f, 0.5f, 0.75f});
  for (int32_t r : {1, 3, 20}) {
    boxMeanRgb({w, h, dst.data()}, {w, h, flat.data()}, r);
    for (const Pixel& p : dst) {
      ASSERT_NEAR(p.r, 0.25f, 1e-5f) << "r " << r;
      ASSERT_NEAR(p.g, 0.5f, 1e-5f) << "r " << r;
      ASSERT_NEAR(p.b, 0.75f, 1e-5f) << "r " << r;
    }
  }
}

TEST(BoxMean, NegativeRadiusActsAsZero) {
  std::vector<float> src = kerneltest::randomPlane(6, 4, 9), dst(src.size(), 0.f);
  boxMeanPlane({6, 4, dst.data()}, {6, 4, src.data()}, -3);
  EXPECT_EQ(dst, src);
}

TEST(BoxMean, StripsOfATenPixelWideImage) {
  const ColumnStrip want[8] = {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 10}};
  for (int32_t k = 0; k < 8; ++k) {
    const ColumnStrip s = columnStrip(10, k);
    EXPECT_EQ(s.first, want[k].first) << "strip " << k;
    EXPECT_EQ(s.end, want[k].end) << "strip " << k;
  }
  // Narrower than the strip count: empty strips, and the columns still covered once.
  int32_t covered = 0;
  for (int32_t k = 0; k < 8; ++k) covered += columnStrip(3, k).end - columnStrip(3, k).first;
  EXPECT_EQ(covered, 3);
}

// The rectangle form writes only its rectangle, clipped to the destination, with the values
// of the whole-image mean.
TEST(BoxMean, RectangleWritesOnlyItsPixels) {
  const int32_t w = 20, h = 12, r = 3;
  std::vector<Pixel> src = kerneltest::randomImage(w, h, 21);
  std::vector<Pixel> whole(src.size());
  boxMeanRgb({w, h, whole.data()}, {w, h, src.data()}, r);
  struct Rect {
    int32_t x0, x1, y0, y1;
  };
  const float sentinel = std::numeric_limits<float>::quiet_NaN();
  for (const Rect rc : {Rect{4, 9, 2, 7}, Rect{0, 20, 0, 1}, Rect{15, 20, 10, 12}, Rect{-5, 3, -2, 4},
                        Rect{17, 40, 9, 30}, Rect{5, 5, 0, 12}, Rect{8, 3, 0, 12}}) {
    std::vector<Pixel> dst(src.size(), Pixel{sentinel, sentinel, sentinel});
    boxMeanRGB({w, h, dst.data()}, {w, h, src.data()}, rc.x0, rc.x1, rc.y0, rc.y1, r);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool inside = x >= rc.x0 && x < rc.x1 && y >= rc.y0 && y < rc.y1;
        const Pixel& got = dst[size_t(y) * w + x];
        if (inside) {
          ASSERT_NEAR(got.g, whole[size_t(y) * w + x].g, 1e-5f) << x << "," << y;
        } else {
          ASSERT_TRUE(std::isnan(got.r) && std::isnan(got.g) && std::isnan(got.b)) << x << "," << y;
        }
      }
  }
}

TEST(BoxMean, EmptyImagesWriteNothing) {
  float v = 1.f, out = -1.f;
  boxMeanPlane({0, 0, &out}, {1, 1, &v}, 1);
  boxMeanPlane({1, 1, nullptr}, {1, 1, &v}, 1);
  EXPECT_EQ(out, -1.f);
  Pixel p{1.f, 1.f, 1.f}, q{-1.f, -1.f, -1.f};
  boxMeanRgb({0, 5, &q}, {0, 5, &p}, 1);
  boxMeanRGB({1, 1, &q}, {0, 0, &p}, 0, 1, 0, 1, 1);
  EXPECT_EQ(q.r, -1.f);
}

}  // namespace
