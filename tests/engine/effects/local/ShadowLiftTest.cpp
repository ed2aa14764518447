// Shadow lift, luminance-band weights and blends, and the HSV conversion they use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LocalTestSupport.h"
#include "engine/filters/ShadowLift.h"

namespace {

using namespace xkral;

// Hue is counted in sixths of a turn: 0 is red, 2 green, 4 blue, and 6 is red again.
struct HsvCase {
  float h, s, v;
  PixelRGB<float> rgb;
};

class HsvToRgbTest : public ::testing::TestWithParam<HsvCase> {};

TEST_P(HsvToRgbTest, Sextants) {
  const HsvCase c = GetParam();
  const PixelRGB<float> p = hsvToRgb(c.h, c.s, c.v);
  EXPECT_NEAR(p.r, c.rgb.r, 1e-6);
  EXPECT_NEAR(p.g, c.rgb.g, 1e-6);
  EXPECT_NEAR(p.b, c.rgb.b, 1e-6);
}

// For hue 1.5, saturation 0.5 and value 0.8 the largest channel is 0.8 and the smallest 0.8 × (1 −
// 0.5) = 0.4. Halfway from yellow to green, red lies midway between them at 0.6. Hue −1 wraps to
// 5, magenta, and at saturation 0 the hue has no effect.
INSTANTIATE_TEST_SUITE_P(Table, HsvToRgbTest,
                         ::testing::Values(HsvCase{0.f, 1.f, 1.f, {1.f, 0.f, 0.f}},
                                           HsvCase{2.f, 1.f, 1.f, {0.f, 1.f, 0.f}},
                                           HsvCase{4.f, 1.f, 0.5f, {0.f, 0.f, 0.5f}},
                                           HsvCase{1.5f, 0.5f, 0.8f, {0.6f, 0.8f, 0.4f}},
                                           HsvCase{6.f, 1.f, 1.f, {1.f, 0.f, 0.f}},   // a whole turn
                                           HsvCase{-1.f, 1.f, 1.f, {1.f, 0.f, 1.f}},  // back into range
                                           HsvCase{3.f, 0.f, 0.3f, {0.3f, 0.3f, 0.3f}}));

struct BandCase {
  float e;
  LuminanceBand band;
  float weight;
};

class BandWeightTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandWeightTest, SoftEdges) {
  const BandCase c = GetParam();
  EXPECT_NEAR(luminanceBandWeight(c.e, c.band), c.weight, 1e-6) << "e = " << c.e;
}

// The three numbers are the lower border, the upper border and the width of the soft edge. The
// edges lie inside the borders: kNarrow rises from 0.2 to 0.3 and falls from 0.7 to 0.8.
const LuminanceBand kFull{0.f, 1.f, 0.075f};
const LuminanceBand kNarrow{0.2f, 0.8f, 0.1f};
const LuminanceBand kHard{0.2f, 0.8f, 0.f};

// The ramp is curved: at 0.225, a quarter of the way up kNarrow's edge, the weight is 2 × 0.25² =
// 0.125, where a straight line would give 0.25. NaN must come out as 0, so that it cannot spread
// through a blend.
INSTANTIATE_TEST_SUITE_P(
    Table, BandWeightTest,
    ::testing::Values(BandCase{0.0375f, kFull, 0.5f}, BandCase{0.f, kFull, 0.f}, BandCase{0.5f, kFull, 1.f},
                      BandCase{1.f, kFull, 0.f}, BandCase{1.2f, kFull, 0.f}, BandCase{-0.1f, kFull, 0.f},
                      BandCase{0.25f, kNarrow, 0.5f}, BandCase{0.75f, kNarrow, 0.5f}, BandCase{0.19f, kNarrow, 0.f},
                      BandCase{0.81f, kNarrow, 0.f}, BandCase{0.2f + 0.025f, kNarrow, 0.125f},
                      // Without an edge the whole band, its borders included, keeps the change.
                      BandCase{0.2f, kHard, 1.f}, BandCase{0.8f, kHard, 1.f}, BandCase{0.5f, kHard, 1.f},
                      BandCase{0.1f, kHard, 0.f}, BandCase{std::nanf(""), kFull, 0.f}));

TEST(ShadowLift, DarkPixelsRiseKeepingTheirSaturationAndWhiteStays) {
  auto img = effecttest::makePicture(40, 30, [](int32_t x, int32_t) {
    return x < 20 ? PixelRGB<float>{0.2f, 0.15f, 0.1f} : PixelRGB<float>{1.f, 1.f, 1.f};
  });
  auto out = ImageRGB::create(img->size(), kColourSpaceWorking);
  shadowLift(img->data, out->data, img->width, img->height, 0.5f, 1.f, 1.f);
  // Both sampled pixels lie well away from the border at column 20, in the dark part here and in
  // the white part further down.
  const PixelRGB<float> d = out->at(5, 15);
  EXPECT_GT(localtest::luma(d), localtest::luma(img->at(5, 15)) + 0.01f);
  // Saturation is (max − min) / max, here 0.5. The check on the output takes red as the largest
  // channel and blue as the smallest, an order that scaling all three by one factor preserves.
  const float sIn = (0.2f - 0.1f) / 0.2f;
  EXPECT_NEAR((d.r - d.b) / d.r, sIn, 1e-4) << "HSV saturation kept";
  const PixelRGB<float> w = out->at(35, 15);
  EXPECT_NEAR(w.r, 1.f, 1e-5);
  EXPECT_NEAR(w.g, 1.f, 1e-5);
  EXPECT_NEAR(w.b, 1.f, 1e-5);
}

TEST(ShadowLift, InPlaceEqualsSeparateBuffers) {
  auto img = effecttest::makeNoise(33, 21, 0.f, 1.f);
  auto out = ImageRGB::create(img->size(), kColourSpaceWorking);
  // The separate output has to be made first, since the next call overwrites its own input.
  shadowLift(img->data, out->data, img->width, img->height, 0.3f, 1.f, 2.f);
  shadowLift(img->data, img->data, img->width, img->height, 0.3f, 1.f, 2.f);
  EXPECT_TRUE(localtest::samePixels(*img, *out));
}

TEST(ShadowLift, OverRangeExcessIsSetAsideAndAddedBack) {
  auto img = effecttest::makePicture(16, 12, [](int32_t x, int32_t y) {
    // Only red exceeds 1: green reaches at most 0.35 and blue 0.21. Red is therefore lifted as 1
    // and gets its excess of 1.5 back, while green must match the plain lift.
    return PixelRGB<float>{2.5f, 0.2f + 0.01f * float(x), 0.1f + 0.01f * float(y)};
  });
  auto clamped = ImageRGB::copyOf(*img);
  clamped->clamp01();
  auto lifted = ImageRGB::create(img->size(), kColourSpaceWorking);
  shadowLift(clamped->data, lifted->data, img->width, img->height, 0.4f, 1.f, 1.f);
  // The result tells whether any excess was set aside, and the picture itself is changed in place.
  EXPECT_TRUE(liftShadowsKeepingOverRange(*img, 0.4f, 1.f));
  for (int64_t i = 0; i < img->pixelCount(); ++i) {
    ASSERT_NEAR(img->data[i].r, lifted->data[i].r + 1.5f, 1e-5) << i;
    ASSERT_FLOAT_EQ(img->data[i].g, lifted->data[i].g) << i;
  }
}

// A picture without values above 1 sets nothing aside and gets the plain lift of its values
// clamped to 0 … 1; a single channel above 1 anywhere takes the path that keeps excesses.
TEST(ShadowLift, InRangePictureNeedsNoExcessStore) {
  // Values below 0 are clamped but do not count as excess, so this noise must still return false.
  auto img = effecttest::makeNoise(24, 16, -0.2f, 1.f, 3);
  auto clamped = ImageRGB::copyOf(*img);
  clamped->clamp01();
  auto lifted = ImageRGB::create(img->size(), kColourSpaceWorking);
  shadowLift(clamped->data, lifted->data, img->width, img->height, 0.4f, 1.f, 1.f);
  EXPECT_FALSE(liftShadowsKeepingOverRange(*img, 0.4f, 1.f));
  EXPECT_TRUE(localtest::samePixels(*img, *lifted));

  auto last = effecttest::makeNoise(24, 16, 0.f, 1.f, 3);
  // Placing the only value above 1 in the very last sample shows that the search covers the whole
  // picture and every channel.
  last->data[last->pixelCount() - 1].b = 1.25f;
  EXPECT_TRUE(liftShadowsKeepingOverRange(*last, 0.4f, 1.f));
}

TEST(ShadowLift, TinyPicturesStayFinite) {
  // Noise up to 2 can bring the handling of excesses into play at these sizes too.
  for (_Size_int size : {_Size_int{1, 1}, _Size_int{2, 2}, _Size_int{3, 5}}) {
    auto img = effecttest::makeNoise(size.width, size.height, 0.f, 2.f);
    liftShadowsKeepingOverRange(*img, 0.2f, 1.f);
    EXPECT_TRUE(localtest::allFinite(*img)) << size.width << "x" << size.height;
  }
}

TEST(LuminanceBlend, OutsideTheBandTheSourceIsKeptExactly) {
  auto source = effecttest::makeFlat(30, 20, {0.9f, 0.9f, 0.9f});
  auto target = effecttest::makeNoise(30, 20);
  // The weight follows the source's luminance: 0.9 lies above the band's top of 0.8, so it is 0
  // everywhere and the target is overwritten with the source, whatever noise it held.
  blendLuminanceBand(*source, *target, LuminanceBand{0.f, 0.8f, 0.1f}, 5.f);
  EXPECT_TRUE(localtest::samePixels(*source, *target));

  // Inside the band the target is kept.
  auto mid = effecttest::makeFlat(30, 20, {0.5f, 0.5f, 0.5f});
  auto changed = effecttest::makeNoise(30, 20);
  auto expected = ImageRGB::copyOf(*changed);
  // At 0.5 the weight is 1, since the soft edges end at 0.075 and 0.925. The blend writes into its
  // second picture, hence the copy made beforehand.
  blendLuminanceBand(*mid, *changed, LuminanceBand{0.f, 1.f, 0.075f}, 5.f);
  EXPECT_LE(localtest::maxDifference(*changed, *expected), 1e-6f);
}

TEST(MaskBlend, MaskOneKeepsTheSourceMaskZeroTheTarget) {
  auto source = effecttest::makeNoise(10, 8, 0.f, 1.f, 1);
  auto target = effecttest::makeNoise(10, 8, 0.f, 1.f, 2);
  auto original = ImageRGB::copyOf(*target);
  std::vector<float> mask(80, 0.f);
  // The mask holds one float per pixel, row by row, so the first 40 entries cover the upper four
  // of the eight rows.
  for (int i = 0; i < 40; ++i) mask[std::size_t(i)] = 1.f;
  blendBackInsideMask(*source, *target, mask.data());
  for (int i = 0; i < 80; ++i) {
    // The expected values below the mask come from the copy, because the blend has already written
    // to the target.
    const PixelRGB<float> want = i < 40 ? source->data[i] : original->data[i];
    if (i < 40) {
      ASSERT_EQ(target->data[i].r, want.r) << i;  // exactly the source
      ASSERT_EQ(target->data[i].b, want.b) << i;
    } else {
      ASSERT_NEAR(target->data[i].r, want.r, 1e-6) << i;
      ASSERT_NEAR(target->data[i].b, want.b, 1e-6) << i;
    }
  }
}

}  // namespace
