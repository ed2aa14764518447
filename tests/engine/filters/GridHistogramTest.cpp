// Grid histogram equalisation: grid counts and mapping, the normalisation level and the whole
// equalisation on edge-case pictures.
#include "engine/filters/GridHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "engine/effects/local/LocalTestSupport.h"
#include "engine/filters/ShadowLift.h"
#include "engine/image/Hsl.h"

namespace {

using namespace xkral;
using localtest::allFinite;

struct GridCase {
  int32_t w, h, cells;
  int32_t nx, ny;
};

class GridCountsTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridCountsTest, LongerSideGetsTheCells) {
  const GridCase c = GetParam();
  const GridCounts g = gridCounts(c.w, c.h, c.cells);
  EXPECT_EQ(g.nx, c.nx);
  EXPECT_EQ(g.ny, c.ny);
}

INSTANTIATE_TEST_SUITE_P(Table, GridCountsTest,
                         ::testing::Values(GridCase{3000, 2000, 15, 15, 10}, GridCase{2000, 3000, 15, 10, 15},
                                           GridCase{100, 2000, 15, 1, 15}, GridCase{2000, 100, 15, 15, 1},
                                           GridCase{1, 1, 15, 15, 15}, GridCase{3000, 2000, 0, 1, 1},
                                           GridCase{0, 0, 15, 0, 0}, GridCase{5, 3, 15, 15, 9}));

TEST(GridMapping, WholeRenderSpansTheUnitSquarePartialRenderItsPart) {
  const GridMapping whole = gridMapping(101, 51, _Rect_int{0, 0, 1000, 500}, 1000, 500);
  EXPECT_FLOAT_EQ(whole.sx * 100.f, 1.f);
  EXPECT_FLOAT_EQ(whole.ox, 0.f);
  // A region without area (the whole-image value) is the whole picture too.
  const GridMapping sentinel = gridMapping(101, 51, _Rect_int{0, 0, 0, 0}, 1000, 500);
  EXPECT_FLOAT_EQ(sentinel.sx, whole.sx);
  // The right half of the photo: pixel 0 lands at the middle, the last at the right edge.
  const GridMapping half = gridMapping(101, 51, _Rect_int{500, 0, 500, 500}, 1000, 500);
  EXPECT_NEAR(half.ox, 500.f / 999.f, 1e-6);
  EXPECT_NEAR(100.f * half.sx + half.ox, 1.f, 1e-3);
  // One-pixel sides map to 0 instead of dividing by zero.
  const GridMapping one = gridMapping(1, 1, _Rect_int{3, 4, 1, 1}, 1, 1);
  EXPECT_TRUE(std::isfinite(one.sx) && std::isfinite(one.ox) && std::isfinite(one.sy) && std::isfinite(one.oy));
}

struct LevelCase {
  const char* name;
  std::vector<float> values;  // 3 per pixel
  float share;
  float expected;
};

class NormalisationLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(NormalisationLevelTest, KthLargestChannelValue) {
  const LevelCase& c = GetParam();
  const int32_t n = int32_t(c.values.size() / 3);
  auto img = ImageRGB::create(_Size_int{n, 1}, kColourSpaceWorking);
  std::copy(c.values.begin(), c.values.end(), reinterpret_cast<float*>(img->data));
  EXPECT_FLOAT_EQ(normalisationLevel(*img, c.share), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalisationLevelTest,
    ::testing::Values(LevelCase{"NoOverRange", {0.2f, 0.4f, 0.9f, 0.1f, 0.3f, 0.5f}, 0.f, 1.f},
                      // n = 2, share 0.5: K = 2, the second largest of six.
                      LevelCase{"Second", {0.2f, 0.4f, 0.9f, 0.1f, 0.3f, 0.5f}, 0.5f, 0.5f},
                      // share 3: K = 7 exceeds the six values: the smallest.
                      LevelCase{"Smallest", {0.2f, 0.4f, 0.9f, 0.1f, 0.3f, 0.5f}, 3.f, 0.1f},
                      // An all-black mapping has no level: 1 instead of a division by zero.
                      LevelCase{"Black", {0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, 0.5f, 1.f}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// Larger pictures with repeated, negative and over-range values against a sorted copy; the
// level is found in parallel slices, so ties and slice borders must not shift the rank.
TEST(NormalisationLevel, MatchesTheSortedValuesOnLargePictures) {
  auto img = effecttest::makeNoise(301, 197, -0.5f, 3.f, 9);
  float* v = reinterpret_cast<float*>(img->data);
  const int64_t count = 3 * img->pixelCount();
  for (int64_t i = 0; i < count; i += 7) v[i] = 1.25f;  // many equal values
  // NaNs are left out of the ranking, alone in a group of four values or beside others.
  for (int64_t i = 3; i < count; i += 11) v[i] = std::nanf("");
  for (int64_t i = 40000; i < 40004; ++i) v[i] = -std::nanf("");
  std::vector<float> sorted;
  std::copy_if(v, v + count, std::back_inserter(sorted), [](float x) { return !std::isnan(x); });
  std::sort(sorted.begin(), sorted.end(), std::greater<float>());
  for (float share : {1e-6f, 0.01f, 0.37f, 1.f, 2.99f, 3.5f}) {
    const double k = std::trunc(double(float(img->pixelCount()) * share + 1.f));
    const float expected = k <= double(sorted.size()) ? sorted[std::size_t(k) - 1] : sorted.back();
    EXPECT_EQ(normalisationLevel(*img, share), expected > 0.f ? expected : 1.f) << "share " << share;
  }
}

GridEqualisation defaultEqualisation(const ImageRGB& img, float strength) {
  GridEqualisation eq;
  eq.grid = gridCounts(img.width, img.height, 15);
  eq.mapping = gridMapping(img.width, img.height, img.bounds(), img.width, img.height);
  eq.strength = strength;
  return eq;
}

struct PictureCase {
  const char* name;
  int32_t w, h;
  PixelRGB<float> colour;  // flat pictures; noise when r < 0
};

class EqualiseGridPictures : public ::testing::TestWithParam<PictureCase> {};

// Grids of 15 cells on pictures of a few pixels, flat cells and black or white pictures:
// finite results, flat stays flat, and the windows never leave the picture (sanitizers).
TEST_P(EqualiseGridPictures, FiniteAndFlatStaysFlat) {
  const PictureCase& c = GetParam();
  const bool flat = c.colour.r >= 0.f;
  auto in = flat ? effecttest::makeFlat(c.w, c.h, c.colour) : effecttest::makeNoise(c.w, c.h, 0.f, 1.5f);
  auto out = ImageRGB::create(in->size(), kColourSpaceWorking);
  for (int method : {0, 1}) {
    GridEqualisation eq = defaultEqualisation(*in, 0.9f);
    eq.settings.method = method;
    equaliseGrid(*in, *out, eq);
    ASSERT_TRUE(allFinite(*out)) << c.name << " method " << method;
    if (flat) {
      EXPECT_LE(localtest::spread(*out), 1e-4f) << c.name;
    }
  }
  if (flat && c.colour.r == 0.f) {
    EXPECT_LE(localtest::spread(*out) + out->data[0].r, 1e-6f) << "black stays black";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EqualiseGridPictures,
                         ::testing::Values(PictureCase{"Grey", 64, 48, {0.5f, 0.5f, 0.5f}},
                                           PictureCase{"Black", 64, 48, {0.f, 0.f, 0.f}},
                                           PictureCase{"White", 64, 48, {1.f, 1.f, 1.f}},
                                           PictureCase{"OverRange", 20, 30, {2.f, 2.f, 2.f}},
                                           PictureCase{"OnePixel", 1, 1, {0.3f, 0.6f, 0.2f}},
                                           PictureCase{"TwoByTwo", 2, 2, {-1.f, 0.f, 0.f}},
                                           PictureCase{"ThreeByFive", 3, 5, {-1.f, 0.f, 0.f}},
                                           PictureCase{"Noise", 50, 37, {-1.f, 0.f, 0.f}}),
                         [](const ::testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

TEST(EqualiseGrid, DiagnosticModesWriteGreyPictures) {
  auto in = localtest::makeSoftDetail(60, 40);
  auto out = ImageRGB::create(in->size(), kColourSpaceWorking);
  for (int32_t mode : {kShowLightness, kShowSaturation, kShowCorrectedSaturation}) {
    GridEqualisation eq = defaultEqualisation(*in, 0.5f);
    eq.settings.diagnostic = mode;
    equaliseGrid(*in, *out, eq);
    for (int64_t i = 0; i < out->pixelCount(); ++i) {
      ASSERT_EQ(out->data[i].r, out->data[i].g) << mode;
      ASSERT_EQ(out->data[i].r, out->data[i].b) << mode;
    }
    if (mode == kShowSaturation) {
      // The old HSL saturation of the picture scaled by its maximum.
      const ValueScale scale = measureValueScale(*in);
      const PixelRGB<float> p = in->data[123];
      const float inv = 1.f / scale.maxValue;
      EXPECT_NEAR(out->data[123].r, rgbToHslDegrees(p.r * inv, p.g * inv, p.b * inv).s, 1e-5);
    }
  }
}

TEST(EqualiseGrid, WithoutCellsTheSourceIsCopied) {
  auto in = effecttest::makeNoise(7, 5);
  auto out = ImageRGB::create(in->size(), kColourSpaceWorking);
  GridEqualisation eq;
  equaliseGrid(*in, *out, eq);
  EXPECT_TRUE(localtest::samePixels(*in, *out));
  auto other = ImageRGB::create(_Size_int{7, 4}, kColourSpaceWorking);
  EXPECT_THROW(equaliseGrid(*in, *other, eq), EngineError);
}

// The dynamic contrast leaves the strength blend to the shadow lift, which blends each row
// as it first reads it: the same bits as the blend over the whole picture and then the lift,
// on a picture with values above 1 and rows that end inside a group of four values. Where
// equaliseGrid ends without a blend, none is left.
TEST(EqualiseGrid, BlendLeftToTheLiftGivesTheBlendThenTheLift) {
  auto in = effecttest::makeNoise(97, 61, 0.f, 1.3f, 4);
  const GridEqualisation eq = defaultEqualisation(*in, 0.8f);
  auto expected = ImageRGB::create(in->size(), kColourSpaceWorking);
  equaliseGrid(*in, *expected, eq);
  liftShadowsKeepingOverRange(*expected, 0.4f, 1.f);

  auto actual = ImageRGB::create(in->size(), kColourSpaceWorking);
  const std::optional<GridBlend> blend = equaliseGridLeavingBlend(*in, *actual, eq);
  ASSERT_TRUE(blend);
  std::vector<std::atomic<int>> prepared(std::size_t(in->height));
  liftShadowsKeepingOverRange(*actual, 0.4f, 1.f, [&](int32_t y) {
    ++prepared[std::size_t(y)];
    applyGridBlend(*blend, reinterpret_cast<const float*>(in->row(y)), reinterpret_cast<float*>(actual->row(y)),
                   3 * std::int64_t(in->width));
  });
  for (int32_t y = 0; y < in->height; ++y) EXPECT_EQ(prepared[std::size_t(y)], 1) << "row " << y;
  EXPECT_EQ(0, std::memcmp(expected->data, actual->data, sizeof(PixelRGB<float>) * std::size_t(in->pixelCount())));

  GridEqualisation diagnostic = eq;
  diagnostic.settings.diagnostic = kShowLightness;
  EXPECT_FALSE(equaliseGridLeavingBlend(*in, *actual, diagnostic));
  EXPECT_FALSE(equaliseGridLeavingBlend(*in, *actual, GridEqualisation{}));
}

TEST(EqualiseGrid, FaceMaskKeepsSaturationAndLightnessInsideFaces) {
  auto in = localtest::makeSoftDetail(60, 40);
  auto plain = ImageRGB::create(in->size(), kColourSpaceWorking);
  auto protectedOut = ImageRGB::create(in->size(), kColourSpaceWorking);
  std::vector<float> mask(std::size_t(in->pixelCount()), 1.f);
  GridEqualisation eq = defaultEqualisation(*in, 1.f);
  eq.settings.diagnostic = 0;
  equaliseGrid(*in, *plain, eq);
  eq.faceMask = mask.data();
  eq.excludeFaceMode = 20;
  equaliseGrid(*in, *protectedOut, eq);
  const ValueScale scale = measureValueScale(*in);
  const float inv = 1.f / scale.maxValue;
  for (int64_t i = 0; i < in->pixelCount(); i += 17) {
    const PixelRGB<float> p = in->data[i];
    const Hsl before = rgbToHslDegrees(p.r * inv, p.g * inv, p.b * inv);
    const PixelRGB<float> q = protectedOut->data[i];
    const Hsl after = rgbToHslDegrees(q.r, q.g, q.b);
    ASSERT_NEAR(after.s, before.s, 2e-3) << i;
    ASSERT_GE(after.l, before.l - 1e-4) << i;
  }
  EXPECT_FALSE(localtest::samePixels(*plain, *protectedOut));
}

}  // namespace
