// HSL conversions: round trips, grey, and hues at the ends of the circle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/image/Hsl.h"

namespace {

using namespace xkral;

TEST(HslDegrees, RoundTripsRandomColoursAndNeverFallsOutOfTheSectors) {
  // The fixed seed makes the colours the same on each run, so the index printed on a failure leads
  // back to the same colour.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (int i = 0; i < 2000; ++i) {
    const float r = d(rng), g = d(rng), b = d(rng);
    const Hsl hsl = rgbToHslDegrees(r, g, b);
    const PixelRGB<float> p = hslDegreesToRgb(hsl.h, hsl.s, hsl.l);
    ASSERT_NEAR(p.r, r, 1e-4) << i;
    ASSERT_NEAR(p.g, g, 1e-4) << i;
    ASSERT_NEAR(p.b, b, 1e-4) << i;
  }
  // A hue a rounding step below 360° stays red instead of turning black.
  const PixelRGB<float> red = hslDegreesToRgb(std::nextafter(360.f, 0.f), 1.f, 0.5f);
  EXPECT_NEAR(red.r, 1.f, 1e-4);
  // Adding 360 to -1e-7 in float gives exactly 360, since floats there lie about 3e-5 apart. A
  // wrap done that way lands on the excluded end of the circle.
  const PixelRGB<float> wrapped = hslDegreesToRgb(-1e-7f, 1.f, 0.5f);
  EXPECT_NEAR(wrapped.r, 1.f, 1e-4);
}

TEST(HslDegrees, RoundTripsFixedColoursAndGreyHasNoHueOrSaturation) {
  struct Case {
    float r, g, b;
  };
  // The last colour has red largest and blue above green: 60 * (0.1 - 0.6) / 0.8 is -37.5, so its
  // hue has to wrap to 322.5.
  for (const Case& c : {Case{0.8f, 0.5f, 0.4f}, Case{0.2f, 0.6f, 0.9f}, Case{0.3f, 0.3f, 0.3f}, Case{1.f, 0.f, 0.f},
                        Case{0.9f, 0.1f, 0.6f}}) {
    const Hsl hsl = rgbToHslDegrees(c.r, c.g, c.b);
    // A NaN hue fails here too, as both comparisons are false for it.
    EXPECT_TRUE(hsl.h >= 0.f && hsl.h < 360.f) << hsl.h;
    const PixelRGB<float> p = hslDegreesToRgb(hsl.h, hsl.s, hsl.l);
    EXPECT_NEAR(p.r, c.r, 1e-5f);
    EXPECT_NEAR(p.g, c.g, 1e-5f);
    EXPECT_NEAR(p.b, c.b, 1e-5f);
  }
  const Hsl grey = rgbToHslDegrees(0.4f, 0.4f, 0.4f);
  EXPECT_EQ(grey.h, 0.f);
  EXPECT_EQ(grey.s, 0.f);
}

}  // namespace
