// Automatic contrast: level measurement, the stretch, its strength, pictures without a level
// range, and levels taken from the base picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/effects/ContrastAutoEffect.h"
#include "engine/effects/EffectRegistry.h"
#include "tests/engine/effects/EffectTestSupport.h"

namespace {

using effecttest::makeFlat;
using effecttest::makePicture;
using effecttest::makeRecord;
using xkral::ImageRGBPtr;
using xkral::PixelRGB;

// The luma/chroma round trip uses three-decimal coefficients; a pixel comes back within this.
constexpr float kRoundTripTolerance = 1e-3f;
// Half a histogram bin in level units (bins are 1/32767.5 wide), plus float slack.
constexpr float kLevelTolerance = 4e-5f;
// The stretch of a 0.6-wide range by a level found within half a bin.
constexpr float kStretchTolerance = 2e-4f;

float luma(const PixelRGB<float>& p) { return (p.r * 0.299f + p.g * 0.587f) + p.b * 0.114f; }
float chromaR(const PixelRGB<float>& p) { return 0.5f * p.r - 0.419f * p.g - 0.081f * p.b; }
float chromaB(const PixelRGB<float>& p) { return 0.5f * p.b - (0.169f * p.r + 0.331f * p.g); }

// Grey ramp of n pixels in one row from lo to hi.
ImageRGBPtr greyRamp(int32_t n, float lo, float hi) {
  return makePicture(n, 1, [&](int32_t x, int32_t) {
    const float v = lo + (hi - lo) * float(x) / float(n - 1);
    return PixelRGB<float>{v, v, v};
  });
}

ImageRGBPtr applyContrast(const ImageRGBPtr& in, float amount, ImageRGBPtr base = nullptr) {
  auto e = xkral::EffectRegistry::instance().createEffect("KRALContrastAutoEffect");
  e->setParameterValue("ContrastAuto", amount);
  auto rec = makeRecord(in, std::move(base));
  EXPECT_TRUE(e->Apply(rec));
  return rec.output;
}

bool samePixels(const ImageRGBPtr& a, const ImageRGBPtr& b) {
  return a->pixelCount() == b->pixelCount() &&
         std::memcmp(a->data, b->data, sizeof(PixelRGB<float>) * a->pixelCount()) == 0;
}

// ---------------------------------------------------------------------------------------
// computeLevels

TEST(ContrastLevels, EmptyAndSinglePixelPicturesHaveNoRange) {
  EXPECT_EQ(xkral::computeLevels(nullptr, 0, 0, 0.9999).high, 0.f);
  const PixelRGB<float> one{0.7f, 0.2f, 0.1f};
  const auto lv = xkral::computeLevels(&one, 1, 1, 0.9999);
  EXPECT_EQ(lv.low, 0.f);
  EXPECT_EQ(lv.high, 0.f);
}

TEST(ContrastLevels, ALargestChannelRampGivesItsEnds) {
  // 10000 pixels: one pixel in each tail.
  auto ramp = makePicture(100, 100, [](int32_t x, int32_t y) {
    const float v = 0.2f + 0.6f * float(y * 100 + x) / 9999.f;
    return PixelRGB<float>{v * 0.5f, v, v * 0.25f};  // the green channel is the largest
  });
  const auto lv = xkral::computeLevels(ramp->data, 100, 100, 0.9999);
  EXPECT_NEAR(lv.low, 0.2f, kLevelTolerance);
  // The 9999th of 10000 values.
  EXPECT_NEAR(lv.high, 0.2f + 0.6f * 9998.f / 9999.f, kLevelTolerance);
}

TEST(ContrastLevels, AFlatPictureMeasuresOneBinApart) {
  // The low level follows the empty bins below the picture's only bin.
  auto flat = makeFlat(40, 30, {0.3f, 0.5f, 0.2f});
  const auto lv = xkral::computeLevels(flat->data, 40, 30, 0.9999);
  EXPECT_NEAR(lv.high, 0.5f, kLevelTolerance);
  EXPECT_NEAR(lv.high - lv.low, 2.f * 1.5259022e-5f, 1e-6f);
  // Black has only the first bin: no range at all.
  auto black = makeFlat(40, 30, {0.f, 0.f, 0.f});
  const auto lb = xkral::computeLevels(black->data, 40, 30, 0.9999);
  EXPECT_EQ(lb.low, 0.f);
  EXPECT_EQ(lb.high, 0.f);
}

TEST(ContrastLevels, OutOfRangeValuesFallInTheEndBins) {
  auto pic = makePicture(100, 100, [](int32_t x, int32_t) {
    const float v = x < 50 ? -3.f : 7.f;
    return PixelRGB<float>{v, v, v};
  });
  const auto lv = xkral::computeLevels(pic->data, 100, 100, 0.9999);
  EXPECT_EQ(lv.low, 0.f);
  EXPECT_NEAR(lv.high, 2.f * 65534.f * 1.5259022e-5f, 1e-6f);
  EXPECT_LT(lv.high, 2.f);
}

TEST(ContrastLevels, NanPixelsCountAsBlack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<PixelRGB<float>> px(20000, PixelRGB<float>{nan, nan, nan});
  const auto lv = xkral::computeLevels(px.data(), 200, 100, 0.9999);
  EXPECT_EQ(lv.low, 0.f);
  EXPECT_EQ(lv.high, 0.f);
}

// ---------------------------------------------------------------------------------------
// The effect

TEST(ContrastAutoEffect, FullStrengthMapsTheLevelsOntoZeroAndOne) {
  auto in = greyRamp(10000, 0.2f, 0.8f);
  auto out = applyContrast(in, 100.f);
  EXPECT_NEAR(luma(out->at(0, 0)), 0.f, kStretchTolerance);
  // The top level is the second brightest pixel; the brightest lands just above 1.
  EXPECT_NEAR(luma(out->at(9998, 0)), 1.f, kStretchTolerance);
  EXPECT_NEAR(luma(out->at(5000, 0)), (luma(in->at(5000, 0)) - 0.2f) / 0.6f, kStretchTolerance);
}

TEST(ContrastAutoEffect, WidensTheHistogramOfALowContrastPicture) {
  auto in = makePicture(120, 80, [](int32_t x, int32_t y) {
    const float t = float(x + y) / 198.f;
    return PixelRGB<float>{0.40f + 0.15f * t, 0.42f + 0.12f * t, 0.45f + 0.1f * t};
  });
  auto spread = [](const ImageRGBPtr& img) {
    float lo = 1e9f, hi = -1e9f;
    for (int64_t i = 0; i < img->pixelCount(); ++i) {
      lo = std::min(lo, luma(img->data[i]));
      hi = std::max(hi, luma(img->data[i]));
    }
    return hi - lo;
  };
  const float before = spread(in);
  float last = before;
  for (float amount : {25.f, 50.f, 100.f}) {
    const float s = spread(applyContrast(in, amount));
    EXPECT_GT(s, last) << amount;
    last = s;
  }
  EXPECT_GT(last, 4.f * before);
}

TEST(ContrastAutoEffect, ChromaIsKeptWhileLumaIsStretched) {
  auto in = effecttest::makeNoise(64, 48, 0.3f, 0.7f, 11);
  auto out = applyContrast(in, 100.f);
  for (int64_t i = 0; i < in->pixelCount(); i += 97) {
    EXPECT_NEAR(chromaR(out->data[i]), chromaR(in->data[i]), kRoundTripTolerance) << i;
    EXPECT_NEAR(chromaB(out->data[i]), chromaB(in->data[i]), kRoundTripTolerance) << i;
  }
}

TEST(ContrastAutoEffect, StrengthBlendsAndNegativeStrengthPushesAway) {
  auto in = greyRamp(10000, 0.2f, 0.8f);
  const auto lv = xkral::computeLevels(in->data, in->width, in->height, 0.9999);
  struct Case {
    float parameter;
    float s;
  };
  for (const Case c : {Case{0.f, 0.f}, Case{50.f, 0.5f}, Case{-50.f, -0.5f}, Case{-100.f, -1.f}, Case{100.f, 1.f},
                       Case{1e6f, 1.f}, Case{-1e6f, -1.f}}) {
    auto out = applyContrast(in, c.parameter);
    for (int32_t x : {0, 1234, 5000, 9999}) {
      const float y = luma(in->at(x, 0));
      const float stretched = (y - lv.low) / (lv.high - lv.low);
      EXPECT_NEAR(luma(out->at(x, 0)), y + c.s * (stretched - y), kRoundTripTolerance)
          << "ContrastAuto " << c.parameter << " at " << x;
    }
  }
  // -100: 2Y - stretched.
  auto out = applyContrast(in, -100.f);
  const float y = luma(in->at(7000, 0));
  EXPECT_NEAR(luma(out->at(7000, 0)), 2.f * y - (y - lv.low) / (lv.high - lv.low), kRoundTripTolerance);
}

TEST(ContrastAutoEffect, ZeroStrengthReturnsThePictureUpToTheRoundTrip) {
  auto in = effecttest::makeNoise(31, 17, -0.5f, 1.5f, 3);
  auto out = applyContrast(in, 0.f);
  for (int64_t i = 0; i < in->pixelCount(); ++i) {
    EXPECT_NEAR(out->data[i].r, in->data[i].r, kRoundTripTolerance);
    EXPECT_NEAR(out->data[i].g, in->data[i].g, kRoundTripTolerance);
    EXPECT_NEAR(out->data[i].b, in->data[i].b, kRoundTripTolerance);
  }
}

// Pictures without a level range stay exactly as they are, at any strength.
TEST(ContrastAutoEffect, PicturesWithoutALevelRangeAreLeftAsTheyAre) {
  struct Case {
    const char* what;
    ImageRGBPtr picture;
  };
  const Case cases[] = {
      {"black", makeFlat(40, 30, {0.f, 0.f, 0.f})},
      {"white", makeFlat(40, 30, {1.f, 1.f, 1.f})},
      {"flat colour", makeFlat(40, 30, {0.3f, 0.5f, 0.7f})},
      {"one pixel", makeFlat(1, 1, {0.9f, 0.1f, 0.4f})},
      {"two pixels", makePicture(2, 1, [](int32_t x, int32_t) { return PixelRGB<float>{0.1f + x, 0.2f, 0.3f}; })},
      {"above two", makeFlat(8, 8, {3.f, 2.5f, 4.f})},
  };
  for (const Case& c : cases) {
    for (float amount : {-100.f, 37.f, 100.f}) {
      auto out = applyContrast(c.picture, amount);
      EXPECT_TRUE(samePixels(out, c.picture)) << c.what << " at " << amount;
      for (int64_t i = 0; i < out->pixelCount(); ++i)
        ASSERT_TRUE(std::isfinite(out->data[i].r) && std::isfinite(out->data[i].g) && std::isfinite(out->data[i].b))
            << c.what;
    }
  }
}

TEST(ContrastAutoEffect, LevelsComeFromTheBasePictureWhenThereIsOne) {
  auto in = greyRamp(10000, 0.2f, 0.8f);
  // The base spans 0..1, so the stretch of the input is close to nothing.
  auto base = greyRamp(4000, 0.f, 1.f);
  auto out = applyContrast(in, 100.f, base);
  const auto lv = xkral::computeLevels(base->data, base->width, base->height, 0.9999);
  for (int32_t x : {0, 2500, 9999}) {
    const float y = luma(in->at(x, 0));
    EXPECT_NEAR(luma(out->at(x, 0)), (y - lv.low) / (lv.high - lv.low), kRoundTripTolerance) << x;
  }
  // A flat base gives no range: the input stays as it is even though it has one.
  EXPECT_TRUE(samePixels(applyContrast(in, 100.f, makeFlat(16, 16, {0.5f, 0.5f, 0.5f})), in));
}

// The levels and the stretch as one serial pass per pixel computes them: the parallel
// histogram and the four-pixel stretch must give exactly these bits.
xkral::ContrastLevels serialLevels(const PixelRGB<float>* px, std::int64_t n) {
  std::vector<std::uint64_t> histogram(65535, 0);
  for (std::int64_t i = 0; i < n; ++i) {
    const float m = std::max({px[i].r, px[i].g, px[i].b});
    const float scaled = m * 32767.5f;
    ++histogram[!(scaled > 0.f) ? 0 : scaled >= 65534.f ? 65534 : static_cast<int>(scaled)];
  }
  const auto keep = static_cast<std::uint64_t>(static_cast<double>(n) * 0.9999);
  const std::uint64_t tail = static_cast<std::uint64_t>(n) - keep;
  xkral::ContrastLevels lv;
  std::uint64_t sum = 0;
  for (int k = 0; k <= 65534 && sum < keep; ++k) {
    const float level = 2.f * (float(k) * 1.5259022e-5f);
    sum += histogram[static_cast<std::size_t>(k)];
    if (sum <= tail) lv.low = level;
    lv.high = level;
  }
  return lv;
}

TEST(ContrastAutoEffect, MatchesTheSerialPassBitForBit) {
  // Over a million pixels, so the histogram is counted in parts; an odd width leaves a tail
  // of single pixels; some values lie outside 0 to 1 or are NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto in = effecttest::makeNoise(1499, 1001, -0.1f, 1.2f, 9);
  for (int64_t i = 0; i < in->pixelCount(); i += 4099) in->data[i].g = nan;
  const auto lv = xkral::computeLevels(in->data, in->width, in->height, 0.9999);
  const auto want = serialLevels(in->data, in->pixelCount());
  ASSERT_EQ(lv.low, want.low);
  ASSERT_EQ(lv.high, want.high);

  const float amount = 1.f / 100.f * 37.f;  // the parameter's mapping of 37 onto 0 to 1
  auto out = applyContrast(in, 37.f);
  const float range = want.high - want.low;
  int64_t differing = 0;
  for (int64_t i = 0; i < in->pixelCount(); ++i) {
    const PixelRGB<float> p = in->data[i];
    const float y = (p.r * 0.299f + p.g * 0.587f) + p.b * 0.114f;
    const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
    const float cb = 0.5f * p.b - (0.169f * p.r + 0.331f * p.g);
    const float y2 = y + ((y - want.low) / range - y) * amount;
    const PixelRGB<float> w{y2 + cr * 1.402f, y2 - cb * 0.344f - cr * 0.714f, y2 + cb * 1.772f};
    if (std::memcmp(&w, &out->data[i], sizeof w) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

TEST(ContrastAutoEffect, EveryOutputPixelIsWrittenOnLargePictures) {
  auto in = effecttest::makeNoise(613, 411, 0.25f, 0.75f, 5);
  auto out = applyContrast(in, 60.f);
  for (int64_t i = 0; i < out->pixelCount(); ++i) ASSERT_NE(out->data[i].r, -7.f) << i;
}

}  // namespace
