// The picture comparison the engine's tests share: a NaN or a size mismatch never passes.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/ImageCompare.h"

namespace {

using testsupport::maxDifference;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

TEST(ImageCompare, LargestDifferenceAndNaNOrSizeCountAsInfinite) {
  struct Case {
    const char* name;
    std::vector<float> a, b;
    float expected;
  };
  // In the "NaN after a difference" row 0.25 is already the worst when the NaN comes;
  // std::max(0.25f, NaN) would keep 0.25, so only the explicit isnan test yields infinity.
  const Case cases[] = {
      {"same", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0.f},
      {"largest", {0.1f, 0.2f, 0.3f}, {0.1f, 0.7f, 0.2f}, 0.5f},
      {"NaN after a difference", {0.f, kNaN, 0.f}, {0.25f, 0.f, 0.f}, kInf},
      {"NaN first", {kNaN, 0.f}, {0.f, 0.5f}, kInf},
      {"NaN on both sides", {kNaN}, {kNaN}, kInf},
      {"sizes differ", {0.f, 0.f}, {0.f}, kInf},
  };
  for (const Case& c : cases) {
    const float d = maxDifference(c.a, c.b);
    // 0.7f - 0.2f need not round to exactly 0.5f, so this row gets a few ULPs; zero and infinity
    // must match exactly.
    if (c.expected == 0.5f)
      EXPECT_FLOAT_EQ(d, c.expected) << c.name;
    else
      EXPECT_EQ(d, c.expected) << c.name;
  }
}

TEST(ImageCompare, PicturesWithANaNOrOfOtherSizesAreFarApart) {
  const auto a = xkral::ImageRGB::create(_Size_int{4, 3}, xkral::PixelRGB<float>{0.5f, 0.5f, 0.5f}, 0);
  const auto b = xkral::ImageRGB::create(_Size_int{4, 3}, xkral::PixelRGB<float>{0.5f, 0.5f, 0.5f}, 0);
  EXPECT_EQ(maxDifference(*a, *b), 0.f);
  b->at(2, 1).g = 0.75f;
  EXPECT_FLOAT_EQ(maxDifference(*a, *b), 0.25f);
  // Last channel of the last pixel: a comparison stopping short of all 4 * 3 * 3 = 36 floats would
  // still return 0.25.
  b->at(3, 2).b = kNaN;
  EXPECT_EQ(maxDifference(*a, *b), kInf);
  // 6 x 2 also makes 12 pixels, so only comparing width and height tells these equal-valued
  // pictures apart.
  const auto wide = xkral::ImageRGB::create(_Size_int{6, 2}, xkral::PixelRGB<float>{0.5f, 0.5f, 0.5f}, 0);
  EXPECT_EQ(maxDifference(*a, *wide), kInf);
}

}  // namespace
