// Affine matrices, nearlyEqual, crop rotation and the warp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/image/Warp.h"

using namespace xkral;

namespace {

constexpr float kPi = 3.14159265f;

void expectMatrix(const AffineTransform2D& m, const AffineTransform2D& e, float tol = 1e-6f) {
  EXPECT_NEAR(m.a, e.a, tol);
  EXPECT_NEAR(m.b, e.b, tol);
  EXPECT_NEAR(m.c, e.c, tol);
  EXPECT_NEAR(m.d, e.d, tol);
  EXPECT_NEAR(m.tx, e.tx, tol);
  EXPECT_NEAR(m.ty, e.ty, tol);
}

// Pixel (x, y) = (x, y, x + y): bilinear interpolation reproduces it exactly.
ImageRGBPtr linearImage(int32_t w, int32_t h) {
  auto img = ImageRGB::create({w, h}, kColourSpaceWorking);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->at(x, y) = {float(x), float(y), float(x + y)};
  return img;
}

}  // namespace

TEST(NearlyEqual, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float p, q;
    bool expected;
  } cases[] = {{1.0f, 1.0f, true},          {0.0f, 0.0f, true},       {0.0f, 1e-30f, false},
               {1.0f, 1.0000001f, false},   {1e-40f, 2e-40f, false},  {-2.0f, -2.0f, true},
               {nan, nan, false},           {nan, 1.0f, false},       {1.0f, -1.0f, false}};
  for (const auto& c : cases) EXPECT_EQ(nearlyEqual(c.p, c.q), c.expected) << c.p << " " << c.q;
}

TEST(AffineTransform, CompositionOrder) {
  AffineTransform2D m;
  m.translate(10, 20);
  m.scale(2, 3);  // applied first
  const Point2f p = m.apply({1, 1});
  EXPECT_FLOAT_EQ(p.x, 12.0f);
  EXPECT_FLOAT_EQ(p.y, 23.0f);

  AffineTransform2D n;
  n.scale(2, 3);
  n.premultiply({1, 0, 0, 1, 10, 20});  // translation applied after
  expectMatrix(n, m);

  AffineTransform2D r;
  r.rotate(kPi / 2);
  const Point2f q = r.apply({1, 0});
  EXPECT_NEAR(q.x, 0.0f, 1e-6f);
  EXPECT_NEAR(q.y, -1.0f, 1e-6f);
  r.identity();
  expectMatrix(r, {});
}

TEST(AffineTransform, Invert) {
  AffineTransform2D m{2, 0, 0, 4, 6, 8};
  ASSERT_TRUE(m.invert());
  expectMatrix(m, {0.5f, 0, 0, 0.25f, -3, -2});

  for (AffineTransform2D singular : {AffineTransform2D{1, 2, 2, 4, 5, 6}, AffineTransform2D{0, 0, 0, 0, 1, 1},
                                     AffineTransform2D{3, 0, 5, 0, 0, 0}}) {
    const AffineTransform2D before = singular;
    EXPECT_FALSE(singular.invert());
    expectMatrix(singular, before, 0.0f);
  }

  AffineTransform2D rot;
  rot.rotate(0.3f);
  rot.invert();
  AffineTransform2D back;
  back.rotate(-0.3f);
  expectMatrix(rot, back);

  // m × m⁻¹ is the identity, also with a shear and a translation.
  AffineTransform2D g{1.5f, 0.25f, -0.5f, 2.0f, 7.0f, -3.0f};
  AffineTransform2D inv = g;
  ASSERT_TRUE(inv.invert());
  g.multiply(inv);
  expectMatrix(g, {}, 1e-5f);
}

TEST(CropRotation, Matrix) {
  expectMatrix(CropRotation{}.toMatrix(), {});
  expectMatrix(CropRotation{0.0f, 10, 20, 100, 50}.toMatrix(), {1, 0, 0, 1, -10, -20});

  // Rotation about the crop's centre: the centre of the crop (in source pixels) stays put
  // relative to the crop.
  const CropRotation cr{0.5f, 10, 20, 100, 50};
  const Point2f centre = cr.toMatrix().apply({10 + 50, 20 + 25});
  EXPECT_NEAR(centre.x, 50.0f, 1e-4f);
  EXPECT_NEAR(centre.y, 25.0f, 1e-4f);

  EXPECT_TRUE(cr.equals(CropRotation{0.5f, 10, 20, 100, 50}));
  EXPECT_FALSE(cr.equals(CropRotation{0.5001f, 10, 20, 100, 50}));
  EXPECT_FALSE(cr.equals(CropRotation{0.5f, 10, 21, 100, 50}));
}

TEST(AffineScaleRange, ScaleAndRotation) {
  AffineTransform2D id;
  ScaleRange r = affine_scale_range(id, {0, 0, 200, 100}, {100, 50});
  EXPECT_NEAR(r.largest, 2.0f, 1e-6f);
  EXPECT_NEAR(r.smallest, 2.0f, 1e-6f);
  const Point2f p = r.toSource.apply({10, 10});
  EXPECT_FLOAT_EQ(p.x, 20.0f);
  EXPECT_FLOAT_EQ(p.y, 20.0f);

  AffineTransform2D rot;
  rot.rotate(0.7f);
  r = affine_scale_range(rot, {0, 0, 300, 50}, {100, 50});
  EXPECT_NEAR(r.largest, 3.0f, 1e-5f);
  EXPECT_NEAR(r.smallest, 1.0f, 1e-5f);
  // The rectangle is taken to whole pixels (halves away from zero).
  r = affine_scale_range(id, {0.5f, -0.5f, 99.6f, 50.4f}, {100, 50});
  const Point2f o = r.toSource.apply({0, 0});
  EXPECT_FLOAT_EQ(o.x, 1.0f);
  EXPECT_FLOAT_EQ(o.y, -1.0f);
  EXPECT_NEAR(r.largest, 1.0f, 1e-6f);
}

TEST(SampleBilinear, Borders) {
  auto img = linearImage(4, 3);
  const PixelRGB<float> bg{0.2f, 0.2f, 0.2f};
  struct {
    Point2f p;
    bool inside;
    float r, g;
  } cases[] = {{{0, 0}, true, 0, 0},          {{1.5f, 0.5f}, true, 1.5f, 0.5f}, {{3.5f, 0}, true, 3, 0},
               {{3.5f, 2.5f}, true, 3, 2},     {{4.0f, 0}, false, 0.2f, 0.2f},   {{-0.01f, 0}, false, 0.2f, 0.2f},
               {{0, 3.0f}, false, 0.2f, 0.2f}, {{0, -0.5f}, false, 0.2f, 0.2f},
               {{std::numeric_limits<float>::quiet_NaN(), 0}, false, 0.2f, 0.2f},
               {{1e30f, 1e30f}, false, 0.2f, 0.2f}};
  for (const auto& c : cases) {
    const BilinearSample s = sampleBilinearRgb(img->data, img->width, img->height, c.p, bg);
    EXPECT_EQ(s.inside, c.inside) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(s.colour.r, c.r, 1e-6f) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(s.colour.g, c.g, 1e-6f) << c.p.x << "," << c.p.y;
  }
}

TEST(Warp, IdentityReproducesTheSource) {
  auto src = linearImage(16, 9);
  src->stage = kStageReduced;
  auto dst = ImageRGB::create({16, 9}, PixelRGB<float>{-1, -1, -1}, kColourSpaceWorking);
  warpImage(*src, dst, {0, 0, 16, 9}, AffineTransform2D{});
  EXPECT_EQ(dst->stage, kStageReduced);
  for (int64_t i = 0; i < src->pixelCount(); ++i) {
    ASSERT_FLOAT_EQ(dst->data[i].r, src->data[i].r);
    ASSERT_FLOAT_EQ(dst->data[i].g, src->data[i].g);
    ASSERT_FLOAT_EQ(dst->data[i].b, src->data[i].b);
  }
}

TEST(Warp, ReductionAveragesTheFourCorners) {
  auto src = linearImage(16, 8);
  auto dst = ImageRGB::create({8, 4}, kColourSpaceWorking);
  warpImage(*src, dst, {0, 0, 16, 8}, AffineTransform2D{});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // Corners (2x, 2y), (2x+2, 2y), (2x+2, 2y+2), (2x, 2y+2); those outside the source drop out.
      float sx = 0, sy = 0;
      int n = 0;
      for (auto [ox, oy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        const float qx = 2.0f * (x + ox), qy = 2.0f * (y + oy);
        if (qx >= 16 || qy >= 8) continue;
        sx += qx;
        sy += qy;
        ++n;
      }
      ASSERT_NEAR(dst->at(x, y).r, sx / n, 1e-5f) << x << "," << y;
      ASSERT_NEAR(dst->at(x, y).g, sy / n, 1e-5f) << x << "," << y;
    }
}

TEST(Warp, RotationAndTranslationOfAKnownPattern) {
  // A quarter turn: crop pixel (u, v) shows source pixel (W−1−v … ) — check against the matrix.
  auto src = linearImage(10, 6);
  AffineTransform2D t;
  t.rotate(kPi / 2);  // source (x, y) → (y, −x)
  t.premultiply({1, 0, 0, 1, 0, 9});  // → (y, 9 − x): the transformed picture is 6 × 10
  auto dst = ImageRGB::create({6, 10}, kColourSpaceWorking);
  warpImage(*src, dst, {0, 0, 6, 10}, t);
  for (int32_t v = 0; v < 10; ++v)
    for (int32_t u = 0; u < 6; ++u) {
      ASSERT_NEAR(dst->at(u, v).r, 9.0f - v, 1e-4f) << u << "," << v;
      ASSERT_NEAR(dst->at(u, v).g, float(u), 1e-4f) << u << "," << v;
    }
}

TEST(Warp, BackgroundAndRegion) {
  auto src = linearImage(4, 4);
  auto dst = ImageRGB::create({8, 8}, PixelRGB<float>{-1, -1, -1}, kColourSpaceWorking);
  // The target shows the picture shifted by (−4, −4): its left-top quarter lies outside.
  AffineTransform2D shift{1, 0, 0, 1, 4, 4};
  warpImage(*src, dst, {0, 0, 8, 8}, shift, {2, 2, 100, 100});
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const PixelRGB<float> p = dst->at(x, y);
      if (x < 2 || y < 2) {
        ASSERT_EQ(p.r, -1.0f) << "outside the region: untouched " << x << "," << y;
        continue;
      }
      // No supersampling at scale 1: the first corner inside the source gives the colour.
      float expected = 0.2f;
      for (auto [ox, oy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        const int qx = x + ox - 4, qy = y + oy - 4;
        if (qx >= 0 && qx < 4 && qy >= 0 && qy < 4) {
          expected = float(qx);
          break;
        }
      }
      ASSERT_FLOAT_EQ(p.r, expected) << x << "," << y;
      if (expected == 0.2f) {
        ASSERT_FLOAT_EQ(p.g, 0.2f) << "background " << x << "," << y;
      }
    }
  EXPECT_FLOAT_EQ(dst->at(2, 2).b, 0.2f);  // all four corners outside

  // An empty region writes nothing, not even the stage.
  src->stage = kStageFailed;
  const auto before = ImageRGB::copyOf(*dst);
  warpImage(*src, dst, {0, 0, 8, 8}, shift, {8, 0, 4, 4});
  warpImage(*src, dst, {0, 0, 8, 8}, shift, {0, -5, 8, 5});
  EXPECT_EQ(dst->stage, kStageComplete);
  EXPECT_EQ(std::memcmp(before->data, dst->data, sizeof(PixelRGB<float>) * 64), 0);
  // No target: nothing happens.
  warpImage(*src, nullptr, {0, 0, 8, 8}, shift);
}

TEST(Warp, SingularTransformIsUsedAsItIs) {
  auto src = linearImage(4, 4);
  auto dst = ImageRGB::create({4, 4}, kColourSpaceWorking);
  warpImage(*src, dst, {0, 0, 4, 4}, AffineTransform2D{0, 0, 0, 0, 1, 1});
  // Every target pixel maps to (1, 1).
  for (int64_t i = 0; i < dst->pixelCount(); ++i) ASSERT_FLOAT_EQ(dst->data[i].r, 1.0f);
}
