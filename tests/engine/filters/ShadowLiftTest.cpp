// Shadow lift, luminance-band weights and blends, and the HSV conversion they use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/effects/local/LocalTestSupport.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ShadowLift.h"

namespace {

using namespace xkral;

// The hue h counts sextants of the colour circle, not degrees: 0 is red, 2 green and 4 blue, and a
// whole turn is 6.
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

// In the mixed row (1.5, 0.5, 0.8) green is the largest channel at v = 0.8, blue the smallest at
// 0.8 × (1 − 0.5) = 0.4, and red, halfway through its fall, 0.8 × (1 − 0.5 × 0.5) = 0.6.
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

// The soft edges lie inside the band: with an edge of 0.1, kNarrow reaches half weight at 0.25 and
// 0.75, and nothing outside 0.2 … 0.8 has any weight.
const LuminanceBand kFull{0.f, 1.f, 0.075f};
const LuminanceBand kNarrow{0.2f, 0.8f, 0.1f};
const LuminanceBand kHard{0.2f, 0.8f, 0.f};

// The edge is curved, not linear: 0.225 lies a quarter of the way into kNarrow's lower edge and
// weighs 2 × 0.25² = 0.125. A NaN luma has to weigh 0, because the blend multiplies the change by
// this weight and would otherwise spread the NaN.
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
  // Columns 5 and 35 lie about fifteen columns from the change at 20, so each is judged by its own
  // flat area.
  const PixelRGB<float> d = out->at(5, 15);
  EXPECT_GT(localtest::luma(d), localtest::luma(img->at(5, 15)) + 0.01f);
  // Saturation is (max − min) / max, here 0.1 / 0.2 = 0.5; the output check relies on red still
  // being the largest channel and blue the smallest.
  const float sIn = (0.2f - 0.1f) / 0.2f;
  EXPECT_NEAR((d.r - d.b) / d.r, sIn, 1e-4) << "HSV saturation kept";
  // White stays because a smoothed luma of 1 gives a gain of 1, and a luma of 1 is also a fixed
  // point of the lift curve.
  const PixelRGB<float> w = out->at(35, 15);
  EXPECT_NEAR(w.r, 1.f, 1e-5);
  EXPECT_NEAR(w.g, 1.f, 1e-5);
  EXPECT_NEAR(w.b, 1.f, 1e-5);
}

TEST(ShadowLift, InPlaceEqualsSeparateBuffers) {
  auto img = effecttest::makeNoise(33, 21, 0.f, 1.f);
  auto out = ImageRGB::create(img->size(), kColourSpaceWorking);
  // The call with separate buffers has to come first, since the second one overwrites the input
  // that both share.
  shadowLift(img->data, out->data, img->width, img->height, 0.3f, 1.f, 2.f);
  shadowLift(img->data, img->data, img->width, img->height, 0.3f, 1.f, 2.f);
  EXPECT_TRUE(localtest::samePixels(*img, *out));
}

TEST(ShadowLift, OverRangeExcessIsSetAsideAndAddedBack) {
  auto img = effecttest::makePicture(16, 12, [](int32_t x, int32_t y) {
    return PixelRGB<float>{2.5f, 0.2f + 0.01f * float(x), 0.1f + 0.01f * float(y)};
  });
  // The copy must be taken before the picture is lifted in place. Red is clamped from 2.5 to 1,
  // which leaves the excess of 1.5 expected below; green and blue stay under 0.4 and have none.
  auto clamped = ImageRGB::copyOf(*img);
  clamped->clamp01();
  auto lifted = ImageRGB::create(img->size(), kColourSpaceWorking);
  shadowLift(clamped->data, lifted->data, img->width, img->height, 0.4f, 1.f, 1.f);
  EXPECT_TRUE(liftShadowsKeepingOverRange(*img, 0.4f, 1.f));
  for (int64_t i = 0; i < img->pixelCount(); ++i) {
    ASSERT_NEAR(img->data[i].r, lifted->data[i].r + 1.5f, 1e-5) << i;
    ASSERT_FLOAT_EQ(img->data[i].g, lifted->data[i].g) << i;
  }
}

// A picture without values above 1 sets nothing aside and gets the plain lift of its values
// clamped to 0 … 1; a single channel above 1 anywhere takes the path that keeps excesses.
TEST(ShadowLift, InRangePictureNeedsNoExcessStore) {
  // Values down to −0.2 show that the clamp to 0 still happens when no excess is stored.
  auto img = effecttest::makeNoise(24, 16, -0.2f, 1.f, 3);
  auto clamped = ImageRGB::copyOf(*img);
  clamped->clamp01();
  auto lifted = ImageRGB::create(img->size(), kColourSpaceWorking);
  shadowLift(clamped->data, lifted->data, img->width, img->height, 0.4f, 1.f, 1.f);
  EXPECT_FALSE(liftShadowsKeepingOverRange(*img, 0.4f, 1.f));
  EXPECT_TRUE(localtest::samePixels(*img, *lifted));

  auto last = effecttest::makeNoise(24, 16, 0.f, 1.f, 3);
  // Only the very last channel of the picture exceeds 1, so a search for over-range values that
  // stops short of the end would return false here.
  last->data[last->pixelCount() - 1].b = 1.25f;
  EXPECT_TRUE(liftShadowsKeepingOverRange(*last, 0.4f, 1.f));
}

// The filter radius follows the width (0.0225 of it at scale 1), so on these pictures it is far
// below one pixel. Noise up to 2 brings in the path with excesses as well.
TEST(ShadowLift, TinyPicturesStayFinite) {
  for (_Size_int size : {_Size_int{1, 1}, _Size_int{2, 2}, _Size_int{3, 5}}) {
    auto img = effecttest::makeNoise(size.width, size.height, 0.f, 2.f);
    liftShadowsKeepingOverRange(*img, 0.2f, 1.f);
    EXPECT_TRUE(localtest::allFinite(*img)) << size.width << "x" << size.height;
  }
}

// The lift one pixel at a time, as it was before its row kernel: the reference its bits are
// held to.
namespace reference {

// The order of the arguments is part of the result. std::max and std::min return their first
// argument on a tie or when a comparison involves NaN, so a NaN in a survives while one in b or c
// is dropped, and of +0 and −0 the earlier one wins.
float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }

// Hue in sextants, 0 … 6. Red is tested first and so wins ties: (1, 0, 1) gives (0 − 1) / 1 = −1,
// which becomes 5. The negated test sends a NaN spread to 0 along with grey. A tiny negative hue
// plus 6 can round to exactly 6, which hsvToRgb accepts as a whole turn.
float hueSextants(float r, float g, float b) {
  const float mx = max3(r, g, b);
  const float d = mx - min3(r, g, b);
  if (!(d > 0.f)) return 0.f;
  if (mx == r) {
    const float h = (g - b) / d;
    return h < 0.f ? h + 6.f : h;
  }
  if (mx == g) return (b - r) / d + 2.f;
  return (r - g) / d + 4.f;
}

PixelRGB<float> liftPixel(const PixelRGB<float>& p, float b, float s) {
  const float curve = 1.f - 0.65f * s;
  const float R = p.r, G = p.g, B = p.b;
  float r2 = R, g2 = G, b2 = B;
  // The exponent is negative for b below 1, so a zero b would give an infinite gain. The bound is
  // the smallest normal float; at or below it, and for negative or NaN b, the gain is skipped, but
  // the pixel still goes through the HSV rebuild.
  if (b > 1.17549435e-38f) {
    const float k = std::pow(b, float((1.0 - double(curve)) * double(b) + double(curve) - 1.0));
    // The double constants make these three sums run in double and round to float once. Float
    // constants would change the last bits, and the comparisons are bit for bit.
    const float y = float(0.299 * R + 0.587 * G + 0.114 * B);
    const float cb = float(0.5 * B - (0.3313 * G + 0.1687 * R));
    const float cr = float(0.5 * R - 0.4187 * G - 0.0813 * B);
    // The quadratic maps 0 to 0 and 1 to 1 whatever k is, so strong gains lift the middle without
    // pushing white over.
    const float y2 = ((1.f - k) * y + k) * y;
    r2 = y2 + 1.402f * cr;
    g2 = y2 - 0.34414f * cb - 0.71414f * cr;
    b2 = y2 + 1.772f * cb;
  }
  // Saturation comes from the untouched pixel, because adding the same luma step to all channels
  // would wash the colour out. The test on d gives black 0 instead of 0 / 0.
  const float mx = max3(R, G, B);
  const float d = mx - min3(R, G, B);
  const float saturation = d > 0.f ? d / mx : 0.f;
  return hsvToRgb(hueSextants(r2, g2, b2), saturation, max3(r2, g2, b2));
}

}  // namespace reference

// The same bits, or NaN on both sides (which NaN an infinite input ends as is of no account).
bool sameValue(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }
// Comparing bytes instead of using == also tells +0 from −0.
bool sameBits(const PixelRGB<float>& a, const PixelRGB<float>& b) {
  return sameValue(a.r, b.r) && sameValue(a.g, b.g) && sameValue(a.b, b.b);
}

::testing::AssertionResult rowMatchesReference(const std::vector<PixelRGB<float>>& in, const std::vector<float>& b,
                                               float s) {
  // A separate output leaves the input intact for the reference, which reads it after the row has
  // been lifted. b must hold one value per pixel.
  std::vector<PixelRGB<float>> out(in.size());
  shadowLiftRow(in.data(), b.data(), out.data(), int32_t(in.size()), s);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const PixelRGB<float> want = reference::liftPixel(in[i], b[i], s);
    if (!sameBits(out[i], want))
      return ::testing::AssertionFailure()
             << "pixel " << i << " (" << in[i].r << ", " << in[i].g << ", " << in[i].b << ") b " << b[i] << " s " << s
             << ": (" << out[i].r << ", " << out[i].g << ", " << out[i].b << ") instead of (" << want.r << ", "
             << want.g << ", " << want.b << ")";
  }
  return ::testing::AssertionSuccess();
}

// Every branch of the pixel (grey, each channel the largest, ties, signed zeros, values outside
// 0 … 1, NaN and infinity, lumas at and below the smallest normal) against every smoothed luma
// of interest, in groups of four and in the one-by-one tail.
TEST(ShadowLiftRow, SameBitsAsThePixelByPixelLift) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float channel[] = {0.f, -0.f, 1e-39f, 1e-7f, 0.02f, 0.2f, 0.5f, 0.73f, 1.f, 1.3f, -0.25f, nan, inf};
  // 1.17549435e-38 is exactly the bound in the pixel's test and must skip the gain, while 1.2e-38
  // just passes it.
  const float lumas[] = {0.f,   1.17549435e-38f, 1.2e-38f, 1e-20f, 1e-4f, 0.05f, 0.3f,
                         0.5f,  0.87f,           0.9999f,  1.f,    1.4f,  -0.1f, nan};
  std::vector<PixelRGB<float>> in;
  std::vector<float> b;
  for (float r : channel)
    for (float g : channel)
      for (float bl : channel)
        for (float l : lumas) {
          in.push_back({r, g, bl});
          b.push_back(l);
        }
  // The fixed seed keeps the random pixels the same from run to run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (int i = 0; i < 20000; ++i) {
    in.push_back({d(rng), d(rng), d(rng)});
    b.push_back(d(rng));
  }
  for (float s : {0.05f, 0.5f, 0.81f, 1.f}) EXPECT_TRUE(rowMatchesReference(in, b, s));
  // Lengths 1 to 17 give zero to four full groups of four with each possible tail of 0 to 3
  // pixels. The slices are cut from the end, where the random pixels are.
  for (std::size_t n = 1; n <= 17; ++n)
    EXPECT_TRUE(rowMatchesReference({in.end() - std::ptrdiff_t(n), in.end()}, {b.end() - std::ptrdiff_t(n), b.end()},
                                    0.4f))
        << n << " pixels";
}

// The picture's lift: the clamped picture's luma smoothed by the plane filter, each pixel lifted
// as above and its excess over 1 added back, bit for bit. (A channel without excess is the lift
// itself: adding a zero would only turn a lift of −0 into +0.)
TEST(ShadowLift, PictureLiftIsThePlaneFilterAndThePixelLift) {
  auto img = effecttest::makeNoise(301, 67, -0.1f, 1.2f, 5);
  const int32_t w = img->width, h = img->height;
  const float s = 0.6f, k = 1.f;
  const auto clamp = [](float v) { return std::min(std::max(v, 0.f), 1.f); };
  std::vector<float> luma(std::size_t(img->pixelCount())), smoothed(luma.size());
  std::vector<PixelRGB<float>> want(luma.size());
  for (std::size_t i = 0; i < luma.size(); ++i) {
    const PixelRGB<float> p = img->data[i];
    // These weights (0.3, 0.587, 0.113) differ slightly from the 0.299, 0.587, 0.114 inside
    // liftPixel. Both sets have to stay as they are for the bits to match.
    luma[i] = 0.3f * clamp(p.r) + 0.587f * clamp(p.g) + 0.113f * clamp(p.b);
  }
  // For this picture the radius is 301 × 0.0225 = 6.7725 and the regularisation 0.06 × 0.6 + 0.04
  // = 0.076; a stronger lift smooths more.
  guidedFilterPlane(luma.data(), smoothed.data(), w, h, float(w) * 0.0225f * k, 0.06f * s + 0.04f);
  const auto withExcess = [](float lifted, float v) { return v > 1.f ? lifted + (v - 1.f) : lifted; };
  for (std::size_t i = 0; i < luma.size(); ++i) {
    const PixelRGB<float> p = img->data[i];
    const PixelRGB<float> l = reference::liftPixel({clamp(p.r), clamp(p.g), clamp(p.b)}, smoothed[i], s);
    want[i] = {withExcess(l.r, p.r), withExcess(l.g, p.g), withExcess(l.b, p.b)};
  }
  // Works in place, so everything in want had to be computed from the original pixels beforehand.
  ASSERT_TRUE(liftShadowsKeepingOverRange(*img, s, k));
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(sameBits(img->data[i], want[i])) << i;
}

TEST(LuminanceBlend, OutsideTheBandTheSourceIsKeptExactly) {
  auto source = effecttest::makeFlat(30, 20, {0.9f, 0.9f, 0.9f});
  auto target = effecttest::makeNoise(30, 20);
  // The band is judged by the source's luma and the result is written into the target. At 0.9,
  // above the white end of 0.8, the weight is 0 and the noise is replaced entirely.
  blendLuminanceBand(*source, *target, LuminanceBand{0.f, 0.8f, 0.1f}, 5.f);
  EXPECT_TRUE(localtest::samePixels(*source, *target));

  // Inside the band the target is kept.
  auto mid = effecttest::makeFlat(30, 20, {0.5f, 0.5f, 0.5f});
  auto changed = effecttest::makeNoise(30, 20);
  auto expected = ImageRGB::copyOf(*changed);
  blendLuminanceBand(*mid, *changed, LuminanceBand{0.f, 1.f, 0.075f}, 5.f);
  // A weight of 1 still computes s + (t − s), which can round, hence a tolerance instead of
  // equality.
  EXPECT_LE(localtest::maxDifference(*changed, *expected), 1e-6f);
}

// The band blend against the plane filter of the luma and the weight one pixel at a time, bit
// for bit: bands with and without edges, lumas on both sides of each edge, rows that end
// inside a group of four pixels.
TEST(LuminanceBlend, SameBitsAsThePlainFilterAndWeight) {
  // The first band has no edges, the second is flat from 0.3 to 0.6, and in the last two the edges
  // meet in the middle, at 0.45 and 0.5.
  const LuminanceBand bands[] = {{0.f, 1.f, 0.f}, {0.1f, 0.8f, 0.2f}, {0.3f, 0.6f, 0.15f}, {0.05f, 0.95f, 0.45f}};
  // 37 pixels leave one over after nine groups of four; 64 leave none.
  for (const int32_t w : {37, 64}) {
    const int32_t h = 23;
    auto source = effecttest::makeNoise(w, h, -0.1f, 1.2f, 3);
    auto changed = effecttest::makeNoise(w, h, 0.f, 1.f, 4);
    std::vector<float> luma(std::size_t(w) * h), smoothed(luma.size());
    for (std::size_t i = 0; i < luma.size(); ++i) {
      const PixelRGB<float> p = source->data[i];
      luma[i] = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
    }
    // The smoothed luma depends on the source alone, so one pass serves all bands; the target is
    // copied afresh for each because the blend overwrites it.
    guidedFilterPlane(luma.data(), smoothed.data(), w, h, 3.f, 0.04f);
    for (const LuminanceBand& band : bands) {
      auto target = ImageRGB::copyOf(*changed);
      blendLuminanceBand(*source, *target, band, 3.f);
      for (std::size_t i = 0; i < luma.size(); ++i) {
        const float f = luminanceBandWeight(smoothed[i], band);
        const PixelRGB<float> s = source->data[i], t = changed->data[i];
        // The form of the blend matters for the bits: s·(1 − f) + t·f is equal on paper but rounds
        // differently.
        const PixelRGB<float> want{s.r + (t.r - s.r) * f, s.g + (t.g - s.g) * f, s.b + (t.b - s.b) * f};
        ASSERT_TRUE(sameBits(target->data[i], want)) << w << " wide, band " << band.black << "-" << band.white
                                                     << " edge " << band.edge << ", pixel " << i;
      }
    }
  }
}

// The mask works the opposite way to the band weight: 1 brings the source back, 0 leaves the
// target.
TEST(MaskBlend, MaskOneKeepsTheSourceMaskZeroTheTarget) {
  auto source = effecttest::makeNoise(10, 8, 0.f, 1.f, 1);
  auto target = effecttest::makeNoise(10, 8, 0.f, 1.f, 2);
  // Kept because the blend overwrites the target, whose old values the second half is checked
  // against.
  auto original = ImageRGB::copyOf(*target);
  std::vector<float> mask(80, 0.f);
  for (int i = 0; i < 40; ++i) mask[std::size_t(i)] = 1.f;
  blendBackInsideMask(*source, *target, mask.data());
  for (int i = 0; i < 80; ++i) {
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
